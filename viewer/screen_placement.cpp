/*
 * Translates between Qt windows and the toolkit-neutral placement types. The window's frame and
 * state go, together with the current screen layout, to the KeepOnScreen overload that takes a
 * placement, and only the differences in its answer are applied to the window.
 */
#include "viewer/screen_placement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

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
    // Without a primary screen the work area keeps its default value.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        layout.primaryWorkArea = AreaOf(primary->availableGeometry());
    // A null rectangle united with another yields the other, so the starting value adds no area of
    // its own.
    QRect all;
    for (QScreen* screen : screens)
        all = all.united(screen->geometry());
    layout.virtualScreen = AreaOf(all);
    return layout;
}

// Qt sizes a window without its frame, so the frame's share is subtracted first. With a frame of
// 816x639 around 800x600, an outer size of 1016x739 gives 1000x700.
void SetOuterSize(QWidget* window, int width, int height) {
    const QRect frame = window->frameGeometry();
    const int clientWidth = std::max(0, width - (frame.width() - window->width()));
    const int clientHeight = std::max(0, height - (frame.height() - window->height()));
    // Equal minimum and maximum sizes mark a fixed-size window, which a plain resize could not
    // change.
    if (window->minimumSize() == window->maximumSize())
        window->setFixedSize(clientWidth, clientHeight);
    else
        window->resize(clientWidth, clientHeight);
}

void KeepOnScreen(QWidget* window) {
    if (window == nullptr)
        return;
    WindowPlacement placement;
    const QRect frame = window->frameGeometry();
    placement.rect = {frame.x(), frame.y(), frame.width(), frame.height()};
    const Qt::WindowStates states = window->windowState();
    // Tested first because a window can be minimised and maximised at once.
    if (states & Qt::WindowMinimized)
        placement.state = WindowState::Minimised;
    else if (states & (Qt::WindowMaximized | Qt::WindowFullScreen))
        placement.state = WindowState::Maximised;

    const WindowPlacement result = KeepOnScreen(placement, CurrentScreenLayout());

    // Clears just the minimised flag, so other state flags survive.
    if (placement.state == WindowState::Minimised && result.state == WindowState::Normal)
        window->setWindowState(states & ~Qt::WindowMinimized);
    // A maximised window's geometry belongs to the window system; setting it
    // would take the window out of its maximised state.
    if (result.state == WindowState::Maximised)
        return;
    if (result.rect.width != frame.width() || result.rect.height != frame.height())
        SetOuterSize(window, result.rect.width, result.rect.height);
    // Unlike resize, move takes the frame's corner, so no correction is needed.
    if (result.rect.left != frame.x() || result.rect.top != frame.y())
        window->move(result.rect.left, result.rect.top);
}

}  // namespace tally
