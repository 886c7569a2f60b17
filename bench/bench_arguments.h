// The command-line numbers of the benchmarks, read strictly: a value that
// is not what the option takes is said, never read as something else.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tally::bench {

// The whole of `text` as a whole number from 1 to `most`; false for
// anything else ("1GB", "0", "-3"), which would otherwise run some other
// benchmark than the one asked for.
template <class Int>
bool PositiveArgument(const char* text, long long most, Int& value) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < 1 || v > most) return false;
    value = static_cast<Int>(v);
    return true;
}

// Says what is wrong with argument `option` (its value `value`, null when
// it has none; `most`, the largest it takes, 0 when it is not an option at
// all) and how the benchmark is called; the exit status for it.
inline int ArgumentError(const char* program, const char* usage, const char* option, const char* value,
                         long long most) {
    if (most == 0)
        std::fprintf(stderr, "%s: unknown argument '%s'\n", program, option);
    else if (value == nullptr)
        std::fprintf(stderr, "%s: %s takes a whole number from 1 to %lld\n", program, option, most);
    else
        std::fprintf(stderr, "%s: %s takes a whole number from 1 to %lld, not '%s'\n", program, option, most, value);
    std::fprintf(stderr, "usage: %s\n", usage);
    return 2;
}

}  // namespace tally::bench
