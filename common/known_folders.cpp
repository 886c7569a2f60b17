#include "common/known_folders.h"

#include <cstdlib>

#include "common/files.h"

namespace tally {

std::string SpecialFolder(int csidl) {
    if (csidl != CSIDL_LOCAL_APPDATA)
        return {};
    // A relative XDG_CONFIG_HOME is invalid by the XDG rules and ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return WithTrailingSlash(xdg);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return WithTrailingSlash(WithTrailingSlash(home) + ".config");
    return {};
}

std::string SettingsFolder() {
    return SpecialFolder(CSIDL_LOCAL_APPDATA);
}

std::string SettingsPath() {
    return SettingsFolder() + "Veyrus/Tallyscope/Tallyscan.ini";
}

}  // namespace tally
