/*
 * Draws the app's mark from six blocks and renders it into menu bar, tray and application images.
 * gridRects holds the blocks in grid units with y growing upward. placedRects scales them by
 * unit(), the largest uniform factor that fits the rect, centres them and flips y into Qt's
 * downward axis. draw unions the blocks into one filled path, and crisp snaps the unit and origin
 * for small icons before drawing.
 */
#include "Characters/VelquistMark.h"

#include "Characters/LogoCatGrid.h"
#include "UI/Kit/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace velquist::VelquistMark {

const std::array<QRectF, 6>& gridRects()
{
    static const std::array<QRectF, 6> rects{
        QRectF(4, 20, 4, 4),  // left ear
        QRectF(20, 20, 4, 4), // right ear
        QRectF(4, 16, 8, 4),  // left brow
        QRectF(16, 16, 8, 4), // right brow
        QRectF(0, 4, 28, 12), // head
        QRectF(4, 0, 20, 4),  // chin
    };
    return rects;
}

double unit(const QRectF& rect)
{
    // The smaller of the two ratios is taken so the whole grid fits; the spare space on the other
    // axis is split evenly by placedRects.
    return std::min(rect.height() / kGridHeight, rect.width() / kGridWidth);
}

std::array<QRectF, 6> placedRects(const QRectF& rect)
{
    const double u = unit(rect);
    const double left = rect.left() + (rect.width() - kGridWidth * u) / 2;
    // The grid's y grows upward from its bottom edge; Qt's grows downward from the top.
    const double bottom = rect.top() + (rect.height() + kGridHeight * u) / 2;
    std::array<QRectF, 6> placed;
    std::ranges::transform(gridRects(), placed.begin(), [&](const QRectF& r) {
        // A block's top edge in Qt is the bottom edge minus its grid top (y plus height); the chin
        // at y 0 with height 4 gets its top at bottom - 4u and touches the bottom edge.
        return QRectF(left + r.x() * u, bottom - (r.y() + r.height()) * u, r.width() * u, r.height() * u);
    });
    return placed;
}

void draw(QPainter& painter, const QRectF& rect, const QColor& colour)
{
    QPainterPath path;
    for (const QRectF& r : placedRects(rect))
        path.addRect(r);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Simplifying merges the touching blocks into one outline, so antialiasing leaves no faint
    // seams where they meet.
    painter.fillPath(path.simplified(), colour);
    painter.restore();
}

namespace {

// The largest area inside `area` where every block of the mark (all multiples of 4 units) lands
// on whole pixels, so small icons stay sharp.
QRectF crisp(const QRectF& area)
{
    // The unit is rounded down to a quarter, with a floor of 0.25; a unit of 2.37 gives
    // floor(9.48) / 4 = 2.25, so every 4-unit block spans exactly 9 pixels.
    const double u = std::max(std::floor(unit(area) * 4) / 4, 0.25);
    const double w = kGridWidth * u, h = kGridHeight * u;
    return QRectF(std::round(area.left() + (area.width() - w) / 2),
                  std::round(area.top() + (area.height() - h) / 2), w, h);
}

QImage transparentImage(QSize pixels, double scale)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    return image;
}

} // namespace

QImage menuBarImage(double height, double scale)
{
    // The image is 6/5 as wide as it is tall, rounded; a height of 22 gives 26.4, so 26.
    const double width = std::round(height * 6 / 5);
    // The pixel size is rounded up after scaling so the mark never loses its last row or column.
    QImage image =
        transparentImage(QSize(int(std::ceil(width * scale)), int(std::ceil(height * scale))), scale);
    QPainter painter(&image);
    draw(painter, QRectF(0, 0, width, height), Palette::markTemplate());
    return image;
}

QImage statusImage(int size, const QColor& colour)
{
    QImage image = transparentImage(QSize(size, size), 1);
    QPainter painter(&image);
    // Sizes of 32 and up get a margin of a sixteenth (2 px at 32, 4 at 64); smaller sizes use the
    // whole square.
    const double margin = size >= 32 ? size / 16.0 : 0;
    draw(painter, crisp(QRectF(margin, margin, size - 2 * margin, size - 2 * margin)), colour);
    return image;
}

QImage applicationImage(int size)
{
    QImage image = transparentImage(QSize(size, size), 1);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tile is inset 4% on each side with a 22% corner radius, and the mark sits a further 20%
    // of the size inside it.
    const QRectF tile(size * 0.04, size * 0.04, size * 0.92, size * 0.92);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::sheet());
    painter.drawRoundedRect(tile, size * 0.22, size * 0.22);
    const double inset = size * 0.2;
    draw(painter, crisp(tile.adjusted(inset, inset, -inset, -inset)), LogoCatGrid::Colours::fur.toQColor());
    return image;
}

QIcon applicationIcon()
{
    QIcon icon;
    // Each size is added as its own pixmap, so QIcon can pick the closest one rather than scaling
    // a single image.
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(applicationImage(size)));
    return icon;
}

QIcon trayIcon(const QColor& colour)
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(statusImage(size, colour)));
    return icon;
}

} // namespace velquist::VelquistMark
