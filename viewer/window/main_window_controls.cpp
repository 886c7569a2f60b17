// The main window's widgets and their layout: made once, in the order they
// take the keyboard focus, and the sizes of the panes the user can move.
#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <string>

#include "viewer/window/flow_row.h"
#include "viewer/window/main_window.h"

namespace tally {

namespace {

constexpr int kClientWidth = 1076;
constexpr int kClientHeight = 628;
constexpr int kGBWidth = 491;
constexpr int kSplitterWidth = 5;
constexpr int kSmallButton = 23;
constexpr int kFixMarkerWidth = 10;
constexpr int kLabelColumnWidth = 70;
// Four receiver columns and the labels still fit the right panel's width.
constexpr int kMaxFigureColumnWidth = 105;
constexpr int kFixMarkerHeight = 50;
constexpr int kFixMarkerLastHeight = 55;

// The system's fixed-pitch face, whichever it is, keeps the decimal points of
// the grid one above the other.
QFont FixedFont(int pixels) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixels);
    return font;
}

// The label column shows every label the grid holds whole; never narrower
// than it always was. The rows about a reference ("-vs Reference-" is the
// longest label) widen it only while a reference is in use, so that without
// one the four receiver columns keep their room in the default panel.
int LabelColumnWidth(const QFont& gridFont, bool withReference) {
    const QFontMetrics metrics(gridFont);
    int width = kLabelColumnWidth;
    for (const std::string& label : SummaryGridLabels(withReference))
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(label)) + 8);
    return width;
}

QFont WindowFont() {
    QFont font = QApplication::font();
    font.setPixelSize(11);
    return font;
}

}  // namespace

void TfTallyscan::BuildControls() {
    setFont(WindowFont());
    setWindowTitle(QStringLiteral("Tallyscope"));
    setAcceptDrops(true);

    BuildStatusLine();
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setHandleWidth(kSplitterWidth);
    Splitter1->setChildrenCollapsible(false);
    setCentralWidget(Splitter1);
    BuildGraphPanel();
    BuildRightPanel();
    Splitter1->addWidget(gbP);
    Splitter1->addWidget(GB);
    // Resizing the window resizes the graphs; only the splitter resizes GB.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);

    ReloadTImer = new TTimer(this);
    ReloadTImer->setInterval(1000);
    ReloadTImer->OnTimer = [this] { ReloadTImerTimer(); };
    ReloadTImer->start();

    ScrollBar->OnChange = [this] { ScrollBarChange(); };
    BuildViewControls();
    gbP->OnResize = [this] { FormResize(); };
    SetStartSizes();
}

void TfTallyscan::BuildStatusLine() {
    Stats = new TStatusBar(this);
    setStatusBar(Stats);
    progress_ = new QProgressBar(Stats);
    progress_->setRange(0, 100);
    progress_->setMaximumWidth(160);
    progress_->setMaximumHeight(14);
    progress_->hide();
    Stats->addPermanentWidget(progress_);
}

void TfTallyscan::BuildGraphPanel() {
    gbP = new TGraphPanel(Splitter1);
    gbP->setMinimumWidth(100);
    ScrollBar = new TScrollBar(gbP);
    // Rounds, set by each load; empty it sits at its end, following.
    ScrollBar->SetMin(0);
    ScrollBar->SetMax(0);
    ScrollBar->setFocusPolicy(Qt::NoFocus);
    gbP->ScrollBar = ScrollBar;
    gbP->ZoomLabel = new QLabel(gbP);
    gbP->ZoomLabel->setAlignment(Qt::AlignCenter);
    gbP->ZoomLabel->setToolTip(
        QStringLiteral("Zoom: + and - (or Ctrl and the wheel) over the graphs, 0 for the whole run"));
    for (GraphId id : InPanelOrder()) GraphBoxes[IndexOf(id)] = MakePaintBox([this, id] { PaintGraph(id); });
}

TPaintBox* TfTallyscan::MakePaintBox(Callback onPaint) {
    auto* box = new TPaintBox(gbP);
    box->OnPaint = std::move(onPaint);
    box->OnMouseEnter = [this] { pbXMouseEnter(); };
    box->OnMouseLeave = [this] { pbXMouseLeave(); };
    box->move(1, 0);
    box->setToolTip(GraphBoxTip(""));
    return box;
}

