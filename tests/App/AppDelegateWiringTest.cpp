/*
 * Tests that a started delegate wires its services to one another. A store alert reaches the sound
 * output unless privacy mode is on, an approval no adapter takes raises the session's terminal, a
 * finished session is marked read once its terminal window is active, and shutdown stops the
 * glance watcher. The fixture registers an xterm pid and puts an editor window in front of the
 * terminal's window before launching. It terminates in its destructor, after any termination a
 * test has done itself.
 */
#include "App/AppDelegate.h"
#include "Attention/GlanceWatcher.h"
#include "Core/AttentionCoordinator.h"
#include "Core/CommandLookup.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/Tmux.h"
#include "support/DelegateWorld.h"
#include "support/TerminalWorld.h"
#include "support/WaitUntil.h"

#include <QThreadPool>
#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

constexpr auto window = &test::RecordingWindowSystem::makeWindow;
// Pids the registry knows: the session's terminal (a tabless one) and an editor beside it.
constexpr pid_t terminalPid = 4242;
constexpr pid_t editorPid = 4343;

// A started delegate with terminal binding, on doubles: the services meet through the delegate's
// wiring only.
class AppDelegateWiringTest : public ::testing::Test,
                              protected test::DelegateWorld,
                              protected test::TerminalWorld
{
  protected:
    AppDelegateWiringTest()
    {
        // The terminal's window is 2 and the editor's window 1 is in front, so nothing about the
        // session is on screen at first.
        registry.add({terminalPid, "xterm", "XTerm", true});
        editorInFront(windows, window(1, editorPid, "editor"), {window(2, terminalPid, "bash")});
        delegate.applicationDidFinishLaunching({"velquist"});
    }
    ~AppDelegateWiringTest() override { delegate.applicationWillTerminate(); }

    // Copies the world's services and adds the terminal doubles, which the delegate member below
    // is built from after both bases.
    AppServices withTerminals()
    {
        AppServices wired = services();
        wired.terminalBinder = &binder;
        wired.processRunner = &runner;
        wired.commandLookup = &lookup;
        wired.tmux = &tmux;
        return wired;
    }

    // A session of `agent` in the terminal, working, then moved to `status`.
    void run(const std::string& id, SessionStatus status, AgentKind agent = AgentKind::claudeCode)
    {
        Session session;
        session.id = id;
        session.agent = agent;
        session.cwd = "/home/u/project";
        session.status = SessionStatus::Working{};
        session.terminal.ownerPID = terminalPid;
        delegate.store().upsert(session);
        // Inserting as Working and then updating gives the store a status change to react to, not
        // a session that is born in its final state.
        delegate.store().update(id, [&status](Session& s) { s.status = status; });
    }
    static SessionStatus asking()
    {
        return SessionStatus::NeedsPermission{PermissionRequest{"Bash", "ls", std::nullopt, false}};
    }
    // A session counts as read once its doneSeenAt is set.
    bool isRead(const std::string& id) { return delegate.store().session(id)->doneSeenAt.has_value(); }
    bool played(const std::string& file) const
    {
        for (const auto& sound : soundOutput.played()) {
            if (sound.file.filename() == file)
                return true;
        }
        return false;
    }
    // Lets lookups on workers answer, then moves the clock.
    void tick(std::chrono::milliseconds step)
    {
        // Workers are drained first, so lookups answered there land before the clock moves.
        test::drain(workers);
        clock.advance(step);
    }

    AppDelegate delegate{withTerminals()};
};

} // namespace

TEST_F(AppDelegateWiringTest, AStoresAlertIsHeardUnlessPrivacyModeIsOn)
{
    ASSERT_NE(delegate.coordinator(), nullptr);

    delegate.privacy().setActive(true);
    // With privacy on, the permission request makes no sound.
    run("claude:private", asking());
    tick(0ms);
    EXPECT_FALSE(played("ask.wav"));

    delegate.privacy().setActive(false);
    run("claude:heard", asking());
    ASSERT_TRUE(test::waitUntil([&] { return played("ask.wav"); }));
    // The heard alert also makes the coordinator want the panel expanded.
    EXPECT_EQ(delegate.coordinator()->desiredPresentation(), PanelPresentation::expanded);
}

TEST_F(AppDelegateWiringTest, AButtonNoAgentTakesIsHeardAndRaisesTheSessionsTerminal)
{
    ASSERT_NE(delegate.jumpController(), nullptr);
    // No Codex folder in this home, so no adapter takes Codex's decisions.
    run("codex:abc", asking(), AgentKind::codex);

    delegate.dispatcher().perform(ControlAction::approve(GrantScope::once),
                                  *delegate.store().session("codex:abc"));

    ASSERT_TRUE(test::waitUntil([&] { return !windows.activated().empty(); }));
    // Window 2 is the session's terminal, found from the owner pid.
    EXPECT_EQ(windows.activated(), std::vector<WindowId>{2});
    EXPECT_TRUE(played("tap.wav"));
}

TEST_F(AppDelegateWiringTest, AFinishedSessionIsReadOnceItsTerminalHasBeenInFront)
{
    run("claude:done", SessionStatus::Done{});
    tick(1s);
    // A second with the editor in front does not mark the session read.
    EXPECT_FALSE(isRead("claude:done"));

    windows.setActive(2);
    // After the terminal comes to the front, up to ten one-second ticks are allowed for the read
    // mark.
    for (int second = 0; second < 10 && !isRead("claude:done"); ++second)
        tick(1s);

    EXPECT_TRUE(isRead("claude:done"));
}

TEST_F(AppDelegateWiringTest, TheShutdownStopsTheGlanceWatcher)
{
    run("claude:done", SessionStatus::Done{});
    windows.setActive(2);
    GlanceWatcher* glance = delegate.glanceWatcher();
    ASSERT_NE(glance, nullptr);
    ASSERT_TRUE(glance->isWatching());

    delegate.applicationWillTerminate();

    EXPECT_FALSE(glance->isWatching());
    // Switching windows after the shutdown neither restarts the watcher nor marks the session
    // read.
    windows.setActive(1);
    windows.setActive(2);
    for (int second = 0; second < 5; ++second)
        tick(1s);
    EXPECT_FALSE(glance->isWatching());
    EXPECT_FALSE(isRead("claude:done"));
}
