#include "Attention/GlanceWatcher.h"

#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalTabs.h"
#include "support/FakeKittySocket.h"
#include "support/ManualScheduler.h"
#include "support/RecordingSessionBus.h"
#include "support/RecordingWindowSystem.h"
#include "support/TerminalWorld.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

constexpr auto window = &test::RecordingWindowSystem::makeWindow;
constexpr pid_t terminalPid = 700;
constexpr pid_t shellA = 701;
constexpr pid_t shellB = 702;
constexpr pid_t editorPid = 800;
constexpr pid_t konsolePid = 703;
constexpr pid_t gnomePid = 704;

class GlanceWatcherTest : public ::testing::Test, protected test::TerminalWorld
{
  protected:
    GlanceWatcherTest()
    {
        store.disablePersistence();
        // Each shell's own pid is taken for the terminal's: the registry knows it as the terminal.
        registry.add({shellA, "net.kovidgoyal.kitty", "kitty", true});
        registry.add({shellB, "net.kovidgoyal.kitty", "kitty", true});
        registry.add({terminalPid, "org.alacritty", "Alacritty", true});
        registry.add({konsolePid, "org.kde.konsole", "Konsole", true});
        registry.add({gnomePid, "org.gnome.Terminal", "Terminal", true});
        editorInFront(windows, window(1, editorPid, "editor"),
                      {window(2, shellA, "~/a: claude"), window(3, terminalPid, "zsh")});
        watcher.start();
    }
    ~GlanceWatcherTest() override { watcher.stop(); }

    void finish(const std::string& id, std::int64_t owner, TerminalEnvironment env = {})
    {
        Session session;
        session.id = id;
        session.cwd = "/work/" + id;
        session.status = SessionStatus::Done{};
        session.terminal.ownerPID = owner;
        session.terminal.env = std::move(env);
        store.upsert(std::move(session));
        watcher.reevaluate();
    }
    bool isRead(const std::string& id) const { return store.session(id)->doneSeenAt.has_value(); }
    // Lets a pass's worker answer, then moves the clock by `step`. (The store keeps timers of its
    // own, so the scheduler's queue says nothing about the watcher.)
    void tick(std::chrono::milliseconds step = 1s)
    {
        test::drain(workers);
        scheduler.advance(step);
    }
    // Four passes, one more than the dwell needs.
    void lookForTheDwell()
    {
        for (int i = 0; i < 4; ++i)
            tick();
    }

    test::TemporaryFolder folder;
    test::ManualScheduler scheduler;
    SilenceRuleStore silence{folder.path() / "silence.json"};
    SessionStore store{scheduler, scheduler, folder.path() / "sessions.json", &silence};
    test::RecordingWindowSystem windows;
    test::RecordingSessionBus bus;
    TerminalTabs tabs{windows, &bus};
    // The passes' workers: a pass still running when the test ends finishes before the doubles go.
    QThreadPool workers;
    GlanceWatcher watcher{{store, binder, windows, scheduler, scheduler, workers, &tabs}};
};

} // namespace

TEST_F(GlanceWatcherTest, NothingToWatchMeansNoWork)
{
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    windows.setActive(2);
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_TRUE(registry.asked().empty());
}

TEST_F(GlanceWatcherTest, ASessionShownForTheDwellIsMarkedRead)
{
    finish("aaaaaaaa-1", shellA);
    // Its terminal is not in front: one look, then idle.
    tick();
    EXPECT_FALSE(watcher.isWatching());

    windows.setWindows({window(1, editorPid, "editor"), window(2, shellA, "aaaaaaaa: claude")});
    windows.setActive(2);
    tick();
    tick();
    EXPECT_FALSE(isRead("aaaaaaaa-1"));
    tick();
    EXPECT_TRUE(isRead("aaaaaaaa-1"));
    tick();
    EXPECT_FALSE(watcher.isWatching());
}

TEST_F(GlanceWatcherTest, LookingAwayBeforeTheDwellKeepsItUnread)
{
    windows.setWindows({window(1, editorPid, "editor"), window(2, shellA, "aaaaaaaa: claude")});
    finish("aaaaaaaa-1", shellA);
    windows.setActive(2);
    tick();
    windows.setActive(1);
    tick();
    tick();
    tick();
    EXPECT_FALSE(isRead("aaaaaaaa-1"));
    EXPECT_FALSE(watcher.isWatching());
}

TEST_F(GlanceWatcherTest, OnlyTheOnlyWindowOfATerminalWithoutTabsCountsWithoutATitleMatch)
{
    // Kitty has tabs: its only window might show another tab.
    finish("bbbbbbbb-2", shellB);
    windows.setWindows({window(1, editorPid, "editor"), window(4, shellB, "zsh")});
    windows.setActive(4);
    lookForTheDwell();
    EXPECT_FALSE(isRead("bbbbbbbb-2"));

    // Alacritty has none: its one window is the session.
    windows.setWindows(
        {window(1, editorPid, "editor"), window(4, shellB, "zsh"), window(3, terminalPid, "zsh")});
    finish("cccccccc-3", terminalPid);
    windows.setActive(3);
    lookForTheDwell();
    EXPECT_TRUE(isRead("cccccccc-3"));
}