void TfTallyscan::BuildRightPanel() {
    GB = new QWidget(Splitter1);
    auto* column = new QVBoxLayout(GB);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(3);

    // Grid above, round details and test description below, with the
    // divisions movable and remembered.
    SplitGB = new QSplitter(Qt::Vertical, GB);
    SplitGB->setChildrenCollapsible(false);
    column->addWidget(SplitGB, 1);
    QWidget* gridPane = BuildGridPane();
    QWidget* detailsPane = BuildDetailsPane();
    mTestDesc = new TMemo(SplitGB);
    mTestDesc->setMinimumHeight(24);
    // Empty until a file with a description is loaded: placeholder lines
    // would read as a fault.
    SplitGB->addWidget(gridPane);
    SplitGB->addWidget(detailsPane);
    SplitGB->addWidget(mTestDesc);
    // A taller window gives its extra height to the details.
    SplitGB->setStretchFactor(0, 0);
    SplitGB->setStretchFactor(1, 1);
    SplitGB->setStretchFactor(2, 0);

    QHBoxLayout* fileRow = BuildFileRow();
    column->addLayout(fileRow);
    column->addLayout(BuildButtonRow(fileRow));
}

QWidget* TfTallyscan::BuildGridPane() {
    auto* pane = new QWidget(SplitGB);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    mTopDesc = new TMemo(pane);
    mTopDesc->setFont(FixedFont(12));
    mTopDesc->setFixedHeight(22);
    mTopDesc->setLineWrapMode(QPlainTextEdit::NoWrap);
    mTopDesc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mTopDesc->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Too long for the panel, the title ends in an ellipsis and the whole
    // of it is the tooltip.
    mTopDesc->SetElideToWidth(true);
    column->addWidget(mTopDesc);

    SG = new TStringGrid(kGridColumns, kGridRows, pane);
    SG->setFont(FixedFont(11));
    SG->horizontalHeader()->setFont(FixedFont(11));
    SG->horizontalHeader()->setDefaultSectionSize(kLabelColumnWidth);
    // A receiver column must show an aligned figure whole, ten characters
    // before the decimal point and three after: a column cut at its
    // decimals would show a range of 0.034 as "0".
    const int figureWidth = QFontMetrics(SG->font()).horizontalAdvance(QString(14, QLatin1Char('0'))) + 8;
    for (int c = 1; c < 5; ++c) SG->SetColWidth(c, std::clamp(figureWidth, kLabelColumnWidth, kMaxFigureColumnWidth));
    SG->SetColWidth(0, LabelColumnWidth(SG->font(), false));
    SG->SetDefaultRowHeight(15);
    SG->setMinimumHeight(60);
    column->addWidget(SG, 1);
    return pane;
}

// Round details with the four fix markers on their left.
QWidget* TfTallyscan::BuildDetailsPane() {
    auto* pane = new QWidget(SplitGB);
    auto* row = new QHBoxLayout(pane);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    auto* markers = new QWidget(pane);
    markers->setFixedWidth(kFixMarkerWidth);
    // The four markers share the pane's height in the proportions of their
    // design heights (50, 50, 50, 55) and stay at those heights when there
    // is room: a low details pane must still show all four receivers.
    auto* markerColumn = new QVBoxLayout(markers);
    markerColumn->setContentsMargins(0, 0, 0, 0);
    markerColumn->setSpacing(0);
    std::array<TShape**, 4> shapes{&FIXA, &FIXB, &FIXC, &FIXD};
    for (std::size_t r = 0; r < shapes.size(); ++r) {
        auto* shape = new TShape(markers);
        const int height = r + 1 < shapes.size() ? kFixMarkerHeight : kFixMarkerLastHeight;
        shape->setMinimumHeight(1);
        shape->setMaximumHeight(height);
        shape->setFixedWidth(kFixMarkerWidth);
        markerColumn->addWidget(shape, height);
        *shapes[r] = shape;
    }
    markerColumn->addStretch(1);
    FIXD->SetBrushColor(kColourCream);
    markers->setMinimumHeight(0);
    Hint = new TMemo(pane);
    Hint->setFont(FixedFont(11));
    // Until a round is shown the pane says how to show one.
    Hint->SetText(kDetailsPrompt);
    Hint->setMinimumHeight(3 * Hint->fontMetrics().lineSpacing() + 2 * Hint->frameWidth() + 4);
    row->addWidget(markers);
    row->addWidget(Hint, 1);
    return pane;
}

