/*
 * Exercises QtScreenProvider on the running Qt application's screens and on hand-made ScreenInfo
 * values. It covers the listing order and missing notch data, how withWorkArea replaces a screen's
 * available geometry with a work area reported in device pixels, and how a change from the
 * work-area source reaches the change handler and the next screens() call.
 */
#include "Platform/Linux/QtScreenProvider.h"

#include "Platform/ScreenPixels.h"
#include "Platform/UnavailableWorkAreaSource.h"
#include "support/RecordingWorkAreaSource.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <gtest/gtest.h>

using namespace velquist;

TEST(QtScreenProviderTest, ReportsEveryScreenPrimaryFirstWithoutAHousing)
{
    // This source reports no work areas, so each screen's available geometry comes from Qt alone.
    UnavailableWorkAreaSource workAreas;
    QtScreenProvider provider(workAreas);
    EXPECT_FALSE(provider.canReportNotch());
    const auto screens = provider.screens();
    // One ScreenInfo per QScreen, with the primary first, matched by its connector name.
    ASSERT_EQ(screens.size(), std::size_t(QGuiApplication::screens().size()));
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.front().connector, QGuiApplication::primaryScreen()->name());
    for (const ScreenInfo& screen : screens) {
        EXPECT_EQ(screen.safeAreaTop, 0);
        EXPECT_FALSE(screen.auxiliaryTopLeft);
        EXPECT_FALSE(screen.auxiliaryTopRight);
        EXPECT_FALSE(screen.geometry.isEmpty());
    }
}

TEST(QtScreenProviderTest, AScreenTakesTheWorkAreaReportedForItsMonitorInItsOwnPixels)
{
    // At ratio 1, right's logical and device rectangles coincide.
    ScreenInfo right;
    right.geometry = QRect(1920, 0, 1920, 1080);
    right.availableGeometry = right.geometry;
    // 1920x1080 device pixels at 200 %, beside it.
    ScreenInfo scaled;
    scaled.geometry = QRect(0, 0, 960, 540);
    scaled.availableGeometry = scaled.geometry;
    scaled.devicePixelRatio = 2;
    // A work area names its monitor by device-pixel geometry and applies only to the screen whose
    // device rectangle equals it, as the "other monitor" row shows.
    const QRect rightDevice(1920, 0, 1920, 1080);
    const QRect scaledDevice(0, 0, 1920, 1080);

    struct Case
    {
        const char* name;
        ScreenInfo screen;
        std::vector<WorkArea> areas;
        QRect available;
    };
    // Scaled rows divide by 2: top 64 becomes 32 and height 1016 becomes 508; with top 63, 31.5
    // rounds up to 32 while the bottom 63+1017=1080 becomes 540, again leaving 508, so a
    // fractional edge shrinks the area rather than growing it.
    const Case cases[] = {
        {"nothing reported", right, {}, right.geometry},
        {"a top panel", right, {{rightDevice, QRect(1920, 32, 1920, 1048)}}, QRect(1920, 32, 1920, 1048)},
        {"a panel on the other monitor only",
         right,
         {{scaledDevice, QRect(0, 32, 1920, 1048)}},
         right.geometry},
        {"a bottom panel", right, {{rightDevice, QRect(1920, 0, 1920, 1040)}}, QRect(1920, 0, 1920, 1040)},
        {"a top panel on a scaled screen",
         scaled,
         {{scaledDevice, QRect(0, 64, 1920, 1016)}},
         QRect(0, 32, 960, 508)},
        {"a half pixel rounds inwards",
         scaled,
         {{scaledDevice, QRect(0, 63, 1920, 1017)}},
         QRect(0, 32, 960, 508)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenInfo result = QtScreenProvider::withWorkArea(c.screen, c.areas);
        EXPECT_EQ(result.availableGeometry, c.available);
        // Only the available part changes; the full geometry is kept as given.
        EXPECT_EQ(result.geometry, c.screen.geometry);
    }
}

TEST(QtScreenProviderTest, APanelComingAndGoingIsAnnouncedAndRead)
{
    test::RecordingWorkAreaSource workAreas;
    QtScreenProvider provider(workAreas);
    int changes = 0;
    provider.setChangeHandler([&] { ++changes; });
    const ScreenInfo before = provider.screens().front();
    // Work areas are expressed in device pixels, so the primary screen's rectangle is converted
    // before building one.
    const QRect device = ScreenPixels::deviceGeometry(before);

    // A 48-device-pixel strip at the top; in logical pixels it becomes ceil(48 / ratio), for
    // example 24 at ratio 2.
    workAreas.change({{device, device.adjusted(0, 48, 0, 0)}});
    EXPECT_EQ(changes, 1);
    const ScreenInfo under = provider.screens().front();
    EXPECT_EQ(under.availableGeometry.top() - under.geometry.top(),
              int(std::ceil(48 / before.devicePixelRatio)));

    // An empty list leaves no work area for this monitor.
    workAreas.change({});
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(provider.screens().front().availableGeometry, before.availableGeometry)
        << "with the panel gone the toolkit's reading stands";
}
