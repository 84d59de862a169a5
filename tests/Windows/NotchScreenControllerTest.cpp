/*
 * Tests NotchScreenController against the PanelWorld doubles. The cases cover where the panel sits
 * on its screen, the visible notch rectangle when collapsed and expanded, hover as seen through
 * the pointer double and Enter/Leave events, the shaper's calls, the empty input region of a bar
 * hidden while idle, and teardown. Each test drives the controller by moving the pointer,
 * advancing the clock, changing defaults or making a session wait with ask. It then runs
 * processEvents so that queued updates land before it reads geometry.
 */
#include "Windows/NotchScreenController.h"

#include "Core/NotchViewModel.h"
#include "UI/NotchBody.h"
#include "UI/NotchContainerView.h"
#include "Windows/NotchPanel.h"
#include "Windows/PanelWorld.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

class NotchScreenControllerTest : public ::testing::Test, public test::PanelWorld
{
  protected:
    std::unique_ptr<NotchScreenController> make(const ScreenInfo& info)
    {
        // The controller gets its screen and a list holding only that screen. Animation is turned
        // off so that a presentation change reaches its final rectangle within one processEvents.
        auto controller =
            std::make_unique<NotchScreenController>(info, std::vector<ScreenInfo>{info}, services);
        controller->content().setAnimated(false);
        return controller;
    }

    const ScreenInfo right = screen("HDMI-1", {1440, 0, 1920, 1080});
};

} // namespace

TEST_F(NotchScreenControllerTest, ThePanelHangsFromTheTopCentreOfItsScreenWithoutTakingTheKeyboard)
{
    auto controller = make(right);
    NotchPanel& panel = controller->panel();
    EXPECT_TRUE(panel.isVisible()) << "a new panel starts on screen";
    EXPECT_TRUE(isNotchPanel(&panel));
    // 840 wide, centred on the monitor: 1440 + (1920 - 840) / 2 = 1980, hanging from y 0 and 600
    // tall.
    EXPECT_EQ(panel.geometry(), QRect(1440 + (1920 - 840) / 2, 0, 840, 600));
    EXPECT_EQ(controller->screenID(), idOf(right));
    EXPECT_FALSE(controller->isBuiltIn());
    EXPECT_FALSE(panel.allowsKeyForTextEntry());
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // No active window shows that showing the panel took no focus.
    EXPECT_EQ(QApplication::activeWindow(), nullptr);

    panel.setAllowsKeyForTextEntry(true);
    EXPECT_TRUE(panel.allowsKeyForTextEntry());
    panel.setAllowsKeyForTextEntry(false);
    EXPECT_FALSE(panel.allowsKeyForTextEntry());

    // The temporary controller lives to the end of this statement, which is long enough to check
    // its panel.
    EXPECT_TRUE(isNotchPanel(make(screen("eDP-1", {0, 0, 1440, 900}))->panel().window()));
}

TEST_F(NotchScreenControllerTest, UnderTheDesktopsTopPanelTheBarHangsBelowItAndOnlyThereIsHovered)
{
    // A 32-pixel top bar with the clock in its middle, on a 1080p screen at 200 % (540 tall).
    ScreenInfo scaled = screen("eDP-1", {0, 0, 960, 540});
    // The desktop's bar takes the top 32 pixels, so the available area starts at y 32.
    scaled.availableGeometry = QRect(0, 32, 960, 508);
    scaled.devicePixelRatio = 2;
    auto controller = make(scaled);
    // x = (960 - 840) / 2 = 60, and the height is the 508 available pixels below the bar.
    EXPECT_EQ(controller->panel().geometry(), QRect((960 - 840) / 2, 32, 840, 508));
    const int collapsedWidth = int(controller->model().collapsedWidth());
    EXPECT_EQ(controller->visibleRect(), QRect(480 - collapsedWidth / 2, 32, collapsedWidth, 32));
    // 540 - 32 - 40 = 468: the screen's height less the bar and a 40-pixel margin.
    EXPECT_EQ(controller->geometry().maximumOpenHeight, 540 - 32 - 40);

    // y 10 lies within the desktop's bar, above the panel.
    pointer.moveTo({480, 10});
    EXPECT_FALSE(controller->pointerInside()) << "the desktop's own bar is not ours";
    pointer.moveTo({480, 40});
    EXPECT_TRUE(controller->pointerInside());
    // Rows taller than fit, so the open notch is held to the maximum height of 468.
    rows.height = 900;
    ask("claude:a");
    QCoreApplication::processEvents();
    ASSERT_EQ(controller->model().presentation(), PanelPresentation::expanded);
    // 760 wide around x 480, which spans 100 to 860, and 468 tall.
    EXPECT_EQ(controller->visibleRect(), QRect(480 - 380, 32, 760, 540 - 32 - 40));
    EXPECT_LE(controller->visibleRect().bottom(), controller->panel().geometry().bottom());
}

