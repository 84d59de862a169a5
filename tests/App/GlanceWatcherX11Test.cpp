/*
 * Checks, on a real X server under openbox, that the glance watcher marks a done session read only
 * after its terminal window has been in front for the dwell. Two sleeping child processes each own
 * a window. One window's title carries the hex fragment of one session's id, and the other title
 * carries neither id. Both sessions start Done and unread, pointing at those processes. The test
 * activates each window in turn, lets the dwell pass, and checks `doneSeenAt` on both sessions.
 */
#include "Attention/GlanceWatcher.h"

#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "Platform/Linux/LinuxAppRegistry.h"
#include "Platform/Linux/LinuxWindowSystem.h"
#include "Terminal/TerminalBinder.h"
#include "support/ChildProcess.h"
#include "support/GlanceLook.h"
#include "support/ManualScheduler.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"
#include "support/base/TemporaryFolder.h"

#include <QThreadPool>
#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;

TEST(GlanceWatcherX11Test, TheActivatedWindowOfAnUnreadSessionMarksItReadAfterTheDwell)
{
    test::XServer x;
    test::TemporaryFolder folder;
    if (!x.isRunning() || !x.startWindowManager(folder.path()))
        GTEST_SKIP() << "no Xvfb or openbox";
    LinuxWindowSystem windows(x.display());
    LinuxAppRegistry registry(windows, {{folder.path()}, "C"});
    TerminalBinder binder(registry);
    test::ManualScheduler scheduler;
    SilenceRuleStore silence(folder.path() / "silence.json");
    SessionStore store(scheduler, scheduler, folder.path() / "sessions.json", &silence);
    store.disablePersistence();

    // Processes standing for two agents' terminals, each owning a window made for it.
    const test::ChildProcess matching({"/bin/sleep", "120"});
    const test::ChildProcess other({"/bin/sleep", "120"});
    const auto matchingWindow = x.makeWindow(matching.pid(), "term", "Term", true);
    // The "3f2a9c1e" in this title is the fragment of "claude:3f2a9c1e-1111"; the other window's
    // "77777777" matches neither session id.
    x.setProperty(matchingWindow, "_NET_WM_NAME", "UTF8_STRING", "~/work: 3f2a9c1e claude");
    const auto otherWindow = x.makeWindow(other.pid(), "term", "Term", true);
    x.setProperty(otherWindow, "_NET_WM_NAME", "UTF8_STRING", "~/elsewhere: 77777777");
    for (const auto& [id, owner] : {std::pair{"claude:3f2a9c1e-1111", matching.pid()},
                                    std::pair{"claude:5d5d5d5d-2222", other.pid()}}) {
        Session session;
        session.id = id;
        session.cwd = "/work";
        // Only a Done session can be read by a glance, so both start that way with no
        // `doneSeenAt`.
        session.status = SessionStatus::Done{};
        session.terminal.ownerPID = owner;
        store.upsert(std::move(session));
    }
    GlanceWatcher watcher({store, binder, windows, scheduler, scheduler});
    // Destroyed first: no worker is left using the objects above.
    const struct WorkersDone
    {
        ~WorkersDone() { QThreadPool::globalInstance()->waitForDone(); }
    } workersDone;
    watcher.start();

    const auto lookAt = [&](xcb_window_t window) {
        ASSERT_TRUE(windows.activate(window));
        ASSERT_TRUE(
            test::waitUntil([&] { return windows.activeWindow() && windows.activeWindow()->id == window; }));
        test::lookForTheDwell(scheduler);
    };
    // The other window names neither session key: both stay unread.
    lookAt(otherWindow);
    EXPECT_FALSE(store.session("claude:3f2a9c1e-1111")->doneSeenAt);
    EXPECT_FALSE(store.session("claude:5d5d5d5d-2222")->doneSeenAt);
    lookAt(matchingWindow);
    EXPECT_TRUE(store.session("claude:3f2a9c1e-1111")->doneSeenAt);
    EXPECT_FALSE(store.session("claude:5d5d5d5d-2222")->doneSeenAt);
    // Stopped inside the test so the watcher does no more work once the checks are done.
    watcher.stop();
}
