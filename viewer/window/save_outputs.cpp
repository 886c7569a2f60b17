/*
 * Translates a save request into command line arguments, and the ended process's exit code and
 * error output back into one status line. Both functions take the same request, so the message
 * names the target that was passed on.
 */
#include "viewer/window/save_outputs.h"

namespace tally {

std::vector<std::string> SaveArguments(const SaveRequest& request) {
    std::vector<std::string> args;
    if (request.reference) {
        const tReference& r = *request.reference;
        args.insert(args.end(), {"--reference", ReferenceNumberText(r.X) + "," + ReferenceNumberText(r.Y) + "," +
                                                    ReferenceNumberText(r.H)});
    }
    // The mode flag, the target and the result file stay together in this order; the view's
    // options follow them.
    args.push_back(request.kind == SaveKind::Images ? "--export" : "--html");
    args.push_back(request.target);
    args.push_back(request.resultFile);
    const ViewState& view = request.view;
    // A fitted zoom wins: the level is then not passed at all.
    args.insert(args.end(), {"--zoom", view.zoom.fit ? "fit" : std::to_string(view.zoom.level)});
    if (view.robust) args.push_back("--robust");
    args.insert(args.end(), {"--hide", MaskText(view.hidden)});
    args.insert(args.end(), {"--map-axes", request.axes == MapAxes::XEast ? "xeast" : "xnorth"});
    if (request.replace && request.kind == SaveKind::HtmlReport) args.push_back("--force");
    return args;
}

std::string SaveOutcomeText(const SaveRequest& request, int exitCode, const std::string& errors) {
    if (exitCode == 0)
        return (request.kind == SaveKind::Images ? "Saved the graphs, the map and the CDF in " : "Saved the report ") +
               request.target;
    // The program says why in its last line; without one, the code.
    std::string last = errors;
    while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
    // Trailing line breaks are gone by now, otherwise the cut would leave nothing.
    // "reading\ntallyscope: disk full\n" ends as "Not saved: disk full".
    if (const auto cut = last.find_last_of('\n'); cut != std::string::npos) last = last.substr(cut + 1);
    const std::string prefix = "tallyscope: ";
    if (last.rfind(prefix, 0) == 0) last = last.substr(prefix.size());
    if (last.empty()) last = "the program ended with code " + std::to_string(exitCode);
    return "Not saved: " + last;
}

}  // namespace tally