TEST_F(NotchScreenControllerTest, OnlyAPanelCutToItsOutlineIsReadiedAndOnlyOnce)
{
    auto cut = make(right);
    cut->panel().hide();
    cut->panel().show();
    // A hide and a second show still leave one prepared entry. The fixture's shaper is not
    // translucent, so this panel is the cut kind.
    EXPECT_EQ(shaper.prepared, (std::vector<const QWindow*>{cut->panel().windowHandle()}));

    // With a translucent shaper the new panel is shown but not prepared, so the count stays at 1.
    shaper.translucent = true;
    auto seeThrough = make(screen("eDP-1", {0, 0, 1440, 900}));
    EXPECT_TRUE(seeThrough->panel().isVisible());
    EXPECT_EQ(shaper.prepared.size(), 1u);
}

TEST_F(NotchScreenControllerTest, TheVisibleNotchFollowsThePresentationAndOnlyItTakesClicks)
{
    auto controller = make(right);
    // The monitor's centre: 1440 + 1920 / 2 = 2400.
    const int centre = 1440 + 960;
    const int collapsedWidth = int(controller->model().collapsedWidth());
    EXPECT_EQ(controller->visibleRect(), QRect(centre - collapsedWidth / 2, 0, collapsedWidth, 32));
    // The outline's rounded corners stand in a little from the rectangle.
    const auto fitsTheNotch = [&](const QRegion& region) {
        // visibleRect is in desktop coordinates, while regions are in the panel's, so it is moved
        // by the panel's position.
        const QRect inPanel = controller->visibleRect().translated(-controller->panel().pos());
        const QRect bounds = region.boundingRect();
        // The height must match exactly, but the width may fall up to 8 pixels short where the
        // rounded corners stand in.
        return inPanel.contains(bounds) && bounds.height() == inPanel.height() &&
               bounds.width() >= inPanel.width() - 8;
    };
    ASSERT_TRUE(shaper.regionOf(controller->panel().windowHandle()).has_value());
    EXPECT_TRUE(fitsTheNotch(*shaper.regionOf(controller->panel().windowHandle())));

    rows.height = 900; // taller than the panel allows
    ask("claude:a");
    QCoreApplication::processEvents();
    ASSERT_EQ(controller->model().presentation(), PanelPresentation::expanded);
    // Centred at 2400, so x starts at 2020. The height is capped at 600 - 40 = 560.
    EXPECT_EQ(controller->visibleRect(), QRect(centre - 380, 0, 760, 560))
        << "open: 760 wide, at most 560 tall";
    EXPECT_TRUE(fitsTheNotch(controller->panel().inputRegion()));
    // The region the shaper received is the panel's input region.
    EXPECT_EQ(shaper.regionOf(controller->panel().windowHandle()), controller->panel().inputRegion());
}

TEST_F(NotchScreenControllerTest, HoverIsReportedOnlyOnChangesAndEndsWhenThePanelGoes)
{
    auto controller = make(right);
    NotchViewModel& model = controller->model();
    pointer.moveTo({1440 + 960, 10});
    EXPECT_TRUE(controller->pointerInside());
    // Hover is reported only once the clock has moved 200 ms past the pointer's arrival.
    clock.advance(200ms);
    EXPECT_TRUE(model.isHovering());

    // Hovering opens the notch, which grows around the pointer: still inside, and inside further out.
    ASSERT_EQ(model.presentation(), PanelPresentation::expanded);
    // 300 pixels right of centre lies outside the collapsed notch but within the open one's
    // half-width of 380.
    pointer.moveTo({1440 + 960 + 300, 20});
    EXPECT_TRUE(controller->pointerInside());

    pointer.moveTo({1440 + 960, 10});
    // The panel is hidden with the pointer over it, and the next pointer move must report it gone.
    controller->panel().hide();
    pointer.moveTo({1440 + 960, 11});
    EXPECT_FALSE(controller->pointerInside()) << "a hidden panel reports the pointer gone";
    clock.advance(300ms);
    EXPECT_FALSE(model.isHovering());

    controller->panel().show();
    // The pointer has not moved since the panel came back, so syncPointer rereads it.
    controller->syncPointer();
    EXPECT_TRUE(controller->pointerInside());
}

