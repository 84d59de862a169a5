#include "UI/Kit/StretchedPicture.h"

#include "UI/Kit/PiecewiseBlit.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace velquist {

namespace {

// Lengths tried above the least one: enough for any density whose pixels repeat within a few
// logical pixels (1.25 repeats every 4, 1.5 every 2).
constexpr int kTriedLengths = 16;

// The density as a whole number, or 0 for a fractional one.
int wholeScale(qreal ratio)
{
    const int scale = int(std::lround(ratio));
    return scale >= 1 && ratio == qreal(scale) ? scale : 0;
}

} // namespace

StretchedPicture::StretchedPicture(QSize size, qreal ratio, int inset, const Paint& paint)
    : StretchedPicture(size, inset,
                       QPixmap::fromImage(paintWhole(QSize(drawnLength(size.width(), inset, ratio),
                                                           drawnLength(size.height(), inset, ratio)),
                                                     ratio, paint)))
{
}

StretchedPicture::StretchedPicture(QSize size, int inset, QPixmap piece)
{
    const qreal ratio = piece.devicePixelRatio();
    const QSize drawn(drawnLength(size.width(), inset, ratio), drawnLength(size.height(), inset, ratio));
    if (piece.isNull() || piece.size() != drawn * ratio)
        return;
    m_across = spans(size.width(), drawn.width(), piece.width(), inset, ratio);
    m_down = spans(size.height(), drawn.height(), piece.height(), inset, ratio);
    m_piece = std::move(piece);
}

QImage StretchedPicture::paintWhole(QSize size, qreal ratio, const Paint& paint)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, size);
    return image;
}

int StretchedPicture::drawnLength(int length, int inset, qreal ratio)
{
    // Moved by a whole number of device pixels, the far end's points land on the same places within
    // their pixels only if scaling them is exact: a density of a few binary places (1.25, 1.5, 2).
    // At any other (4/3) they land a rounding apart, which can tip an edge pixel's coverage.
    const qreal fine = ratio * 256;
    if (fine != std::round(fine))
        return length;
    const int least = 2 * inset + kLeastMiddle;
    for (int candidate = least; candidate < least + kTriedLengths && candidate < length; ++candidate) {
        const qreal apart = (length - candidate) * ratio;
        if (apart == std::round(apart))
            return candidate;
    }
    return length;
}

std::vector<StretchedPicture::Span> StretchedPicture::spans(int length, int drawn, int deviceDrawn, int inset,
                                                            qreal ratio)
{
    if (drawn == length)
        return {{0, deviceDrawn, 0}};
    // In device pixels: the pixels before `head` and from `tail` on are the piece's ends, every one
    // between them is alike. The far end's curves begin at (drawn - inset) in logical pixels; the
    // device pixel holding that point is the first that is not wholly in the middle.
    const int head = int(std::ceil(inset * ratio));
    const int tail = std::clamp(int(std::floor((drawn - inset) * ratio)), head, deviceDrawn);
    // The lengths differ by whole device pixels, so the far end moves by these without changing.
    const int moved = int(std::lround((length - drawn) * ratio));
    // The piece's near end, then its middle as often as the picture's middle takes it, then its
    // far end moved to the picture's far edge.
    std::vector<Span> spans{{0, head, 0}};
    const int tile = tail - head;
    for (int at = head; tile > 0 && at < tail + moved; at += tile)
        spans.push_back({at, std::min(tile, tail + moved - at), head});
    spans.push_back({tail + moved, deviceDrawn - tail, tail});
    return spans;
}

void StretchedPicture::draw(QPainter& painter, const QRegion& region) const
{
    if (m_piece.isNull())
        return;
    if (m_across.size() == 1 && m_down.size() == 1) {
        drawPiecewise(painter, region, m_piece);
        return;
    }
    const qreal ratio = m_piece.devicePixelRatio();
    if (const int scale = wholeScale(ratio)) {
        // At a whole density every part lies on whole logical pixels and can be cut to the region's
        // rectangles.
        for (const Span& down : m_down) {
            for (const Span& across : m_across) {
                const QRect target(across.at / scale, down.at / scale, across.length / scale,
                                   down.length / scale);
                for (const QRect& rect : region) {
                    const QRect part = rect & target;
                    if (!part.isEmpty())
                        painter.drawPixmap(part, m_piece,
                                           QRect(QPoint(across.from, down.from) +
                                                     (part.topLeft() - target.topLeft()) * scale,
                                                 part.size() * scale));
                }
            }
        }
        return;
    }
    // At a fractional density the picture's origin may fall inside a device pixel. The picture
    // starts at the pixel its origin rounds to (a half pixel up, as Qt rounds a picture at or after
    // the device's origin, and also before it, where Qt rounds away and stretches the picture by
    // a pixel) and each part is copied one to one from there, in device pixels, so the parts meet
    // exactly and every card keeps its size wherever it lies.
    const QTransform device = painter.deviceTransform();
    const QPointF origin(device.dx(), device.dy());
    const QPointF start(std::floor(origin.x() + 0.5), std::floor(origin.y() + 0.5));
    // Where the region shows, in device pixels, with a pixel around each rectangle for the clip's
    // rounding.
    std::vector<QRectF> shown;
    for (const QRect& rect : region)
        shown.push_back(device.mapRect(QRectF(rect)).adjusted(-1, -1, 1, 1));
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
    for (const Span& down : m_down) {
        for (const Span& across : m_across) {
            const QRectF part(start.x() + across.at, start.y() + down.at, across.length, down.length);
            if (std::any_of(shown.begin(), shown.end(),
                            [&](const QRectF& rect) { return rect.intersects(part); }))
                painter.drawPixmap(part.translated(-origin), m_piece,
                                   QRectF(across.from, down.from, across.length, down.length));
        }
    }
    painter.restore();
}

} // namespace velquist
