// The main window's start and end, its events, the buttons that open other
// windows, the summary grid and the painting of the graphs.
#include "viewer/window/main_window.h"

#include <QCoreApplication>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <exception>
#include <string>

#include "common/logger.h"
#include "common/text.h"
#include "stats/stats.h"
#include "viewer/graph/graph_image.h"
#include "viewer/window/file_dialogs.h"
#include "viewer/window/file_names.h"
#include "viewer/window/hover.h"
#include "viewer/window/log_window.h"
#include "viewer/window/map_window.h"

namespace tally {

TfTallyscan::TfTallyscan(QWidget* parent) : QMainWindow(parent) {
    ChooseFile = [this](const std::string& current) { return AskForFile(this, current); };
    ChooseSaveTarget = [this](SaveKind kind, const std::string& suggestion) {
        return AskForSaveTarget(this, kind, suggestion);
    };
    SaveProgram = FileNameFromQt(QCoreApplication::applicationFilePath());
    ChooseReference = [this](const ReferenceChoice& current) { return AskForReference(this, current); };
    // Before FormCreate, whose status handler writes to the Stats control.
    BuildControls();
    FormCreate();
}

TfTallyscan::~TfTallyscan() {
    // First of all, so that the worker has ended and a result still in the event queue is dropped
    // when it arrives, instead of reaching a window being taken down.
    loads_.Stop();
    try {
        FormDestroy();
    } catch (const std::exception& e) {
        // Nothing may leave a destructor; the program's end reports a failed
        // save itself by running FormDestroy before this.
        qWarning("%s", e.what());
    }
}

TfMap* TfTallyscan::Map() const { return map_; }

void TfTallyscan::SetLogWindow(TfLogger* log) { log_ = log; }

// --- Window events -----------------------------------------------------------

void TfTallyscan::FormCreate() {
    // Done once: the setups refer to groups inside the controller's result set, which stays in
    // place while loads change its contents. The summary sources are read from G, so they come
    // second, and a load takes its copy of them when it starts.
    InitGraphSetups(G, loads_.Results());
    loads_.SetSummarySources(SummarySourcesOf(G, loads_.Results()));
    ConnectLoads();
    // The map leaves out the receivers the graphs leave out.
    connect(&view_, &ViewModel::changed, this, [this] {
        // Before the map is first opened there is nothing to tell; btMapClick hands over the
        // hidden receivers itself.
        if (map_) map_->SetHiddenReceivers(view_.State().hidden);
    });
    RegisterStatusHandler([this](const std::string& S) { Status(S); });
}

void TfTallyscan::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Qt sends a show event again after the window was hidden, but FormShow is to run on the first
    // one only.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TfTallyscan::FormResize() {
    // The graphs share the height above the scroll bar. Each box keeps its x; its top and height
    // come from its slot in the stack, its width from the stack as a whole.
    const GraphStack stack = StackGraphs(ScrollBar->geometry().top(), gbP->ClientWidth());
    for (GraphId id : InPanelOrder()) {
        TPaintBox* box = GraphBox(id);
        box->setGeometry(box->x(), stack.top[SlotOf(id)], stack.width, stack.height[SlotOf(id)]);
    }
}

void TfTallyscan::wheelEvent(QWheelEvent* event) {
    // Ctrl and the wheel over the graphs zoom instead of scrolling.
    if ((event->modifiers() & Qt::ControlModifier) && view_.State().pointerInGraph) {
        // A purely horizontal turn gives 0 here: it zooms neither way, yet the event is still used
        // up and does not scroll.
        const int delta = event->angleDelta().y();
        if (delta > 0)
            ZoomInClick();
        else if (delta < 0)
            ZoomOutClick();
        event->accept();
        return;
    }
    bool handled = false;
    FormMouseWheel(event->angleDelta().y(), handled);
    event->setAccepted(handled);
}

void TfTallyscan::FormMouseWheel(int wheelDelta, bool& handled) {
    handled = false;
    // With the whole run fitted to the graphs there is nothing to scroll to.
    if (!view_.State().pointerInGraph || view_.State().zoom.fit) return;
    // Added in 64 bits, so that a large step near the end of the int range cannot overflow.
    // Clamping to the bar's range then makes the cast back lossless: position 5 and a step of -12
    // with a minimum of 0 end at 0.
    const std::int64_t to = std::int64_t{ScrollBar->Position()} + WheelRounds(wheelDelta, VisibleRounds());
    ScrollBar->SetPosition(static_cast<int>(std::clamp<std::int64_t>(to, ScrollBar->Min(), ScrollBar->Max())));
}

void TfTallyscan::Status(const std::string& S) { Stats->SetSimpleText(S); }

