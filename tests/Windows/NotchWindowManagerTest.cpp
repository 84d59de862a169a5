/*
 * Tests NotchWindowManager over two attached screens: one controller per screen, visibility under
 * each displayMode, last-clicked tracking, hiding over full-screen windows, queued rebuilds on
 * screen changes, holding panels open, and which events run a placement pass. The fixture's make
 * builds the manager from the PanelWorld services with a migration callback, then calls start. The
 * callback records how many screen descriptions each call receives. Checks read visibility through
 * shown, which lists the screen IDs of visible panels in controller order. Settings and store
 * changes take effect through processEvents, and screen changes through clock.advance, which runs
 * the queued rebuild.
 */
#include "Windows/NotchWindowManager.h"

#include "Core/NotchViewModel.h"
#include "UI/NotchContainerView.h"
#include "Windows/ClickedScreenTracker.h"
#include "Windows/FullScreenWatcher.h"
#include "Windows/NotchPanel.h"
#include "Windows/NotchScreenController.h"
#include "Windows/PanelWorld.h"
#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

class NotchWindowManagerTest : public ::testing::Test, public test::PanelWorld
{
  protected:
    // Attached here so that make sees both screens. A test may replace the list before calling
    // make.
    NotchWindowManagerTest() { screens.attached = {laptop, monitor}; }

    std::unique_ptr<NotchWindowManager> make()
    {
        auto manager = std::make_unique<NotchWindowManager>(NotchWindowManager::Services{
            services, screens, windows, workers, [this](const std::vector<ScreenDescription>& described) {
                // One entry per call, holding the number of screens offered, so both the count of
                // calls and their sizes can be checked.
                migrations.push_back(described.size());
            }});
        manager->start();
        return manager;
    }

    // Which screens show their panel, by connector, in controller order.
    static std::vector<std::string> shown(const NotchWindowManager& manager)
    {
        std::vector<std::string> result;
        for (const auto& controller : manager.controllers()) {
            if (controller->panel().isVisible())
                result.push_back(controller->screenID());
        }
        return result;
    }

    const ScreenInfo laptop = screen("eDP-1", {0, 0, 1440, 900});
    const ScreenInfo monitor = screen("HDMI-1", {1440, 0, 1920, 1080});
    const std::string laptopID = idOf(laptop);
    const std::string monitorID = idOf(monitor);
    std::vector<std::size_t> migrations;
};

} // namespace

TEST_F(NotchWindowManagerTest, OnePanelPerScreenShownAsThePlacementSays)
{
    auto manager = make();
    ASSERT_EQ(manager->controllers().size(), 2u);
    EXPECT_EQ(migrations, std::vector<std::size_t>{2}) << "a rebuild offers the legacy placement its screens";
    // The first controller is the laptop's eDP-1 screen.
    EXPECT_TRUE(manager->controllers()[0]->isBuiltIn());

    struct Case
    {
        std::optional<std::string> displayMode;
        std::vector<std::string> shown;
    };
    // An absent mode and allDisplays show both panels, builtInOnly shows the laptop, and display:
    // with an attached ID shows that screen. An ID that is not attached shows none. The
    // capitalised "LastClicked" also shows both, unlike the "lastClicked" used by later tests.
    const Case cases[] = {
        {std::nullopt, {laptopID, monitorID}}, {"allDisplays", {laptopID, monitorID}},
        {"builtInOnly", {laptopID}},           {"display:" + monitorID, {monitorID}},
        {"display:NOT-ATTACHED", {}},          {"LastClicked", {laptopID, monitorID}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displayMode.value_or("absent"));
        if (c.displayMode)
            defaults.setValue("displayMode", *c.displayMode);
        else
            defaults.remove("displayMode");
        // Lets the changed default reach the manager before visibility is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(*manager), c.shown);
    }
}

