// Where the per-user settings live (the uKnownFolders routines).
#pragma once

#include <string>

namespace tally {

// The shell folder identifier of the current user's roaming application
// data, where Windows programs keep their settings; the only one answered.
constexpr int CSIDL_APPDATA = 26;

// The folder's path with a trailing separator, or empty text when it is not
// known. For CSIDL_APPDATA that is, on Linux, $XDG_CONFIG_HOME, else
// $HOME/.config; on Windows %APPDATA%, else the shell's folder.
std::string SpecialFolder(int csidl);
std::string SettingsFolder();
// SettingsFolder() + "Veyrus/Tallyscope/Tallyscan.ini" (backslashes on
// Windows); relative to the current directory when the folder is not known.
std::string SettingsPath();

}  // namespace tally