QHBoxLayout* TfTallyscan::BuildFileRow() {
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    Label1 = new QLabel(QStringLiteral("File to Monitor:"), GB);
    eFN = new TEdit(GB);
    eFN->setReadOnly(true);
    eFN->setToolTip(QStringLiteral("The file we are displaying results for."));
    row->addWidget(Label1);
    row->addWidget(eFN, 1);
    // In this row, whose edit box gives way, so the panel can stay narrow.
    btMap = new QPushButton(QStringLiteral("Map"), GB);
    btMap->setToolTip(QStringLiteral("Show the horizontal deviation map."));
    connect(btMap, &QPushButton::clicked, this, [this] { btMapClick(); });
    row->addWidget(btMap);
    btReference = new QPushButton(QStringLiteral("Reference…"), GB);
    btReference->setToolTip(QStringLiteral(
        "Enter the surveyed antenna position: the grid then adds each receiver's bias and errors about it."));
    connect(btReference, &QPushButton::clicked, this, [this] { btReferenceClick(); });
    row->addWidget(btReference);
    return row;
}

// "Save…" sits in the file row but is made here, so that it takes the focus
// after "Show Log".
FlowRow* TfTallyscan::BuildButtonRow(QHBoxLayout* fileRow) {
    // Wraps when the panel is narrowed below the row's width.
    auto* row = new FlowRow(nullptr, 4);
    cbFixRange = new TCheckBox(QStringLiteral("FixRange"), GB);
    cbFixRange->OnClick = [this] { cbFixRangeClick(); };
    cbFixRange->setToolTip(
        QStringLiteral("Fixed graph ranges: X and Y +-0.04, dXY 0 to 0.08, H +-0.1; TTF always ranges automatically."));
    cbRobust = new TCheckBox(QStringLiteral("Robust"), GB);
    cbRobust->setToolTip(
        QStringLiteral("Range the graphs over the cleaned values; outliers become marks on the edge."));
    cbRobust->OnClick = [this] { cbRobustClick(); };
    btTestStats = new QPushButton(QStringLiteral("Test Stats"), GB);
    btTestStats->setToolTip(
        QStringLiteral("Check the statistics engine against known figures; the outcome goes to the log."));
    connect(btTestStats, &QPushButton::clicked, this, [this] { btTestStatsClick(); });
    btShowLog = new QPushButton(QStringLiteral("Show Log"), GB);
    btShowLog->setToolTip(QStringLiteral("Show this program's logging information."));
    connect(btShowLog, &QPushButton::clicked, this, [this] { btShowLogClick(); });
    fileRow->addWidget(BuildSaveButton());
    BuildFileButtons();
    row->addWidget(cbFixRange);
    row->addWidget(cbRobust);
    row->addWidget(btTestStats);
    row->addWidget(btShowLog);
    row->addStretchBreak();
    row->addWidget(btFileBrowse);
    row->addWidget(btRecent);
    row->addWidget(btReload);
    row->addWidget(cbAuto);
    return row;
}

QToolButton* TfTallyscan::BuildSaveButton() {
    btSave = new QToolButton(GB);
    btSave->setText(QStringLiteral("Save…"));
    btSave->setToolTip(
        QStringLiteral("Save the graphs, the map and the CDF as PNG images, or the run as one HTML report, as the "
                       "window shows them."));
    btSave->setPopupMode(QToolButton::InstantPopup);
    btSave->setMenu(new QMenu(btSave));
    connect(btSave->menu()->addAction(QStringLiteral("Images (PNG) into a folder…")), &QAction::triggered, this,
            [this] { SaveOutputs(SaveKind::Images); });
    connect(btSave->menu()->addAction(QStringLiteral("HTML report…")), &QAction::triggered, this,
            [this] { SaveOutputs(SaveKind::HtmlReport); });
    return btSave;
}

