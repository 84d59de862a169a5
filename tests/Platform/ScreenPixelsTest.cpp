#include "Platform/ScreenPixels.h"

#include <gtest/gtest.h>

using namespace velquist;

namespace {

ScreenInfo screen(QRect geometry, qreal ratio = 1)
{
    ScreenInfo info;
    info.geometry = geometry;
    info.devicePixelRatio = ratio;
    return info;
}

} // namespace

TEST(ScreenPixelsTest, MapsTheServersPixelsByTheScreenThatShowsThem)
{
    // A 3840x2160 screen at 200 % beside a 1920x1080 one at 100 %: each keeps its device origin.
    const std::vector<ScreenInfo> mixed = {
        screen(QRect{0, 0, 1920, 1080}, 2),
        screen(QRect{3840, 0, 1920, 1080}, 1),
    };
    const std::vector<ScreenInfo> fractional = {
        screen(QRect{0, 0, 2048, 1152}, 1.25),
        screen(QRect{2560, 0, 1280, 720}, 1.5),
    };
    struct Case
    {
        const std::vector<ScreenInfo>* screens;
        QPoint device;
        QPoint desktop;
    };
    const std::vector<ScreenInfo> none;
    const Case cases[] = {
        {&mixed, {0, 0}, {0, 0}},
        {&mixed, {1920, 12}, {960, 6}},
        {&mixed, {3839, 2159}, {1919, 1079}}, // the last device pixel stays on its screen
        {&mixed, {3840, 0}, {3840, 0}},       // the unscaled screen keeps its pixels
        {&mixed, {5000, 700}, {5000, 700}},
        {&mixed, {3800, 2300}, {1900, 1150}}, // off every screen: by the nearest one
        {&fractional, {1280, 720}, {1024, 576}},
        {&fractional, {2560 + 1500, 300}, {2560 + 1000, 200}},
        {&none, {123, 45}, {123, 45}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenPixels::toDesktop(c.device, *c.screens), c.desktop)
            << c.device.x() << "," << c.device.y();
}

TEST(ScreenPixelsTest, AScreensDevicePixelsScaleItsSizeFromItsOrigin)
{
    EXPECT_EQ(ScreenPixels::deviceGeometry(screen(QRect{1920, 0, 1536, 864}, 1.25)),
              QRect(1920, 0, 1920, 1080));
    EXPECT_EQ(ScreenPixels::deviceGeometry(screen(QRect{0, 0, 800, 600})), QRect(0, 0, 800, 600));
}
