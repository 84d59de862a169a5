/*
 * Builds the full-screen watcher, the frontmost-application tracker, the jump controller and the
 * glance watcher over one window system that talks to a fake compositor. For each case, the fake
 * first holds its answers, then the case sets off its path and a call is queued to the main
 * thread. That queued call must run while the fake still holds the question. After each case the
 * answer is released and the worker pool drained, so the next case starts with nothing pending.
 */
#include "Attention/GlanceWatcher.h"
#include "Core/CommandLookup.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "Platform/Linux/CompositorFrontmostApplication.h"
#include "Platform/Linux/LinuxAppRegistry.h"
#include "Platform/Linux/SwayWindowSystem.h"
#include "Terminal/JumpController.h"
#include "Terminal/MultiplexerFocus.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "Windows/FullScreenWatcher.h"
#include "support/FakeSway.h"
#include "support/ManualScheduler.h"
#include "support/RecordingProcessRunner.h"
#include "support/RecordingScreenProvider.h"
#include "support/RecordingUrlOpener.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velquist;

// Every road that asks a compositor something from the main thread's doings (reading the
// full-screen windows, handing focus back, a jump, a glance, and a focus event that wakes them
// all) while the compositor holds its answer: the main thread goes on with its queue meanwhile.
// Each question waits at most its time-out, so a main thread that asked itself would run the
// queued call only after the client had given up and closed its end.
TEST(StalledCompositorTest, NoQuestionToTheCompositorHoldsUpTheMainThread)
{
    test::TemporaryFolder home;
    test::FakeSway sway(home.path());
    // Canned answers for the tree query and for commands mean every held question gets a
    // well-formed reply once released.
    sway.reply(SwayWindowSystem::getTree, test::FakeSway::recordedTree);
    sway.reply(SwayWindowSystem::runCommand, R"([{"success": true}])");
    SwayWindowSystem windows(sway.path());
    // Waiting for the subscription lets the focus-event case reach a window system that is already
    // listening.
    ASSERT_TRUE(test::waitUntil([&] { return sway.subscribed(); }));

    QThreadPool workers;
    test::RecordingScreenProvider screens;
    ScreenInfo output;
    output.connector = QStringLiteral("HEADLESS-1");
    output.geometry = output.availableGeometry = QRect(0, 0, 1920, 1080);
    // One 1920x1080 output gives the full-screen watcher a screen to match windows against, which
    // the final check needs.
    screens.attached = {output};
    test::ManualScheduler scheduler;
    FullScreenWatcher fullScreen(windows, screens, {}, workers, scheduler);

    CompositorFrontmostApplication frontmost(windows);
    // Once the tracker reports window 7 active, the initial tree has been read before any reply is
    // held.
    ASSERT_TRUE(test::waitUntil([&] { return frontmost.activeWindow() == 7u; }));

    LinuxAppRegistry registry(windows, {{home.path()}, "C"});
    TerminalBinder binder(registry);
    test::RecordingProcessRunner runner;
    CommandLookup lookup(runner);
    Tmux tmux(runner, lookup);
    MultiplexerFocus multiplexer(tmux);
    test::RecordingUrlOpener urls;
    TerminalFocusRegistry strategies(TerminalTools{runner, windows, urls, {}, nullptr, workers});
    JumpController jump({binder, windows, multiplexer, strategies, urls, scheduler, workers});

    SilenceRuleStore silence(home.path() / "silence.json");
    SessionStore store(scheduler, scheduler, home.path() / "sessions.json", &silence);
    store.disablePersistence();
    Session finished;
    finished.id = "claude:3f2a9c1e-1111";
    finished.cwd = "/work";
    finished.status = SessionStatus::Done{};
    // The finished session is owned by this test's own process, so the binder has a real process
    // to look up during the jump and the glance.
    finished.terminal.ownerPID = ::getpid();
    store.upsert(finished);
    GlanceWatcher glance({store, binder, windows, scheduler, scheduler, workers});

    struct Case
    {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"reading the full-screen windows", [&] { fullScreen.start(); }},
        {"handing the focus back", [&] { frontmost.activate(4); }},
        {"a jump", [&] { jump.focus(finished, [](bool) {}); }},
        {"a glance", [&] { glance.start(); }},
        {"a focus event", [&] { sway.send(SwayWindowSystem::frame(0x80000003u, R"({"change": "focus"})")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count taken before the case shows afterwards that the case really sent at least one
        // request.
        const auto asked = sway.requests().size();
        sway.hold();
        c.act();
        bool queuedRan = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
        ASSERT_TRUE(test::waitUntil([&] { return queuedRan && sway.holdsRequest(); }));
        // A client still waiting when the queued call has run means the question was not asked on
        // the main thread. Had it been, the call could only run after that client had timed out
        // and closed its end.
        EXPECT_TRUE(sway.holdsWaitingClient())
            << "the queued call ran while the compositor still held the question";
        EXPECT_GT(sway.requests().size(), asked);
        // Releasing, waiting until nothing is held and draining the pool keep one case's answers
        // and tasks from spilling into the next.
        sway.release();
        ASSERT_TRUE(test::waitUntil([&] { return !sway.holdsRequest(); }));
        test::drain(workers);
    }
    // The released tree answer let the full-screen watcher find at least one covered screen.
    EXPECT_FALSE(fullScreen.coveredScreenIDs().empty()) << "the answers arrived once given";
    glance.stop();
    test::drain(workers);
}
