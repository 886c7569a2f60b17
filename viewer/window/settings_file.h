// The program's settings file, as every window opens it to restore and
// store its place.
#pragma once

#include "common/ini_file.h"
#include "viewer/graph/map_drawing.h"

namespace tally {

// The settings file at SettingsPath(), its folder made first so that a
// save at the end has somewhere to go.
IniFile OpenSettings();

// The map's axis convention as the map window last stored it, read without
// creating anything, so the modes without a window draw Map.png and the
// HTML report's map as the window does.
constexpr const char* kMapSection = "MAPFORM";
constexpr const char* kMapXEastKey = "XEast";
MapAxes StoredMapAxes();

// The receivers hidden in the main window's graphs as it last stored them,
// read the same way, so that the exports and the HTML report leave out whom
// the window leaves out.
constexpr const char* kOptionsSection = "OPTIONS";
constexpr const char* kHiddenReceiversKey = "HiddenReceivers";
ReceiverMask StoredHiddenReceivers();

}  // namespace tally