TEST_F(NotchWindowManagerTest, EachPanelIsMadeOnTheScreenItDescribes)
{
    // The desktop's one screen here, and one it does not have at the same place (a second X
    // screen also starts at 0,0): a position alone cannot tell them apart.
    QScreen* real = QGuiApplication::primaryScreen();
    ASSERT_TRUE(real);
    // own carries the real QScreen's name and place. other shares the place but not the name.
    ScreenInfo own = screen("", real->geometry());
    own.connector = real->name();
    const ScreenInfo other = screen("HDMI-9", real->geometry());
    EXPECT_EQ(NotchScreenController::qtScreenFor(own, {real}), real);
    EXPECT_EQ(NotchScreenController::qtScreenFor(other, {real}), nullptr);
    ScreenInfo moved = own;
    moved.geometry.translate(real->geometry().width(), 0);
    // A matching name at another place gives no screen, so both name and place count.
    EXPECT_EQ(NotchScreenController::qtScreenFor(moved, {real}), nullptr) << "the same name elsewhere";
    ScreenInfo secondX = own;
    secondX.connector = real->name() + " (X screen 1)"; // as the provider names a second X screen's
    // The " (X screen 1)" suffix still maps to the Qt screen of the base name at the same place.
    EXPECT_EQ(NotchScreenController::qtScreenFor(secondX, {real}), real);

    screens.attached = {own, other};
    auto manager = make();
    ASSERT_EQ(manager->controllers().size(), 2u);
    NotchPanel& first = manager->controllers()[0]->panel();
    ASSERT_TRUE(first.windowHandle());
    // The first panel's window ends up on the real screen it describes.
    EXPECT_EQ(first.windowHandle()->screen(), real);
}

TEST_F(NotchWindowManagerTest, LastClickedFollowsTheClicksAndForgetsThemWhenSwitchedAway)
{
    // x 2000 falls on the monitor, which spans 1440 to 3360.
    pointer.moveTo({2000, 500});
    defaults.setValue("displayMode", "lastClicked");
    auto manager = make();
    EXPECT_EQ(shown(*manager), std::vector<std::string>{monitorID}) << "the screen under the pointer counts";

    pointer.moveTo({100, 500});
    // The press moves the panel to the laptop without waiting for the event loop.
    pointer.press(Qt::LeftButton);
    EXPECT_EQ(shown(*manager), std::vector<std::string>{laptopID});

    // A click on our own notch is not a click on another screen.
    defaults.setValue("displayMode", "allDisplays");
    QCoreApplication::processEvents();
    // Leaving lastClicked stops tracking and forgets the remembered screen.
    EXPECT_FALSE(manager->clicks().isTracking());
    EXPECT_EQ(manager->clicks().screenID(), std::nullopt);
    // The pointer is put over the monitor's notch before lastClicked is chosen again, so the
    // monitor counts first, and a press on the notch keeps it.
    const QRect notch = manager->controllers()[1]->visibleRect();
    pointer.moveTo(notch.center());
    defaults.setValue("displayMode", "lastClicked");
    QCoreApplication::processEvents();
    EXPECT_EQ(shown(*manager), std::vector<std::string>{monitorID});
    pointer.press(Qt::LeftButton);
    EXPECT_EQ(shown(*manager), std::vector<std::string>{monitorID});
}

TEST_F(NotchWindowManagerTest, AFullScreenWindowHidesItsScreensPanelUntilSomeoneWaits)
{
    WindowInfo video = test::RecordingWindowSystem::makeWindow(9, 99, "video");
    video.frame = monitor.geometry;
    // A full-screen window framing the whole monitor.
    video.isFullScreen = true;
    windows.setWindows({video});
    auto manager = make();
    EXPECT_EQ(shown(*manager), (std::vector<std::string>{laptopID, monitorID})) << "the setting is off";

    defaults.setValue("hidesOverFullScreen", true);
    // The windows are read on the worker pool, so the test waits for the result.
    ASSERT_TRUE(test::waitUntil([&] { return shown(*manager) == std::vector<std::string>{laptopID}; }))
        << "once the windows are read";

    // A waiting session shows both panels at once, and removing it hides the covered one again.
    ask("claude:a");
    EXPECT_EQ(shown(*manager), (std::vector<std::string>{laptopID, monitorID}))
        << "a waiting session shows every panel";
    store.remove("claude:a");
    EXPECT_EQ(shown(*manager), std::vector<std::string>{laptopID});

    // An empty stacking uncovers the monitor.
    windows.restack({});
    ASSERT_TRUE(test::waitUntil([&] { return shown(*manager).size() == 2; }));
    EXPECT_TRUE(manager->fullScreen().isWatching());
    defaults.setValue("hidesOverFullScreen", false);
    QCoreApplication::processEvents();
    // Turning the setting off stops the watcher.
    EXPECT_FALSE(manager->fullScreen().isWatching());
}

