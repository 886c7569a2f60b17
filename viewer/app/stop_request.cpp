#include "viewer/app/stop_request.h"

#include <atomic>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#endif

namespace tally {
namespace {

std::atomic<bool> gAsked{false};

#ifdef _WIN32
// Runs on a thread the system starts for the event. A closing console ends
// the process whatever the answer, so only Ctrl+C and Ctrl+Break are kept.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    gAsked = true;
    return TRUE;
}
#else
extern "C" void OnStopSignal(int) { gAsked = true; }
struct sigaction gOldInt {};
struct sigaction gOldTerm {};
#endif

}  // namespace

StopRequests::StopRequests() {
    gAsked = false;
#ifdef _WIN32
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &gOldInt);
    sigaction(SIGTERM, &action, &gOldTerm);
#endif
}

StopRequests::~StopRequests() {
#ifdef _WIN32
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
#else
    sigaction(SIGINT, &gOldInt, nullptr);
    sigaction(SIGTERM, &gOldTerm, nullptr);
#endif
}

bool StopRequests::Asked() const { return gAsked.load(); }

}  // namespace tally
