// The deviation map window: the map of the last load with a "Robust" and a
// "Fit" zoom, redrawn after every reload and whenever the main window hides
// or shows a receiver; hovering a fix shows its round's details. It
// remembers its place and size between runs.
#pragma once

#include <QCheckBox>
#include <QPushButton>
#include <QWidget>

#include <string>
#include <vector>

#include "results/result_set.h"
#include "viewer/graph/cdf_drawing.h"
#include "viewer/graph/map_drawing.h"
#include "viewer/window/toolkit.h"

namespace tally {

class TfMap : public QWidget {
public:
    // Reads `results` whenever it draws; they must outlive the window.
    explicit TfMap(const tResultSet& results, QWidget* parent = nullptr);
    // Saves the place when the window was ever shown; a failed save is
    // reported as a warning, since nothing can be thrown out of here.
    ~TfMap() override;

    // Draws the map again from the results (after a reload). A hidden
    // window only notes that it must draw when next shown.
    void Refresh();
    MapZoom Zoom() const { return zoom_; }
    void SetZoom(MapZoom zoom);
    // The receivers the main window's graphs leave out; the map and the CDF
    // leave them out too. Redraws only on a change.
    const ReceiverMask& HiddenReceivers() const { return hidden_; }
    void SetHiddenReceivers(const ReceiverMask& hidden);

    // Restores Top, Left, Height and Width from the settings, then pulls the
    // window onto the screen.
    void FormShow();
    // Writes them; throws SettingsWriteError when the settings cannot be
    // written. Runs at most once, and only after a showing.
    void FormDestroy();

    // The details under the pointer, shown as its tool tip; empty when the
    // pointer is over no fix.
    const std::string& HoverText() const { return hoverText_; }
    void MapMouseMove(int x, int y);

    QPushButton* btRobust = nullptr;
    QPushButton* btFit = nullptr;
    // The error distribution in place of the map, and its axis.
    QPushButton* btCdf = nullptr;
    QPushButton* btLog = nullptr;
    // "X east, Y north": the file's axes in the mathematical order instead
    // of the surveying one; stored with the window's place.
    QCheckBox* cbXEast = nullptr;
    MapAxes Axes() const { return axes_; }
    void SetAxes(MapAxes axes);
    bool ShowsCdf() const { return cdf_; }
    void SetCdf(bool on);
    // Auto until the user picks an axis with btLog.
    CdfScale Scale() const { return cdfScale_; }
    void SetLogAxis(bool log);
    TPaintBox* pbMap = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Draws again what is drawn from results that have not changed.
    void Redraw();
    void Render();

    const tResultSet& results_;
    MapZoom zoom_ = MapZoom::Robust;
    ReceiverMask hidden_{};
    bool cdf_ = false;
    // The sorted errors of the results drawn last; made again after a reload.
    std::vector<CdfCurve> curves_;
    bool curvesStale_ = true;
    MapAxes axes_ = MapAxes::XNorth;
    bool axesChanged_ = false;
    CdfScale cdfScale_ = CdfScale::Auto;
    MapPicks picks_;
    std::string hoverText_;
    bool stale_ = true;
    bool shown_ = false;
    bool destroyed_ = false;
};

}  // namespace tally
