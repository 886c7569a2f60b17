#include "common/version.h"

#include "common/platform/platform.h"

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
    // On Windows the program's version resource is what Explorer shows; the
    // caption says the same. A program without one (a test) has the build's.
    fileVersion = platform::ProgramFileVersion();
    if (fileVersion.empty()) fileVersion = TALLY_VERSION;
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
