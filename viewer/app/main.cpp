// Program start: the viewer, or one of the modes without a display that
// print a report, write images or an HTML report, or follow a file.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/checked_output.h"
#include "common/output_file.h"
#include "common/platform/platform.h"
#include "results/json_report.h"
#include "results/load.h"
#include "results/reference.h"
#include "results/report.h"
#include "results/result_set.h"
#include "viewer/app/app_setup.h"
#include "viewer/app/follow_mode.h"
#include "viewer/app/html_report.h"
#include "viewer/app/image_export.h"
#include "viewer/app/image_file.h"
#include "viewer/app/stop_request.h"
#include "viewer/app/view_arguments.h"
#include "viewer/window/log_window.h"
#include "viewer/window/main_window.h"
#include "viewer/window/settings_file.h"

namespace {

constexpr int kExitUsage = 2;

const char* const kUsage =
    "Usage:\n"
    "  tallyscope                       open the viewer\n"
    "  tallyscope [--auto] [FILE]       open the viewer; FILE becomes the file to\n"
    "                                   monitor (remembered for the next start),\n"
    "                                   --auto ticks \"Auto\" to reload it whenever\n"
    "                                   it changes\n"
    "  tallyscope --report FILE         print the statistics of a result file\n"
    "  tallyscope --json FILE           print the run's figures as one JSON object\n"
    "  tallyscope --export DIR FILE [VIEW] [--force]\n"
    "                                   write the five graphs as PNG images\n"
    "                                   into DIR and the deviation map as\n"
    "                                   Map.png (600x600) and the error\n"
    "                                   distribution as CDF.png\n"
    "  tallyscope --html OUT.html FILE [VIEW] [--force]\n"
    "                                   write the run as one self-contained HTML\n"
    "                                   report (grid, graphs, map and log)\n"
    "  tallyscope --follow FILE [--for SECONDS]\n"
    "                                   follow FILE as it grows, one status line\n"
    "                                   per load; after SECONDS, or on Ctrl+C,\n"
    "                                   print the report of the file as it stands\n"
    "  tallyscope --help                show this text\n"
    "VIEW, the same for --export and --html, in any order:\n"
    "  --size WxH       each graph's size in pixels (default 1000x240)\n"
    "  --zoom N|fit     the graphs' zoom: 1 = 5 px a round (default), each\n"
    "                   level up halves that, 0 and -1 give 10 and 20 px a\n"
    "                   round; fit = the whole run across the graph\n"
    "  --robust         the graphs range over the cleaned values and the map\n"
    "                   frames the CEP95 circles (its \"Robust\"); without it the\n"
    "                   map frames every fix (its \"Fit\")\n"
    "  --all-receivers  draw every receiver; without it, the receivers hidden\n"
    "                   in the viewer (a click on a name in a graph's title)\n"
    "                   stay out of the graphs, the map and the distribution\n"
    "  --hide MASK      leave out these receivers instead: one 0 or 1 each,\n"
    "                   1 hiding it (0100 leaves out the second)\n"
    "  --map-axes xnorth|xeast  the map with X up (default) or X to the right;\n"
    "                   without it, as the map window last showed it\n"
    "Every mode and the viewer take --reference X,Y,H: the surveyed antenna\n"
    "position (the file's units, full stop as decimal separator, no grouping).\n"
    "The grid, reports and map then add each receiver's bias and errors about\n"
    "it; it overrides the viewer's stored reference for that run.\n"
    "A \"--\" ends the options: tallyscope -- -x.csv opens the file -x.csv.\n"
    "Outputs never overwrite the result file they report on. An existing\n"
    "OUT.html is replaced only when it is an HTML report, an existing image in\n"
    "DIR only when it is a PNG image, and never when it is read-only; --force\n"
    "replaces a writable file of another kind (still never the result file).\n"
    "Every mode exits with 1 and says why when its output cannot be written\n"
    "whole, standard output included.\n";

int UsageError(const std::string& message) {
    std::cerr << "tallyscope: " << message << "\nTry 'tallyscope --help'.\n";
    return kExitUsage;
}

// Takes "--reference X,Y,H" (or "--reference=X,Y,H") out of the arguments
// before any "--", for every mode. False with a message for a bad value.
bool TakeReference(std::vector<std::string>& args, std::optional<tally::tReference>& reference, std::string& error) {
    for (std::size_t i = 0; i < args.size() && args[i] != "--";) {
        std::string value;
        std::size_t taken = 1;
        if (args[i] == "--reference") {
            if (i + 1 >= args.size()) {
                error = "--reference needs X,Y,H";
                return false;
            }
            value = args[i + 1];
            taken = 2;
        } else if (args[i].starts_with("--reference=")) {
            value = args[i].substr(12);
        } else {
            ++i;
            continue;
        }
        reference = tally::ParseReference(value);
        if (!reference) {
            error =
                "--reference takes X,Y,H: three numbers with a full stop as decimal separator, e.g. "
                "4123456.125,512345.5,310.25 (got '" +
                value + "')";
            return false;
        }
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i + taken));
    }
    return true;
}

