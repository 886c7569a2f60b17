#include "common/version.h"

#ifndef TALLY_VERSION
#define TALLY_VERSION ""
#endif

namespace tally {

namespace {
std::string fileVersion;
bool versionLoaded = false;
std::string cachedVersionText;
}  // namespace

void LoadVersionInfo() {
    fileVersion = TALLY_VERSION;
    versionLoaded = true;
}

const std::string& FileVersionText() { return fileVersion; }

const std::string& VersionText() {
    if (cachedVersionText.empty()) {
        if (!versionLoaded) LoadVersionInfo();
        cachedVersionText = "Ver: " + fileVersion;
    }
    return cachedVersionText;
}

}  // namespace tally
