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

} // namespace

// A stretched picture is the picture painted whole, to the pixel, at whole and fractional densities
// and at sizes wide, tall and just past the smallest; and it is painted at a small size whenever
// the density lets one line up with the whole.
TEST(StretchedPicture, IsThePicturePaintedWholeForTheCostOfASmallOne)
{
    struct Case
    {
        QSize size;
        qreal ratio;
        bool small; // whether a smaller picture lines up
    };
    const std::vector<Case> cases = {
        {{738, 153}, 1.0, true}, {{738, 153}, 2.0, true}, {{401, 97}, 1.25, true},
        {{402, 98}, 1.25, true}, {{403, 99}, 1.5, true},  {{739, 221}, 1.75, true},
        {{69, 300}, 1.0, true},  {{300, 68}, 2.0, true},  {{500, 150}, 4.0 / 3.0, false},
        {{68, 68}, 1.0, false},  {{50, 300}, 1.0, true},  {{300, 40}, 1.25, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << test.size.width() << "x" << test.size.height() << " at " << test.ratio);
        std::vector<QSize> painted;
        const QPixmap stretched =
            StretchedPicture::draw(test.size, test.ratio, kInset, [&](QPainter& painter, QSize size) {
                painted.push_back(size);
                paintCard(painter, size);
            });
        ASSERT_EQ(painted.size(), 1u);
        EXPECT_EQ(painted.front() != test.size, test.small);
        EXPECT_LE(painted.front().width(), test.small ? 2 * kInset + 2 + 16 : test.size.width());
        EXPECT_EQ(stretched.devicePixelRatio(), test.ratio);

        const QImage expected = StretchedPicture::paintWhole(test.size, test.ratio, paintCard);
        const QImage actual = stretched.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(actual.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (actual.pixel(x, y) != expected.pixel(x, y) && differing++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y;
        EXPECT_EQ(differing, 0);
    }
}