const char* const kViewOptions =
    "--size WxH, --zoom N|fit, --robust, --all-receivers, --hide MASK, --map-axes xnorth|xeast, --force";

int RunExport(const std::vector<std::string>& args, const std::optional<tally::tReference>& reference, int argc,
              char** argv) {
    // args: --export DIR FILE [options]
    if (args.size() < 3)
        return UsageError(std::string("--export needs a folder and a file, optionally followed by ") + kViewOptions);
    tally::ExportOptions options;
    std::string optionError;
    if (!tally::ParseViewOptions(std::vector<std::string>(args.begin() + 3, args.end()), options, optionError))
        return UsageError("--export: " + optionError);
    if (options.storedHidden) options.hidden = tally::StoredHiddenReceivers();
    const std::string& dir = args[1];
    const std::string& file = args[2];
    tally::OutputRules protect;
    protect.Protect(file);
    options.inputs = protect.inputs;
    // Refused before the load, which may take long; checked again before
    // anything is written.
    if (const std::string refused = tally::CheckExportTargets(dir, options); !refused.empty()) {
        std::cerr << "tallyscope: " << refused << "\n";
        return 1;
    }

    // Drawing text needs a GUI application, but not a screen (main keeps
    // every mode but the viewer off any display).
    QGuiApplication app(argc, argv);
    tally::InstallLocaleFormats();

    tally::tResultSet results;
    results.Reference = reference;
    tally::LoadOutcome outcome;
    if (!tally::LoadForOutput(file, results, outcome, std::cerr, true)) return 1;
    std::string error;
    if (!tally::ExportGraphs(dir, options, results, error)) {
        std::cerr << "tallyscope: " << error << "\n";
        return 1;
    }
    const tally::OutputRules rules = tally::PngOutputRules(options.inputs, options.force);
    if (!tally::ExportMap(dir, results, rules, error,
                          tally::MapViewOf(options, options.axes.value_or(tally::StoredMapAxes()))) ||
        !tally::ExportCdf(dir, results, rules, error, options.hidden)) {
        std::cerr << "tallyscope: " << error << "\n";
        return 1;
    }
    return 0;
}

int RunHtml(const std::vector<std::string>& args, const std::optional<tally::tReference>& reference, int argc,
            char** argv) {
    // args: --html OUT FILE [options]
    if (args.size() < 3)
        return UsageError(std::string("--html needs the output file and a result file, optionally followed by ") +
                          kViewOptions);
    tally::ViewOptions options;
    std::string optionError;
    if (!tally::ParseViewOptions(std::vector<std::string>(args.begin() + 3, args.end()), options, optionError))
        return UsageError("--html: " + optionError);
    // Drawing text needs a GUI application, but not a screen (main keeps
    // every mode but the viewer off any display).
    QGuiApplication app(argc, argv);
    tally::InstallLocaleFormats();
    return tally::RunHtmlReport(args[1], args[2], std::cerr, options, reference);
}

// The mode an option names, writing what it prints to `out`.
int RunMode(std::vector<std::string>& args, const std::optional<tally::tReference>& reference, std::ostream& out,
            int argc, char** argv) {
    const std::string option = args[0];
    // "--" after the mode's name: what follows are its arguments.
    if (args.size() > 1 && args[1] == "--") args.erase(args.begin() + 1);
    if (option == "--help" || option == "-h") {
        out << kUsage;
        return 0;
    }
    if (option == "--follow") return tally::RunFollow(args, out, std::cerr, reference);
    if (option == "--report") {
        if (args.size() != 2) return UsageError("--report needs exactly one file");
        tally::InstallLocaleFormats();
        return tally::RunReport(args[1], out, std::cerr, reference);
    }
    if (option == "--json") {
        if (args.size() != 2) return UsageError("--json needs exactly one file");
        tally::InstallLocaleFormats();
        return tally::RunJsonReport(args[1], out, std::cerr, reference);
    }
    if (option == "--export") return RunExport(args, reference, argc, argv);
    if (option == "--html") return RunHtml(args, reference, argc, argv);
    return UsageError("unknown option '" + option + "'");
}

