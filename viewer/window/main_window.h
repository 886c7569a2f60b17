// The main window (uTallyscan): graph panel on the left, summary grid, round
// details and the file controls on the right, the status line below.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/logger.h"
#include "results/load.h"
#include "results/summary_grid.h"
#include "viewer/graph/graph_setups.h"
#include "viewer/graph/graph_view_state.h"
#include "viewer/graph/load_summaries.h"
#include "viewer/graph/round_browse.h"
#include "viewer/graph/zoom_summary.h"
#include "viewer/window/graph_panel.h"
#include "viewer/window/load_controller.h"
#include "viewer/window/recent_files.h"
#include "viewer/window/reference_dialog.h"
#include "viewer/window/save_outputs.h"
#include "viewer/window/toolkit.h"

namespace tally {

class TfTallyscan;

// A graph's tooltip: the receiver's whole title under the pointer, or the
// graph's keys when it is over no title.
QString GraphBoxTip(const std::string& receiverTip);

// What the details pane shows while no round is shown.
inline constexpr const char* kDetailsPrompt =
    "Move the mouse over a graph to see a round's details;\r\nLeft/Right step through rounds.";

// Program-wide state of the main window.
extern bool ReloadBusy;     // the timer handler is running
extern bool GraphPainting;  // a graph is being rendered
extern bool MouseInGraph;   // the pointer is over one of the graphs

class TfTallyscan : public QMainWindow {
public:
    explicit TfTallyscan(QWidget* parent = nullptr);
    ~TfTallyscan() override;

    // Controls.
    TStatusBar* Stats = nullptr;
    TGraphPanel* gbP = nullptr;
    TPaintBox* pbX = nullptr;
    TPaintBox* pbY = nullptr;
    TPaintBox* pbdXY = nullptr;
    TPaintBox* pbH = nullptr;
    TPaintBox* pbTTF = nullptr;
    TScrollBar* ScrollBar = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* GB = nullptr;
    QSplitter* SplitGB = nullptr;  // grid | details | test description
    TMemo* mTopDesc = nullptr;
    TStringGrid* SG = nullptr;
    TMemo* Hint = nullptr;
    TShape* FIXA = nullptr;
    TShape* FIXB = nullptr;
    TShape* FIXC = nullptr;
    TShape* FIXD = nullptr;
    TMemo* mTestDesc = nullptr;
    QLabel* Label1 = nullptr;
    TEdit* eFN = nullptr;
    TCheckBox* cbFixRange = nullptr;
    TCheckBox* cbRobust = nullptr;
    QPushButton* btTestStats = nullptr;
    QPushButton* btShowLog = nullptr;
    QPushButton* btMap = nullptr;
    QPushButton* btReference = nullptr;
    QPushButton* btFileBrowse = nullptr;
    QToolButton* btRecent = nullptr;  // the files opened lately
    QToolButton* btSave = nullptr;    // images or the HTML report of the view
    QPushButton* btReload = nullptr;
    TCheckBox* cbAuto = nullptr;
    TTimer* ReloadTImer = nullptr;

    // The five graph setups gX, gY, gH, gdXY, gTTF.
    tGraphSetups G;

    // How the graphs are looked at (zoom, receivers set aside), what each
    // graph's last drawing left for hover and clicks, and the per-load
    // summaries of the five groups (in paint order: X, Y, H, dXY, TTF).
    ZoomState Zoom;
    ReceiverMask HiddenReceivers{};
    std::array<GraphGeometry, 5> LastDrawn{};
    // The points whose details are shown, one per receiver, followed across
    // reloads; the cursor line is drawn while the pointer rests on a graph.
    std::array<std::int64_t, kReceivers> DetailsPoints{-1, -1, -1, -1};
    bool CursorShown = false;
    // The round the cursor is on, counted as the X graph counts its rounds
    // back from the edge; -1 before any hover or key.
    std::int64_t CursorRound = -1;

    // Set from the command line before the window is shown; applied after
    // the stored settings, so they win over them and are saved at the end.
    std::string StartFile;
    bool StartAuto = false;
    // A reference from the command line, for this run only: it is used
    // instead of the stored one and not saved.
    std::optional<tReference> StartReference;

    // The loads of the file and the results on screen.
    LoadController& Loads() { return loads_; }
    const tResultSet& Shown() const { return loads_.Results(); }
    // The browse dialog, replaceable so that its answers can be produced at
    // will. The chosen full path, or nothing when the user cancels.
    std::function<std::optional<std::string>(const std::string& current)> ChooseFile;
    // The reference dialog's answer, or nothing when the user cancels.
    std::function<std::optional<ReferenceChoice>(const ReferenceChoice& current)> ChooseReference;
    // The reference position the figures are about, if one is in use.
    const std::optional<tReference>& ReferenceInUse() const { return reference_; }

    // Width of the right panel; the splitter gives the rest to the graphs.
    int GBWidth() const;
    void SetGBWidth(int width);
    // Heights of the grid pane (title line and grid) and the details pane;
    // the test description takes the rest of the right panel.
    int GridPaneHeight() const;
    int DetailsPaneHeight() const;
    void SetRightPaneHeights(int grid, int details);
    void SetDefaultRightPaneHeights();

