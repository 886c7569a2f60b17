// Where the per-user settings live (the uKnownFolders routines).
#pragma once

#include <string>

namespace tally {

// The shell folder identifier of the current user's local, non-roaming
// application data; the only one answered on this platform.
constexpr int CSIDL_LOCAL_APPDATA = 28;

// The folder's path with a trailing separator, or empty text when it is not
// known. For CSIDL_LOCAL_APPDATA that is, on Linux, $XDG_CONFIG_HOME, else
// $HOME/.config.
std::string SpecialFolder(int csidl);
std::string SettingsFolder();
// SettingsFolder() + "Veyrus/Tallyscope/Tallyscan.ini"; relative to the
// current directory when the folder is not known.
std::string SettingsPath();

}  // namespace tally
