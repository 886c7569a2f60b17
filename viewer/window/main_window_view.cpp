// The main window's ways of looking at the graphs: zoom, robust range,
// receivers set aside, the cursor that follows a round, the view that stays
// on its rounds when scrolled back, and the refresh after every load.
#include <QCursor>
#include <QKeySequence>
#include <QShortcut>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "common/text.h"
#include "viewer/window/hover.h"
#include "viewer/window/keys_help.h"
#include "viewer/window/main_window.h"
#include "viewer/window/map_window.h"

namespace tally {

namespace {

constexpr std::array<const char*, 3> kZoomOutKeys{"-", "_", "Ctrl+-"};
constexpr std::array<const char*, 3> kZoomInKeys{"+", "=", "Ctrl++"};

}  // namespace

QString GraphBoxTip(const std::string& receiverTip) {
    return Qt::convertFromPlainText(QString::fromStdString(receiverTip.empty() ? GraphTooltip() : receiverTip),
                                    Qt::WhiteSpaceNormal);
}

namespace {

// The box's tooltip names the receiver whose title is under the pointer,
// elsewhere the graph's keys. A tip already showing changes at once: Qt
// would keep the last text until the pointer rests again. Converted to
// rich text so that a name looking like markup shows as written.
void FollowTitleTip(TPaintBox& box, const GraphGeometry& drawn, int x, int y) {
    const QString text = GraphBoxTip(ReceiverTitleTip(drawn, x, y));
    if (text == box.toolTip()) return;
    box.setToolTip(text);
    if (QToolTip::isVisible()) QToolTip::showText(QCursor::pos(), text, &box);
}

}  // namespace

void TfTallyscan::BuildViewControls() {
    auto bind = [this](const char* key, void (TfTallyscan::*action)()) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key)), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, action] { (this->*action)(); });
    };
    for (const char* key : kZoomOutKeys) bind(key, &TfTallyscan::ZoomOutClick);
    for (const char* key : kZoomInKeys) bind(key, &TfTallyscan::ZoomInClick);
    bind("0", &TfTallyscan::ZoomFitClick);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] { ShowKeysHelp(this); });

    gbP->OnKey = [this](int key) {
        static const std::array<std::pair<int, BrowseKey>, 6> keys{{{Qt::Key_Left, BrowseKey::Left},
                                                                    {Qt::Key_Right, BrowseKey::Right},
                                                                    {Qt::Key_PageUp, BrowseKey::PageUp},
                                                                    {Qt::Key_PageDown, BrowseKey::PageDown},
                                                                    {Qt::Key_Home, BrowseKey::Home},
                                                                    {Qt::Key_End, BrowseKey::End}}};
        for (const auto& [code, browse] : keys)
            if (code == key) {
                BrowseKeyPressed(browse);
                return true;
            }
        return false;
    };

    for (std::size_t g = 0; g < GraphBoxes.size(); ++g) {
        TPaintBox* box = GraphBoxes[g];
        box->OnMouseDown = [this, g](int x, int y) { pbGraphMouseDown(static_cast<int>(g), x, y); };
        box->OnMouseMove = [this, g, box](int x, int y) {
            pbGraphMouseMove(x);
            FollowTitleTip(*box, lastDrawn_[g], x, y);
        };
    }
}

std::int64_t TfTallyscan::FitRounds() const { return static_cast<std::int64_t>(Shown().StatX[0].Pnt.size()); }

int TfTallyscan::PlotColumns() const {
    // Every graph has the same width and margins; the X graph's last
    // drawing tells how many columns the plot has.
    return lastDrawn_[0].PlotColumns();
}

GraphView TfTallyscan::ViewFor(int graph) const {
    const ViewState& state = view_.State();
    GraphView view;
    view.zoom = state.zoom;
    view.fitRounds = FitRounds();
    view.robust = state.robust;
    view.hidden = state.hidden;
    view.cursor = state.cursorPoints;
    view.cursorShown = state.cursorShown;
    view.summary = &loads_.Summaries()[static_cast<std::size_t>(graph)];
    view.times = RoundTimesOf(Shown());
    return view;
}

