/*
 * Shows the receivers' fixes as a map, or their horizontal errors as distribution curves, in a
 * single paint box. The setters for zoom, axes, hidden receivers and curves end in Redraw, which
 * marks the picture stale and draws at once only if the window is visible; otherwise showEvent
 * catches up. Drawing the map also fills the picks that mouse moves look up for the tool tip.
 * Refresh must be called when the results change, because the curves are kept between drawings.
 * Place, size and axes are read from the settings at the first showing and written back on
 * destruction.
 */
#include "viewer/window/map_window.h"

#include <QButtonGroup>
#include <QCursor>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QToolTip>
#include <QVBoxLayout>

#include <exception>

#include "common/ini_file.h"
#include "common/text.h"
#include "results/load.h"
#include "viewer/graph/qt_canvas.h"
#include "viewer/window/hover.h"
#include "viewer/window/screen_placement.h"
#include "viewer/window/settings_file.h"

namespace tally {

namespace {

const char* const kSection = kMapSection;

// The details text's CR LF line breaks, as a tool tip wants them.
QString ToolTipText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

}  // namespace

TfMap::TfMap(const tResultSet& results, QWidget* parent) : QWidget(parent, Qt::Window), results_(results) {
    setWindowTitle(QStringLiteral("Tallyscope Map"));
    // Closing only hides it, and must never end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(620, 700);

    btRobust = new QPushButton(QStringLiteral("Robust"), this);
    btRobust->setToolTip(QStringLiteral("Frame the CEP95 circles; fixes beyond them are marked on the frame."));
    btFit = new QPushButton(QStringLiteral("Fit"), this);
    btFit->setToolTip(QStringLiteral("Frame every fix."));
    for (QPushButton* b : {btRobust, btFit}) b->setCheckable(true);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(btRobust);
    group->addButton(btFit);
    btRobust->setChecked(true);
    // Connected to clicked, which setChecked does not emit, so SetZoom can set the buttons without
    // being called again.
    connect(btRobust, &QPushButton::clicked, this, [this] { SetZoom(MapZoom::Robust); });
    connect(btFit, &QPushButton::clicked, this, [this] { SetZoom(MapZoom::Fit); });
    btCdf = new QPushButton(QStringLiteral("CDF"), this);
    btCdf->setCheckable(true);
    btCdf->setToolTip(
        QStringLiteral("Show the distribution of the horizontal errors: for each error, the share of "
                       "fixes at most that far off (about the reference when one is in use)."));
    // Unlike clicked, toggled also fires when code changes the button, so SetCdf runs however the
    // state was changed.
    connect(btCdf, &QPushButton::toggled, this, [this](bool on) { SetCdf(on); });
    btLog = new QPushButton(QStringLiteral("Log"), this);
    btLog->setCheckable(true);
    // The error axis exists only for the curves, so SetCdf enables this button together with them.
    btLog->setEnabled(false);
    btLog->setToolTip(
        QStringLiteral("A logarithmic error axis (chosen by itself when the receivers differ by more "
                       "than a factor of 30)."));
    connect(btLog, &QPushButton::clicked, this, [this](bool on) { SetLogAxis(on); });
    cbXEast = new QCheckBox(QStringLiteral("X east, Y north"), this);
    cbXEast->setToolTip(
        QStringLiteral("Off: the file's X is the northing (drawn up) and Y the easting (drawn right), "
                       "as surveyed coordinates are. On: X to the right, Y up."));
    // Only a click marks the axes as chosen. The mark keeps FormShow from replacing them with the
    // stored ones and has FormDestroy write them.
    connect(cbXEast, &QCheckBox::clicked, this, [this](bool on) {
        SetAxes(on ? MapAxes::XEast : MapAxes::XNorth);
        axesChanged_ = true;
    });

    pbMap = new TPaintBox(this);
    pbMap->setMinimumSize(200, 200);
    pbMap->OnPaint = [this] { Render(); };
    pbMap->OnMouseMove = [this](int x, int y) { MapMouseMove(x, y); };
    pbMap->OnMouseLeave = [this] { hoverText_.clear(); };

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(btRobust);
    buttons->addWidget(btFit);
    buttons->addSpacing(12);
    buttons->addWidget(btCdf);
    buttons->addWidget(btLog);
    buttons->addStretch(1);
    buttons->addWidget(cbXEast);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buttons);
    layout->addWidget(pbMap, 1);
}

