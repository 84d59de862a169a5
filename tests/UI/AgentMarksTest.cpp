/*
 * Tests the agent marks drawn by the UI: each kind's icon style, the grey fallback for a missing
 * glyph, and the unread badge's text, size and drawing. It also covers the spin angle over time,
 * the rectangle a spinning icon redraws, the session mark's pip, the status colour of a session,
 * and when spinning icons keep the shared ticker's step timer running. Most drawing tests paint
 * onto a black canvas and count pixels near a colour, so they check colours and rough areas. Where
 * two drawings are compared, they are compared whole.
 */
#include "Core/Session.h"
#include "UI/AgentBadge.h"
#include "UI/AgentIcon.h"
#include "UI/BrandGlyph.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/SessionMark.h"
#include "UI/SessionSignal.h"
#include "support/ManualScheduler.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono;

namespace {

// A premultiplied ARGB image filled black, so whatever is painted shows against a known
// background.
QImage canvas(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

// Counts pixels whose summed absolute RGB difference from colour is below tolerance, ignoring
// alpha. For example, (240,10,5) against red (255,0,0) differs by 15+10+5=30, which is below the
// default 40, so it counts.
int pixelsLike(const QImage& image, const QColor& colour, int tolerance = 40)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                    std::abs(p.blue() - colour.blue()) <
                tolerance)
                ++count;
        }
    return count;
}

} // namespace

TEST(AgentMarksTest, IconStylePerKind)
{
    struct Case
    {
        AgentKind kind;
        const char* asset;
        QColor tint;
    };
    // Each kind's asset and tint: codex, cursor and opencode are tinted white, and the detected
    // kind gets the grey unknown mark.
    const Case cases[] = {
        {AgentKind::claudeCode, "brand-claude", Palette::rgb(0.851, 0.467, 0.341)},
        {AgentKind::codex, "brand-codex", Qt::white},
        {AgentKind::cursor, "brand-cursor", Qt::white},
        {AgentKind::gemini, "brand-gemini", Palette::rgb(0.192, 0.525, 1.0)},
        {AgentKind::qwen, "brand-qwen", Palette::rgb(0.435, 0.412, 0.969)},
        {AgentKind::opencode, "brand-opencode", Qt::white},
        {AgentKind::detected, "brand-unknown", Palette::rgb(0.62, 0.62, 0.62)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asset);
        const AgentIconStyle style = iconStyle(c.kind);
        EXPECT_EQ(style.asset, c.asset);
        EXPECT_EQ(style.tint, c.tint);
        EXPECT_EQ(style.tint.alphaF(), 1.0);
        // Every style's asset must be an existing glyph; a name without one draws as the unknown
        // mark, as the next test shows.
        EXPECT_TRUE(BrandGlyph::exists(style.asset));
    }
}

TEST(AgentMarksTest, MissingMarkDrawsTheGreyUnknownMark)
{
    QImage missing = canvas(QSize(40, 40));
    QImage unknown = canvas(QSize(40, 40));
    {
        QPainter painter(&missing);
        // An asset name with no glyph, tinted red.
        AgentIcon::paintGlyph(painter, QRectF(0, 0, 40, 40), "brand-nothing", Qt::red);
    }
    {
        QPainter painter(&unknown);
        AgentIcon::paintGlyph(painter, QRectF(0, 0, 40, 40), "brand-unknown", Palette::rgb(0.62, 0.62, 0.62));
    }
    // The missing asset comes out pixel for pixel as brand-unknown in its grey, so the red tint is
    // dropped. No red pixel appears, and more than 200 pixels lie within 6 of the grey.
    EXPECT_EQ(missing, unknown);
    EXPECT_EQ(pixelsLike(missing, Qt::red), 0);
    EXPECT_GT(pixelsLike(missing, Palette::rgb(0.62, 0.62, 0.62), 6), 200);
}