TEST_F(GlanceWatcherTest, OnePassResolvesEachOwnerOnce)
{
    windows.setWindows({window(1, editorPid, "editor"), window(2, shellA, "aaaaaaaa: claude")});
    finish("aaaaaaaa-1", shellA);
    finish("aaaaaaaa-2", shellA);
    tick();
    // The window coming to the front starts one pass; the passes before it end first, and the
    // clock stands still so that no later one starts.
    test::drain(workers);
    const auto before = registry.asked().size();
    windows.setActive(2);
    test::drain(workers);
    const auto asked = registry.asked();
    EXPECT_EQ(std::count(asked.begin() + static_cast<std::ptrdiff_t>(before), asked.end(), shellA), 1);
}

TEST_F(GlanceWatcherTest, ATerminalThatTellsItsFrontTabDecidesWithoutATitle)
{
    // Two konsole windows; the session's tab is the second of the window its terminal named.
    windows.setWindows(
        {window(1, editorPid, "editor"), window(5, konsolePid, "zsh"), window(6, konsolePid, "zsh")});
    int current = 1;
    bus.respond([&](const BusCall& call) -> std::optional<QVariantList> {
        if (call.path == "/Windows/1" && call.method == "currentSession")
            return QVariantList{current};
        return std::nullopt;
    });
    finish("dddddddd-4", konsolePid,
           {{"KONSOLE_DBUS_SERVICE", ":1.7"},
            {"KONSOLE_DBUS_SESSION", "/Sessions/2"},
            {"KONSOLE_DBUS_WINDOW", "/Windows/1"},
            {"WINDOWID", "5"}});

    // The other window of the terminal is in front.
    windows.setActive(6);
    lookForTheDwell();
    EXPECT_FALSE(isRead("dddddddd-4"));

    // Its window, but another tab: switching tabs changes no window, so the watch goes on.
    windows.setActive(5);
    lookForTheDwell();
    EXPECT_FALSE(isRead("dddddddd-4"));
    EXPECT_TRUE(watcher.isWatching());

    current = 2;
    lookForTheDwell();
    EXPECT_TRUE(isRead("dddddddd-4"));
}

TEST_F(GlanceWatcherTest, KittyWithRemoteControlTellsWhetherItsWindowShowsTheSessionsTab)
{
    // One kitty window of two tabs; the session's terminal is in the first.
    auto firstTabActive = std::make_shared<std::atomic<bool>>(false);
    test::FakeKittySocket kitty(folder.path() / "kitty.sock", [firstTabActive](const std::string&) {
        const nlohmann::json tabs = {{{"is_active", firstTabActive->load()}, {"windows", {{{"id", 1}}}}},
                                     {{"is_active", !firstTabActive->load()}, {"windows", {{{"id", 2}}}}}};
        const nlohmann::json list = {{{"id", 1}, {"platform_window_id", 4}, {"tabs", tabs}}};
        return std::optional(
            test::FakeKittySocket::framed(nlohmann::json{{"ok", true}, {"data", list.dump()}}.dump()));
    });
    windows.setWindows({window(1, editorPid, "editor"), window(4, shellB, "✳ Claude Code")});
    finish("bbbbbbbb-2", shellB,
           {{"KITTY_WINDOW_ID", "1"}, {"KITTY_LISTEN_ON", kitty.address()}, {"WINDOWID", "4"}});
    windows.setActive(4);
    lookForTheDwell();
    EXPECT_FALSE(isRead("bbbbbbbb-2"));
    EXPECT_TRUE(watcher.isWatching());

    *firstTabActive = true;
    lookForTheDwell();
    EXPECT_TRUE(isRead("bbbbbbbb-2"));
}

TEST_F(GlanceWatcherTest, AWindowThatHoldsOneTabIsTheSessionsOnlyWhereItIsItsTerminalsOnlyWindow)
{
    // gnome-terminal tells no front tab, only whether a window holds more than one.
    // Shared, since the double may still be asked once the test body has returned.
    auto severalTabs = std::make_shared<bool>(true);
    bus.respond([severalTabs](const BusCall& call) -> std::optional<QVariantList> {
        if (call.path == "/org/gnome/Terminal/window/1" && call.method == "Describe")
            return QVariantList{QVariant(QVariantList{*severalTabs, QStringLiteral("i"), QVariantList{0}})};
        return std::nullopt;
    });
    windows.setWindows({window(1, editorPid, "editor"), window(7, gnomePid, "Terminal")});
    windows.setBusObjectPath(7, "/org/gnome/Terminal/window/1");
    finish("eeeeeeee-5", gnomePid);
    windows.setActive(7);
    lookForTheDwell();
    EXPECT_FALSE(isRead("eeeeeeee-5")) << "two tabs: the other may be in front";

    *severalTabs = false;
    lookForTheDwell();
    EXPECT_TRUE(isRead("eeeeeeee-5"));

    // Two windows of one tab each, and nothing says which holds the session.
    windows.setWindows(
        {window(1, editorPid, "editor"), window(7, gnomePid, "Terminal"), window(8, gnomePid, "Terminal")});
    finish("ffffffff-6", gnomePid);
    windows.setActive(1);
    windows.setActive(7);
    lookForTheDwell();
    EXPECT_FALSE(isRead("ffffffff-6"));
}
