#include "common/logger.h"

#include <utility>

namespace tally {

namespace {

TextHandler gLogHandler;
TextHandler gStatusHandler;
thread_local LogCapture* tCapture = nullptr;

// The handler runs from a copy, so one that installs another handler while
// it runs does not destroy itself mid-call.
void Send(const TextHandler& slot, const std::string& S) {
    if (!slot) return;
    const TextHandler handler = slot;
    handler(S);
}

}  // namespace

void RegisterLogHandler(TextHandler handler) { gLogHandler = std::move(handler); }
void RegisterStatusHandler(TextHandler handler) { gStatusHandler = std::move(handler); }

void LogMessage(const std::string& S) {
    if (tCapture != nullptr)
        tCapture->lines.push_back({false, S});
    else
        Send(gLogHandler, S);
}

void ShowStatus(const std::string& S) {
    if (tCapture != nullptr)
        tCapture->lines.push_back({true, S});
    else
        Send(gStatusHandler, S);
}

LogCapture::LogCapture() : outer_(tCapture) { tCapture = this; }
LogCapture::~LogCapture() { tCapture = outer_; }

}  // namespace tally
