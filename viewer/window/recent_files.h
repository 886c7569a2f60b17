// The files opened lately, newest first, as the settings keep them. Names
// are the byte strings the program opens files by, so a name that is not
// UTF-8 comes back exactly as it went in.
#pragma once

#include <string>
#include <vector>

namespace tally {

class IniFile;

constexpr int kRecentFiles = 8;

class RecentFiles {
public:
    // Puts `name` first; an earlier entry of the same name moves up rather
    // than appearing twice, and the oldest beyond the limit drops off.
    void Add(const std::string& name);
    void Remove(const std::string& name);
    const std::vector<std::string>& Names() const { return names_; }

    // [RECENT] File1 .. File8; empty and repeated entries are skipped.
    void Read(const IniFile& ini);
    void Write(IniFile& ini) const;

private:
    std::vector<std::string> names_;
    bool stored_ = false;  // the settings held a list when read
};

}  // namespace tally
