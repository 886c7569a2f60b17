#include "viewer/app/follow_mode.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

#include "common/files.h"
#include "common/text.h"
#include "results/follower.h"
#include "results/report.h"
#include "viewer/app/app_setup.h"
#include "viewer/app/stop_request.h"
#include "viewer/window/status_texts.h"

namespace tally {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kCheckEvery = std::chrono::milliseconds(1000);
constexpr auto kNap = std::chrono::milliseconds(20);

bool ParseSeconds(const std::string& text, double& seconds) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && seconds >= 0 && seconds < 1e9;
}

}  // namespace

int RunFollow(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const std::optional<tReference>& reference) {
    // args: --follow FILE [--for SECONDS]
    double seconds = -1;
    if (args.size() == 4 && args[2] == "--for") {
        if (!ParseSeconds(args[3], seconds)) {
            err << "tallyscope: --for takes a number of seconds\nTry 'tallyscope --help'.\n";
            return 2;
        }
    } else if (args.size() != 2) {
        err << "tallyscope: --follow needs one file, optionally followed by --for SECONDS\n"
               "Try 'tallyscope --help'.\n";
        return 2;
    }
    const std::string& fileName = args[1];
    InstallLocaleFormats();

    std::optional<StopRequests> stop;
    stop.emplace();

    const Clock::time_point start = Clock::now();
    const bool bounded = seconds >= 0;
    const Clock::time_point deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bounded ? seconds : 0));
    auto over = [&] { return stop->Asked() || (bounded && Clock::now() >= deadline); };

    Follower follower;
    // The status lines count rounds; the closing report loads on its own.
    follower.KeepDetails(false);
    auto set = std::make_unique<tResultSet>();
    int loads = 0;
    std::string absentSaid;  // the line said about a missing file, until it comes back

    auto report = [&](const LoadOutcome& outcome) {
        if (outcome.read) ++loads;
        out << LoadedText(fileName, loads, outcome) << std::endl;
    };
    auto check = [&] {
        if (!FileThere(fileName)) {
            const std::string line = AbsentFileText(fileName, FolderExists(fileName));
            if (line != absentSaid) out << line << std::endl;
            absentSaid = line;
            return;
        }
        absentSaid.clear();
        if (follower.Due(fileName, FileVersionOf(fileName))) report(follower.Load(fileName, *set, false));
    };

    // A status line that could not be written ends the run: nobody would
    // read the report either.
    for (;;) {
        check();
        if (!out) break;
        const Clock::time_point next = Clock::now() + kCheckEvery;
        while (!over() && Clock::now() < next) std::this_thread::sleep_for(kNap);
        if (over()) break;
    }
    stop.reset();
    if (!out) return 1;

    // The end is the report of the file as it stands, from a load of its
    // own: the followed set may be of a file since deleted, replaced by a
    // folder or a pipe, or made unreadable, or keep the time span of stamps
    // the file no longer has. Freed first, so the two are never held at once.
    set.reset();
    return RunReport(fileName, out, err, reference);
}

}  // namespace tally
