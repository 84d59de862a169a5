// An agent in a PID namespace of its own inside an xterm, as in a container or under
// `unshare --user --map-root-user --pid --fork --mount-proc` (what an unprivileged user runs): the
// real hook client relays its event, the session is bound to the xterm by the window the xterm
// named, and the jump brings that xterm to the front.

#include "Actions/ActionDispatcher.h"
#include "Adapters/EngineProfile.h"
#include "Adapters/HookAdapter.h"
#include "Adapters/HookGateway.h"
#include "Core/CommandLookup.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "Platform/Linux/LinuxAppRegistry.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "Platform/Linux/LinuxWindowSystem.h"
#include "Shared/HomePaths.h"
#include "Terminal/JumpController.h"
#include "Terminal/MultiplexerFocus.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "support/ChildProcess.h"
#include "support/HookLimits.h"
#include "support/ManualScheduler.h"
#include "support/MemoryDefaults.h"
#include "support/RecordingFileWatcher.h"
#include "support/RecordingUrlOpener.h"
#include "support/WaitUntil.h"
#include "support/XServer.h"
#include "support/base/TemporaryFolder.h"

#include <QThreadPool>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

// True only when /usr/bin/unshare is executable and /bin/true actually runs inside a new user and
// PID namespace with its own /proc. Where unprivileged namespaces are refused, the run fails and
// the test skips instead of failing.
bool unshareWorks()
{
    LinuxProcessRunner runner;
    return ::access("/usr/bin/unshare", X_OK) == 0 &&
           runner
               .run({"/usr/bin/unshare",
                     {"--user", "--map-root-user", "--pid", "--fork", "--mount-proc", "/bin/true"}})
               .succeeded();
}

} // namespace

TEST(PidNamespaceX11Test, AnAgentInItsOwnPidNamespaceIsJumpedToByItsXtermsWindow)
{
    test::XServer x;
    test::TemporaryFolder home;
    // startWindowManager takes the temporary home as its home, so the window manager keeps its
    // state inside the test's folder.
    if (!x.isRunning() || ::access("/usr/bin/xterm", X_OK) != 0 || !x.startWindowManager(home.path()))
        GTEST_SKIP() << "no Xvfb, openbox or xterm";
    if (!unshareWorks())
        GTEST_SKIP() << "unprivileged PID namespaces are not allowed here";

    const HomePaths paths(home.path());
    test::ManualScheduler clock;
    test::MemoryDefaults defaults;
    SessionStore store{clock, clock, home.path() / "sessions.json"};
    store.disablePersistence();
    ActionDispatcher dispatcher{clock};
    test::RecordingFileWatcher watcher;
    QThreadPool workers;
    // The window system works only on the test's X display, so active-window checks and jumps see
    // only the windows this test opens.
    LinuxWindowSystem windows{x.display()};
    LinuxAppRegistry registry{windows, {{home.path()}, "C"}};
    TerminalBinder binder{registry, nullptr, &windows};
    // The gateway listens on the socket under the temporary home. The agent below runs with HOME
    // set to that same folder, which is how its hook client finds this gateway.
    HookGateway gateway{clock, clock, paths.socketPath(), test::eachEventAsItComes()};
    auto& adapter = gateway.addAdapter(std::make_unique<HookAdapter>(
        store,
        AgentEngine{AgentKind::claudeCode, "claude", AgentMechanism::blockingHook,
                    AgentCapabilities::of(AgentKind::claudeCode), "claude"},
        EngineProfile::forAgent(*AgentCatalog::find(AgentKind::claudeCode), paths, defaults),
        HookAdapter::Services{clock, clock, watcher, dispatcher, workers, &binder}));
    adapter.start();
    gateway.start();

    // The session id "contained" and the engine name "claude" give the store key
    // "claude:contained" used below.
    const nlohmann::json start = {
        {"session_id", "contained"}, {"cwd", "/home/dev/app"}, {"hook_event_name", "SessionStart"}};
    std::ofstream(home.path() / "start.json") << start.dump();
    // The hook client reads the event from the file on stdin. "exec sleep 600" then keeps the
    // shell's process, and so the xterm window, alive for the jump.
    const std::string script = "'" + std::string(VELQUIST_QUORVEL_PATH) + "' --engine claude < '" +
                               (home.path() / "start.json").string() + "'; exec sleep 600";
    // Inside unshare the agent's processes get PIDs of their own namespace, which mean nothing
    // outside it. The session therefore has to be tied to the xterm by something other than the
    // PID the client reports.
    const test::ChildProcess agent({"/usr/bin/env", "HOME=" + home.path().string(), "/usr/bin/xterm", "-T",
                                    "contained", "-e", "/usr/bin/unshare", "--user", "--map-root-user",
                                    "--pid", "--fork", "--mount-proc", "/bin/sh", "-c", script},
                                   x.display());
    const std::string key = "claude:contained";
    // The adapter gathers lookups for a moment of its clock before it asks.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Each poll moves the manual clock on by a second. Without that the adapter's
            // gathering moment never ends, and within the 20 s real limit the session would never
            // be bound.
            clock.advance(1s);
            return store.session(key) && store.session(key)->terminal.bundleID;
        },
        20s))
        << "the session was not bound: "
        << (store.session(key) ? nlohmann::json(store.session(key)->terminal.env).dump() + " owner " +
                                     std::to_string(store.session(key)->terminal.ownerPID.value_or(-1))
                               : std::string("none"));
    const Session bound = *store.session(key);
    EXPECT_EQ(bound.terminal.bundleID, "xterm");
    // /usr/bin/env replaced itself with the xterm.
    EXPECT_EQ(bound.terminal.ownerPID, agent.pid()) << "the xterm owns the session, not a number from inside";
    // WINDOWID, which xterm exports to its children, crosses the namespace in the hook's
    // environment and names the xterm's window.
    EXPECT_TRUE(bound.terminal.env.contains("WINDOWID"));

    // A second xterm takes the focus, so the jump has to change the active window for the check at
    // the end to pass.
    const test::ChildProcess other({"/usr/bin/xterm", "-T", "other", "-e", "sleep", "600"}, x.display());
    ASSERT_TRUE(test::waitUntil([&] {
        const auto active = windows.activeWindow();
        return active && active->pid == other.pid();
    }));
    QtScheduler scheduler;
    LinuxProcessRunner runner;
    CommandLookup lookup{runner, "/bin/false"};
    Tmux tmux{runner, lookup};
    MultiplexerFocus multiplexer{tmux};
    test::RecordingUrlOpener urls;
    TerminalFocusRegistry strategies{TerminalTools{runner, windows, urls, {}, nullptr, workers}};
    JumpController controller{{binder, windows, multiplexer, strategies, urls, scheduler, workers}};
    std::optional<bool> result;
    std::optional<JumpNote> note;
    // The first callback reports whether focus was reached. The second receives any note the jump
    // leaves, and none is expected on success.
    controller.focus(
        bound, [&](bool focused) { result = focused; }, [&](JumpNote said) { note = said; });
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 20s));
    EXPECT_EQ(result, true);
    EXPECT_EQ(note, std::nullopt);
    const auto active = windows.activeWindow();
    EXPECT_TRUE(active && active->pid == agent.pid()) << "the contained agent's xterm is in front";
    // The gateway stops and the pool drains before the locals they use go out of scope.
    gateway.stop();
    workers.waitForDone();
}