    // Window events.
    void FormCreate();
    void FormShow();
    // Stops the timer, drops the status handler and saves the settings;
    // throws SettingsWriteError when they cannot be written. Runs at most
    // once; the destructor runs it when nobody did before.
    void FormDestroy();
    void FormResize();
    // wheelDelta in units of 1/120 notch.
    void FormMouseWheel(int wheelDelta, bool& handled);

    // Status line. Loads run off this thread, so the window paints on its
    // own and no pending events need to be run here.
    void Status(const std::string& S);

    // Buttons and timer.
    void btReloadClick();
    void btFileBrowseClick();
    // Shows `fileName` as the browse dialog does: into the file box, then
    // a reload.
    void OpenFile(const std::string& fileName);
    // Files dropped on the window (names as the program opens them): the
    // first is opened, a folder refused, the rest named on the status line.
    void OpenDroppedFiles(const std::vector<std::string>& names);
    // A recent file chosen: opened, or, when it is gone, taken off the list.
    void OpenRecentFile(const std::string& fileName);
    RecentFiles Recent;

    // Writes what the window shows through the command line's own code,
    // run as a child process: the program at `SaveProgram` (this one
    // unless a test says otherwise). `ChooseSaveTarget` asks for the folder
    // or file; nothing when the user cancels.
    void SaveOutputs(SaveKind kind);
    std::string SaveProgram;
    std::function<std::optional<std::string>(SaveKind kind, const std::string& suggestion)> ChooseSaveTarget;
    // A save is running.
    bool SaveRunning() const { return saving_ > 0; }
    void btShowLogClick();
    void btMapClick();
    void btReferenceClick();
    void btTestStatsClick();
    void ReloadTImerTimer();

    // Summary grid and the loaded result set on screen.
    void LoadGrid();
    void FillReceiverColumn(const SummaryGrid& grid, int r);
    void ShowResults();
    // Everything on screen that depends on the result set: summaries,
    // grid, graphs, description and the details of the round they show.
    // Called after every load.
    void ResultsChanged();

    // Graph panel.
    void PaintGraph(TPaintBox* box, tGraphSetup setup, int startRound);
    void pbXPaint();
    void pbYPaint();
    void pbHPaint();
    void pbdXYPaint();
    void pbTTFPaint();
    void ReGenPlots();
    void cbFixRangeClick();
    void cbRobustClick();
    // Round at the right edge of a graph under the current view. The
    // scroll bar's value is that round; at its end the view follows the
    // newest round as rounds arrive, anywhere else it stays on its rounds.
    int EdgeRoundOf(const tGraphSetup& setup) const;
    void ScrollBarChange();
    // The scroll bar's range, page and step for the run and zoom on screen.
    void UpdateScrollRange();
    void ZoomOutClick();
    void ZoomInClick();
    void ZoomFitClick();
    // Left/Right, PageUp/PageDown, Home/End over the graphs: the cursor and
    // the details move, the view follows the cursor.
    void BrowseKeyPressed(BrowseKey key);
    // The rounds one screen of the graphs shows at the current zoom.
    std::int64_t VisibleRounds() const;
    void ToggleReceiver(int r);
    void pbGraphMouseDown(int graph, int x, int y);

    // Hover.
    void pbXMouseEnter();
    void pbXMouseLeave();
    void pbGraphMouseMove(int X);
    // The details and fix markers of one point per receiver; clears both
    // when none of them exists.
    void DisplayPoints(const std::array<std::int64_t, kReceivers>& points);

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void BuildControls();
    void BuildViewControls();
    GraphView ViewFor(int graph) const;
    // Pixels between rounds at zoom level 1, as the graphs draw them.
    int RoundStep() const;
    RoundScale ScaleOnScreen() const;
    void ZoomChanged(ZoomState zoom, const char* unchanged);
    void ShowZoomLevel();
    std::int64_t FitRounds() const;
    int PlotColumns() const;
    TPaintBox* MakePaintBox(Callback onPaint);
    bool syncingScroll_ = false;
    // Asks for a load of the file named in the file box.
    void StartReload(bool whole);
    void ConnectLoads();
    void ShowLoaded(const LoadReport& report);
    // Says that the file is missing or a folder; panes that never showed a
    // file say so too.
    void ShowNoFile(const std::string& fileName, bool folder);
    // Puts the reference in use on the set on screen and the one loaded
    // next, and shows what it changes.
    void UseReference(const std::optional<tReference>& reference);

    // As stored in the settings (the dialog edits these); `reference_` is
    // what is in use, which the command line may set for one run.
    ReferenceChoice storedReference_;
    bool referenceStored_ = false;
    std::optional<tReference> reference_;

    void FillRecentMenu();
    // Said with the next load's status line: what a drop left out.
    std::string dropNote_;
    int saving_ = 0;
    bool shown_ = false;
    bool destroyed_ = false;
    bool haveResults_ = false;  // some load has been shown
    QProgressBar* progress_ = nullptr;
    LoadController loads_;
};

}  // namespace tally
