/*
 * Opens the settings for writing windows, making the folder first, and reads two stored view
 * choices without making it; a missing key counts as false or as empty text.
 */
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

MapAxes StoredMapAxes() {
    const IniFile ini(SettingsPath());
    return ini.ReadBool(kMapSection, kMapXEastKey, false) ? MapAxes::XEast : MapAxes::XNorth;
}

ReceiverMask StoredHiddenReceivers() {
    const IniFile ini(SettingsPath());
    return MaskFromText(ini.ReadString(kOptionsSection, kHiddenReceiversKey, ""));
}

}  // namespace tally
