/*
 * Builds the settings file's path by appending a fixed relative part to the application data
 * folder, whose text already ends in a separator when known.
 */
#include "common/known_folders.h"

#include "common/platform/platform.h"

namespace tally {

std::string SpecialFolder(int csidl) {
    if (csidl != CSIDL_APPDATA) return {};
    return platform::AppDataFolder();
}

std::string SettingsFolder() { return SpecialFolder(CSIDL_APPDATA); }

std::string SettingsPath() {
#ifdef _WIN32
    return SettingsFolder() + "Veyrus\\Tallyscope\\Tallyscan.ini";
#else
    return SettingsFolder() + "Veyrus/Tallyscope/Tallyscan.ini";
#endif
}

}  // namespace tally
