/*
 * Checks the notch body's painted outline, its collapsed and open forms, its sheet height,
 * concealment, and its animation against the motion curve and a manual clock. Most tests use the
 * Body fixture, which turns animation off so each setter lands on its end state at once. The
 * animation and shadow tests build the parts themselves so motion stays on and can be stepped with
 * seek or by advancing the scheduler behind the ticker. The shadow test repaints the expected
 * picture by hand from the body's own rect, radii and opacities, then compares the two pixel by
 * pixel.
 */
#include "UI/NotchBody.h"
#include "UI/CollapsedBarView.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/NotchMotion.h"
#include "UI/NotchShape.h"
#include "support/ManualScheduler.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velquist;

namespace {

// With the defaults of a 185 gap and a 32 bar, the open width falls back to its 760 minimum,
// because 185 plus two 128 wings is only 441.
NotchGeometry geometry(qreal gap = 185, qreal barHeight = 32)
{
    NotchGeometry g;
    g.centerGapWidth = gap;
    g.barHeight = barHeight;
    return g;
}

// Content of a fixed natural height.
QWidget* content(int height)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    // Zero margins leave the filler's fixed height as the whole natural height, so an open body
    // holding content(300) is 32 + 300 tall.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* filler = new QWidget;
    filler->setFixedHeight(height);
    layout->addWidget(filler);
    return widget;
}

// Members are built in declaration order, so time and then ticker exist before body receives the
// ticker in the initialiser list.
struct Body
{
    explicit Body(NotchGeometry g = geometry()) : body(g, new CollapsedBarView(g), ticker)
    {
        // With animation off, every setter takes effect at once, so tests read final geometry
        // without stepping time.
        body.setAnimated(false);
        // The widget is 80 px wider than the open width, which leaves 40 px on each side of a
        // centred open body; 600 tall leaves room for the tallest sheet.
        body.resize(int(g.openWidth()) + 80, 600);
        // The body reports its sheet's height through this signal. Feeding each report back into
        // setSheetHeight is what lets bodyRect grow and shrink with the content in these tests.
        QObject::connect(&body, &NotchBody::sheetHeightChanged, &body, &NotchBody::setSheetHeight);
    }
    test::ManualScheduler time;
    ViewTicker ticker{time, time};
    NotchBody body;
};

QImage render(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // The white fill shows every pixel the widget leaves unpainted, which the pixel checks rely
    // on.
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

} // namespace

TEST(NotchShapeTest, OutlineFollowsTheRadii)
{
    // The rect is 200 × 40, with a top radius of 8 and a bottom radius of 12.
    const QPainterPath path = NotchShape::path(QRectF(0, 0, 200, 40), 8, 12);
    const QRectF bounds = path.boundingRect();
    EXPECT_EQ(bounds, QRectF(0, 0, 200, 40));
    EXPECT_TRUE(path.contains(QPointF(100, 20)));
    EXPECT_TRUE(path.contains(QPointF(4, 0.3))) << "the top edge spans the full width";
    EXPECT_TRUE(path.contains(QPointF(196, 0.3)));
    // x = 4 lies within the 8-pixel top radius. At mid height it is therefore outside the narrowed
    // sides, although at y 0.3 it is inside the full-width top edge.
    EXPECT_FALSE(path.contains(QPointF(4, 20))) << "the sides are inset by the top radius";
    // Near the bottom, x = 9 sits inside the 12-pixel bottom corner that starts at the side's
    // inset, so the rounding cuts it out.
    EXPECT_FALSE(path.contains(QPointF(9, 39.5))) << "the bottom corner is rounded";
    EXPECT_TRUE(path.contains(QPointF(100, 39.5)));

    // Radii too large for the rectangle are reduced instead of folding the outline.
    const QPainterPath tiny = NotchShape::path(QRectF(0, 0, 20, 10), 12, 30);
    EXPECT_TRUE(QRectF(0, 0, 20, 10).contains(tiny.boundingRect()));
    // An empty rect must not produce an outline with a positive width.
    EXPECT_FALSE(NotchShape::path(QRectF(0, 0, 0, 0), 12, 30).boundingRect().isValid() &&
                 NotchShape::path(QRectF(0, 0, 0, 0), 12, 30).boundingRect().width() > 0);
}

