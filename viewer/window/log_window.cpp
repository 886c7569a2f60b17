#include "viewer/window/log_window.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

#include "common/ini_file.h"
#include "common/logger.h"
#include "common/text.h"
#include "common/text_elide.h"
#include "viewer/window/screen_placement.h"
#include "viewer/window/settings_file.h"

namespace tally {

namespace {

// The window whose Log sits in the log slot, so that only it clears the slot.
TfLogger* logSlotOwner = nullptr;

const char* const kSection = "LOGFORM";

}  // namespace

TfLogger::TfLogger(QWidget* parent) : QWidget(parent, Qt::Window) {
    // A fixed dialog frame: movable and closable, nothing else.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Tallyscope Log"));
    // Closing only hides it, and must never end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(925, 512);

    mLog = new TMemo(this);
    mLog->setObjectName(QStringLiteral("mLog"));
    // Wider than the main window's memos: a plain text view's own margin.
    mLog->document()->setDocumentMargin(4);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mLog->setUndoRedoEnabled(false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    mLog->setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mLog);

    FormCreate();
}

TfLogger::~TfLogger() {
    if (logSlotOwner == this) {
        RegisterLogHandler(nullptr);
        logSlotOwner = nullptr;
    }
    try {
        FormDestroy();
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
}

void TfLogger::FormCreate() {
    RegisterLogHandler([this](const std::string& S) { Log(S); });
    logSlotOwner = this;
}

void TfLogger::Log(const std::string& S) {
    // A megabyte-long receiver name in every summary would otherwise be laid
    // out again for each load.
    const auto parts = SplitLines(ElideLines(S));
    QScrollBar* bar = mLog->verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();

    if (mLog->LineCount() > kTrimAbove) {
        // Painting is off so that the view is not redrawn while the
        // document changes.
        mLog->setUpdatesEnabled(false);
        mLog->DropFirstLines(mLog->LineCount() - kTrimTo);
        mLog->setUpdatesEnabled(true);
    }
    mLog->AppendLines(parts);

    if (atBottom) bar->setValue(bar->maximum());
}

void TfLogger::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system (say, after a
    // desktop switch), not from a hidden-to-shown change made by the program.
    if (!event->spontaneous()) {
        everShown_ = true;
        FormShow();
    }
}

void TfLogger::FormShow() {
    {
        const IniFile ini = OpenSettings();
        // Each value is applied before the next is read, with the current
        // one as the default; an unchanged value is not applied, so a window
        // the system has placed keeps its place on a first run.
        const QRect frame = frameGeometry();
        const int top = ini.ReadInteger(kSection, "Top", frame.y());
        if (top != frameGeometry().y()) move(frameGeometry().x(), top);
        const int left = ini.ReadInteger(kSection, "Left", frameGeometry().x());
        if (left != frameGeometry().x()) move(left, frameGeometry().y());
        RestoreOuterSize(this, ini, kSection);
    }
    KeepOnScreen(this);
}

void TfLogger::FormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // A window never shown in this run has no frame yet: its geometry would
    // overwrite the remembered place with 0/0 and its inner size.
    if (!everShown_) return;
    IniFile ini = OpenSettings();
    if (ini.TooLarge()) return;  // the main window says so in the log at start
    StoreOuterPlacement(this, ini, kSection);
}

}  // namespace tally
