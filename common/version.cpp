#include "common/version.h"

#ifndef TALLY_VERSION
#define TALLY_VERSION ""
#endif

namespace tally {

namespace {
std::string fileVersion;
bool versionLoaded = false;
std::string cachedVersionText;
int loadCount = 0;
}  // namespace

void LoadVersionInfo() {
    fileVersion = TALLY_VERSION;
    versionLoaded = true;
    ++loadCount;
}

const std::string& FileVersionText() {
    return fileVersion;
}

const std::string& VersionText() {
    if (cachedVersionText.empty()) {
        if (!versionLoaded)
            LoadVersionInfo();
        cachedVersionText = "Ver: " + fileVersion;
    }
    return cachedVersionText;
}

int VersionLoadCount() {
    return loadCount;
}

}  // namespace tally
