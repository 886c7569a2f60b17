// Writing an output file without ever destroying data: the new contents
// are made whole beside the target and replace it in one step, never onto
// the file being read, never over a file that is not the output's own kind
// unless forced, never through a link planted at a temporary name.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/platform.h"

namespace tally {

// How many leading bytes tell an output's own kind.
constexpr std::size_t kOutputHeadBytes = 64;

// What an output may replace.
struct OutputRules {
    // Never written, whatever names them (the result file being read).
    std::vector<platform::FileFacts> inputs;
    // An existing file is replaced only when its first bytes pass this
    // test (an empty file always does); unset: any writable file.
    std::function<bool(std::string_view head)> isOwnKind;
    // For the refusal: "an HTML report", "a PNG image".
    std::string ownKind;
    // Replaces a file that is not the own kind (never an input, never a
    // read-only file).
    bool force = false;

    // Adds the file a path names now to `inputs`; a path that names
    // nothing adds nothing.
    void Protect(const std::string& path);
};

// Empty when `path` may take the output, else the one-line message that
// says which file and why not. `place` is what the path names.
std::string CheckOutput(const std::string& path, const OutputRules& rules, platform::OutputPlace& place);

// One output file, written in pieces.
class OutputFile {
public:
    // Checks the target and starts the new contents. Empty on success,
    // else the message.
    std::string Open(const std::string& path, const OutputRules& rules);
    // False once a write has failed; later writes do nothing.
    bool Write(std::string_view text);
    // Checks the target again and puts the contents in its place. Empty on
    // success, else the message; on failure the target is as it was.
    std::string Commit();
    const std::string& Error() const { return error_; }

private:
    std::string path_;
    OutputRules rules_;
    platform::OutputPlace place_;
    platform::NewContents contents_;
    std::string error_;
};

// Writes a whole text as one output file.
std::string WriteOutputFile(const std::string& path, std::string_view text, const OutputRules& rules);

}  // namespace tally
