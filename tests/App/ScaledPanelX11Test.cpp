// The real application on a scaled screen, as a high-resolution laptop runs it: the pointer opens
// the panel, keeps it open while it rests there, closes it by leaving, and a click answers a
// request from the real hook client.

#include "PanelOnX.h"

using namespace velquist;
using namespace std::chrono_literals;

namespace {

// One way a desktop asks Qt for a scale, on a screen of that many device pixels.
struct Scaling
{
    const char* name;
    QSize screen;
    qreal scale;
    bool xftDpi; // Xft.dpi in the server's resources, as GNOME and KDE set it; else QT_SCALE_FACTOR
};

const Scaling kScalings[] = {
    {"TwiceByQtScaleFactor", {3840, 2160}, 2, false},
    {"TwiceByXftDpi", {3840, 2160}, 2, true},
    {"FiveQuartersByQtScaleFactor", {2400, 1350}, 1.25, false},
};

class ScaledPanelX11Test : public test::PanelOnX, public ::testing::WithParamInterface<Scaling>
{
  protected:
    ScaledPanelX11Test() : PanelOnX(GetParam().screen, GetParam().scale) {}

    void SetUp() override
    {
        PanelOnX::SetUp();
        if (IsSkipped())
            return;
        extraEnvironment = {{"QT_SCREEN_SCALE_FACTORS", ""}, {"QT_SCALE_FACTOR", ""}};
        if (GetParam().xftDpi) {
            // What xrdb writes.
            const std::string dpi = std::to_string(qRound(96 * scale));
            x.setProperty(x.root(), "RESOURCE_MANAGER", "STRING", "Xft.dpi:\t" + dpi + "\n");
            extraEnvironment.push_back({"QT_ENABLE_HIGHDPI_SCALING", "1"});
        } else {
            extraEnvironment.push_back({"QT_SCALE_FACTOR", QString::number(scale)});
        }
    }
};

} // namespace

TEST_P(ScaledPanelX11Test, HoverOpensRestingKeepsLeavingClosesAndAClickAnswers)
{
    const int width = screenSize.width();
    ASSERT_TRUE(startApplication()) << app.readAllStandardError().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return panel().has_value(); }, 30s))
        << "the panel shows, 600 points tall in device pixels";
    const QRect frame = *panel();
    EXPECT_EQ(frame.top(), 0);
    EXPECT_LE(std::abs(frame.left() + frame.width() / 2 - width / 2), 1);
    EXPECT_LE(std::abs(frame.width() - device(760 + 80)), 1);
    ASSERT_TRUE(test::waitUntil([&] { return isCollapsed(); }))
        << "the bar takes the pointer over its 32 points";

    moveTo(width / 2, device(5));
    ASSERT_TRUE(test::waitUntil([&] { return isOpen(); }, 10s)) << "hovering the bar opens the panel";
    // Far along the open notch: a place whose device pixels lie outside the notch's desktop pixels.
    moveTo(width / 2 + device(340), device(20));
    test::settle(1500ms);
    EXPECT_TRUE(isOpen()) << "the panel stays open under the pointer";

    moveTo(width / 2, screenSize.height() - device(100));
    EXPECT_TRUE(test::waitUntil([&] { return isCollapsed(); }, 10s)) << "leaving it closes it";

    ASSERT_TRUE(askPermission("scaled-allow"));
    const auto allow = openAndFindAllow();
    ASSERT_TRUE(allow.has_value()) << "the request shows its Allow button";
    const QPoint onAllow(allow->left() + device(10), allow->center().y());
    moveTo(onAllow.x(), onAllow.y());
    // Past the time an alert stays open on its own.
    test::settle(9s);
    ASSERT_TRUE(isOpen()) << "the panel an alert opened stays open while the pointer rests on it";
    click(onAllow);
    EXPECT_EQ(decision(), std::string("allow")) << app.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledPanelX11Test, ::testing::ValuesIn(kScalings),
                         [](const auto& info) { return std::string(info.param.name); });
