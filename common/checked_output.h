// A text stream whose bytes go to a sink that can fail (standard output, an
// output file), keeping the first failure's reason so that a mode whose
// output did not arrive whole can say so and fail instead of ending well.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace tally {

class CheckedOutput : private std::streambuf, public std::ostream {
public:
    // Writes all of the bytes or gives why not.
    using Sink = std::function<std::string(const char* data, std::size_t size)>;

    explicit CheckedOutput(Sink sink);
    CheckedOutput(const CheckedOutput&) = delete;
    CheckedOutput& operator=(const CheckedOutput&) = delete;

    // Hands on what is held; gives the first failure's reason, or empty.
    std::string Finish();
    const std::string& Error() const { return error_; }

    // Standard output as a sink.
    static std::string ToStandardOutput(const char* data, std::size_t size);

private:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
    bool Drain();

    Sink sink_;
    std::vector<char> buffer_;
    std::string error_;
};

}  // namespace tally
