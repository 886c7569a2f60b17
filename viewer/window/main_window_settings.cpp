// The main window's settings: read at its first showing, the command line's
// choices over them, and written when it is destroyed.
#include <QCoreApplication>

#include <algorithm>
#include <string>

#include "common/ini_file.h"
#include "common/known_folders.h"
#include "common/logger.h"
#include "common/version.h"
#include "viewer/window/main_window.h"
#include "viewer/window/screen_placement.h"
#include "viewer/window/settings_file.h"

namespace tally {

namespace {

const char* const kForm = "FORM";
const char* const kGrid = "SG";
const char* const kOptions = "OPTIONS";
const char* const kReference = "REFERENCE";

}  // namespace

void TfTallyscan::FormShow() {
    setWindowTitle(QStr("Tallyscope (" + VersionText() + ")"));
    LogMessage("Running from " + StdStr(QCoreApplication::applicationFilePath()));
    LogMessage("Version " + VersionText());
    LogMessage("Settings from " + SettingsPath());

    SetDefaultRightPaneHeights();
    {
        const IniFile ini = OpenSettings();
        if (ini.TooLarge())
            LogMessage("Settings file " + ini.Path() + " is larger than 1 MB: not read, and left unchanged at exit");
        // Each value is applied before the next is read, with the current
        // one as the default. Top and Left are left to the window system.
        RestoreOuterSize(this, ini, kForm);
        const int gb = ini.ReadInteger(kForm, "GB", GBWidth());
        if (gb != GBWidth()) SetGBWidth(gb);
        const int gridPane = ini.ReadInteger(kForm, "GridHeight", GridPaneHeight());
        const int detailsPane = ini.ReadInteger(kForm, "DetailsHeight", DetailsPaneHeight());
        if (gridPane != GridPaneHeight() || detailsPane != DetailsPaneHeight())
            SetRightPaneHeights(gridPane, detailsPane);
        for (int c = 0; c < SG->ColCount(); ++c)
            SG->SetColWidth(c, ini.ReadInteger(kGrid, std::to_string(c), SG->ColWidth(c)));
        // A width saved while the labels were cut would cut them again.
        WidenLabelColumn(false);
        // A changed state runs cbFixRangeClick before anything is loaded.
        cbFixRange->SetChecked(ini.ReadBool(kOptions, "FixedRange", cbFixRange->Checked()));
        cbRobust->SetChecked(ini.ReadBool(kOptions, "Robust", cbRobust->Checked()));
        const ViewState& view = view_.State();
        view_.SetHidden(MaskFromText(ini.ReadString(kOptions, "HiddenReceivers", MaskText(view.hidden))));
        ZoomState zoom = view.zoom;
        zoom.level = std::clamp(ini.ReadInteger(kOptions, "ZoomLevel", zoom.level), kMinZoomLevel, kMaxZoomLevel);
        zoom.fit = ini.ReadBool(kOptions, "ZoomFit", zoom.fit);
        view_.SetZoom(zoom);
        eFN->SetText(ini.ReadString(kOptions, "FN", eFN->Text()));
        recent_.Read(ini);
        cbAuto->SetChecked(ini.ReadBool(kOptions, "AutoLoad", cbAuto->Checked()));
        // Written in the file's own number form, so a locale cannot change
        // what they read as; a value that does not read leaves no reference.
        const std::optional<double> x = ParseReferenceNumber(ini.ReadString(kReference, "X", ""));
        const std::optional<double> y = ParseReferenceNumber(ini.ReadString(kReference, "Y", ""));
        const std::optional<double> h = ParseReferenceNumber(ini.ReadString(kReference, "H", ""));
        if (x && y && h) {
            storedReference_ = ReferenceChoice{tReference{*x, *y, *h}, ini.ReadBool(kReference, "Use", false)};
            referenceStored_ = true;
        }
    }
    if (!StartFile.empty()) eFN->SetText(StartFile);
    if (StartAuto) cbAuto->SetChecked(true);
    reference_ = StartReference         ? StartReference
                 : storedReference_.use ? std::optional<tReference>(storedReference_.position)
                                        : std::nullopt;
    loads_.SetReference(reference_);

    ShowZoomLevel();
    // The browsing keys work from the start, without a click first.
    gbP->setFocus();
    btReloadClick();
    KeepOnScreen(this);
}

void TfTallyscan::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    ReloadTImer->stop();
    loads_.Stop();
    // The status slot must not outlive the window it calls.
    RegisterStatusHandler(nullptr);

    IniFile ini = OpenSettings();
    if (ini.TooLarge()) return;  // said in the log at start
    StoreOuterPlacement(this, ini, kForm);
    ini.WriteInteger(kForm, "GB", GBWidth());
    ini.WriteInteger(kForm, "GridHeight", GridPaneHeight());
    ini.WriteInteger(kForm, "DetailsHeight", DetailsPaneHeight());
    for (int c = 0; c < SG->ColCount(); ++c) ini.WriteInteger(kGrid, std::to_string(c), SG->ColWidth(c));
    ini.WriteBool(kOptions, "FixedRange", view_.State().fixRange);
    ini.WriteString(kOptions, "FN", eFN->Text());
    ini.WriteBool(kOptions, "AutoLoad", cbAuto->Checked());
    recent_.Write(ini);
    const ViewState& view = view_.State();
    ini.WriteBool(kOptions, "Robust", view.robust);
    ini.WriteString(kOptions, "HiddenReceivers", MaskText(view.hidden));
    ini.WriteInteger(kOptions, "ZoomLevel", view.zoom.level);
    ini.WriteBool(kOptions, "ZoomFit", view.zoom.fit);
    // Only once there is one: a first run leaves the file as it was designed.
    if (referenceStored_) {
        ini.WriteString(kReference, "X", ReferenceNumberText(storedReference_.position.X));
        ini.WriteString(kReference, "Y", ReferenceNumberText(storedReference_.position.Y));
        ini.WriteString(kReference, "H", ReferenceNumberText(storedReference_.position.H));
        ini.WriteBool(kReference, "Use", storedReference_.use);
    }
}

}  // namespace tally
