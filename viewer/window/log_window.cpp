#include "viewer/window/log_window.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <exception>

#include "common/files.h"
#include "common/ini_file.h"
#include "common/known_folders.h"
#include "common/text_elide.h"
#include "common/logger.h"
#include "common/text.h"
#include "viewer/window/screen_placement.h"

namespace tally {

TfLogger* fLogger = nullptr;

namespace {

// The window whose Log sits in the log slot, so that only it clears the slot.
TfLogger* logSlotOwner = nullptr;

const char* const kSection = "LOGFORM";

IniFile OpenSettings() {
    std::string path = SettingsPath();
    EnsureFolderOf(path);
    return IniFile(path);
}

}  // namespace

TfLogger::TfLogger(QWidget* parent) : QWidget(parent, Qt::Window) {
    // A fixed dialog frame: movable and closable, nothing else.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("Tallyscope Log"));
    // Closing only hides it, and must never end the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(925, 512);

    mLog = new QPlainTextEdit(this);
    mLog->setObjectName(QStringLiteral("mLog"));
    mLog->setReadOnly(true);
    mLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mLog->setUndoRedoEnabled(false);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    mLog->setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mLog);

    fLogger = this;
    FormCreate();
}

TfLogger::~TfLogger() {
    if (logSlotOwner == this) {
        RegisterLogHandler(nullptr);
        logSlotOwner = nullptr;
    }
    if (fLogger == this)
        fLogger = nullptr;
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

    if (lineCount_ > kTrimAbove) {
        // One removal of the whole head; painting is off so that the view
        // is not redrawn while the document changes.
        mLog->setUpdatesEnabled(false);
        QTextDocument* doc = mLog->document();
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::Start);
        const int remove = lineCount_ - kTrimTo;
        cursor.setPosition(doc->findBlockByNumber(remove).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        lineCount_ = kTrimTo;
        mLog->setUpdatesEnabled(true);
    }

    // The document always holds one block, so the first line of an empty
    // log goes into it; every other line opens a block of its own. Keeping
    // our own count lets an empty message still add an empty line.
    QTextCursor cursor(mLog->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (const auto& part : parts) {
        if (lineCount_ > 0)
            cursor.insertBlock();
        cursor.insertText(QString::fromStdString(part));
        ++lineCount_;
    }
    cursor.endEditBlock();

    if (atBottom)
        bar->setValue(bar->maximum());
}

std::string TfLogger::Line(int index) const {
    if (index < 0 || index >= lineCount_)
        return {};
    return mLog->document()->findBlockByNumber(index).text().toStdString();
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
        if (top != frameGeometry().y())
            move(frameGeometry().x(), top);
        const int left = ini.ReadInteger(kSection, "Left", frameGeometry().x());
        if (left != frameGeometry().x())
            move(left, frameGeometry().y());
        RestoreOuterSize(this, ini, kSection);
    }
    KeepOnScreen(this);
}

void TfLogger::FormDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    // A window never shown in this run has no frame yet: its geometry would
    // overwrite the remembered place with 0/0 and its inner size.
    if (!everShown_)
        return;
    IniFile ini = OpenSettings();
    if (ini.TooLarge())
        return;  // the main window says so in the log at start
    StoreOuterPlacement(this, ini, kSection);
}

}  // namespace tally