TEST_F(NotchWindowManagerTest, ScreenChangesRebuildOnceAndOnlyWhenTheLayoutChanged)
{
    const int before = livePanels();
    auto manager = make();
    NotchScreenController* first = manager->controllers()[0].get();
    // Marks the first panel held, so the test can tell whether it survives a change.
    manager->setHoldOpen(true);
    ASSERT_TRUE(first->model().holdOpen());

    // The same layout is announced, and advancing by 0 ms runs what the change queued.
    screens.change({laptop, monitor});
    clock.advance(0ms);
    EXPECT_EQ(manager->controllers()[0].get(), first) << "the same layout keeps its panels and their state";
    EXPECT_TRUE(first->model().holdOpen());

    ScreenInfo moved = monitor;
    moved.geometry.moveLeft(1500);
    // The monitor leaves and comes back moved, with no advance in between, so the rebuild waits
    // for the clock.
    screens.change({laptop});
    screens.change({laptop, moved});
    EXPECT_EQ(manager->controllers()[0].get(), first) << "the rebuild is queued";
    clock.advance(0ms);
    ASSERT_EQ(manager->controllers().size(), 2u);
    EXPECT_EQ(migrations.size(), 3u) << "a burst of changes makes one rebuild";
    EXPECT_FALSE(manager->controllers()[0]->model().holdOpen()) << "new panels are not held";
    // The moved monitor starts at 1500, so the panel sits at 1500 + (1920 - 840) / 2 = 2040.
    EXPECT_EQ(manager->controllers()[1]->panel().geometry().left(), 1500 + (1920 - 840) / 2);
    EXPECT_EQ(livePanels(), before + 2);

    // With no screens, every controller goes, and so does every pointer interest.
    screens.change({});
    clock.advance(0ms);
    EXPECT_TRUE(manager->controllers().empty());
    EXPECT_EQ(livePanels(), before);
    EXPECT_EQ(pointer.interest(), 0);

    screens.change({monitor});
    clock.advance(0ms);
    EXPECT_EQ(shown(*manager), std::vector<std::string>{monitorID});
    // Destroying the manager closes the last panel.
    manager.reset();
    EXPECT_EQ(livePanels(), before);
}

TEST_F(NotchWindowManagerTest, HoldOpenTakesThePanelUnderThePointerAndReleaseTakesAll)
{
    auto manager = make();
    // (2000, 700) is on the monitor, so only the second controller is held.
    pointer.moveTo({2000, 700});
    manager->setHoldOpen(true);
    EXPECT_FALSE(manager->controllers()[0]->model().holdOpen());
    EXPECT_TRUE(manager->controllers()[1]->model().holdOpen());

    // x 9000 is beyond both screens.
    pointer.moveTo({9000, 700});
    manager->setHoldOpen(true);
    EXPECT_TRUE(manager->controllers()[0]->model().holdOpen()) << "off every screen: the first visible";

    manager->setHoldOpen(false);
    for (const auto& controller : manager->controllers())
        EXPECT_FALSE(controller->model().holdOpen());

    // An unattached display leaves no visible panel to hold.
    defaults.setValue("displayMode", "display:NOT-ATTACHED");
    QCoreApplication::processEvents();
    manager->setHoldOpen(true);
    for (const auto& controller : manager->controllers())
        EXPECT_FALSE(controller->model().holdOpen()) << "no visible panel: nothing is held";
}

