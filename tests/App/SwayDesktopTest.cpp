/*
 * Drives the Linux window-system, jump, glance and full-screen code against a real headless sway
 * session with foot terminals, so each test checks what the compositor itself reports. The fixture
 * skips when foot or sway is missing, then opens a SwayWindowSystem on the session's socket.
 * terminal() launches a foot window and blocks until sway has mapped and focused it, which later
 * steps rely on. Focus and full-screen changes arrive as compositor events, so the tests poll with
 * waitUntil instead of reading results at once.
 */
#include "Attention/GlanceWatcher.h"
#include "Core/CommandLookup.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "Platform/Linux/CompositorFrontmostApplication.h"
#include "Platform/Linux/LinuxAppRegistry.h"
#include "Platform/Linux/SwayWindowSystem.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/JumpController.h"
#include "Terminal/MultiplexerFocus.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "Windows/FullScreenWatcher.h"
#include "support/GlanceLook.h"
#include "support/ManualScheduler.h"
#include "support/RecordingProcessRunner.h"
#include "support/RecordingScreenProvider.h"
#include "support/RecordingUrlOpener.h"
#include "support/SwaySession.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QThreadPool>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

// A headless sway with the window system that reads it; each test skips only when sway cannot run.
class SwayDesktopTest : public ::testing::Test
{
  protected:
    // GTEST_SKIP in SetUp keeps the test body from running. The window system is built only once
    // the session is known to run, because it connects to that session's socket. Every test here
    // relies on hearing focus changes from sway, hence the assertion.
    void SetUp() override
    {
        if (::access("/usr/bin/foot", X_OK) != 0)
            GTEST_SKIP() << "foot is not installed";
        if (!sway.isRunning())
            GTEST_SKIP() << "headless sway cannot start here: " << sway.failure();
        windows = std::make_unique<SwayWindowSystem>(sway.socketPath());
        ASSERT_TRUE(windows->canWatchActiveWindow());
    }
    // Waits for the work on Qt's global thread pool before the members below are destroyed, so
    // nothing still running there outlives the window system or session it may use.
    void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

    // False both while sway reports no active window and while another process owns it.
    bool activeIs(pid_t pid) const
    {
        const auto active = windows->activeWindow();
        return active && active->pid == pid;
    }
    // A foot terminal, waited for until sway has mapped and focused it, as sway does with a new window.
    pid_t terminal(const std::string& title)
    {
        // The sleep keeps foot open for the whole test. EXPECT rather than ASSERT records a failed
        // launch but still returns the pid, so the caller's own checks fail next.
        const pid_t pid = sway.launch({"/usr/bin/foot", "--title=" + title, "/bin/sleep", "300"});
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(
            test::waitUntil([&] { return windows->windowsOf(pid).size() == 1 && activeIs(pid); }, 60s))
            << "foot window \"" << title << "\" never appeared";
        return pid;
    }

    // Members are destroyed in reverse order, so the window system goes before the sway session
    // whose socket it reads.
    test::TemporaryFolder home;
    test::SwaySession sway;
    std::unique_ptr<SwayWindowSystem> windows;
};

} // namespace

TEST_F(SwayDesktopTest, AJumpFocusesTheTerminalOfTheSessionAcrossWorkspaces)
{
    LinuxAppRegistry registry(*windows, {{home.path()}, "C"});
    test::RecordingProcessRunner runner;
    CommandLookup lookup(runner);
    Tmux tmux(runner, lookup);
    TerminalBinder binder(registry, &tmux);
    MultiplexerFocus multiplexer(tmux);
    test::RecordingUrlOpener urls;
    TerminalFocusRegistry strategies(TerminalTools{runner, *windows, urls, {}, nullptr});
    QtScheduler scheduler;
    JumpController controller({binder, *windows, multiplexer, strategies, urls, scheduler});
    CompositorFrontmostApplication frontmost(*windows);

    // The first terminal lands on the starting workspace. Switching workspaces before launching
    // the second puts it on workspace 2, and the EXPECT_NE confirms the two really sit on
    // different desktops, so every jump has to cross workspaces.
    const pid_t first = terminal("first");
    ASSERT_TRUE(windows->runCommandText("workspace 2"));
    const pid_t second = terminal("second");
    EXPECT_NE(windows->windowsOf(first).at(0).desktop, windows->windowsOf(second).at(0).desktop);

    // Going back to the first after the second makes each step move focus to the other workspace.
    for (const pid_t target : {first, second, first}) {
        Session session;
        session.id = "claude:3f2a9c1e-1111";
        session.cwd = "/home/me/project";
        session.terminal.ownerPID = target;
        std::optional<bool> result;
        controller.focus(session, [&result](bool focused) { result = focused; });
        ASSERT_TRUE(test::waitUntil([&result] { return result.has_value(); }, 60s));
        EXPECT_EQ(result, true);
        EXPECT_TRUE(test::waitUntil([&] { return activeIs(target); }, 60s))
            << "window of pid " << target << " never became active";
        // The frontmost application follows the compositor's focus events.
        EXPECT_TRUE(test::waitUntil([&] { return frontmost.frontmostPid() == target; }, 60s));
    }
}

