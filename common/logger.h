// Routing of log and status lines (the uGenericLogger slots).
//
// The computing code writes through LogMessage and ShowStatus without
// knowing which window shows the lines. Each slot holds at most one handler;
// installing replaces it. A line sent while a slot is empty is lost.
#pragma once

#include <functional>
#include <string>

namespace tally {

using TextHandler = std::function<void(const std::string&)>;

void RegisterLogHandler(TextHandler handler);
void RegisterStatusHandler(TextHandler handler);

void LogMessage(const std::string& S);
void ShowStatus(const std::string& S);

}  // namespace tally