// Browse, the recent files, reload and "Auto".
void TfTallyscan::BuildFileButtons() {
    btFileBrowse = new QPushButton(QStringLiteral("..."), GB);
    btFileBrowse->setFixedSize(kSmallButton, kSmallButton);
    btFileBrowse->setToolTip(QStringLiteral("Choose the result file to show."));
    connect(btFileBrowse, &QPushButton::clicked, this, [this] { btFileBrowseClick(); });
    btRecent = new QToolButton(GB);
    btRecent->setText(QStringLiteral("\u25BE"));
    btRecent->setFixedSize(kSmallButton - 7, kSmallButton);
    btRecent->setToolTip(QStringLiteral("The files opened lately."));
    btRecent->setPopupMode(QToolButton::InstantPopup);
    btRecent->setMenu(new QMenu(btRecent));
    connect(btRecent->menu(), &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
    btReload = new QPushButton(QStringLiteral("R"), GB);
    btReload->setFixedSize(kSmallButton, kSmallButton);
    btReload->setToolTip(QStringLiteral("Reload the current file."));
    connect(btReload, &QPushButton::clicked, this, [this] { btReloadClick(); });
    cbAuto = new TCheckBox(QStringLiteral("Auto"), GB);
    cbAuto->setToolTip(QStringLiteral("Reload the file whenever the test rig adds to it."));
    cbAuto->OnClick = [this] { cbAutoClick(); };
}

void TfTallyscan::SetStartSizes() {
    const int statusHeight = Stats->sizeHint().height();
    resize(kClientWidth, kClientHeight + statusHeight);
    // Wide enough for the grid's five columns and its scroll bar, so that
    // all four receivers' figures show whole without scrolling sideways.
    int gridWidth = 2 * SG->frameWidth() + SG->verticalScrollBar()->sizeHint().width() + 4;
    for (int c = 0; c < SG->ColCount(); ++c) gridWidth += SG->ColWidth(c);
    const int gbWidth = std::max(kGBWidth, gridWidth);
    Splitter1->setSizes({kClientWidth - gbWidth - kSplitterWidth, gbWidth});
}

// --- Pane sizes --------------------------------------------------------------

int TfTallyscan::GridPaneHeight() const { return SplitGB->sizes().value(0); }

int TfTallyscan::DetailsPaneHeight() const { return SplitGB->sizes().value(1); }

void TfTallyscan::SetDefaultRightPaneHeights() {
    // The details first: all four receivers' lines (four each, a blank
    // line between) beside the four fix markers at full height; the
    // description keeps two lines and the grid takes the rest.
    constexpr int kDetailsLines = 4 * 4 + 3;
    const int markers = 3 * kFixMarkerHeight + kFixMarkerLastHeight;
    const int details =
        std::max(kDetailsLines * Hint->fontMetrics().lineSpacing() + 2 * Hint->frameWidth() + 8, markers);
    const QList<int> sizes = SplitGB->sizes();
    const int total = sizes.value(0) + sizes.value(1) + sizes.value(2);
    const int description = 2 * mTestDesc->fontMetrics().lineSpacing() + 2 * mTestDesc->frameWidth() + 6;
    SetRightPaneHeights(total - details - description, details);
}

void TfTallyscan::SetRightPaneHeights(int grid, int details) {
    QList<int> sizes = SplitGB->sizes();
    const int total = sizes.value(0) + sizes.value(1) + sizes.value(2);
    grid = std::clamp(grid, 0, total);
    details = std::clamp(details, 0, total - grid);
    SplitGB->setSizes({grid, details, total - grid - details});
}

int TfTallyscan::GBWidth() const { return GB->width(); }

void TfTallyscan::SetGBWidth(int width) {
    const int total = Splitter1->width() - Splitter1->handleWidth();
    Splitter1->setSizes({std::max(0, total - width), width});
}

void TfTallyscan::WidenLabelColumn(bool withReference) {
    SG->SetColWidth(0, std::max(SG->ColWidth(0), LabelColumnWidth(SG->font(), withReference)));
}

}  // namespace tally
