// Scaffolding shared by tests that touch the file system or the settings.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/support/portable.h"

namespace tally::testing {

// The whole file as bytes; empty when it cannot be read.
inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty folder in the temp folder, named after the running test and the
// process, so parallel runs and reruns never share one.
inline std::filesystem::path FreshTestDir(const std::string& prefix) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(ProcessId()) + "_" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Sets an environment variable until destroyed, then restores it (or its
// absence): tests point kSettingsHomeVar at a temp folder so the user's
// settings are never touched.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        SetEnvVar(name, value);
    }
    ~ScopedEnv() {
        if (old_)
            SetEnvVar(name_, *old_);
        else
            UnsetEnvVar(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace tally::testing
