/*
 * Checks the context indicator, usage ring, usage gauge and usage strip in two ways. First, the
 * static rules that turn a percentage or a token count into a chosen window, a colour, a fill
 * fraction, a number or a label. Second, rendering each widget onto a black image and checking
 * that the drawn pixels follow those rules. Helpers build readings from quota windows, render a
 * widget at its size hint, and count pixels whose hue matches a palette colour. Luminance and
 * contrast helpers check that reset text stays legible over both the fill and the track.
 */
#include "UI/ContextIndicator.h"
#include "UI/Kit/Palette.h"
#include "UI/UsageGauge.h"
#include "UI/UsageRing.h"
#include "UI/UsageStrip.h"
#include "support/ManualScheduler.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace velquist;
using namespace std::chrono;

namespace {

QuotaWindow window(std::string id, std::string name, double percent)
{
    // No reset time is set, so tooltips built from these windows carry only the percentage.
    return {std::move(id), std::move(name), percent, std::nullopt};
}

UsageReading reading(std::vector<QuotaWindow> windows, bool enabled = true)
{
    // Passing false for enabled stands for usage turned off: the ring then picks no window and the
    // strip does not show.
    return {enabled, QuotaData{std::move(windows), std::nullopt, {}}, UsageProvider::claude};
}

QImage render(QWidget& widget)
{
    // expandedTo keeps the size at least 1x1, so a widget whose size hint is empty still yields a
    // valid image to render into.
    widget.resize(widget.sizeHint().expandedTo(QSize(1, 1)));
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A black background means any lit, saturated pixel must come from the widget itself.
    image.fill(Qt::black);
    widget.render(&image);
    return image;
}

// Pixels that carry the hue of `colour` (not the track's grey).
int tinted(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // Saturation above 0.3 skips the grey track and the black background, whose hue
            // carries no meaning; hues are compared as a plain difference on the 0..1 scale with a
            // tolerance of 0.04.
            if (p.hsvSaturationF() > 0.3 && std::abs(p.hsvHueF() - colour.hsvHueF()) < 0.04)
                ++count;
        }
    return count;
}

std::vector<std::string> ids(const std::vector<QuotaWindow>& windows)
{
    std::vector<std::string> result;
    for (const QuotaWindow& w : windows)
        result.push_back(w.id);
    return result;
}

} // namespace

