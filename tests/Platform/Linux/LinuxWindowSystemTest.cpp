/*
 * Tests the X11 window system against an Xvfb server whose windows the test makes itself, both
 * bare and under an openbox window manager. Without a server, every query answers empty and every
 * request fails, the same as UnavailableWindowSystem. On a bare server, windows are listed by
 * owning pid with the front-most first. Titles come from _NET_WM_NAME or WM_NAME, bounded by
 * maxTitleBytes, and docks are left out. Under a window manager, the tests check activation,
 * active-window signals, full screen, desktops and minimised windows as the manager reports them.
 */
#include "Platform/Linux/LinuxWindowSystem.h"
#include "Platform/UnavailableWindowSystem.h"

#include "support/WaitUntil.h"
#include "support/XServer.h"
#include "support/base/TemporaryFolder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace velquist;

namespace {

// Finds a window by id and returns nullopt when it is absent, so a missing window fails an ASSERT
// instead of being read out of range.
std::optional<WindowInfo> infoOf(const std::vector<WindowInfo>& windows, WindowId id)
{
    for (const auto& window : windows) {
        if (window.id == id)
            return window;
    }
    return std::nullopt;
}

// Gives the ids in list order, so a whole stacking order can be compared in one EXPECT_EQ.
std::vector<WindowId> idsOf(const std::vector<WindowInfo>& windows)
{
    std::vector<WindowId> ids;
    for (const auto& window : windows)
        ids.push_back(window.id);
    return ids;
}

} // namespace

TEST(LinuxWindowSystemTest, WithoutAServerEveryFacilityIsUnavailable)
{
    // No display at all, a display nobody serves, and the stand-in for Wayland.
    std::vector<std::unique_ptr<WindowSystem>> systems;
    systems.push_back(std::make_unique<LinuxWindowSystem>(""));
    systems.push_back(std::make_unique<LinuxWindowSystem>(":9731"));
    systems.push_back(std::make_unique<UnavailableWindowSystem>());
    // Each system is used only through the WindowSystem interface. Even this process's own pid and
    // window 1 must give empty answers and false.
    for (const auto& system : systems) {
        EXPECT_FALSE(system->canListWindows());
        EXPECT_FALSE(system->canActivateWindows());
        EXPECT_FALSE(system->canWatchActiveWindow());
        EXPECT_EQ(system->activeWindow(), std::nullopt);
        EXPECT_TRUE(system->windowsOf(::getpid()).empty());
        EXPECT_EQ(system->window(1), std::nullopt);
        EXPECT_FALSE(system->activate(1));
    }
}

