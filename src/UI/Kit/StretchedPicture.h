#pragma once

#include <QPixmap>
#include <QSize>

#include <functional>
#include <vector>

class QPainter;
class QRegion;

namespace velquist {

// A picture whose rows and columns are all alike between `inset` (logical pixels) from each edge,
// such as a rounded box and whatever follows its outline, kept and drawn at any size for the cost
// of a small one.
//
// `paint` draws the picture at the logical size it is given, once: at the smallest size with a
// middle of at least kLeastMiddle whose corners fall on the same device pixels as those of `size`
// at `ratio`. That piece is all that is kept. The picture is drawn from the piece's ends and its
// middle repeated, each part copied one to one onto whole device pixels, so its pixels are those
// of the whole picture painted and copied there. Where no such smaller size exists (a picture
// hardly larger than its corners, or a density at which its far edges fall between pixels
// differently), the whole picture is painted and kept. Densities of a few binary places (1, 1.25,
// 1.5, 2) line up; others, such as 4/3, are painted whole.
class StretchedPicture
{
  public:
    using Paint = std::function<void(QPainter&, QSize)>;

    // The middle a piece is painted with, in logical pixels: the longer, the fewer copies a drawing
    // takes; the shorter, the less the piece holds.
    static constexpr int kLeastMiddle = 128;

    StretchedPicture() = default;
    // Paints the picture of `size` at `ratio`.
    StretchedPicture(QSize size, qreal ratio, int inset, const Paint& paint);
    // The picture of `size` from what another one kept for it (its piece()); null if the piece is
    // not one for this size.
    StretchedPicture(QSize size, int inset, QPixmap piece);

    bool isNull() const { return m_piece.isNull(); }
    // What is kept of the picture, at its density.
    const QPixmap& piece() const { return m_piece; }

    // Draws the part of the picture (placed at the painter's origin) that lies under `region`, one
    // part of the picture (and at a whole density, of the region) at a time, so a repaint of small
    // parts touches only their pixels.
    void draw(QPainter& painter, const QRegion& region) const;

    // The picture painted whole, on clear pixels.
    static QImage paintWhole(QSize size, qreal ratio, const Paint& paint);

  private:
    // The logical length painted for `length`: the smallest from twice the inset and kLeastMiddle
    // whose difference to `length` is a whole number of device pixels at `ratio`, or `length`.
    static int drawnLength(int length, int inset, qreal ratio);

    // One part of the picture along a direction: where it lies in the picture and which of the
    // piece's pixels it copies, in device pixels.
    struct Span
    {
        int at = 0;
        int length = 0;
        int from = 0;
    };
    static std::vector<Span> spans(int length, int drawn, int deviceDrawn, int inset, qreal ratio);

    QPixmap m_piece;
    std::vector<Span> m_across;
    std::vector<Span> m_down;
};

} // namespace velquist
