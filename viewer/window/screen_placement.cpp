#include "viewer/window/screen_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimerEvent>

#include <algorithm>

namespace tally {

namespace {

ScreenArea AreaOf(const QRect& r) {
    // QRect::right() is the last column; the area's right lies past it.
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

ScreenLayout CurrentScreenLayout() {
    ScreenLayout layout;
    const auto screens = QGuiApplication::screens();
    layout.monitorCount = static_cast<int>(screens.size());
    if (QScreen* primary = QGuiApplication::primaryScreen())
        layout.primaryWorkArea = AreaOf(primary->availableGeometry());
    QRect all;
    for (QScreen* screen : screens) all = all.united(screen->geometry());
    layout.virtualScreen = AreaOf(all);
    return layout;
}

namespace {

void ApplyOuterSize(QWidget* window, int width, int height) {
    const QRect frame = window->frameGeometry();
    const int clientWidth = std::max(0, width - (frame.width() - window->width()));
    const int clientHeight = std::max(0, height - (frame.height() - window->height()));
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(clientWidth, clientHeight);
    else
        window->resize(clientWidth, clientHeight);
}

const char* const kFramePendingName = "tallyFramePending";

// Under a window manager the frame of a new window is known only a moment
// after the window appears. A size applied before that is taken as the
// inside size, and the stored outer size would grow by the frame on every
// run; so the size is applied once more as soon as the frame is known.
class FramePending : public QObject {
public:
    FramePending(QWidget* window, int width, int height)
        : QObject(window), window_(window), width_(width), height_(height) {
        setObjectName(kFramePendingName);
        window->installEventFilter(this);
        // A platform without frames never reports one. A timer of the
        // object's own rather than a single shot with a slot object: the
        // analyzer of clang-tidy cannot see Qt take that one over.
        giveUp_ = startTimer(5000);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
            window_->frameGeometry().size() != window_->size()) {
            Stop();
            ApplyOuterSize(window_, width_, height_);
        }
        return false;
    }

    void Stop() {
        if (giveUp_ != 0) killTimer(giveUp_);
        giveUp_ = 0;
        window_->removeEventFilter(this);
        deleteLater();
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() == giveUp_) Stop();
    }

private:
    QWidget* window_;
    int giveUp_ = 0;
    int width_;
    int height_;
};

}  // namespace

void SetOuterSize(QWidget* window, int width, int height) {
    for (QObject* old : window->findChildren<QObject*>(kFramePendingName, Qt::FindDirectChildrenOnly))
        static_cast<FramePending*>(old)->Stop();
    ApplyOuterSize(window, width, height);
    if (window->isWindow() && window->frameGeometry().size() == window->size()) new FramePending(window, width, height);
}

void RestoreOuterSize(QWidget* window, const IniFile& ini, const std::string& section) {
    // A stored size larger than the screen is cut to it before anything is
    // drawn: the graphs are painted into images of the window's size, and a
    // stored height of 0x7FFFFFFF would ask for gigabytes.
    const ScreenSize screen = LargestWindowSize(CurrentScreenLayout());
    const int height = ini.ReadInteger(section, "Height", window->frameGeometry().height());
    if (height != window->frameGeometry().height())
        SetOuterSize(window, window->frameGeometry().width(), std::min(height, screen.height));
    const int width = ini.ReadInteger(section, "Width", window->frameGeometry().width());
    if (width != window->frameGeometry().width())
        SetOuterSize(window, std::min(width, screen.width), window->frameGeometry().height());
}

void StoreOuterPlacement(const QWidget* window, IniFile& ini, const std::string& section) {
    const QRect frame = window->frameGeometry();
    ini.WriteInteger(section, "Top", frame.y());
    ini.WriteInteger(section, "Left", frame.x());
    ini.WriteInteger(section, "Height", frame.height());
    ini.WriteInteger(section, "Width", frame.width());
}

void KeepOnScreen(QWidget* window) {
    if (window == nullptr) return;
    WindowPlacement placement;
    const QRect frame = window->frameGeometry();
    placement.rect = {frame.x(), frame.y(), frame.width(), frame.height()};
    const Qt::WindowStates states = window->windowState();
    if (states & Qt::WindowMinimized)
        placement.state = WindowState::Minimised;
    else if (states & (Qt::WindowMaximized | Qt::WindowFullScreen))
        placement.state = WindowState::Maximised;

    const WindowPlacement result = KeepOnScreen(placement, CurrentScreenLayout());

    if (placement.state == WindowState::Minimised && result.state == WindowState::Normal)
        window->setWindowState(states & ~Qt::WindowMinimized);
    // A maximised window's geometry belongs to the window system; setting it
    // would take the window out of its maximised state.
    if (result.state == WindowState::Maximised) return;
    if (result.rect.width != frame.width() || result.rect.height != frame.height())
        SetOuterSize(window, result.rect.width, result.rect.height);
    if (result.rect.left != frame.x() || result.rect.top != frame.y()) window->move(result.rect.left, result.rect.top);
}

}  // namespace tally
