// The user's request to stop a mode that runs until told: Ctrl+C, or the
// system's polite end (SIGTERM; Ctrl+Break on a Windows console). While a
// StopRequests lives, such a request is noted instead of ending the program,
// so the mode can finish its work; the earlier handling returns with its end.
#pragma once

namespace tally {

class StopRequests {
public:
    StopRequests();
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    bool Asked() const;
};

}  // namespace tally
