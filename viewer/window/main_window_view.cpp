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
#include "viewer/window/main_window.h"

namespace tally {

namespace {

constexpr std::array<const char*, 3> kZoomOutKeys{"-", "_", "Ctrl+-"};
constexpr std::array<const char*, 3> kZoomInKeys{"+", "=", "Ctrl++"};

// The box's tooltip names the receiver whose title is under the pointer. A
// tip already showing changes at once: Qt would keep the last receiver's
// text until the pointer rests again. Converted to rich text so that a
// name looking like markup shows as written.
void FollowTitleTip(TPaintBox& box, const GraphGeometry& drawn, int x, int y) {
    const std::string tip = ReceiverTitleTip(drawn, x, y);
    const QString text =
        tip.empty() ? QString() : Qt::convertFromPlainText(QString::fromStdString(tip), Qt::WhiteSpaceNormal);
    if (text == box.toolTip()) return;
    box.setToolTip(text);
    if (!QToolTip::isVisible()) return;
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(QCursor::pos(), text, &box);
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

    const std::array<TPaintBox*, 5> boxes{pbX, pbY, pbH, pbdXY, pbTTF};
    for (std::size_t g = 0; g < boxes.size(); ++g) {
        TPaintBox* box = boxes[g];
        box->OnMouseDown = [this, g](int x, int y) { pbGraphMouseDown(static_cast<int>(g), x, y); };
        box->OnMouseMove = [this, g, box](int x, int y) {
            pbGraphMouseMove(x);
            FollowTitleTip(*box, LastDrawn[g], x, y);
        };
    }
}

std::int64_t TfTallyscan::FitRounds() const { return static_cast<std::int64_t>(Results().StatX[0].Pnt.size()); }

int TfTallyscan::PlotColumns() const {
    // Every graph has the same width and margins; the X graph's last
    // drawing tells how many columns the plot has.
    return LastDrawn[0].PlotColumns();
}

GraphView TfTallyscan::ViewFor(int graph) const {
    GraphView view;
    view.zoom = Zoom;
    view.fitRounds = FitRounds();
    view.robust = cbRobust->Checked();
    view.hidden = HiddenReceivers;
    view.cursor = DetailsPoints;
    view.cursorShown = CursorShown;
    view.summary = &Summaries[static_cast<std::size_t>(graph)];
    return view;
}

int TfTallyscan::EdgeRoundOf(const tGraphSetup& setup) const {
    const int newest = GraphStartRound(setup, ScrollBar->Max(), ScrollBar->Max());
    if (Zoom.fit) return newest;
    if (PinnedEdgeRound) return std::min(*PinnedEdgeRound, newest);
    return GraphStartRound(setup, ScrollBar->Position(), ScrollBar->Max());
}

void TfTallyscan::ScrollBarChange() {
    if (!syncingScroll_) {
        // At the newest end the view follows new rounds; anywhere else it
        // holds on to the round now at the right edge.
        if (ScrollBar->Position() >= ScrollBar->Max())
            PinnedEdgeRound.reset();
        else
            PinnedEdgeRound = GraphStartRound(G.gX, ScrollBar->Position(), ScrollBar->Max());
    }
    ReGenPlots();
}

void TfTallyscan::cbRobustClick() { ReGenPlots(); }

void TfTallyscan::ZoomOutClick() {
    Zoom = ZoomOut(Zoom, FitRounds(), PlotColumns(), (5 * G.gX.DotWidth) / 2);
    ReGenPlots();
}

void TfTallyscan::ZoomInClick() {
    Zoom = ZoomIn(Zoom, FitRounds(), PlotColumns(), (5 * G.gX.DotWidth) / 2);
    ReGenPlots();
}

void TfTallyscan::ZoomFitClick() {
    Zoom = ZoomState{Zoom.level, true};
    ReGenPlots();
}

void TfTallyscan::ToggleReceiver(int r) {
    if (r < 0 || r >= kReceivers) return;
    auto& hidden = HiddenReceivers[static_cast<std::size_t>(r)];
    hidden = !hidden;
    ReGenPlots();
}

void TfTallyscan::pbGraphMouseDown(int graph, int x, int y) {
    if (graph < 0 || graph >= static_cast<int>(LastDrawn.size())) return;
    ToggleReceiver(ReceiverAtTitle(LastDrawn[static_cast<std::size_t>(graph)], x, y));
}

void TfTallyscan::pbGraphMouseMove(int X) {
    const GraphGeometry& drawn = LastDrawn[0];
    // Nothing drawn yet: the pointer means nothing.
    if (!drawn.HasRounds()) return;
    const auto points = PointsAtStep(Results().StatX, drawn.edgeRound, drawn.StepAtX(X));
    if (std::none_of(points.begin(), points.end(), [](std::int64_t p) { return p >= 0; })) return;
    // A round without details text changes nothing, as a round beyond the
    // details always did.
    if (!CursorHintText(Results(), points)) return;
    const bool moved = points != DetailsPoints || !CursorShown;
    DisplayPoints(points);
    CursorShown = true;
    if (moved) ReGenPlots();
}

void TfTallyscan::DisplayPoints(const std::array<std::int64_t, kReceivers>& points) {
    DetailsPoints = points;
    const std::array<TShape*, 4> shapes{FIXA, FIXB, FIXC, FIXD};
    const auto text = CursorHintText(Results(), points);
    if (!text) {
        // The round is gone (a shorter file took the old one's place).
        DetailsPoints = {-1, -1, -1, -1};
        CursorShown = false;
        Hint->SetText("");
        for (TShape* shape : shapes) shape->SetBrushColor(kFixNoRound);
        return;
    }
    Hint->SetText(*text);
    for (int r = 0; r < kReceivers; ++r) {
        const std::int64_t p = points[static_cast<std::size_t>(r)];
        const int i = p >= 0 && p <= std::numeric_limits<int>::max() ? static_cast<int>(p) : -1;
        shapes[static_cast<std::size_t>(r)]->SetBrushColor(FixColour(Results(), i, r));
    }
}

void TfTallyscan::ResultsChanged() {
    const tResultSet& results = Results();
    const auto setups = std::as_const(G).InPaintOrder();
    // After a load the worker has built them already; the check only
    // guards against a set changed some other way.
    for (std::size_t g = 0; g < setups.size(); ++g)
        if (setups[g]->aSt && !(summariesFresh_ && Summaries[g].Matches(*setups[g]->aSt, setups[g]->Ynorm)))
            Summaries[g].Build(*setups[g]->aSt, setups[g]->Ynorm);
    summariesFresh_ = false;

    if (PinnedEdgeRound) {
        // The scroll bar shows where the held round now lies in the run.
        const int newest = GraphStartRound(G.gX, ScrollBar->Max(), ScrollBar->Max());
        syncingScroll_ = true;
        const double fraction = newest > 0 ? static_cast<double>(std::min(*PinnedEdgeRound, newest)) / newest : 1.0;
        ScrollBar->SetPosition(static_cast<int>(fraction * ScrollBar->Max() + 0.5) >= ScrollBar->Max()
                                   ? ScrollBar->Max() - 1
                                   : static_cast<int>(fraction * ScrollBar->Max() + 0.5));
        syncingScroll_ = false;
    }

    LoadGrid();
    // Details follow their round, not the pixel under the pointer; a round
    // that is gone from every receiver clears them.
    if (std::any_of(DetailsPoints.begin(), DetailsPoints.end(), [](std::int64_t p) { return p >= 0; })) {
        auto points = DetailsPoints;
        for (std::size_t r = 0; r < points.size(); ++r)
            if (points[r] >= static_cast<std::int64_t>(results.StatX[r].Pnt.size())) points[r] = -1;
        DisplayPoints(points);
    }
    ReGenPlots();
    mTestDesc->SetText(results.TestDesc);
}

}  // namespace tally
