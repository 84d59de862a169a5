#pragma once

#include "Platform/AppRegistry.h"
#include "Platform/WindowSystem.h"
#include "Terminal/Tmux.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;
class QThreadPool;

namespace velquist {

// Maps processes to the graphical application that owns the terminal an agent runs in. The one
// place that does so: the jump, the intake's terminal binding and the "terminal in front" checks
// all ask it. Long-lived like its registry and `Tmux`: a run on a worker uses them until it ends.
class TerminalBinder
{
  public:
    struct Candidate
    {
        pid_t pid = 0;
        std::string bundleID;
        std::optional<std::string> name;

        bool operator==(const Candidate&) const = default;
    };

    // How many ancestors of a process are looked at.
    static constexpr int ancestorLimit = 15;

    // `tmux` may be null where no session can be inside tmux (tests, the fallback detector);
    // `windows` where no terminal's window can be looked up.
    explicit TerminalBinder(const AppRegistry& registry, Tmux* tmux = nullptr,
                            const WindowSystem* windows = nullptr);

    const AppRegistry& registry() const { return m_registry; }

    // The first application with an identifier among `ownerPID` and its ancestors, nearest first,
    // whether or not it shows windows. None for a pid that is no 32-bit process id.
    std::optional<RunningApp> resolveApp(std::int64_t ownerPID) const;
    // The terminal of a session whose agent is `ownerPID`: the first application among it and its
    // ancestors, else inside tmux (whose panes descend from its server) the terminal of a client
    // attached to the session's server. Runs tmux: call it from a worker.
    std::optional<Candidate> resolveTerminal(std::int64_t ownerPID, const TerminalEnvironment& env) const;
    // The terminal whose window the session's terminal named ("WINDOWID"), found from the window's
    // owner, for a session whose process ids cannot be followed (its agent counts processes in a
    // PID namespace of its own). None without the variable, or when the window has gone or says no
    // owner. Asks the window system: call it from a worker.
    std::optional<Candidate> resolveWindowHost(const TerminalEnvironment& env) const;
    // The first regular application among the given pids, in their order.
    std::optional<Candidate> resolveHostApp(const std::vector<std::int64_t>& ancestorPIDs) const;

    // The terminal showing a session that runs inside tmux: a pane's processes descend from the
    // tmux server, not from any terminal, so the terminal is found from the clients attached to
    // that server ("TMUX"), those showing the pane ("TMUX_PANE") first. None outside tmux or with
    // no client attached. Runs tmux: call it from a worker.
    std::optional<Candidate> resolveTmuxHost(const TerminalEnvironment& env) const;
    // The terminal showing a session inside tmux, as `resolveTmuxHost` finds it, and whether the
    // client it found shows the session's pane now (the active pane of its active window).
    struct TmuxView
    {
        Candidate terminal;
        bool showsPane = false;
        // The tmux client process itself, which runs in the terminal's tab.
        pid_t clientPid = 0;
    };
    std::optional<TmuxView> resolveTmuxView(const TerminalEnvironment& env) const;
    // The terminal variables of a tmux session as its terminal sees them: the pane's tmux and screen
    // variables, and the rest from the client showing it (the pane inherited those of whichever terminal
    // started the server). Reads /proc.
    static TerminalEnvironment clientEnvironment(const TerminalEnvironment& paneEnv, pid_t clientPid);
    // The session's own window among its terminal's `windows`: the top-level one holding the window
    // its terminal named ("WINDOWID"), else the only one. None where the terminal has several and
    // named none of them (gnome-terminal names none), or the one it named is not among them.
    // Asks the window system: call it from a worker.
    static std::optional<WindowId> ownWindow(const WindowSystem& system,
                                             const std::vector<WindowInfo>& windows,
                                             const TerminalEnvironment& env);
    // The same on a thread of `workers`; `done` runs on the calling thread unless `context` has gone.
    void resolveTmuxHost(const TerminalEnvironment& env, QThreadPool& workers, QObject* context,
                         std::function<void(std::optional<Candidate>)> done) const;

  private:
    const AppRegistry& m_registry;
    Tmux* m_tmux;
    const WindowSystem* m_windows;
};

} // namespace velquist