int TfTallyscan::RoundStep() const { return (5 * G[GraphId::X].DotWidth) / 2; }

RoundScale TfTallyscan::ScaleOnScreen() const {
    return ScaleOfZoom(view_.State().zoom, FitRounds(), PlotColumns(), RoundStep());
}

std::int64_t TfTallyscan::VisibleRounds() const { return VisibleSteps(ScaleOnScreen(), PlotColumns()); }

int TfTallyscan::EdgeRoundOf(const tGraphSetup& setup) const {
    const std::int64_t count = setup.aSt ? static_cast<std::int64_t>((*setup.aSt)[0].Pnt.size()) : 0;
    if (count <= 0) return -1;
    const std::int64_t newest = std::min<std::int64_t>(count - 1, std::numeric_limits<int>::max());
    const ViewState& view = view_.State();
    if (view.zoom.fit || view.following) return static_cast<int>(newest);
    return static_cast<int>(std::min<std::int64_t>(view.scrollRound, newest));
}

void TfTallyscan::UpdateScrollRange() {
    const RoundScale scale = ScaleOnScreen();
    const std::int64_t perColumn = scale.PerRound() ? 1 : (scale.den + scale.num - 1) / scale.num;
    const ScrollRange range = ScrollRangeOf(FitRounds(), VisibleRounds(), perColumn);
    // At the end before, at the end after: the view goes on following the
    // newest round; anywhere else it keeps the round at its edge.
    const bool following = view_.State().following;
    const bool fit = view_.State().zoom.fit;
    syncingScroll_ = true;
    ScrollBar->setRange(range.min, range.max);
    ScrollBar->setPageStep(range.page);
    ScrollBar->setSingleStep(range.single);
    if (following || fit) ScrollBar->SetPosition(range.max);
    ScrollBar->setEnabled(!fit && range.max > range.min);
    // A new range need not move the bar, yet may put it at its end.
    ScrollBarChange();
    syncingScroll_ = false;
}

void TfTallyscan::ScrollBarChange() {
    view_.SetScroll(ScrollBar->Position(), ScrollBar->Position() >= ScrollBar->Max());
    if (!syncingScroll_) ReGenPlots();
}

void TfTallyscan::cbRobustClick() {
    view_.SetRobust(cbRobust->Checked());
    ReGenPlots();
}

void TfTallyscan::ShowZoomLevel() {
    const std::string level = ScaleText(ScaleOnScreen());
    gbP->ZoomLabel->setText(QStr(view_.State().zoom.fit ? "Fit " + level : level));
}

void TfTallyscan::ZoomChanged(ZoomState zoom, const char* unchanged) {
    if (zoom == view_.State().zoom) {
        // Said, not silently ignored: the key did arrive.
        Status(unchanged);
        return;
    }
    view_.SetZoom(zoom);
    UpdateScrollRange();
    ShowZoomLevel();
    ReGenPlots();
}

void TfTallyscan::ZoomOutClick() {
    ZoomChanged(ZoomOut(view_.State().zoom, FitRounds(), PlotColumns(), RoundStep()),
                "The whole run is in view: nothing to zoom out to");
}

void TfTallyscan::ZoomInClick() {
    ZoomChanged(ZoomIn(view_.State().zoom, FitRounds(), PlotColumns(), RoundStep()), "Zoomed in as far as it goes");
}

void TfTallyscan::ZoomFitClick() { ZoomChanged(ZoomState{view_.State().zoom.level, true}, "The whole run is in view"); }

void TfTallyscan::BrowseKeyPressed(BrowseKey key) {
    const std::int64_t rounds = FitRounds();
    if (rounds <= 0) return;
    const int edge = EdgeRoundOf(G[GraphId::X]);
    const BrowsePlace place = Browse(BrowsePlace{view_.State().cursorRound, edge}, key, rounds, VisibleRounds());
    if (!view_.State().zoom.fit && place.edge != edge) {
        syncingScroll_ = true;
        ScrollBar->SetPosition(static_cast<int>(place.edge));
        syncingScroll_ = false;
    }
    const int shownEdge = EdgeRoundOf(G[GraphId::X]);
    view_.SetCursorRound(place.cursor);
    DisplayPoints(PointsAtStep(Shown().StatX, shownEdge, shownEdge - place.cursor));
    view_.SetCursorShown(true);
    ReGenPlots();
}