TEST(ContextIndicatorTest, ColourArcAndTextByFill)
{
    const QColor green = Palette::gaugeGreen(), amber = Palette::gaugeAmber(), red = Palette::gaugeRed();
    const QColor dim = Palette::white(0.5);
    struct Case
    {
        std::int64_t tokens, limit;
        QColor gauge;
        double arc;
        QColor text;
    };
    // The rows trace the thresholds. A zero limit or non-positive tokens give the minimum arc 0.02
    // in green with dim text. 140'000 of 200'000 (0.7) is the first amber and 180'000 (0.9) the
    // first red, and from amber on the text takes the gauge colour. 260'000 over a 200'000 limit
    // caps the arc at 1.0.
    const Case cases[] = {
        {0, 0, green, 0.02, dim},
        {50'000, 0, green, 0.02, dim},
        {0, 200'000, green, 0.02, dim},
        {-5'000, 200'000, green, 0.02, dim},
        {100'000, 200'000, green, 0.5, dim},
        {139'999, 200'000, green, 139'999.0 / 200'000, dim},
        {140'000, 200'000, amber, 0.7, amber},
        {179'999, 200'000, amber, 179'999.0 / 200'000, amber},
        {180'000, 200'000, red, 0.9, red},
        {260'000, 200'000, red, 1.0, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tokens) + "/" + std::to_string(c.limit));
        const ContextUsage usage{c.tokens, c.limit, std::nullopt};
        EXPECT_EQ(ContextIndicator::gaugeColour(usage), c.gauge);
        EXPECT_NEAR(ContextIndicator::arcFraction(usage), c.arc, 1e-9);
        EXPECT_EQ(ContextIndicator::textColour(usage), c.text);
    }
    // Counts in the thousands are shown with a k, so 150'000 reads as 150k, while 0 stays 0.
    EXPECT_EQ(ContextIndicator::tooltip({0, 0, std::nullopt}), "Context: 0 / 0");
    EXPECT_EQ(ContextIndicator::tooltip({150'000, 200'000, std::nullopt}), "Context: 150k / 200k");
}

TEST(ContextIndicatorTest, RendersRingAndPercentage)
{
    // 185'000 of 200'000 is 0.925, past the 0.9 red threshold, so red pixels must appear in the
    // render.
    ContextIndicator indicator({185'000, 200'000, std::nullopt});
    EXPECT_EQ(indicator.toolTip(), "Context: 185k / 200k");
    const QImage image = render(indicator);
    EXPECT_GE(image.height(), 12);
    // A width beyond the ring's height shows that the percentage text is drawn beside the ring.
    EXPECT_GT(image.width(), 12 + 4 + 10) << "room for the percentage";
    EXPECT_GT(tinted(image, Palette::gaugeRed()), 20);
}

TEST(UsageRingTest, ChoosesTheSessionWindowElseTheMostUsed)
{
    // The window with id session wins even when another is listed first. Without one, the highest
    // percentage wins, and a tie keeps the first listed, as a and b at 60 show.
    EXPECT_EQ(
        UsageRing::window(reading({window("weekly", "Weekly", 45), window("session", "Session", 80)}))->id,
        "session");
    EXPECT_EQ(UsageRing::window(reading({window("a", "A", 60), window("b", "B", 60)}))->id, "a");
    EXPECT_FALSE(UsageRing::window(reading({window("session", "Session", 80)}, false))) << "usage off";
    EXPECT_FALSE(UsageRing::window(UsageReading{true, std::nullopt, UsageProvider::claude}))
        << "nothing read";
    EXPECT_FALSE(UsageRing::window(reading({})));
}

TEST(UsageRingTest, SizeNumberAndColourRules)
{
    struct SizeCase
    {
        qreal barHeight, ring, points;
    };
    // Ring size follows bar height: 32 gives 20, 24 gives 18, and both 10 and 0 give 14. The
    // number's point size is 0.4 of the ring (20 gives 8, 18 gives 7.2) but stays at 7 for the 14
    // ring.
    for (const SizeCase& c :
         {SizeCase{32, 20, 8}, SizeCase{10, 14, 7}, SizeCase{24, 18, 7.2}, SizeCase{0, 14, 7}}) {
        EXPECT_EQ(UsageRing::ringSize(c.barHeight), c.ring) << c.barHeight;
        EXPECT_NEAR(UsageRing::numberPoints(UsageRing::ringSize(c.barHeight)), c.points, 1e-9) << c.barHeight;
    }

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double percent;
        const char* ringNumber;
        const char* gaugeText;
        double fill;
        QColor ring;
        QColor bar;
    };
    // The ring number truncates (69.6 gives 69) while the strip text rounds (70%). Negatives, NaN
    // and minus infinity read 0 and fill nothing; infinity and 1e300 read 999 and fill the whole
    // gauge. The fill is the percentage over 100, capped at 1, so 130 reads 130 but fills 1.
    // Colours switch at 70 and at 90, and below 70 the bar fill is a translucent white.
    const Case cases[] = {
        {0, "0", "0%", 0, Palette::gaugeGreen(), Palette::white(0.35)},
        {69.6, "69", "70%", 0.696, Palette::gaugeGreen(), Palette::white(0.35)},
        {70, "70", "70%", 0.7, Palette::gaugeAmber(), Palette::systemOrange()},
        {89.5, "89", "90%", 0.895, Palette::gaugeAmber(), Palette::systemOrange()},
        {90, "90", "90%", 0.9, Palette::gaugeRed(), Palette::systemRed()},
        {130, "130", "130%", 1, Palette::gaugeRed(), Palette::systemRed()},
        {-12, "0", "0%", 0, Palette::gaugeGreen(), Palette::white(0.35)},
        {nan, "0", "0%", 0, Palette::gaugeGreen(), Palette::white(0.35)},
        {inf, "999", "999%", 1, Palette::gaugeRed(), Palette::systemRed()},
        {-inf, "0", "0%", 0, Palette::gaugeGreen(), Palette::white(0.35)},
        {1e300, "999", "999%", 1, Palette::gaugeRed(), Palette::systemRed()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(UsageRing::numberText(c.percent), c.ringNumber);
        EXPECT_EQ(UsageStrip::percentText(c.percent), c.gaugeText);
        EXPECT_NEAR(UsageGauge::fillFraction(c.percent), c.fill, 1e-9);
        EXPECT_EQ(UsageGauge::ringColour(c.percent), c.ring);
        EXPECT_EQ(UsageGauge::fillColour(c.percent), c.bar);
    }
}

TEST(UsageRingTest, FilledArcGrowsWithThePercentage)
{
    // Starting at -1 lets a 0% ring with no green pixels still count as the first step of growth.
    int previous = -1;
    for (const double percent : {0.0, 20.0, 45.0, 65.0}) {
        UsageRing ring(reading({window("session", "Session", percent)}), 32);
        const QImage image = render(ring);
        // A bar height of 32 gives the 20-pixel ring from the size rules above.
        ASSERT_EQ(image.size(), QSize(20, 20));
        const int arc = tinted(image, Palette::gaugeGreen());
        EXPECT_GT(arc, previous) << percent;
        previous = arc;
    }
    UsageRing off(reading({window("session", "Session", 50)}, false), 32);
    // With usage off the ring asks for no space at all.
    EXPECT_EQ(off.sizeHint(), QSize(0, 0));
}

TEST(UsageRingTest, TooltipRoundsAndAddsTheResetTime)
{
    test::ManualScheduler clock;
    QuotaWindow session = window("session", "Session", 69.5);
    // 69.5 rounds up to 70 in the tooltip, whereas the ring number truncates.
    EXPECT_EQ(UsageGauge::tooltip(session, clock.now()), "Session: 70% used");
    session.resetsAt = clock.now() + minutes(90);
    EXPECT_EQ(UsageGauge::tooltip(session, clock.now()), "Session: 70% used, resets in 1h 30m");
    // A reset only 400 ms away adds no reset text.
    session.resetsAt = clock.now() + milliseconds(400);
    EXPECT_EQ(UsageGauge::tooltip(session, clock.now()), "Session: 70% used");
    // A negative percentage reads as 0%, matching the clamping rules above.
    session.usagePercent = -0.5;
    EXPECT_EQ(UsageGauge::tooltip(session, clock.now()), "Session: 0% used");

    // The ring's own tooltip uses the window it chose, and 12.4 rounds down to 12.
    UsageRing ring(reading({window("weekly", "Weekly", 12.4)}), 32, nullptr, &clock);
    EXPECT_EQ(ring.toolTip(), "Weekly: 12% used");
}

TEST(UsageStripTest, DisplayWindowsAndLabels)
{
    const QuotaData quota{{window("opus", "Opus Weekly", 10), window("weekly", "Weekly", 45),
                           window("session", "Session", 80), window("extra", "Extra", 5)},
                          std::nullopt,
                          {}};
    // Of opus, weekly, session and extra, the strip keeps session, weekly and opus in that order
    // and drops extra. Windows with none of those ids are kept in their given order.
    EXPECT_EQ(ids(UsageStrip::displayWindows(quota)),
              (std::vector<std::string>{"session", "weekly", "opus"}));
    EXPECT_EQ(ids(UsageStrip::displayWindows(QuotaData{{window("a", "A", 1), window("b", "B", 2)}, {}, {}})),
              (std::vector<std::string>{"a", "b"}));

    struct Case
    {
        QuotaWindow window;
        const char* label;
    };
    // The session id labels 5h whatever its name, and the weekly id labels week. Other names drop
    // a capitalised Weekly, so Opus Weekly gives Opus and Weekly Sonnet gives Sonnet. The
    // lower-case opus weekly and a plain Daily stay as they are.
    for (const Case& c :
         {Case{window("session", "Anything", 1), "5h"}, Case{window("weekly", "Weekly", 1), "week"},
          Case{window("weekly-opus", "Opus Weekly", 1), "Opus"},
          Case{window("weekly-x", "Weekly Sonnet", 1), "Sonnet"},
          Case{window("lower", "opus weekly", 1), "opus weekly"}, Case{window("plain", "Daily", 1), "Daily"}})
        EXPECT_EQ(UsageStrip::gaugeLabel(c.window), c.label) << c.window.displayName;
}

TEST(UsageStripTest, ShowsNothingWhenOffOrUnread)
{
    struct Case
    {
        const char* name;
        UsageReading reading;
        bool shows;
    };
    const Case cases[] = {
        {"off with a quota", reading({window("session", "Session", 10)}, false), false},
        {"nothing read", UsageReading{true, std::nullopt, UsageProvider::codex}, false},
        {"no windows", reading({}), false},
        {"one window", reading({window("session", "Session", 10)}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsageStrip strip(c.reading);
        EXPECT_EQ(strip.isShowing(), c.shows);
        // An empty size hint is how a strip that is not showing takes no room.
        EXPECT_EQ(strip.sizeHint().isEmpty(), !c.shows);
    }
}

TEST(UsageStripTest, GaugesFitAndFillByPercentage)
{
    // One window is full and one empty, so the first gauge is all fill and the second all track.
    UsageStrip strip(reading({window("session", "Session", 100), window("weekly", "Weekly", 0)}));
    const QImage image = render(strip);
    EXPECT_GE(image.height(), 14 + 2 * 6);
    const auto rects = strip.gaugeRects();
    ASSERT_EQ(rects.size(), 2u);
    // The last gauge must end inside the right padding; the +1 allows for QRect's right() being
    // one less than left plus width.
    EXPECT_LE(rects.back().right(), image.width() - UsageStrip::kPaddingX + 1);
    EXPECT_GT(tinted(image, Palette::systemRed()), 58 * 10) << "the full bar is red";
}

namespace {

double luminance(const QColor& colour)
{
    const auto linear = [](double c) {
        // Linearises one sRGB channel with the WCAG relative-luminance formula.
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for black on white; the 0.05 keeps black from
    // dividing by zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(UsageStripTest, TheResetTimeReadsOnTheFillAndOnTheTrack)
{
    test::ManualScheduler clock;
    for (const double percent : {50.0, 80.0, 95.0}) {
        SCOPED_TRACE(percent);
        QuotaWindow session = window("session", "Session", percent);
        // A reset 2h 14m away gives the gauge reset text to check for contrast.
        session.resetsAt = clock.now() + hours(2) + minutes(14);
        UsageStrip strip(reading({session}), nullptr, &clock);
        strip.resize(strip.sizeHint());
        // Drawn on the panel's sheet, at twice the size so the letters' strokes are whole pixels.
        QImage image(strip.size() * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Palette::sheet());
        strip.render(&image);
        const QRectF gauge = strip.gaugeRects().front();
        // The bar sits after the "5h" label: the first lit pixel low on the gauge's middle row,
        // below the label's letters.
        const int middle = int(gauge.center().y() * 2);
        // 10 device pixels is 5 logical pixels below the gauge's centre row.
        const int low = middle + 10;
        int barLeft = -1;
        for (int x = int(gauge.left() * 2); x < int(gauge.right() * 2) && barLeft < 0; ++x)
            if (image.pixelColor(x, low).lightness() > 20)
                barLeft = x;
        ASSERT_GE(barLeft, 0);
        // Positions are doubled because the image holds two device pixels per logical pixel; at
        // 50% the fill ends half a bar width past barLeft.
        const int fillRight = barLeft + int(UsageStrip::kBarWidth * 2 * percent / 100);
        const int trackRight = barLeft + int(UsageStrip::kBarWidth * 2);
        // Reference colours are sampled a few pixels in from each end, away from the edge between
        // fill and track.
        const QColor fill = image.pixelColor(barLeft + 6, low);
        const QColor track = image.pixelColor(trackRight - 8, low);
        double onFill = 1;
        double onTrack = 1;
        // Over 8 device rows above and below the middle, the highest contrast against each
        // reference colour is what the text reaches; starting at 1 means no text counts as no
        // contrast.
        for (int y = middle - 8; y <= middle + 8; ++y) {
            for (int x = barLeft + 6; x < fillRight - 2; ++x)
                onFill = std::max(onFill, contrast(image.pixelColor(x, y), fill));
            for (int x = fillRight + 2; x < trackRight - 8; ++x)
                onTrack = std::max(onTrack, contrast(image.pixelColor(x, y), track));
        }
        // 4.5 is the WCAG minimum contrast ratio for normal-sized text.
        EXPECT_GE(onFill, 4.5);
        if (percent < 70) { // only then does the text reach past the fill
            EXPECT_GE(onTrack, 4.5);
        }
    }
}