TEST(LinuxWindowSystemTest, WindowsOfAProcessCarryTheirTitleClassAndGeometry)
{
    test::XServer x;
    if (!x.isRunning())
        GTEST_SKIP() << "no Xvfb";
    LinuxWindowSystem windows(x.display());
    // Listing works straight from the server, with no manager needed.
    EXPECT_TRUE(windows.canListWindows());
    // Nobody manages the screen: nothing is active and nothing can be activated.
    EXPECT_FALSE(windows.canActivateWindows());
    EXPECT_EQ(windows.activeWindow(), std::nullopt);

    const pid_t owner = 4242;
    // Taking N as maxTitleBytes, the 'a's fill bytes 1 to N-1 and the two-byte character would
    // take bytes N and N+1. Because it crosses the bound, the title keeps only the N-1 'a's.
    const std::string longTitle = std::string(WindowSystem::maxTitleBytes - 1, 'a') + "\xC3\xA9" + "tail";
    struct Case
    {
        const char* what;
        std::string property;
        std::string type;
        std::string bytes;
        std::optional<std::string> title;
    };
    // The single Latin-1 byte E9 comes back as its two-byte UTF-8 form C3 A9. Invalid UTF-8 gives
    // no title rather than a repaired one, and so does a window with no name property.
    const Case cases[] = {
        {"utf-8 name", "_NET_WM_NAME", "UTF8_STRING", "~/proj \xE2\x9C\xB3 claude",
         "~/proj \xE2\x9C\xB3 claude"},
        {"latin-1 fallback", "WM_NAME", "STRING", "caf\xE9", "caf\xC3\xA9"},
        {"invalid utf-8", "_NET_WM_NAME", "UTF8_STRING", "bad \xC3\x28 bytes", std::nullopt},
        // Cut at the bound before the two-byte character that would cross it.
        {"over the bound", "_NET_WM_NAME", "UTF8_STRING", longTitle,
         std::string(WindowSystem::maxTitleBytes - 1, 'a')},
        {"no title", "", "", "", std::nullopt},
    };
    std::vector<xcb_window_t> made;
    for (const auto& c : cases) {
        made.push_back(x.makeWindow(owner, "term", "Term", true));
        if (!c.property.empty())
            x.setProperty(made.back(), c.property, c.type, c.bytes);
    }
    // A dock with the same owner and a window of another pid are also made; the count below shows
    // that both are left out of the owner's list.
    x.makeWindow(owner, "panel", "Panel", true, "_NET_WM_WINDOW_TYPE_DOCK");
    x.makeWindow(owner + 1, "other", "Other", true);

    const auto listed = windows.windowsOf(owner);
    ASSERT_EQ(listed.size(), std::size(cases));
    // The root stacks later windows above earlier ones; front-most comes first.
    EXPECT_EQ(idsOf(listed), (std::vector<WindowId>(made.rbegin(), made.rend())));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto info = infoOf(listed, made[i]);
        ASSERT_TRUE(info) << cases[i].what;
        EXPECT_EQ(info->title, cases[i].title) << cases[i].what;
        EXPECT_EQ(info->pid, owner);
        EXPECT_EQ(info->instance, "term");
        EXPECT_EQ(info->windowClass, "Term");
        EXPECT_EQ(info->frame, QRect(0, 0, 50, 50));
        EXPECT_FALSE(info->isFullScreen);
    }
    // Pid 0 lists nothing.
    EXPECT_TRUE(windows.windowsOf(0).empty());

    // After the destroy and sync, the gone window is neither found by id nor listed.
    xcb_destroy_window(x.connection(), made[0]);
    x.sync();
    EXPECT_EQ(windows.window(made[0]), std::nullopt);
    EXPECT_EQ(windows.windowsOf(owner).size(), std::size(cases) - 1);
}

TEST(LinuxWindowSystemTest, UnderAWindowManagerActivationFollowsTheRequestAndIsReported)
{
    test::XServer x;
    test::TemporaryFolder home;
    if (!x.isRunning() || !x.startWindowManager(home.path()))
        GTEST_SKIP() << "no Xvfb or openbox";
    LinuxWindowSystem windows(x.display());
    // With a window manager running, activation and watching become available.
    EXPECT_TRUE(windows.canActivateWindows());
    EXPECT_TRUE(windows.canWatchActiveWindow());
    QSignalSpy changes(&windows, &WindowSystem::activeWindowChanged);

    const pid_t terminal = 5001;
    const pid_t editor = 5002;
    const auto first = x.makeWindow(terminal, "term", "Term", true);
    const auto second = x.makeWindow(terminal, "term", "Term", true);
    const auto other = x.makeWindow(editor, "edit", "Edit", true);
    // The manager ignores a request for a window it has not taken in yet: wait for all three.
    ASSERT_TRUE(test::waitUntil(
        [&] { return windows.windowsOf(terminal).size() == 2 && windows.windowsOf(editor).size() == 1; }));

    // The windows are activated in turn: other, first, second, first. Each step waits until
    // activeWindow() names the target and at least one activeWindowChanged has fired since the spy
    // was cleared. Ending on first leaves second just behind it.
    for (const xcb_window_t target : {other, first, second, first}) {
        changes.clear();
        ASSERT_TRUE(windows.activate(target));
        ASSERT_TRUE(test::waitUntil([&] {
            const auto active = windows.activeWindow();
            return active && active->id == target && !changes.isEmpty();
        })) << target;
    }
    EXPECT_EQ(windows.activeWindow()->pid, terminal);
    // The window manager's stacking order: the window just activated is the front-most one.
    EXPECT_EQ(idsOf(windows.windowsOf(terminal)), (std::vector<WindowId>{first, second}));
    // The window is on the first desktop, numbered 0.
    EXPECT_EQ(windows.window(first)->desktop, 0u);

    // Asking the window manager for full screen, as the window's owner would.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = first;
    message.type = x.atom("_NET_WM_STATE");
    message.data.data32[0] = 1; // add
    message.data.data32[1] = x.atom("_NET_WM_STATE_FULLSCREEN");
    // The message goes to the root with the substructure redirect and notify masks, as EWMH
    // requires for requests to the window manager.
    xcb_send_event(x.connection(), 0, x.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    x.sync();
    // The window manager may set the state a moment before it resizes the window.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto window = windows.window(first);
        // Full screen here means covering 640x480 at the origin, the whole screen of this server.
        return window->isFullScreen && window->frame == QRect(0, 0, 640, 480);
    })) << "frame "
        << windows.window(first)->frame.width() << "x" << windows.window(first)->frame.height();
    // The state belongs to one window: second has the same pid but is not full screen.
    EXPECT_FALSE(windows.window(second)->isFullScreen);

    // A window that has gone cannot be activated.
    xcb_destroy_window(x.connection(), other);
    x.sync();
    // activate() reports false for a window that no longer exists.
    EXPECT_FALSE(windows.activate(other));
}