void TfTallyscan::ToggleReceiver(int r) {
    if (r < 0 || r >= kReceivers) return;
    view_.ToggleReceiver(r);
    ReGenPlots();
}

void TfTallyscan::pbGraphMouseDown(int graph, int x, int y) {
    if (graph < 0 || graph >= static_cast<int>(lastDrawn_.size())) return;
    ToggleReceiver(ReceiverAtTitle(lastDrawn_[static_cast<std::size_t>(graph)], x, y));
}

void TfTallyscan::pbGraphMouseMove(int X) {
    const GraphGeometry& drawn = lastDrawn_[0];
    // Nothing drawn yet: the pointer means nothing.
    if (!drawn.HasRounds()) return;
    const auto points = PointsAtStep(Shown().StatX, drawn.edgeRound, drawn.StepAtX(X));
    if (std::none_of(points.begin(), points.end(), [](std::int64_t p) { return p >= 0; })) return;
    // A round without details text changes nothing, as a round beyond the
    // details always did.
    if (!CursorHintText(Shown(), points)) return;
    const bool moved = points != view_.State().cursorPoints || !view_.State().cursorShown;
    view_.SetCursorRound(drawn.edgeRound - drawn.StepAtX(X));
    DisplayPoints(points);
    view_.SetCursorShown(true);
    if (moved) ReGenPlots();
}

void TfTallyscan::DisplayPoints(const std::array<std::int64_t, kReceivers>& points) {
    const std::array<TShape*, 4> shapes{FIXA, FIXB, FIXC, FIXD};
    const auto text = CursorHintText(Shown(), points);
    if (!text) {
        // The round is gone (a shorter file took the old one's place).
        view_.SetCursorPoints({-1, -1, -1, -1}, false);
        Hint->SetText(kDetailsPrompt);
        for (TShape* shape : shapes) shape->SetBrushColor(kFixNoRound);
        return;
    }
    view_.SetCursorPoints(points, view_.State().cursorShown);
    Hint->SetText(*text);
    for (int r = 0; r < kReceivers; ++r) {
        const std::int64_t p = points[static_cast<std::size_t>(r)];
        const int i = p >= 0 && p <= std::numeric_limits<int>::max() ? static_cast<int>(p) : -1;
        shapes[static_cast<std::size_t>(r)]->SetBrushColor(FixColour(Shown(), i, r));
    }
}

void TfTallyscan::ResultsChanged() {
    const tResultSet& results = Shown();
    // After a load the worker has built them already; the check only
    // guards against a set changed some other way.
    const bool fresh = loads_.TakeSummariesFresh();
    GraphSummaries& summaries = loads_.Summaries();
    for (std::size_t g = 0; g < G.all.size(); ++g) {
        const tGraphSetup& setup = G.all[g];
        if (setup.aSt && !(fresh && summaries[g].Matches(*setup.aSt, setup.Ynorm)))
            summaries[g].Build(*setup.aSt, setup.Ynorm);
    }

    UpdateScrollRange();
    ShowZoomLevel();

    LoadGrid();
    // Details follow their round, not the pixel under the pointer; a round
    // that is gone from every receiver clears them.
    const auto& shownPoints = view_.State().cursorPoints;
    if (std::any_of(shownPoints.begin(), shownPoints.end(), [](std::int64_t p) { return p >= 0; })) {
        auto points = shownPoints;
        for (std::size_t r = 0; r < points.size(); ++r)
            if (points[r] >= static_cast<std::int64_t>(results.StatX[r].Pnt.size())) points[r] = -1;
        DisplayPoints(points);
    }
    ReGenPlots();
    mTestDesc->SetText(results.TestDesc);
}

}  // namespace tally
