// The main window: graph panel on the left, summary grid, round
// details and the file controls on the right, the status line below. It asks
// its load controller for loads and keeps how the run is looked at in its
// view model; it shows what the two report.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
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
#include "viewer/graph/graph_table.h"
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
#include "viewer/window/view_model.h"

class QHBoxLayout;

namespace tally {

// A graph's tooltip: the receiver's whole title under the pointer, or the
// graph's keys when it is over no title.
QString GraphBoxTip(const std::string& receiverTip);

// What the details pane shows while no round is shown.
inline constexpr const char* kDetailsPrompt =
    "Move the mouse over a graph to see a round's details;\r\nLeft/Right step through rounds.";

class FlowRow;
class TfLogger;
class TfMap;

// The main window's widgets, by the names its documentation gives them. The
// window inherits them privately, so its own code uses those names as they
// are and nothing else can change them; tests look at them through Ui().
struct MainWindowControls {
    TStatusBar* Stats = nullptr;
    TGraphPanel* gbP = nullptr;
    // The graphs' paint boxes, in paint order as the rows of kGraphs.
    std::array<TPaintBox*, kGraphCount> GraphBoxes{};
    TPaintBox* GraphBox(GraphId id) const { return GraphBoxes[IndexOf(id)]; }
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
};

class TfTallyscan : public QMainWindow, private MainWindowControls {
public:
    explicit TfTallyscan(QWidget* parent = nullptr);
    ~TfTallyscan() override;

    const MainWindowControls& Ui() const { return *this; }
    // The loads of the file and the results on screen.
    LoadController& Loads() { return loads_; }
    const tResultSet& Shown() const { return loads_.Results(); }
    // How the graphs are looked at; the map and "Save…" read the same.
    const ViewState& View() const { return view_.State(); }
    // The graph setups, one per row of kGraphs.
    const tGraphSetups& Setups() const { return G; }
    // What each graph's last drawing left for hover and clicks, in paint
    // order, as the rows of kGraphs.
    const std::array<GraphGeometry, kGraphCount>& LastDrawn() const { return lastDrawn_; }
    RecentFiles& Recent() { return recent_; }
    // The map window, once the "Map" button has made it.
    TfMap* Map() const;
    // The log window that "Show Log" and "Test Stats" show.
    void SetLogWindow(TfLogger* log);

    // Set from the command line before the window is shown; applied after
    // the stored settings, so they win over them and are saved at the end.
    std::string StartFile;
    bool StartAuto = false;
    // A reference from the command line, for this run only: it is used
    // instead of the stored one and not saved.
    std::optional<tReference> StartReference;

    // The dialogs and the program that saves, replaceable so that their
    // answers and failures can be produced at will. The chosen full path,
    // or nothing when the user cancels.
    std::function<std::optional<std::string>(const std::string& current)> ChooseFile;
    // The reference dialog's answer, or nothing when the user cancels.
    std::function<std::optional<ReferenceChoice>(const ReferenceChoice& current)> ChooseReference;
    // The folder of the images or the report file; nothing when cancelled.
    std::function<std::optional<std::string>(SaveKind kind, const std::string& suggestion)> ChooseSaveTarget;
    // The program that saves: this one unless a test says otherwise.
    std::string SaveProgram;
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

    // Stops the timer, drops the status handler and saves the settings;
    // throws SettingsWriteError when they cannot be written. Runs at most
    // once; the destructor runs it when nobody did before.
    void FormDestroy();
    // wheelDelta in units of 1/120 notch.
    void FormMouseWheel(int wheelDelta, bool& handled);

    // What the user can ask for.
    void btReloadClick();
    void cbAutoClick();
    void btFileBrowseClick();
    void btTestStatsClick();
    void ReloadTImerTimer();
    // Shows `fileName` as the browse dialog does: into the file box, then
    // a reload.
    void OpenFile(const std::string& fileName);
    // Files dropped on the window (names as the program opens them): the
    // first is opened, a folder refused, the rest named on the status line.
    void OpenDroppedFiles(const std::vector<std::string>& names);
    // A recent file chosen: opened, or, when it is gone, taken off the list.
    void OpenRecentFile(const std::string& fileName);
    // Writes what the window shows through the command line's own code,
    // run as a child process of `SaveProgram`.
    void SaveOutputs(SaveKind kind);
    bool SaveRunning() const { return saving_ > 0; }
    void ZoomOutClick();
    void ZoomInClick();
    void ZoomFitClick();
    // Left/Right, PageUp/PageDown, Home/End over the graphs: the cursor and
    // the details move, the view follows the cursor.
    void BrowseKeyPressed(BrowseKey key);
    void ToggleReceiver(int r);
    void pbXMouseEnter();
    void pbXMouseLeave();
    void pbGraphMouseMove(int X);

