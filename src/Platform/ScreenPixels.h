#pragma once

#include "Platform/ScreenProvider.h"

#include <QPoint>
#include <QRect>
#include <vector>

namespace velquist::ScreenPixels {

// The display server counts in device pixels, windows are placed in desktop pixels. A scaled
// screen keeps its top-left corner in both and scales its size alone, so the two spaces meet at
// each screen's origin; between scaled screens of different ratios the desktop has gaps or overlaps.

// `screen` in device pixels.
QRect deviceGeometry(const ScreenInfo& screen);
// A point of the display server's, in desktop pixels: mapped by the screen that shows it, or by
// the nearest screen when it lies between screens; unchanged when there are none.
QPoint toDesktop(QPoint device, const std::vector<ScreenInfo>& screens);

} // namespace velquist::ScreenPixels
