// Work split among a few threads, for a step whose shares are independent.
#pragma once

#include <system_error>
#include <thread>
#include <vector>

namespace tally {

// Runs work(t) for every t in [0, count): share 0 on this thread, the others
// on threads of their own, and on this thread after its own share those for
// which no thread could be started. Returns once every share has ended;
// `work` must not throw.
template <class Work>
void AtOnce(int count, const Work& work) {
    std::vector<std::thread> helpers;
    helpers.reserve(count > 1 ? static_cast<std::size_t>(count - 1) : 0);
    int started = 1;
    try {
        for (; started < count; ++started) helpers.emplace_back(work, started);
    } catch (const std::system_error&) {
        // Fewer helpers; this thread takes what they would have done.
    }
    work(0);
    for (int t = started; t < count; ++t) work(t);
    for (std::thread& h : helpers) h.join();
}

}  // namespace tally