TEST(NotchBodyTest, CollapsedAndOpenForms)
{
    Body b;
    NotchBody& body = b.body;
    // An explicit collapsed width of 233 shows the body uses the width it is given rather than the
    // gap.
    body.setCollapsedWidth(233);
    body.setSheetContent(content(300));
    EXPECT_EQ(body.bodyRect().width(), 233);
    EXPECT_EQ(body.bodyRect().height(), 32) << "collapsed: sheet height 0";
    EXPECT_EQ(body.topRadius(), 8);
    EXPECT_EQ(body.bottomRadius(), 12);
    EXPECT_EQ(body.shadowOpacity(), 0);

    body.setOpen(true);
    // The open width is geometry's openWidth, which is 760 here because 185 + 256 falls below the
    // minimum.
    EXPECT_EQ(body.bodyRect().width(), 760);
    EXPECT_EQ(body.bodyRect().height(), 32 + 300);
    EXPECT_EQ(body.topRadius(), 12);
    EXPECT_EQ(body.bottomRadius(), 30);
    EXPECT_NEAR(body.shadowOpacity(), 0.55, 1e-9);
    // The widget is 840 wide, so a centred 760 body spans x 40 to 800.
    EXPECT_EQ(body.bodyRect().center().x(), body.width() / 2.0) << "hangs centred";

    const QImage image = render(body);
    const QPointF inside = body.bodyRect().center();
    EXPECT_NE(image.pixelColor(inside.toPoint()), QColor(Qt::white));
    // The point (2, 590) lies left of the body and below its 332-pixel height.
    EXPECT_EQ(image.pixelColor(2, 590), QColor(Qt::white)) << "nothing painted far outside the body";
}

TEST(NotchBodyTest, OpenWidthIsAtLeast760)
{
    // 444 + 256 = 700 is raised to 760, while 600 + 256 = 856 is kept.
    for (const auto& [gap, width] : std::vector<std::pair<qreal, qreal>>{{700 - 256, 760}, {600, 856}}) {
        Body b(geometry(gap));
        b.body.setOpen(true);
        EXPECT_EQ(b.body.bodyRect().width(), width) << gap;
    }
}

TEST(NotchBodyTest, SheetFollowsItsContentAndAcceptsZero)
{
    Body b;
    NotchBody& body = b.body;
    body.setOpen(true);
    QSignalSpy reports(&body, &NotchBody::sheetHeightChanged);
    auto* sheet = content(200);
    body.setSheetContent(sheet);
    EXPECT_EQ(body.bodyRect().height(), 32 + 200);

    // Removing the content must report height 0 so the fixture's connection shrinks the sheet.
    body.setSheetContent(nullptr);
    EXPECT_EQ(reports.last().at(0).toReal(), 0.0);
    EXPECT_EQ(body.bodyRect().height(), 32) << "no empty sheet left at the old height";

    // Taller content than the panel can hold is cut at the panel's maximum height.
    body.setSheetContent(content(900));
    // The whole body, bar included, stops at 560 even though the content asks for 32 + 900.
    EXPECT_EQ(body.bodyRect().height(), 560);
}

