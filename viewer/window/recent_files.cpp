#include "viewer/window/recent_files.h"

#include <algorithm>

#include "common/ini_file.h"

namespace tally {

namespace {

const char* const kSection = "RECENT";

std::string KeyOf(int i) { return "File" + std::to_string(i + 1); }

}  // namespace

void RecentFiles::Add(const std::string& name) {
    if (name.empty()) return;
    Remove(name);
    names_.insert(names_.begin(), name);
    if (names_.size() > static_cast<std::size_t>(kRecentFiles)) names_.resize(kRecentFiles);
}

void RecentFiles::Remove(const std::string& name) { std::erase(names_, name); }

void RecentFiles::Read(const IniFile& ini) {
    names_.clear();
    for (int i = 0; i < kRecentFiles; ++i) {
        const std::string name = ini.ReadString(kSection, KeyOf(i), "");
        if (!name.empty()) stored_ = true;
        if (!name.empty() && std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
    }
}

void RecentFiles::Write(IniFile& ini) const {
    // A settings file that never had a list gets none; otherwise every key
    // is written, so a shorter list leaves no stale entry behind.
    if (names_.empty() && !stored_) return;
    for (int i = 0; i < kRecentFiles; ++i)
        ini.WriteString(kSection, KeyOf(i),
                        i < static_cast<int>(names_.size()) ? names_[static_cast<std::size_t>(i)] : "");
}

}  // namespace tally
