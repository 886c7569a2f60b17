// The program's settings file, as every window opens it to restore and
// store its place.
#pragma once

#include "common/ini_file.h"

namespace tally {

// The settings file at SettingsPath(), its folder made first so that a
// save at the end has somewhere to go.
IniFile OpenSettings();

}  // namespace tally
