#include "viewer/window/settings_file.h"

#include <string>

#include "common/files.h"
#include "common/known_folders.h"

namespace tally {

IniFile OpenSettings() {
    const std::string path = SettingsPath();
    EnsureFolderOf(path);
    return IniFile(path);
}

}  // namespace tally
