// "Save…" in the window: the images or the HTML report of what the window
// shows, made by the program's own command line in a process of its own.
// That is the very code the command line runs, and the window's thread
// waits on none of its reading or writing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "results/reference.h"
#include "viewer/graph/map_drawing.h"
#include "viewer/window/view_model.h"

namespace tally {

enum class SaveKind { Images, HtmlReport };

// What to save and how the window shows it.
struct SaveRequest {
    SaveKind kind = SaveKind::HtmlReport;
    std::string target;      // the folder of the images, or the report file
    std::string resultFile;  // as the window opens it
    // A copy of the window's view: zoom, robust range, hidden receivers.
    ViewState view;
    MapAxes axes = MapAxes::XNorth;
    std::optional<tReference> reference;
    // The user agreed to replace the report file whatever it holds (never
    // the result file: the writer refuses that in any case).
    bool replace = false;
};

// The program's arguments that make it, the program's name left out.
std::vector<std::string> SaveArguments(const SaveRequest& request);

// What the status line says when the process has ended: its exit code and
// what it wrote on its error stream.
std::string SaveOutcomeText(const SaveRequest& request, int exitCode, const std::string& errors);

}  // namespace tally