TEST_F(SwayDesktopTest, GlanceMarksAFinishedSessionReadAfterItsDwellInItsFootWindow)
{
    LinuxAppRegistry registry(*windows, {{home.path()}, "C"});
    TerminalBinder binder(registry);
    test::ManualScheduler scheduler;
    SilenceRuleStore silence(home.path() / "silence.json");
    SessionStore store(scheduler, scheduler, home.path() / "sessions.json", &silence);
    store.disablePersistence();

    // Only the first title shares text with a session id (3f2a9c1e). Both sessions below are
    // finished and owned by these two pids.
    const pid_t matching = terminal("~/work: 3f2a9c1e claude");
    const pid_t other = terminal("~/elsewhere: 77777777");
    for (const auto& [id, owner] :
         {std::pair{"claude:3f2a9c1e-1111", matching}, std::pair{"claude:5d5d5d5d-2222", other}}) {
        Session session;
        session.id = id;
        session.cwd = "/work";
        session.status = SessionStatus::Done{};
        session.terminal.ownerPID = owner;
        store.upsert(std::move(session));
    }
    // One ManualScheduler fills both scheduler slots, so the dwell is driven by lookForTheDwell
    // after each activation and not by real time.
    GlanceWatcher watcher({store, binder, *windows, scheduler, scheduler});
    watcher.start();

    // Activates the pid's first window and waits until sway reports it active before running the
    // dwell, so the watcher sees the intended window when the dwell ends.
    const auto lookAt = [&](pid_t pid) {
        ASSERT_TRUE(windows->activate(windows->windowsOf(pid).at(0).id));
        ASSERT_TRUE(test::waitUntil([&] { return activeIs(pid); }, 60s));
        test::lookForTheDwell(scheduler);
    };
    // foot, sway's own terminal, has no tabs: a session's only window is its surface whatever its
    // title says (this one names no session key).
    const auto app = registry.application(other);
    ASSERT_TRUE(app);
    EXPECT_TRUE(TerminalCatalog::showsNoTabs(app->identifier)) << app->identifier;
    lookAt(other);
    // Looking at the second window marks only its own session seen. The first finished session
    // stays unseen until its own window is looked at.
    EXPECT_FALSE(store.session("claude:3f2a9c1e-1111")->doneSeenAt);
    EXPECT_TRUE(store.session("claude:5d5d5d5d-2222")->doneSeenAt);
    lookAt(matching);
    EXPECT_TRUE(store.session("claude:3f2a9c1e-1111")->doneSeenAt);
    watcher.stop();
}

TEST_F(SwayDesktopTest, AFullScreenWindowIsSeenAsFullScreen)
{
    // The screen handed to the watcher covers exactly the headless output, so a full-screen
    // window's frame should equal it.
    const auto output = sway.outputRect();
    ASSERT_TRUE(output);
    test::RecordingScreenProvider screens;
    ScreenInfo screen;
    screen.connector = QStringLiteral("HEADLESS-1");
    screen.geometry = *output;
    screen.availableGeometry = *output;
    screens.attached = {screen};
    int changes = 0;
    // Counts every change the watcher reports. Entering and then leaving full screen gives at
    // least two.
    FullScreenWatcher watcher(*windows, screens, [&changes] { ++changes; });
    watcher.start();

    const pid_t pid = terminal("video");
    const WindowId id = windows->windowsOf(pid).at(0).id;
    EXPECT_TRUE(watcher.coveredScreenIDs().empty());
    ASSERT_TRUE(windows->runCommandText("[con_id=" + std::to_string(id) + "] fullscreen enable"));
    // The watcher hears of it from the compositor's window event, not from being asked.
    ASSERT_TRUE(test::waitUntil([&] { return !watcher.coveredScreenIDs().empty(); }, 60s));
    const auto shown = windows->shownWindows();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].isFullScreen);
    EXPECT_EQ(shown[0].frame, *output);

    ASSERT_TRUE(windows->runCommandText("[con_id=" + std::to_string(id) + "] fullscreen disable"));
    ASSERT_TRUE(test::waitUntil([&] { return watcher.coveredScreenIDs().empty(); }, 60s));
    EXPECT_FALSE(windows->window(id)->isFullScreen);
    EXPECT_GE(changes, 2);
}
