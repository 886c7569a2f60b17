// Work split among a few threads, for a step whose shares are independent.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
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
    } catch (const std::exception&) {
        // No thread (std::system_error) or no memory for its start
        // (std::bad_alloc): fewer helpers, and this thread takes what they
        // would have done. Thrown on, it would leave the started ones
        // unjoined, which ends the program.
    }
    work(0);
    for (int t = started; t < count; ++t) work(t);
    for (std::thread& h : helpers) h.join();
}

// Threads kept for the steps of one job: a thread takes a while to start,
// on a busy machine milliseconds, which each step would otherwise wait for.
class Team {
public:
    // Up to `helpers` threads besides the one using the team: fewer when no
    // more can be started.
    explicit Team(int helpers) {
        threads_.reserve(static_cast<std::size_t>(std::max(helpers, 0)));
        try {
            for (int share = 1; share <= helpers; ++share) threads_.emplace_back([this, share] { Serve(share); });
        } catch (const std::exception&) {
            // No thread (std::system_error) or no memory for its start
            // (std::bad_alloc): the steps run on fewer.
        }
    }
    ~Team() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    Team(const Team&) = delete;
    Team& operator=(const Team&) = delete;

    // As the AtOnce above, the shares after the first on the team's threads.
    template <class Work>
    void AtOnce(int count, const Work& work) {
        const int helped = std::clamp(count - 1, 0, static_cast<int>(threads_.size()));
        if (helped > 0) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                call_ = [](const void* w, int share) { (*static_cast<const Work*>(w))(share); };
                work_ = &work;
                shares_ = helped + 1;
                pending_ = helped;
                ++step_;
            }
            wake_.notify_all();
        }
        if (count > 0) work(0);
        for (int t = helped + 1; t < count; ++t) work(t);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return pending_ == 0; });
    }

private:
    void Serve(int share) {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return ending_ || step_ != seen; });
            if (ending_) return;
            seen = step_;
            if (share >= shares_) continue;
            void (*const call)(const void*, int) = call_;
            const void* const work = work_;
            lock.unlock();
            call(work, share);
            lock.lock();
            if (--pending_ == 0) done_.notify_all();
        }
    }

    std::vector<std::thread> threads_;
    // Under the mutex: the step going on, its work and shares, the helpers'
    // shares not ended yet.
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::uint64_t step_ = 0;
    void (*call_)(const void*, int) = nullptr;
    const void* work_ = nullptr;
    int shares_ = 0;
    int pending_ = 0;
    bool ending_ = false;
};

// AtOnce on the team's threads, or without one on threads of its own.
template <class Work>
void AtOnce(Team* team, int count, const Work& work) {
    if (team != nullptr)
        team->AtOnce(count, work);
    else
        AtOnce(count, work);
}

}  // namespace tally