TEST_F(NotchScreenControllerTest, LeavingThePanelEndsHoverWhereverThePointerWasLastSeen)
{
    // XWayland keeps the last place it saw the pointer, over the panel, once it is over a native
    // window: only the panel's leave tells.
    auto controller = make(right);
    NotchViewModel& model = controller->model();
    pointer.moveTo({1440 + 960, 10});
    clock.advance(200ms);
    ASSERT_TRUE(model.isHovering());

    // The pointer double still says the pointer is over the panel, so only the Leave event can end
    // the hover.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&controller->panel(), &leave);
    EXPECT_FALSE(controller->pointerInside());
    clock.advance(300ms);
    EXPECT_FALSE(model.isHovering());

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&controller->panel(), &enter);
    EXPECT_TRUE(controller->pointerInside()) << "coming back is seen at once";
}

TEST_F(NotchScreenControllerTest, APanelOnAShortScaledScreenFitsItsHeight)
{
    // 1920x1080 at 200 %: 960x540 desktop pixels, shorter than the panel's 600.
    ScreenInfo scaled = screen("eDP-1", {0, 0, 960, 540});
    // 540 desktop pixels tall, which is less than the panel's 600. The panel takes the screen's
    // height, and the open height is 540 - 40 = 500.
    scaled.devicePixelRatio = 2;
    auto controller = make(scaled);
    EXPECT_EQ(controller->panel().geometry().height(), 540);
    EXPECT_EQ(controller->geometry().maximumOpenHeight, 500);
    rows.height = 900;
    ask("claude:a");
    QCoreApplication::processEvents();
    ASSERT_EQ(controller->model().presentation(), PanelPresentation::expanded);
    EXPECT_EQ(controller->visibleRect().height(), 500);
    // The body inside the notch is held to the same 500.
    EXPECT_LE(controller->content().body()->bodyRect().height(), 500);
}

TEST_F(NotchScreenControllerTest, ABarHiddenWhileIdleLetsEveryClickThrough)
{
    // Set before the controller is made. processEvents then lets the setting take effect, and an
    // empty input region lets every click pass through.
    defaults.setValue("hidesWhenIdle", true);
    auto controller = make(right);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->panel().inputRegion().isEmpty());
    // Turned off and on while it runs, as from the settings window.
    defaults.setValue("hidesWhenIdle", false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->panel().inputRegion().isEmpty());
    defaults.setValue("hidesWhenIdle", true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->panel().inputRegion().isEmpty());

    // A waiting session gives the bar a region that takes clicks, even with hiding on.
    ask("claude:a");
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->panel().inputRegion().isEmpty());
}

TEST_F(NotchScreenControllerTest, DestroyingTheControllerClosesThePanelAndDropsThePointer)
{
    const int before = livePanels();
    auto controller = make(right);
    // The controller registers one interest in the pointer, and destroying it drops that interest
    // along with its panel window.
    EXPECT_EQ(pointer.interest(), 1);
    EXPECT_EQ(livePanels(), before + 1);
    controller.reset();
    EXPECT_EQ(pointer.interest(), 0);
    EXPECT_EQ(livePanels(), before);
}

TEST_F(NotchScreenControllerTest, WithoutACompositorTheBodyTakesEachOutlineAtOnce)
{
    // A panel cut to its outline would show the body growing inside a cut already final.
    for (const bool translucent : {false, true}) {
        SCOPED_TRACE(translucent ? "with a compositor" : "without a compositor");
        shaper.translucent = translucent;
        // Built directly rather than through make, so animation stays on.
        NotchScreenController controller(right, {right}, services);
        NotchBody& body = *controller.content().body();
        // A separate id for each pass, since the store is shared across passes.
        ask(translucent ? "claude:seen" : "claude:cut");
        QCoreApplication::processEvents();
        ASSERT_EQ(controller.model().presentation(), PanelPresentation::expanded);
        // With a compositor the body is still widening after one turn. Without one, it is already
        // at its open width.
        if (translucent)
            EXPECT_LT(body.bodyRect().width(), body.openWidth()) << "the body widens along its curve";
        else
            EXPECT_EQ(body.bodyRect().width(), body.openWidth());
    }
}
