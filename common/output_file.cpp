/*
 * Replaces output files only after checking the target: CheckOutput decides whether a path may
 * take the output, and OutputFile runs it before the first byte and again just before the contents
 * take their place. The first failure stays in error_, which makes later Write calls do nothing
 * and Commit return the same message. Open must come first, since it sets the path, rules and
 * place the other calls use.
 */
#include "common/output_file.h"

namespace tally {
namespace {

bool SameFile(const platform::FileFacts& a, const platform::FileFacts& b) {
    return a.device == b.device && a.inode == b.inode;
}

// Up to `bytes` leading bytes of a file; empty on success, else why not.
std::string ReadFileHead(const std::string& path, std::size_t bytes, std::string& head) {
    head.clear();
    platform::ReadOnlyFile file;
    if (std::string error = file.Open(path); !error.empty()) return error;
    head.resize(bytes);
    std::size_t have = 0;
    // One Read may give fewer bytes than asked, so it repeats until the head is full or the file
    // ends; a 10-byte file leaves 10 bytes in head.
    while (have < bytes) {
        std::size_t got = 0;
        if (std::string error = file.Read(head.data() + have, bytes - have, got); !error.empty()) return error;
        if (got == 0) break;
        have += got;
    }
    head.resize(have);
    return {};
}

std::string CannotWrite(const std::string& path, const std::string& why) { return "Cannot write " + path + ": " + why; }

std::string WillNotReplace(const std::string& path, const std::string& why) {
    return "Will not replace " + path + ": " + why;
}

}  // namespace

void OutputRules::Protect(const std::string& path) {
    platform::FileFacts facts;
    // Keeps the file's identity, not its path, so the file stays protected if it is renamed
    // afterwards.
    if (platform::FactsOfPath(path, facts)) inputs.push_back(facts);
}

std::string CheckOutput(const std::string& path, const OutputRules& rules, platform::OutputPlace& place) {
    if (const std::string why = platform::ExamineOutputPlace(path, place); !why.empty()) return CannotWrite(path, why);
    if (place.kind == platform::FileKind::Missing) return {};
    // Compared by device and inode, so a link or another path to an input is caught too; force
    // does not lift this.
    for (const platform::FileFacts& input : rules.inputs) {
        if (SameFile(input, place.facts)) return "Will not write " + path + ": it is the result file being read";
    }
    // A device or FIFO is written where it is and replaces nothing.
    if (place.kind == platform::FileKind::Other) return {};
    if (!place.writable) return WillNotReplace(path, "it is read-only");
    if (!rules.isOwnKind || rules.force || place.facts.size == 0) return {};
    std::string head;
    if (const std::string why = ReadFileHead(place.path, kOutputHeadBytes, head); !why.empty())
        return "Cannot read " + path + " to see what it is: " + why;
    if (head.empty() || rules.isOwnKind(head)) return {};
    return WillNotReplace(path, "it is not " + rules.ownKind + " (--force replaces it)");
}

std::string OutputFile::Open(const std::string& path, const OutputRules& rules) {
    path_ = path;
    rules_ = rules;
    error_ = CheckOutput(path, rules, place_);
    if (!error_.empty()) return error_;
    // With keepOwner false, failing to carry over the old file's owner cannot make Begin fail.
    if (const std::string why = contents_.Begin(place_, false); !why.empty()) error_ = CannotWrite(path, why);
    return error_;
}

bool OutputFile::Write(std::string_view text) {
    if (!error_.empty()) return false;
    if (const std::string why = contents_.Write(text.data(), text.size()); !why.empty()) {
        error_ = CannotWrite(path_, why);
        contents_.Abandon();
        return false;
    }
    return true;
}

std::string OutputFile::Commit() {
    if (!error_.empty()) return error_;
    // The target may have changed while the contents were made (a long
    // load, another program): the rules hold for what is there now.
    platform::OutputPlace now;
    error_ = CheckOutput(path_, rules_, now);
    // A link may now lead to another file, while the new contents were made for the old place.
    if (error_.empty() && now.path != place_.path) error_ = CannotWrite(path_, "it changed while it was written");
    if (!error_.empty()) {
        contents_.Abandon();
        return error_;
    }
    if (const std::string why = contents_.Commit(); !why.empty()) error_ = CannotWrite(path_, why);
    return error_;
}

std::string WriteOutputFile(const std::string& path, std::string_view text, const OutputRules& rules) {
    OutputFile file;
    if (std::string error = file.Open(path, rules); !error.empty()) return error;
    // The result can be ignored here: a failed write stays in error_, and Commit returns it.
    file.Write(text);
    return file.Commit();
}

}  // namespace tally
