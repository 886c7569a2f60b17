// Waiting in a test for the main window's loads, which run on a worker
// thread and end on the window's thread.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <thread>

#include "viewer/window/main_window.h"

namespace tally::testing {

// Runs the event loop until no load is running (follow-up loads included).
inline bool WaitForLoads(TfTallyscan& w, int timeoutMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::processEvents();
    while (w.Loads().Running() && clock.elapsed() < timeoutMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
    }
    return !w.Loads().Running();
}

}  // namespace tally::testing