// An exception leaving a destructor would end the program, so a failure to write the settings is
// only reported.
TfMap::~TfMap() {
    try {
        FormDestroy();
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
}

// For changed results: the curves must be computed anew. A change of looks alone goes through
// Redraw, which keeps them.
void TfMap::Refresh() {
    curvesStale_ = true;
    Redraw();
}

void TfMap::Redraw() {
    stale_ = true;
    // The fix under the pointer may be drawn elsewhere now, so the old text no longer holds.
    hoverText_.clear();
    if (isVisible()) Render();
}

void TfMap::SetZoom(MapZoom zoom) {
    zoom_ = zoom;
    // Sets both buttons, so they also follow a call that came from no button. The exclusive group
    // refuses to uncheck its checked button, but checking the other one unchecks it, so the pair
    // ends up right for either zoom.
    btRobust->setChecked(zoom == MapZoom::Robust);
    btFit->setChecked(zoom == MapZoom::Fit);
    Redraw();
}

void TfMap::SetHiddenReceivers(const ReceiverMask& hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    Redraw();
}

void TfMap::SetAxes(MapAxes axes) {
    axes_ = axes;
    cbXEast->setChecked(axes == MapAxes::XEast);
    Redraw();
}

void TfMap::SetCdf(bool on) {
    cdf_ = on;
    // Changing the button emits toggled and so enters SetCdf a second time. The check ends it
    // there, because the button then already matches.
    if (btCdf->isChecked() != on) btCdf->setChecked(on);
    btLog->setEnabled(on);
    // Robust and Fit choose the map's frame and have no effect on the curves.
    btRobust->setEnabled(!on);
    btFit->setEnabled(!on);
    Redraw();
}

// Replaces Auto with a fixed choice, after which Render no longer sets the button from the
// drawing.
void TfMap::SetLogAxis(bool log) {
    cdfScale_ = log ? CdfScale::Log : CdfScale::Linear;
    btLog->setChecked(log);
    Redraw();
}

// Draws into a separate picture and hands it to the box only when complete, so a failure halfway
// never shows. A box without area or a picture that cannot be allocated ends the call early, with
// stale_ left as it was.
void TfMap::Render() {
    const int w = pbMap->Width(), h = pbMap->Height();
    if (w <= 0 || h <= 0) return;
    QImage picture(w, h, QImage::Format_RGB32);
    if (picture.isNull()) return;
    picture.fill(Qt::white);
    try {
        QtCanvas canvas(picture);
        if (cdf_) {
            // Computed only when the curves are wanted, then reused when the axis or the hidden
            // receivers change. The flag is cleared after the call, so an exception leaves them
            // due for the next try.
            if (curvesStale_) {
                curves_ = CdfCurves(results_);
                curvesStale_ = false;
            }
            const CdfGeometry g = DrawCdf(canvas, results_, curves_, w, h, cdfScale_, hidden_);
            // Auto shows which axis it chose.
            if (cdfScale_ == CdfScale::Auto) btLog->setChecked(g.log);
            // MapMouseMove asks picks_ in either mode, so the fixes of an earlier map must not
            // stay in it while curves are shown.
            picks_.Reset(w, h);
        } else {
            DrawMap(canvas, results_, w, h, MapView{zoom_, axes_, hidden_}, &picks_);
        }
    } catch (...) {
        // The box keeps its last picture; the next paint tries again.
        return;
    }
    stale_ = false;
    pbMap->SetPicture(std::move(picture));
}

// Builds the tool tip for the fix under the pointer. Rounds count from 0 in the data and from 1 in
// the text, so round 0 reads as "round 1".
void TfMap::MapMouseMove(int x, int y) {
    const std::optional<MapHit> hit = picks_.At(x, y);
    const std::optional<MapOffset> offset =
        hit ? MapOffsetOf(results_, hit->receiver, static_cast<std::size_t>(hit->round), axes_) : std::nullopt;
    // Covers both no fix near the pointer and a fix for which no offset can be given; either way
    // an old tip is taken down.
    if (!offset) {
        hoverText_.clear();
        QToolTip::hideText();
        return;
    }
    // The fix under the pointer first: details texts are kept only for the
    // first rounds of a long file.
    hoverText_ = ReceiverName(hit->receiver) + " round " + IntStrGrouped(hit->round + 1) + ": dX " +
                 FloatStr(OffsetDX(*offset, axes_), 3) + " m, dY " + FloatStr(OffsetDY(*offset, axes_), 3) + " m" +
                 (offset->bad ? ", bad fix" : "") + "\r\n";
    const std::optional<std::string> details = RoundHintText(results_, hit->round);
    // The first part already ends in a line break, so the one added here leaves an empty line
    // before the details.
    hoverText_ += details ? "\r\n" + *details : std::string("(no details kept for this round)");
    QToolTip::showText(QCursor::pos(), ToolTipText(hoverText_), pbMap);
}

void TfMap::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimized window is restored. With
    // shown_, the settings are read once, and reopening the window keeps the place the user gave
    // it.
    if (!event->spontaneous() && !shown_) {
        shown_ = true;
        FormShow();
    }
    // Comes after FormShow, so the first picture already has the restored axes.
    if (stale_) Render();
}

void TfMap::FormShow() {
    {
        const IniFile ini = OpenSettings();
        // As the log window: each value applied before the next is read,
        // an unchanged one not at all, so a first run keeps the system's place.
        const int top = ini.ReadInteger(kSection, "Top", frameGeometry().y());
        if (top != frameGeometry().y()) move(frameGeometry().x(), top);
        const int left = ini.ReadInteger(kSection, "Left", frameGeometry().x());
        if (left != frameGeometry().x()) move(left, frameGeometry().y());
        RestoreOuterSize(this, ini, kSection);
        // SetAxes checks the box by code, which emits no clicked, so reading the stored axes does
        // not count as choosing them.
        if (!axesChanged_) SetAxes(ini.ReadBool(kSection, kMapXEastKey, false) ? MapAxes::XEast : MapAxes::XNorth);
    }
    // Done last, on the final place and size: the stored ones may lie outside the screens now
    // connected.
    KeepOnScreen(this);
}

void TfMap::FormDestroy() {
    // A window never shown has no place of its own to keep; writing the
    // default would overwrite the one stored by an earlier run.
    if (destroyed_ || !shown_) return;
    // Set before writing, so a further call, such as the destructor's, does not store the settings
    // again.
    destroyed_ = true;
    IniFile ini = OpenSettings();
    StoreOuterPlacement(this, ini, kSection);
    // Only once chosen: a first run keeps the file as it was designed.
    if (axesChanged_ || ini.ReadBool(kSection, kMapXEastKey, false) != (axes_ == MapAxes::XEast))
        ini.WriteBool(kSection, kMapXEastKey, axes_ == MapAxes::XEast);
}

}  // namespace tally