    // Round at the right edge of a graph under the current view. The
    // scroll bar's value is that round; at its end the view follows the
    // newest round as rounds arrive, anywhere else it stays on its rounds.
    int EdgeRoundOf(const tGraphSetup& setup) const;
    // The rounds one screen of the graphs shows at the current zoom.
    std::int64_t VisibleRounds() const;
    // Fills the summary grid from the results on screen.
    void LoadGrid();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The widgets, in the order they take the keyboard focus
    // (main_window_controls.cpp).
    void BuildControls();
    void BuildStatusLine();
    void BuildGraphPanel();
    TPaintBox* MakePaintBox(Callback onPaint);
    void BuildRightPanel();
    QWidget* BuildGridPane();
    QWidget* BuildDetailsPane();
    QHBoxLayout* BuildFileRow();
    FlowRow* BuildButtonRow(QHBoxLayout* fileRow);
    QToolButton* BuildSaveButton();
    void BuildFileButtons();
    void SetStartSizes();
    // The zoom keys, F1 and the keys over the graphs (main_window_view.cpp).
    void BuildViewControls();
    void FormCreate();
    void FormShow();
    void FormResize();
    // Status line. Loads run off this thread, so the window paints on its
    // own and no pending events need to be run here.
    void Status(const std::string& S);
    void btShowLogClick();
    void btMapClick();
    void btReferenceClick();
    void FillRecentMenu();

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

    void FillReceiverColumn(const SummaryGrid& grid, int r);
    // The label column shows every label whole, those about a reference
    // too when one is in use; it never narrows.
    void WidenLabelColumn(bool withReference);
    void ShowResults();
    // Everything on screen that depends on the result set: summaries,
    // grid, graphs, description and the details of the round they show.
    // Called after every load.
    void ResultsChanged();
    // The details and fix markers of one point per receiver; clears both
    // when none of them exists.
    void DisplayPoints(const std::array<std::int64_t, kReceivers>& points);

    // Draws the graph into its paint box at the edge round the scroll bar
    // gives; the paint handler of every graph's box.
    void PaintGraph(GraphId graph);
    void ReGenPlots();
    void pbGraphMouseDown(int graph, int x, int y);
    void cbFixRangeClick();
    void cbRobustClick();
    void ScrollBarChange();
    // The scroll bar's range, page and step for the run and zoom on screen.
    void UpdateScrollRange();
    GraphView ViewFor(int graph) const;
    // Pixels between rounds at zoom level 1, as the graphs draw them.
    int RoundStep() const;
    RoundScale ScaleOnScreen() const;
    void ZoomChanged(ZoomState zoom, const char* unchanged);
    void ShowZoomLevel();
    std::int64_t FitRounds() const;
    int PlotColumns() const;

    tGraphSetups G;
    std::array<GraphGeometry, kGraphCount> lastDrawn_{};
    ViewModel view_;
    LoadController loads_;
    RecentFiles recent_;
    QPointer<TfMap> map_;
    QPointer<TfLogger> log_;
    QProgressBar* progress_ = nullptr;

    // As stored in the settings (the dialog edits these); `reference_` is
    // what is in use, which the command line may set for one run.
    ReferenceChoice storedReference_;
    bool referenceStored_ = false;
    std::optional<tReference> reference_;

    // Said with the next load's status line: what a drop left out.
    std::string dropNote_;
    int saving_ = 0;
    bool shown_ = false;
    bool destroyed_ = false;
    bool haveResults_ = false;    // some load has been shown
    bool syncingScroll_ = false;  // the scroll bar is being set to the view, not moved by the user
    bool ticking_ = false;        // the timer's handler is running
    bool painting_ = false;       // a graph is being rendered
};

}  // namespace tally
