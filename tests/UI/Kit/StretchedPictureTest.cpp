#include "UI/Kit/StretchedPicture.h"
#include "UI/CardAccent.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace velquist;

namespace {

constexpr qreal kMargin = CardAccent::kGlowRadius;
constexpr int kInset = int(kMargin + CardAccent::kCornerRadius);

// A card's glow, tint, fill and outlines around the card inside `size`: round corners, antialiased
// edges and strokes of several widths, all alike along the sides.
void paintCard(QPainter& painter, QSize size)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(QPointF(), size).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const CardAccent accent{QColor(255, 149, 0), false};
    accent.paintBehind(painter, card, 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 40, 46, 230));
    painter.drawRoundedRect(card, CardAccent::kCornerRadius, CardAccent::kCornerRadius);
    accent.paintOutline(painter, card, 1.0);
}

// The whole picture copied one to one onto the device pixels from the one its origin rounds to (a
// half pixel up): where Qt puts it at a whole density, and on a full repaint at a fractional one.
void copyWhole(QPainter& painter, const QPixmap& whole)
{
    const QTransform device = painter.deviceTransform();
    const QPointF origin(device.dx(), device.dy());
    const QPointF start(std::floor(origin.x() + 0.5), std::floor(origin.y() + 0.5));
    const qreal ratio = whole.devicePixelRatio();
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
    painter.drawPixmap(QRectF(start - origin, QSizeF(whole.size())), whole, QRectF(whole.rect()));
    painter.restore();
}

QImage canvas(QSize size, qreal ratio)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(qRgb(20, 40, 60));
    return image;
}

} // namespace

// A stretched picture draws the pixels of the picture painted whole and copied onto the screen: at
// whole and fractional densities, at sizes wide, tall and just past the smallest, placed where a
// card lies at any fraction of a device pixel, with opacity, and under the whole of it or a region
// of scattered parts; and it paints and keeps only a small piece whenever the density lets one
// line up with the whole.
TEST(StretchedPicture, DrawsThePicturePaintedWholeFromASmallPiece)
{
    struct Case
    {
        QSize size;
        qreal ratio;
        bool small; // whether a smaller picture lines up
    };
    const std::vector<Case> cases = {
        {{738, 153}, 1.0, true},  {{738, 153}, 2.0, true}, {{401, 97}, 1.25, true},
        {{402, 298}, 1.25, true}, {{403, 299}, 1.5, true}, {{739, 221}, 1.75, true},
        {{69, 300}, 1.0, true},   {{300, 268}, 2.0, true}, {{500, 150}, 4.0 / 3.0, false},
        {{68, 68}, 1.0, false},   {{250, 300}, 1.0, true}, {{300, 40}, 1.25, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << test.size.width() << "x" << test.size.height() << " at " << test.ratio);
        std::vector<QSize> painted;
        const StretchedPicture stretched(test.size, test.ratio, kInset, [&](QPainter& painter, QSize size) {
            painted.push_back(size);
            paintCard(painter, size);
        });
        ASSERT_EQ(painted.size(), 1u);
        EXPECT_EQ(painted.front() != test.size, test.small);
        EXPECT_EQ(stretched.piece().devicePixelRatio(), test.ratio);
        EXPECT_EQ(stretched.piece().size(), painted.front() * test.ratio);
        const int most = 2 * kInset + StretchedPicture::kLeastMiddle + 16;
        EXPECT_TRUE(painted.front().width() == test.size.width() || painted.front().width() <= most);
        EXPECT_TRUE(painted.front().height() == test.size.height() || painted.front().height() <= most);
        // What the cache hands back draws the same; a piece of another picture is refused.
        const StretchedPicture again(test.size, kInset, stretched.piece());
        EXPECT_FALSE(again.isNull());
        EXPECT_TRUE(StretchedPicture(test.size, kInset, QPixmap(7, 7)).isNull());

        const QPixmap whole =
            QPixmap::fromImage(StretchedPicture::paintWhole(test.size, test.ratio, paintCard));
        QRegion scattered(QRect(0, 0, test.size.width(), 5));
        scattered += QRect(3, 5, 9, test.size.height() - 10);
        scattered += QRect(test.size.width() / 2 - 7, test.size.height() / 2 - 5, 17, 13);
        scattered += QRect(test.size.width() - 11, 20, 30, test.size.height());
        const QRegion everything(QRect(QPoint(), test.size));
        const QSize area = test.size + QSize(8, 8);
        for (int offset = -3; offset < 4; ++offset) {
            for (const qreal opacity : {1.0, 0.37}) {
                for (const QRegion& region : {everything, scattered}) {
                    QImage expected = canvas(area, test.ratio);
                    QImage actual = canvas(area, test.ratio);
                    QImage byQt = canvas(area, test.ratio);
                    for (QImage* image : {&expected, &actual, &byQt}) {
                        QPainter painter(image);
                        painter.translate(offset, offset);
                        painter.setClipRegion(region);
                        painter.setOpacity(opacity);
                        if (image == &expected)
                            copyWhole(painter, whole);
                        else if (image == &byQt)
                            painter.drawPixmap(0, 0, whole);
                        else
                            (offset % 2 ? again : stretched).draw(painter, region);
                    }
                    const auto where = testing::Message() << "placed at " << offset << ", opacity " << opacity
                                                          << ", " << region.rectCount() << " rectangles";
                    ASSERT_EQ(actual, expected) << where;
                    // Qt draws the whole picture there too, but at a fractional density only when
                    // the clip is one rectangle (a full repaint) and the origin is not above or
                    // left of the device; elsewhere its rounding of a half pixel differs.
                    if (test.ratio == std::round(test.ratio) || (offset >= 0 && region.rectCount() == 1)) {
                        ASSERT_EQ(byQt, expected) << where;
                    }
                }
            }
        }
    }
}
