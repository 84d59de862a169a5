// A jump to a terminal on another desktop of openbox (four desktops, its default): openbox focuses
// the window used last on the desktop it switches to, and the session's window must still be the
// one left in front.

#include "Core/CommandLookup.h"
#include "Core/QtScheduler.h"
#include "Platform/Linux/LinuxAppRegistry.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Platform/Linux/LinuxWindowSystem.h"
#include "Terminal/JumpController.h"
#include "Terminal/MultiplexerFocus.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "support/ChildProcess.h"
#include "support/RecordingUrlOpener.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"
#include "support/base/TemporaryFolder.h"

#include <QThreadPool>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;

TEST(DesktopSwitchX11Test, AJumpToAnotherDesktopEndsOnTheSessionsWindowNotTheOneUsedLastThere)
{
    test::XServer x;
    test::TemporaryFolder home;
    // Skips when Xvfb is not running, xterm or wmctrl is absent, or the window manager fails to
    // start.
    if (!x.isRunning() || ::access("/usr/bin/xterm", X_OK) != 0 || ::access("/usr/bin/wmctrl", X_OK) != 0 ||
        !x.startWindowManager(home.path()))
        GTEST_SKIP() << "no Xvfb, openbox, xterm or wmctrl";
    LinuxWindowSystem windows{x.display()};
    LinuxAppRegistry registry{windows, {{home.path()}, "C"}};
    LinuxProcessRunner runner;
    CommandLookup lookup{runner, "/bin/false"};
    Tmux tmux{runner, lookup};
    TerminalBinder binder{registry, &tmux, &windows};
    MultiplexerFocus multiplexer{tmux};
    test::RecordingUrlOpener urls;
    QThreadPool workers;
    TerminalFocusRegistry strategies{TerminalTools{runner, windows, urls, {}, nullptr, workers}};
    QtScheduler scheduler;
    JumpController controller{{binder, windows, multiplexer, strategies, urls, scheduler, workers}};

    const auto activeIs = [&](pid_t pid) {
        const auto active = windows.activeWindow();
        return active && active->pid == pid;
    };
    // Each xterm runs sleep 600 so that its window stays open. A new terminal takes the focus, so
    // each start waits until that terminal is active before the next one begins.
    const auto start = [&](const std::string& title) {
        auto terminal = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{"/usr/bin/xterm", "-T", title, "-e", "sleep", "600"}, x.display());
        EXPECT_TRUE(test::waitUntil([&] { return activeIs(terminal->pid()); })) << title;
        return terminal;
    };
    // Runs wmctrl through env so that it talks to the test's X server; the display setting and the
    // program are put in front of the given arguments.
    const auto wmctrl = [&](std::vector<std::string> arguments) {
        return runner
            .run({"/usr/bin/env",
                  [&] {
                      arguments.insert(arguments.begin(), {"DISPLAY=" + x.display(), "/usr/bin/wmctrl"});
                      return arguments;
                  }()})
            .succeeded();
    };
    // Yields WindowId(0) while the process has no window yet.
    const auto windowOf = [&](pid_t pid) {
        const auto list = windows.windowsOf(pid);
        return list.empty() ? WindowId(0) : list.front().id;
    };
    const auto onDesktop = [&](pid_t pid, std::uint32_t desktop) {
        const auto window = windows.window(windowOf(pid));
        return window && window->desktop == desktop;
    };

    const auto target = start("target");
    const auto lastThere = start("used last on desktop 2");
    const auto here = start("here");
    for (const auto* terminal : {target.get(), lastThere.get()}) {
        // Moves the window to the second desktop, index 1.
        ASSERT_TRUE(wmctrl({"-i", "-r", std::to_string(windowOf(terminal->pid())), "-t", "1"}));
        ASSERT_TRUE(test::waitUntil([&] { return onDesktop(terminal->pid(), 1); }));
    }

    Session session;
    session.id = "claude:3f2a9c1e-1111";
    session.cwd = "/home/me/project";
    session.terminal.ownerPID = target->pid();
    // Each round rebuilds the same starting state before it jumps.
    for (int jump = 0; jump < 6; ++jump) {
        SCOPED_TRACE(jump);
        // The other window was the one used last on the second desktop; the user is on the first.
        ASSERT_TRUE(wmctrl({"-s", "1"}));
        ASSERT_TRUE(test::waitUntil([&] { return windows.currentDesktop() == 1u; }));
        // Activating the other terminal on the second desktop makes it the window used last there,
        // the one openbox would otherwise focus on its return.
        ASSERT_TRUE(windows.activate(windowOf(lastThere->pid())));
        ASSERT_TRUE(test::waitUntil([&] { return activeIs(lastThere->pid()); }));
        ASSERT_TRUE(wmctrl({"-s", "0"}));
        ASSERT_TRUE(test::waitUntil([&] { return windows.currentDesktop() == 0u; }));
        // The user is left on the first desktop with the "here" terminal active.
        ASSERT_TRUE(windows.activate(windowOf(here->pid())));
        ASSERT_TRUE(test::waitUntil([&] { return activeIs(here->pid()); }));

        std::optional<bool> result;
        const auto started = std::chrono::steady_clock::now();
        controller.focus(session, [&](bool focused) { result = focused; });
        // The callback reports whether the jump succeeded; the test waits up to 20 seconds for it.
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 20s));
        std::cout << "jump to another desktop: "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                           started)
                         .count()
                  << " ms\n";
        EXPECT_EQ(result, true);
        // The manager's own focus would come within its handling of the switch: after the jump
        // ended, the session's window is still the active one.
        EXPECT_TRUE(activeIs(target->pid()));
        // waitUntil gives false when the condition never holds: for 300 ms no other window may
        // take the focus.
        EXPECT_FALSE(test::waitUntil([&] { return !activeIs(target->pid()); }, 300ms))
            << "another window took the focus after the jump";
    }
    // Lets the pool's tasks finish before the objects they use go out of scope.
    workers.waitForDone();
}
