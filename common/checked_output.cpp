/*
 * Small writes gather in a 64 KiB buffer; a text too long for the room left goes straight to the
 * sink once the buffer is drained. The first error text the sink returns stays in error_ and stops
 * later sink calls. Finish comes last, since destruction alone hands nothing on.
 */
#include "common/checked_output.h"

#include "common/platform/platform.h"

namespace tally {
namespace {
constexpr std::size_t kBufferBytes = 64 * 1024;
using Traits = std::char_traits<char>;
}  // namespace

CheckedOutput::CheckedOutput(Sink sink) : std::ostream(this), sink_(std::move(sink)), buffer_(kBufferBytes) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool CheckedOutput::Drain() {
    const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
    // Resetting the pointers leaves the bytes in place for the sink; after a failure it discards
    // them.
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    if (held == 0 || !error_.empty()) return error_.empty();
    error_ = sink_(buffer_.data(), held);
    return error_.empty();
}

int CheckedOutput::overflow(int c) {
    if (!Drain()) return Traits::eof();
    if (Traits::eq_int_type(c, Traits::eof())) return Traits::not_eof(c);
    *pptr() = Traits::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize CheckedOutput::xsputn(const char* s, std::streamsize n) {
    const auto room = static_cast<std::streamsize>(epptr() - pptr());
    if (n <= room) {
        Traits::copy(pptr(), s, static_cast<std::size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }
    // A long text (a name of many megabytes) goes on without a copy.
    if (!Drain()) return 0;
    error_ = sink_(s, static_cast<std::size_t>(n));
    return error_.empty() ? n : 0;
}

int CheckedOutput::sync() { return Drain() ? 0 : -1; }

std::string CheckedOutput::Finish() {
    flush();
    // flush() skips sync() once the stream has gone bad, so this still empties the buffer.
    Drain();
    return error_;
}

std::string CheckedOutput::ToStandardOutput(const char* data, std::size_t size) {
    return platform::WriteStandardOutput(data, size);
}

}  // namespace tally