TEST(AgentMarksTest, BadgeTextAndSize)
{
    struct Case
    {
        int count;
        const char* text;
    };
    // Counts below 1 give no text and an empty size, 1 to 9 show the digit, and 10 or more show
    // 9+, up to a million.
    for (const Case& c : {Case{-1, ""}, Case{0, ""}, Case{1, "1"}, Case{9, "9"}, Case{10, "9+"},
                          Case{57, "9+"}, Case{1'000'000, "9+"}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(AgentBadge::text(c.count), c.text);
        const QSizeF size = AgentBadge::size(c.count);
        if (c.count < 1) {
            EXPECT_TRUE(size.isEmpty());
        } else {
            EXPECT_GE(size.width(), 11);
            EXPECT_GE(size.height(), 11);
        }
    }
    // The two-character 9+ badge is wider than a one-digit badge.
    EXPECT_GT(AgentBadge::size(10).width(), AgentBadge::size(9).width());
}

TEST(AgentMarksTest, BadgeDrawsRedBubbleOnlyForACount)
{
    const QColor red = Palette::rgb(1.0, 0.373, 0.341);
    for (const int count : {0, 3, 12}) {
        SCOPED_TRACE(count);
        QImage image = canvas(QSize(30, 20));
        {
            QPainter painter(&image);
            AgentBadge::paint(painter, QRectF(QPointF(4, 4), AgentBadge::size(count)), count);
        }
        // Count 0 gets an empty rect from size(0) and leaves at most 20 red and 3 white pixels;
        // counts 3 and 12 draw a red bubble with white digits.
        EXPECT_EQ(pixelsLike(image, red) > 20, count > 0);
        EXPECT_EQ(pixelsLike(image, Qt::white) > 3, count > 0) << "white digits";
    }
}

TEST(AgentMarksTest, SpinTurnsOnceEveryFourSecondsInTwentyStepsASecond)
{
    // A time at which the angle reads 0, as the first case shows.
    const auto reference = Clock::WallTime(seconds(978'307'200));
    struct Case
    {
        Clock::WallTime::duration after;
        double degrees;
    };
    // A quarter turn per second gives 90 at 1 s, 180 at 2 s and a wrap to 0 at 4 s. Angles move in
    // twentieths of a second, 4.5 degrees each: at 1.020 s the step is still 20 (90), and at 1.050
    // s it is 21 (94.5). At -1 s the angle is -90, not wrapped into positive degrees.
    for (const Case& c :
         {Case{seconds(0), 0}, Case{seconds(1), 90}, Case{seconds(2), 180}, Case{seconds(4), 0},
          Case{milliseconds(1'020), 90}, Case{milliseconds(1'050), 94.5}, Case{seconds(-1), -90}}) {
        EXPECT_NEAR(AgentIcon::spinAngle(reference + c.after), c.degrees, 1e-6)
            << duration_cast<milliseconds>(c.after).count();
    }
}

// An icon whose session turns out to be of another kind turns within the new mark's reach.
TEST(AgentMarksTest, AnIconGivenAnotherKindTurnsWithinTheNewMarksReach)
{
    // Starts as the detected kind and switches through every kind. After each setKind its turnRect
    // must equal that of an icon built with that kind, so changing kind recomputes the rectangle.
    AgentIcon changing(AgentKind::detected, SessionMark::kIconSize, true);
    changing.resize(40, 40);
    for (const AgentKind kind : kAllAgentKinds) {
        AgentIcon fresh(kind, SessionMark::kIconSize, true);
        fresh.resize(40, 40);
        changing.setKind(kind);
        EXPECT_EQ(changing.turnRect(), fresh.turnRect()) << toString(kind);
    }
}

// A step of the spin redraws only the turn's rectangle: any pixel of the mark outside it, at
// any angle, density or place within a pixel, would stay behind on screen from an earlier step.
TEST(AgentMarksTest, EveryAngleOfEveryMarkLiesWithinItsTurn)
{
    for (const AgentKind kind : kAllAgentKinds) {
        // An odd side puts the mark's centre between pixels.
        for (const int side : {40, 41}) {
            AgentIcon icon(kind, SessionMark::kIconSize, true);
            icon.resize(side, side);
            const QRect turn = icon.turnRect();
            // The turn rectangle is narrower than the widget, so a spin step repaints less than
            // the whole icon.
            ASSERT_LT(turn.width(), side) << toString(kind);
            // The mark is painted in a kIconSize box centred in the widget.
            const qreal corner = (side - SessionMark::kIconSize) / 2;
            const QRectF box(corner, corner, SessionMark::kIconSize, SessionMark::kIconSize);
            for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
                // Maps the logical turn rectangle to device pixels, rounding outward: left and top
                // are floored, and the exclusive right and bottom edges are scaled and ceiled. For
                // example, a turn spanning 10 to 29 at ratio 1.25 covers device pixels 12 (floor
                // of 12.5) through 37 (ceil of 37.5, minus 1).
                const QRect inDevice(
                    QPoint(int(std::floor(turn.left() * ratio)), int(std::floor(turn.top() * ratio))),
                    QPoint(int(std::ceil((turn.right() + 1) * ratio)) - 1,
                           int(std::ceil((turn.bottom() + 1) * ratio)) - 1));
                // 80 steps of 4.5 degrees make one full turn, the same step size spinAngle moves
                // in.
                for (int step = 0; step < 80; ++step) {
                    QImage image(QSize(side, side) * ratio, QImage::Format_ARGB32_Premultiplied);
                    image.setDevicePixelRatio(ratio);
                    image.fill(Qt::transparent);
                    QPainter painter(&image);
                    AgentIcon::paint(painter, box, kind, step * 4.5);
                    painter.end();
                    // The image starts fully transparent, so any pixel with alpha above 0 was
                    // painted; each such pixel outside the device rectangle counts.
                    int outside = 0;
                    for (int y = 0; y < image.height(); ++y)
                        for (int x = 0; x < image.width(); ++x)
                            outside += qAlpha(image.pixel(x, y)) > 0 && !inDevice.contains(x, y);
                    ASSERT_EQ(outside, 0) << toString(kind) << " at " << step * 4.5 << " degrees, side "
                                          << side << ", ratio " << ratio;
                }
            }
        }
    }
}

