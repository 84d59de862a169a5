#pragma once

class QPainter;
class QPixmap;
class QRegion;

namespace velquist {

// Draws the part of `picture` (placed at the painter's origin) that lies under `region`, one
// rectangle of the region at a time.
//
// A repaint of scattered small parts (a spinner here, a card's outline there) clips the painter to
// a region of many rectangles; drawing the whole picture through that clip walks every line of it.
// Each rectangle's own part touches only the pixels being repainted. The pixels are the same as
// drawing the whole picture.
void drawPiecewise(QPainter& painter, const QRegion& region, const QPixmap& picture);

} // namespace velquist