// Runs one window's settings save, keeping a failure for the report at the
// end instead of letting it escape.
template <typename Save>
void SaveSettings(Save save, std::vector<std::string>& errors) {
    try {
        save();
    } catch (const std::exception& e) {
        if (std::find(errors.begin(), errors.end(), e.what()) == errors.end()) errors.emplace_back(e.what());
    }
}

int RunViewer(const std::string& file, bool autoLoad, const std::optional<tally::tReference>& reference, int argc,
              char** argv) {
    const std::unique_ptr<QApplication> app = tally::OpenWindowApplication(argc, argv);
    tally::InstallLocaleFormats();

    auto window = std::make_unique<tally::TfTallyscan>();
    // The name's bytes as given: it need not be valid in any encoding.
    if (!file.empty())
        window->StartFile =
            tally::platform::TextOf(std::filesystem::absolute(tally::platform::PathOf(file)).lexically_normal());
    window->StartAuto = autoLoad;
    window->StartReference = reference;
    // Created hidden, after the main window; from here on every line logged
    // reaches it.
    auto logger = std::make_unique<tally::TfLogger>();
    window->SetLogWindow(logger.get());

    // Shown from inside the event loop, so that closing the window during
    // the first load still ends the loop. By the slot's name: the single
    // shot with a lambda hands Qt a slot object clang-tidy's analyzer takes
    // for a leak.
    QTimer::singleShot(0, window.get(), SLOT(show()));

    // The log window goes first, so nothing is logged after it is gone. On
    // the way out of the loop, not after it: when Windows ends the session
    // it ends the process right after the loop says it is about to quit.
    std::vector<std::string> errors;
    QObject::connect(app.get(), &QCoreApplication::aboutToQuit, app.get(), [&] {
        SaveSettings([&logger] { logger->FormDestroy(); }, errors);
        SaveSettings([&window] { window->FormDestroy(); }, errors);
    });
    // A polite end from outside (SIGTERM at logout or from a service
    // manager, Ctrl+C in the terminal that started it) ends the loop as
    // closing the window does, so the settings are saved. A signal handler
    // may only note the request; the loop looks for it.
    const tally::StopRequests stops;
    QTimer stopWatch;
    QObject::connect(&stopWatch, &QTimer::timeout, app.get(), [&stops, &app] {
        if (stops.Asked()) app->quit();
    });
    stopWatch.start(100);
    const int code = app->exec();
    stopWatch.stop();
    logger.reset();
    window.reset();
    if (!errors.empty()) {
        std::string text = "The settings could not be saved.";
        for (const std::string& e : errors) text += "\n" + e;
        std::cerr << "tallyscope: " << text << "\n";
        QMessageBox::critical(nullptr, QStringLiteral("Tallyscope"), QString::fromStdString(text));
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = tally::platform::ProgramArguments(argc, argv);
    // Wherever it stands before a "--", for the viewer and every mode alike.
    std::optional<tally::tReference> reference;
    if (std::string error; !TakeReference(args, reference, error)) return UsageError(error);

    if (!args.empty() && args[0].size() > 1 && args[0][0] == '-' && args[0] != "--auto" && args[0] != "--") {
        // Every mode named by an option works without a display.
        tally::UseNoDisplay();
        tally::platform::PrepareStandardStreams();
        // Every byte a mode prints goes through here, so that output that did
        // not arrive whole (a full disk, a closed stream, a broken pipe) is
        // a failure with its reason, never a quiet success.
        tally::CheckedOutput out(tally::CheckedOutput::ToStandardOutput);
        const int code = RunMode(args, reference, out, argc, argv);
        if (const std::string why = out.Finish(); !why.empty()) {
            std::cerr << "tallyscope: cannot write to standard output: " << why << "\n";
            return code != 0 ? code : 1;
        }
        return code;
    }
    std::string file;
    bool autoLoad = false;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--auto") {
            autoLoad = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option '" + arg + "'");
        } else if (file.empty()) {
            file = arg;
        } else {
            return UsageError("the viewer takes at most one file");
        }
    }
    return RunViewer(file, autoLoad, reference, argc, argv);
}