TEST(NotchBodyTest, ConcealedBodyIsTransparentAndLetsClicksThrough)
{
    Body b;
    b.body.setConcealed(true);
    EXPECT_EQ(b.body.opacity(), 0);
    EXPECT_TRUE(b.body.testAttribute(Qt::WA_TransparentForMouseEvents));
    b.body.setConcealed(false);
    EXPECT_EQ(b.body.opacity(), 1);
    EXPECT_FALSE(b.body.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(NotchBodyTest, AnimationRunsOnTheMotionCurveAndRestartsFromWhereItIs)
{
    NotchGeometry g = geometry();
    test::ManualScheduler time;
    ViewTicker ticker(time, time);
    // The body is built without the fixture so animation stays on and positions can be read
    // mid-motion.
    NotchBody body(g, new CollapsedBarView(g), ticker);
    body.resize(840, 600);
    body.setCollapsedWidth(185);
    body.setOpen(true);
    // seek takes milliseconds into the 1000 ms motion, so 100 is progress 0.1 on the curve.
    body.seek(100);
    const qreal midway = body.bodyRect().width();
    const QEasingCurve curve = NotchMotion::presentation();
    EXPECT_NEAR(midway, 185 + (760 - 185) * curve.valueForProgress(0.1), 0.5);
    // The top radius moves from 8 to 12 on the same curve, hence 8 + 4 × the curve value.
    EXPECT_NEAR(body.topRadius(), 8 + 4 * curve.valueForProgress(0.1), 0.01);

    // Closing starts from the width reached, not from the open width.
    body.setOpen(false);
    // Reversing the direction keeps the current width instead of jumping to an end.
    EXPECT_EQ(body.bodyRect().width(), midway);
    // seek counts from the start of the closing motion, so 500 is progress 0.5 from midway toward
    // 185.
    body.seek(500);
    EXPECT_NEAR(body.bodyRect().width(), midway + (185 - midway) * curve.valueForProgress(0.5), 0.5);
    body.seek(1000);
    EXPECT_EQ(body.bodyRect().width(), 185);
    EXPECT_EQ(body.topRadius(), 8);
    EXPECT_FALSE(ticker.isRunning(ViewTicker::Period::frame)) << "a body at rest takes no frames";

    // The ticker's frames move it by the ticker's clock, to the end of the motion and no further.
    body.setOpen(true);
    EXPECT_TRUE(ticker.isRunning(ViewTicker::Period::frame));
    // Without seek, the ticker drives frames from the scheduler, so 496 ms is progress 0.496.
    time.advance(std::chrono::milliseconds(496));
    EXPECT_NEAR(body.bodyRect().width(), 185 + (760 - 185) * curve.valueForProgress(0.496), 0.5);
    // Advancing a whole duration past that overshoots the end. The width must clamp at 760 and the
    // frame ticks must stop.
    time.advance(std::chrono::milliseconds(NotchMotion::kDurationMs));
    EXPECT_EQ(body.bodyRect().width(), 760);
    EXPECT_EQ(body.topRadius(), 12);
    EXPECT_FALSE(ticker.isRunning(ViewTicker::Period::frame));
}

TEST(NotchBodyTest, BarClickIsForwarded)
{
    Body b;
    QSignalSpy clicks(&b.body, &NotchBody::barClicked);
    // The point (3, 3) lies within the bar, and one click must give exactly one barClicked.
    QTest::mouseClick(b.body.bar(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(clicks.count(), 1);
}

// The shadow, drawn only around the body's solid middle and without antialiasing, looks as drawn
// whole under the body: at rest, while moving and while fading out (when the body lets it show
// through), at whole and fractional densities.
TEST(NotchBodyTest, ShadowLooksAsDrawnWholeUnderTheBody)
{
    enum class State { rest, moving, fading };
    for (const qreal ratio : {1.0, 1.25, 2.0}) {
        for (const State state : {State::rest, State::moving, State::fading}) {
            // At rest the body keeps a picture at its screen's density, which is 1 here.
            if (state == State::rest && ratio != 1)
                continue;
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", state " << int(state));
            const NotchGeometry g = geometry();
            test::ManualScheduler time;
            ViewTicker ticker(time, time);
            NotchBody body(g, new CollapsedBarView(g), ticker);
            body.resize(840, 600);
            body.setCollapsedWidth(185);
            body.setSheetContent(content(300));
            // Only the moving state opens with animation on; rest and fading first land fully
            // open.
            body.setAnimated(state == State::moving);
            body.setOpen(true);
            if (state == State::moving) {
                body.seek(250);
            } else if (state == State::fading) {
                // Animation is turned on only now, so concealing fades the opacity down from 1; 40
                // ms in, it must sit strictly between 0 and 1.
                body.setAnimated(true);
                body.setConcealed(true);
                body.seek(40);
                ASSERT_GT(body.opacity(), 0);
                ASSERT_LT(body.opacity(), 1);
            }
            ASSERT_GT(body.shadowOpacity(), 0);

            const auto canvas = [&] {
                QImage image(body.size() * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(Qt::white);
                return image;
            };
            QImage actual = canvas();
            // Empty flags skip both the window background and the child widgets, so only what the
            // body paints itself is compared.
            body.render(&actual, {}, {}, QWidget::RenderFlags());

            QImage expected = canvas();
            {
                QPainter painter(&expected);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                const QRectF rect = body.bodyRect();
                NotchShadow shadow;
                // The expected picture is stacked in paint order. The shadow comes first, at the
                // product of the body and shadow opacities, moved down by kOffsetY.
                painter.setOpacity(body.opacity() * body.shadowOpacity());
                painter.drawImage(NotchShadow::target(rect).translated(0, NotchShadow::kOffsetY),
                                  shadow.image(rect.size(), body.topRadius(), body.bottomRadius()));
                painter.setOpacity(body.opacity());
                // The notch colour then covers the whole shape, and the sheet colour covers the
                // part of the shape below the bar.
                painter.fillPath(body.shape(), Palette::notch());
                QPainterPath below;
                below.addRect(QRectF(rect.left(), g.barHeight, rect.width(), rect.height() - g.barHeight));
                painter.fillPath(body.shape().intersected(below), Palette::sheet());
            }
            ASSERT_EQ(actual.size(), expected.size());
            // A blend clipped around the middle starts its lines elsewhere, which can round a pixel
            // of the scaled-up shadow by one level.
            int worst = 0;
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    const QRgb a = actual.pixel(x, y);
                    const QRgb e = expected.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                      std::abs(qBlue(a) - qBlue(e)), std::abs(qAlpha(a) - qAlpha(e))});
                }
            }
            EXPECT_LE(worst, 1);
        }
    }
}