TEST(AgentMarksTest, SessionMarkDrawsItsPipOnlyWhenGiven)
{
    const QColor orange = Palette::systemOrange();
    for (const bool withPip : {false, true}) {
        SCOPED_TRACE(withPip);
        // The pip colour is optional; with nullopt no orange pixels may appear.
        SessionMark mark(AgentKind::codex, withPip ? std::optional<QColor>(orange) : std::nullopt, false);
        mark.resize(mark.sizeHint());
        EXPECT_GE(mark.width(), 20);
        QImage image = canvas(mark.size());
        mark.render(&image);
        EXPECT_EQ(pixelsLike(image, orange) > 10, withPip);
        // The pip sits at the icon's top-right corner and reaches past it.
        EXPECT_GT(SessionMark::pipRect().right(), SessionMark::iconOrigin().x() + 20);
        EXPECT_LT(SessionMark::pipRect().top(), SessionMark::iconOrigin().y());
        EXPECT_GE(SessionMark::pipRect().top(), 0);
    }
}

TEST(AgentMarksTest, SignalColourByStatusAndWaiting)
{
    const Clock::WallTime now = Clock::WallTime(seconds(1'800'000'000));
    const QColor redOrange = Palette::rgb(1.0, 0.42, 0.28);
    const QColor blue = Palette::rgb(0.35, 0.65, 1.0);
    struct Case
    {
        const char* name;
        SessionStatus status;
        std::optional<Clock::WallTime::duration> waited;
        bool seen;
        QColor expected;
    };
    // Waiting exactly 300 s stays blue, while 300.5 s and 301 s turn red-orange, so the limit is
    // passed only strictly after 300 s. A long wait turns a permission request red-orange too. A
    // working session keeps its light grey whatever its attentionSince.
    const Case cases[] = {
        {"working", SessionStatus::Working{}, std::nullopt, false, Palette::rgb(0.91, 0.91, 0.91)},
        {"permission", SessionStatus::NeedsPermission{}, seconds(10), false, Palette::systemOrange()},
        {"permission without since", SessionStatus::NeedsPermission{}, std::nullopt, false,
         Palette::systemOrange()},
        {"question at 300 s", SessionStatus::WaitingForInput{}, seconds(300), false, blue},
        {"question at 300.5 s", SessionStatus::WaitingForInput{}, milliseconds(300'500), false, redOrange},
        {"question at 301 s", SessionStatus::WaitingForInput{}, seconds(301), false, redOrange},
        {"permission overdue", SessionStatus::NeedsPermission{}, hours(3), false, redOrange},
        {"working with stale since", SessionStatus::Working{}, hours(3), false,
         Palette::rgb(0.91, 0.91, 0.91)},
        {"done unread", SessionStatus::Done{}, std::nullopt, false, SessionSignal::doneUnread()},
        {"done read", SessionStatus::Done{}, std::nullopt, true, SessionSignal::doneRead()},
        {"idle", SessionStatus::Idle{}, std::nullopt, false, Palette::rgb(0.36, 0.36, 0.36)},
        {"ended", SessionStatus::Ended{}, std::nullopt, false, Palette::rgb(0.36, 0.36, 0.36)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        session.status = c.status;
        // attentionSince is set only where a wait is given; a permission request without it is
        // still orange.
        if (c.waited)
            session.attentionSince = now - *c.waited;
        if (c.seen)
            session.doneSeenAt = now;
        EXPECT_EQ(SessionSignal::color(session, now), c.expected);
    }
    // doneRead is doneUnread's colour at about 35% opacity.
    EXPECT_NEAR(SessionSignal::doneRead().alphaF(), 0.35, 0.001);
    EXPECT_EQ(SessionSignal::doneUnread().rgb(), SessionSignal::doneRead().rgb());
}

TEST(AgentMarksTest, ASpinningIconTurnsOnlyWhileItCanBeSeen)
{
    test::ManualScheduler clock;
    ViewTicker ticker(clock, clock);
    // Whether the ticker's step timer runs; the turning icons share it.
    const auto frames = [&] { return ticker.isRunning(ViewTicker::Period::step); };
    QWidget sheet;
    auto* icon = new AgentIcon(AgentKind::claudeCode, 16, true, &sheet, &ticker);
    auto* other = new SessionMark(AgentKind::codex, std::nullopt, true, &sheet, &ticker);
    // Built without a ticker, so it stays still even when shown and set to spin.
    auto* still = new AgentIcon(AgentKind::gemini, 16, true, &sheet);
    EXPECT_FALSE(icon->isTurning()) << "never shown";
    EXPECT_FALSE(frames());
    sheet.show();
    EXPECT_TRUE(icon->isTurning());
    EXPECT_TRUE(other->isTurning());
    EXPECT_FALSE(still->isTurning()) << "without a ticker the icon is a still picture";
    sheet.hide(); // a collapsing sheet hides its cards
    EXPECT_FALSE(icon->isTurning());
    EXPECT_FALSE(frames()) << "nothing on screen turns: the shared timer stops";
    sheet.show();
    EXPECT_TRUE(icon->isTurning());
    // setSpinning(false) stops this icon, while the SessionMark keeps the timer running until it
    // stops too.
    icon->setSpinning(false);
    EXPECT_FALSE(icon->isTurning());
    EXPECT_TRUE(frames()) << "the other icon still turns";
    other->setSpinning(false);
    EXPECT_FALSE(frames());
}