// --- Buttons ---------------------------------------------------------------------

void TfTallyscan::btShowLogClick() {
    // Without a log window set through SetLogWindow the button does nothing.
    if (!log_) return;
    log_->show();
    log_->raise();
    log_->activateWindow();
}

void TfTallyscan::btMapClick() {
    // Made on first use; a child window, so it goes with this one.
    if (!map_) map_ = new TfMap(loads_.Results(), this);
    // Passed on at each click, since a map just made has not heard of earlier changes to the view.
    map_->SetHiddenReceivers(view_.State().hidden);
    map_->show();
    map_->raise();
    map_->activateWindow();
}

void TfTallyscan::btTestStatsClick() {
    StatsSelfTest();
    btShowLogClick();
}

// --- Summary grid ----------------------------------------------------------------

void TfTallyscan::LoadGrid() {
    const SummaryGrid grid = BuildSummaryGrid(Shown());
    if (Shown().Reference) WidenLabelColumn(true);
    // Emptied first because only receivers with values are filled below; one with none would
    // otherwise go on showing the figures of the previous results.
    for (int c = 0; c < SG->ColCount(); ++c)
        for (int r = 0; r < SG->RowCount(); ++r) SG->SetCell(c, r, {});
    for (int r = 0; r < kReceivers; ++r)
        if (Shown().StatX[static_cast<std::size_t>(r)].N > 0) FillReceiverColumn(grid, r);
}

// Column 0 holds the row labels, so receiver 2 goes to column 3. The title and labels are written
// again with each receiver, to the same effect, and not at all when no receiver has values. Rows
// beyond the grid control's own count are left out.
void TfTallyscan::FillReceiverColumn(const SummaryGrid& grid, int r) {
    mTopDesc->SetText(grid.title);
    for (int row = 0; row < grid.writtenRows && row < SG->RowCount(); ++row) {
        const auto& cells = grid.cells[static_cast<std::size_t>(row)];
        SG->SetCell(0, row, cells[0]);
        SG->SetCell(r + 1, row, cells[static_cast<std::size_t>(r) + 1]);
    }
}

void TfTallyscan::ShowResults() {
    ResultsChanged();
    if (map_) map_->Refresh();
}

// --- Graph panel -------------------------------------------------------------------

void TfTallyscan::PaintGraph(GraphId id) {
    // One flag for all graphs: should the scroll bar or zoom updates below lead back here, the
    // inner call returns at once, whichever graph it is for.
    if (painting_) return;
    painting_ = true;
    const std::size_t graph = IndexOf(id);
    TPaintBox* box = GraphBoxes[graph];
    try {
        const int w = box->Width();
        const int h = box->Height();
        // A box without any area keeps its picture and its last geometry.
        if (w > 0 && h > 0) {
            GraphImage drawn = RenderGraphImage(G[id], w, h, EdgeRoundOf(G[id]), ViewFor(static_cast<int>(graph)));
            if (!drawn.image.isNull()) {
                // A new width changes the rounds a screen holds: the scroll
                // bar's page and the fit level follow the X graph's.
                const std::size_t x = IndexOf(GraphId::X);
                // Compared before the next line overwrites the old geometry. For the X graph,
                // going from 800 plot columns to 640 counts as resized; a change of height alone
                // does not.
                const bool resized = graph == x && drawn.geometry.PlotColumns() != lastDrawn_[x].PlotColumns();
                lastDrawn_[graph] = drawn.geometry;
                if (resized) {
                    UpdateScrollRange();
                    ShowZoomLevel();
                }
                box->SetPicture(std::move(drawn.image));
            }
        }
    } catch (...) {
        // The box keeps its last picture; the next paint tries again.
    }
    // Reached after an exception too, as the handler above swallows it; left set, the flag would
    // stop all later painting.
    painting_ = false;
}

void TfTallyscan::ReGenPlots() {
    for (const GraphRow& row : kGraphs) PaintGraph(row.id);
}

void TfTallyscan::cbFixRangeClick() {
    view_.SetFixRange(cbFixRange->Checked());
    // The setups must have the new ranges before the redraw, which draws from G.
    ApplyFixRange(G, view_.State().fixRange);
    ReGenPlots();
}

// --- Hover -----------------------------------------------------------------------

void TfTallyscan::pbXMouseEnter() { view_.SetPointerInGraph(true); }

void TfTallyscan::pbXMouseLeave() {
    view_.SetPointerInGraph(false);
    // The graphs are redrawn only if a cursor has to vanish, and after the state is cleared, so
    // that the new pictures come without it.
    if (view_.State().cursorShown) {
        view_.SetCursorShown(false);
        ReGenPlots();
    }
}

}  // namespace tally
