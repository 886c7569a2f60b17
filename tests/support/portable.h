// The few things tests do to files and the environment that POSIX and
// Windows spell differently.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h makes TextOut a macro for TextOutW, which would rename the
// canvas's method of that name in every test that includes this first.
#undef TextOut
#else
#include <unistd.h>
#endif

namespace tally::testing {

// The environment variable that moves the settings folder, which tests
// point at a temp folder so the user's settings are never touched.
#ifdef _WIN32
inline constexpr const char* kSettingsHomeVar = "APPDATA";
#else
inline constexpr const char* kSettingsHomeVar = "XDG_CONFIG_HOME";
#endif

inline int ProcessId() {
#ifdef _WIN32
    return ::_getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

inline void SetEnvVar(const char* name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetEnvVar(const char* name) {
#ifdef _WIN32
    ::_putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

// Sets a file's last-write time, `seconds` and `nanos` after 1970.
inline bool SetWriteTime(const std::filesystem::path& file, std::int64_t seconds, std::int64_t nanos = 0) {
#ifdef _WIN32
    // The runtime sets whole seconds only; the system takes 100 ns steps.
    HANDLE h = ::CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const std::int64_t ticks = seconds * 10'000'000 + nanos / 100 + 116444736000000000LL;
    FILETIME t;
    t.dwLowDateTime = static_cast<DWORD>(ticks);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    const bool ok = ::SetFileTime(h, nullptr, nullptr, &t) != 0;
    ::CloseHandle(h);
    return ok;
#else
    using namespace std::chrono;
    const sys_time<nanoseconds> when{seconds * 1'000'000'000 * 1ns + nanos * 1ns};
    std::error_code ec;
    std::filesystem::last_write_time(
        file, time_point_cast<std::filesystem::file_time_type::duration>(file_clock::from_sys(when)), ec);
    return !ec;
#endif
}

}  // namespace tally::testing
