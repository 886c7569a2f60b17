// KeepOnScreen for a Qt top-level window.
#pragma once

#include <QWidget>

#include <string>

#include "common/ini_file.h"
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

// Reads the stored outer "Height", then "Width" of a section, each with the
// window's current value as the default and applied at once; an unchanged
// value is not applied, so a window the system has placed keeps its place.
void RestoreOuterSize(QWidget* window, const IniFile& ini, const std::string& section);

// Writes the window's outer "Top", "Left", "Height" and "Width", in that
// order, into a section; throws SettingsWriteError as each write may.
void StoreOuterPlacement(const QWidget* window, IniFile& ini, const std::string& section);

}  // namespace tally
