// Routing of log and status lines (the uGenericLogger slots).
//
// The computing code writes through LogMessage and ShowStatus without
// knowing which window shows the lines. Each slot holds at most one handler;
// installing replaces it. A line sent while a slot is empty is lost.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tally {

using TextHandler = std::function<void(const std::string&)>;

void RegisterLogHandler(TextHandler handler);
void RegisterStatusHandler(TextHandler handler);

void LogMessage(const std::string& S);
void ShowStatus(const std::string& S);

// While one of these lives, the log and status lines sent from its thread
// are kept in it, in order, instead of reaching the handlers: a load on a
// worker thread must not call into the windows, whose handlers run on the
// user-interface thread only. The owner passes them on there.
class LogCapture {
public:
    struct Line {
        bool status = false;  // a status line, else a log line
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines;

private:
    LogCapture* outer_;
};

}  // namespace tally