TEST_F(NotchWindowManagerTest, HidingAPanelUnderThePointerEndsItsHover)
{
    auto manager = make();
    NotchScreenController& controller = *manager->controllers()[1];
    pointer.moveTo(controller.visibleRect().center());
    ASSERT_TRUE(controller.pointerInside());
    // Showing only the laptop hides the monitor's panel while the pointer is over it, and its
    // hover must end.
    defaults.setValue("displayMode", "display:" + laptopID);
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller.panel().isVisible());
    EXPECT_FALSE(controller.pointerInside());
}

TEST_F(NotchWindowManagerTest, OnlyPlacementFactsRunAPlacementPass)
{
    defaults.setValue("displayMode", "allDisplays");
    auto manager = make();
    ASSERT_EQ(shown(*manager), (std::vector<std::string>{laptopID, monitorID}));
    // A pass puts back a panel hidden behind the manager's back, so whether the panels come back
    // tells whether a pass ran.
    const auto hideAll = [&] {
        for (const auto& controller : manager->controllers())
            controller->panel().hide();
    };
    const auto working = [](const char* id) {
        Session session;
        session.id = id;
        session.cwd = "/home/u/project";
        session.status = SessionStatus::Working{};
        return session;
    };

    struct Case
    {
        const char* name;
        std::function<void()> act;
        bool placesPanels;
    };
    // The cases run in order and build on one another. claude:a waits before its request changes,
    // and lastClicked is set before the clicks. The second click stays at (100, 500) on the same
    // screen. Announcing the same screens again runs a pass even though the earlier test showed it
    // keeps the panels.
    const Case cases[] = {
        {"a session starts", [&] { startQuietly(working("claude:w")); }, false},
        {"its activity changes", [&] { setStatus("claude:w", SessionStatus::Working{"Reading"}); }, false},
        {"it finishes", [&] { setStatus("claude:w", SessionStatus::Done{"Built"}); }, false},
        {"it is read", [&] { store.update("claude:w", [&](Session& s) { s.doneSeenAt = clock.now(); }); },
         false},
        {"it goes away", [&] { store.remove("claude:w"); }, false},
        {"a session starts waiting", [&] { ask("claude:a"); }, true},
        {"the waiting session's request changes",
         [&] {
             store.update("claude:a", [](Session& s) {
                 s.status =
                     SessionStatus::NeedsPermission{PermissionRequest{"Edit", "Edit a.txt", {}, false}};
             });
         },
         false},
        {"a second session waits", [&] { ask("claude:b", true); }, false},
        {"nobody waits any more",
         [&] {
             store.remove("claude:a");
             store.remove("claude:b");
         },
         true},
        {"the display mode", [&] { defaults.setValue("displayMode", "lastClicked"); }, true},
        {"a click on another screen",
         [&] {
             pointer.moveTo({100, 500});
             pointer.press(Qt::LeftButton);
         },
         true},
        {"a click on the same screen", [&] { pointer.press(Qt::LeftButton); }, false},
        {"the full-screen setting", [&] { defaults.setValue("hidesOverFullScreen", true); }, true},
        {"the same screens announced again",
         [&] {
             screens.change({laptop, monitor});
             clock.advance(0ms);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hideAll();
        c.act();
        QCoreApplication::processEvents();
        EXPECT_EQ(!shown(*manager).empty(), c.placesPanels);
    }

    // A window covering a screen, and then uncovering it.
    WindowInfo video = test::RecordingWindowSystem::makeWindow(9, 99, "video");
    video.frame = monitor.geometry;
    video.isFullScreen = true;
    // Both screens are placeable again, and hidesOverFullScreen is still on from the cases.
    // Covering the monitor runs a pass that shows the laptop alone, and uncovering it runs one
    // that shows both.
    defaults.setValue("displayMode", "allDisplays");
    QCoreApplication::processEvents();
    hideAll();
    windows.restack({video});
    ASSERT_TRUE(test::waitUntil([&] { return shown(*manager) == std::vector<std::string>{laptopID}; }));
    hideAll();
    windows.restack({});
    ASSERT_TRUE(test::waitUntil([&] { return shown(*manager).size() == 2; }));
}