TEST(LinuxWindowSystemTest, ActivationReachesAWindowOnAnotherDesktopAndAMinimisedOne)
{
    test::XServer x;
    test::TemporaryFolder home;
    if (!x.isRunning() || !x.startWindowManager(home.path()))
        GTEST_SKIP() << "no Xvfb or openbox";
    LinuxWindowSystem windows(x.display());

    const pid_t terminal = 5101;
    const auto here = x.makeWindow(terminal, "term", "Term", true);
    const auto elsewhere = x.makeWindow(terminal, "term", "Term", true);
    const auto minimised = x.makeWindow(terminal, "term", "Term", true);
    ASSERT_TRUE(test::waitUntil([&] { return windows.windowsOf(terminal).size() == 3; }));

    // Reads _NET_CURRENT_DESKTOP straight off the root rather than through the class under test,
    // so the desktop switch is checked independently. It gives nullopt unless the property is a
    // single 32-bit value, and the xcb reply is released with std::free.
    const auto currentDesktop = [&] {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(x.connection(),
                                   xcb_get_property(x.connection(), 0, x.root(),
                                                    x.atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1),
                                   nullptr);
        std::optional<std::uint32_t> desktop;
        if (reply && xcb_get_property_value_length(reply) == 4)
            desktop = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return desktop;
    };
    // A window counts as shown only while shownWindows() lists it; a minimised one should drop
    // out.
    const auto isShown = [&](xcb_window_t window) {
        for (const auto& shown : windows.shownWindows()) {
            if (shown.id == window)
                return true;
        }
        return false;
    };
    const auto isActive = [&](xcb_window_t window) {
        const auto active = windows.activeWindow();
        return active && active->id == window;
    };

    // As a user or a pager would: one window sent to the second desktop, one minimised.
    ASSERT_EQ(x.run({"wmctrl", "-i", "-r", std::to_string(elsewhere), "-t", "1"}), 0);
    // wmctrl's -t 1 sends the window to the second desktop, since desktops count from 0.
    ASSERT_TRUE(test::waitUntil([&] { return windows.window(elsewhere)->desktop == 1u; }));
    ASSERT_EQ(x.run({"xdotool", "windowminimize", "--sync", std::to_string(minimised)}), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !isShown(minimised); }));
    ASSERT_TRUE(windows.activate(here));
    ASSERT_TRUE(test::waitUntil([&] { return isActive(here); }));
    // Before the real checks, the first desktop is current.
    ASSERT_EQ(currentDesktop(), 0u);

    // Activating a window on desktop 1 must also switch the current desktop to 1.
    ASSERT_TRUE(windows.activate(elsewhere));
    EXPECT_TRUE(test::waitUntil([&] { return isActive(elsewhere) && currentDesktop() == 1u; }))
        << "current desktop " << currentDesktop().value_or(99);

    // Activating the minimised window must bring it back on screen and switch back to desktop 0,
    // where that window lives.
    ASSERT_TRUE(windows.activate(minimised));
    EXPECT_TRUE(test::waitUntil([&] { return isActive(minimised) && isShown(minimised); }))
        << "minimised window still hidden";
    EXPECT_EQ(currentDesktop(), 0u);
}
