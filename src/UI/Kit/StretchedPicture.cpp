#include "UI/Kit/StretchedPicture.h"

#include "UI/Kit/PiecewiseBlit.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velquist {

namespace {

// Lengths tried above the least one: enough for any density whose pixels repeat within a few
// logical pixels (1.25 repeats every 4, 1.5 every 2).
constexpr int kTriedLengths = 16;

// Where a small picture's middle lies along one direction, in device pixels: the pixels before
// `head` and from `tail` on are its ends, every one between them is alike.
struct Split
{
    int head = 0;
    int tail = 0;
};

Split split(int length, int deviceLength, int inset, qreal ratio)
{
    const int head = int(std::ceil(inset * ratio));
    // The far end's curves begin at (length - inset) in logical pixels; the device pixel holding
    // that point is the first that is not wholly in the middle.
    const int tail = std::clamp(int(std::floor((length - inset) * ratio)), 0, deviceLength);
    // A direction drawn at its own length (shorter than its two ends) has no middle: its ends meet.
    return {std::min(head, tail), tail};
}

// The density as a whole number, or 0 for a fractional one.
int wholeScale(qreal ratio)
{
    const int scale = int(std::lround(ratio));
    return scale >= 1 && ratio == qreal(scale) ? scale : 0;
}

// The whole picture at a fractional density, made from one painted at the smallest size that lines
// up: its middle row and column repeated.
QImage stretchedWhole(QSize size, qreal ratio, int inset, const StretchedPicture::Paint& paint)
{
    const QSize small(StretchedPicture::drawnLength(size.width(), inset, ratio),
                      StretchedPicture::drawnLength(size.height(), inset, ratio));
    if (small == size)
        return StretchedPicture::paintWhole(size, ratio, paint);

    const QImage picture = StretchedPicture::paintWhole(small, ratio, paint);
    const QSize device = size * ratio;
    const Split across = split(small.width(), picture.width(), inset, ratio);
    const Split down = split(small.height(), picture.height(), inset, ratio);
    // Both sizes differ by whole device pixels, so the far ends move by these without changing.
    const int movedRight = device.width() - picture.width();
    const int movedDown = device.height() - picture.height();

    QImage whole(device, QImage::Format_ARGB32_Premultiplied);
    whole.setDevicePixelRatio(ratio);
    const int rightWidth = picture.width() - across.tail;
    const auto stretchRow = [&](int from, int to) {
        const auto* source = reinterpret_cast<const quint32*>(picture.constScanLine(from));
        auto* target = reinterpret_cast<quint32*>(whole.scanLine(to));
        std::memcpy(target, source, std::size_t(across.head) * sizeof(quint32));
        std::fill(target + across.head, target + across.tail + movedRight, source[across.head]);
        std::memcpy(target + across.tail + movedRight, source + across.tail,
                    std::size_t(rightWidth) * sizeof(quint32));
    };
    for (int y = 0; y < down.head; ++y)
        stretchRow(y, y);
    if (down.head < down.tail + movedDown) {
        stretchRow(down.head, down.head);
        const std::size_t bytes = std::size_t(device.width()) * sizeof(quint32);
        for (int y = down.head + 1; y < down.tail + movedDown; ++y)
            std::memcpy(whole.scanLine(y), whole.constScanLine(down.head), bytes);
    }
    for (int y = down.tail; y < picture.height(); ++y)
        stretchRow(y, y + movedDown);
    return whole;
}

} // namespace

StretchedPicture::StretchedPicture(QSize size, qreal ratio, int inset, const Paint& paint)
    : StretchedPicture(size, inset,
                       QPixmap::fromImage(wholeScale(ratio)
                                              ? paintWhole(QSize(pieceLength(size.width(), inset),
                                                                 pieceLength(size.height(), inset)),
                                                           ratio, paint)
                                              : stretchedWhole(size, ratio, inset, paint)))
{
}

StretchedPicture::StretchedPicture(QSize size, int inset, QPixmap piece)
{
    const qreal ratio = piece.devicePixelRatio();
    const bool whole = wholeScale(ratio) != 0;
    const QSize drawn =
        whole ? QSize(pieceLength(size.width(), inset), pieceLength(size.height(), inset)) : size;
    if (piece.isNull() || piece.size() != drawn * ratio)
        return;
    m_across = spans(size.width(), drawn.width(), inset);
    m_down = spans(size.height(), drawn.height(), inset);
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
    // Room for a middle of at least a device pixel between the two ends.
    const int least = 2 * inset + 2;
    for (int candidate = least; candidate < least + kTriedLengths && candidate < length; ++candidate) {
        const qreal apart = (length - candidate) * ratio;
        if (apart == std::round(apart))
            return candidate;
    }
    return length;
}

int StretchedPicture::pieceLength(int length, int inset)
{
    return std::min(length, 2 * inset + kLeastMiddle);
}

std::vector<StretchedPicture::Span> StretchedPicture::spans(int length, int drawn, int inset)
{
    if (drawn == length)
        return {{0, length, 0}};
    // The piece's ends, then its middle as often as the picture's middle takes it, then its far end
    // moved to the picture's far edge.
    const int last = drawn - inset;
    const int moved = length - drawn;
    std::vector<Span> spans{{0, inset, 0}};
    const int tile = last - inset;
    for (int at = inset; at < last + moved; at += tile)
        spans.push_back({at, std::min(tile, last + moved - at), inset});
    spans.push_back({last + moved, inset, last});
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
    // A piece is kept only at a whole density, where every part lies on whole logical pixels and
    // each can be cut to the region's rectangles.
    const int scale = wholeScale(m_piece.devicePixelRatio());
    for (const Span& down : m_down) {
        for (const Span& across : m_across) {
            const QRect target(across.at, down.at, across.length, down.length);
            for (const QRect& rect : region) {
                const QRect part = rect & target;
                if (!part.isEmpty())
                    painter.drawPixmap(
                        part, m_piece,
                        QRect((QPoint(across.from, down.from) + part.topLeft() - target.topLeft()) * scale,
                              part.size() * scale));
            }
        }
    }
}

} // namespace velquist
