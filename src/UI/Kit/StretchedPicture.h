#pragma once

#include <QPixmap>
#include <QSize>

#include <functional>

class QPainter;

namespace velquist {

// Draws a picture whose rows and columns are all alike between `inset` (logical pixels) from each
// edge, such as a rounded box and whatever follows its outline, at any size for the cost of a
// small one.
//
// `paint` draws the picture at the logical size it is given. It is called once, for the smallest
// size whose corners fall on the same device pixels as those of `size` at `ratio`; the picture of
// `size` is then that one with its middle row and column repeated. The pixels are those of
// drawing the whole picture. Where no such smaller size exists (a picture hardly larger than its
// corners, or a density at which its far edges fall between pixels differently), the whole picture
// is drawn. Densities of a few binary places (1, 1.25, 1.5, 2) line up; others, such as 4/3, are
// drawn whole.
class StretchedPicture
{
  public:
    using Paint = std::function<void(QPainter&, QSize)>;

    static QPixmap draw(QSize size, qreal ratio, int inset, const Paint& paint);
    // The picture painted whole, on clear pixels.
    static QImage paintWhole(QSize size, qreal ratio, const Paint& paint);

    // The logical length drawn for `length`: the smallest from twice the inset and a little more
    // whose difference to `length` is a whole number of device pixels at `ratio`, or `length`.
    static int drawnLength(int length, int inset, qreal ratio);
};

} // namespace velquist
