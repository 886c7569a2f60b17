#include "common/known_folders.h"

#include "common/platform/platform.h"

namespace tally {

std::string SpecialFolder(int csidl) {
    if (csidl != CSIDL_LOCAL_APPDATA) return {};
    return platform::LocalAppDataFolder();
}

std::string SettingsFolder() { return SpecialFolder(CSIDL_LOCAL_APPDATA); }

std::string SettingsPath() { return SettingsFolder() + "Veyrus/Tallyscope/Tallyscan.ini"; }

}  // namespace tally
