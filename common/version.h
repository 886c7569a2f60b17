// The program's own version, for the caption and the start-up log.
#pragma once

#include <string>

namespace tally {

// Sets the file version (from the program's version resource on Windows,
// else fixed when the program is built) and the loaded flag.
void LoadVersionInfo();
// The file version; empty until loaded.
const std::string& FileVersionText();
// "Ver: " followed by the file version, built on the first call and cached.
const std::string& VersionText();

}  // namespace tally
