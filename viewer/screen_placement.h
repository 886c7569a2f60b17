// KeepOnScreen for a Qt top-level window.
#pragma once

#include <QWidget>

#include "common/monitors.h"

namespace tally {

// The screens as Qt reports them: the primary screen's available geometry
// as the work area, the union of all screen geometries as the virtual screen.
ScreenLayout CurrentScreenLayout();

// Pulls the window onto the visible screen, working on its frame (outer)
// geometry. Only what changed is applied, so a window the system has just
// placed keeps that place when it already lies inside the area.
void KeepOnScreen(QWidget* window);

// Sets a window's outer size; fixed-size windows keep being fixed, at the
// new size.
void SetOuterSize(QWidget* window, int width, int height);

}  // namespace tally
