#pragma once

#include "Terminal/GnuScreen.h"
#include "Terminal/Tmux.h"

#include <functional>

class QObject;

namespace velquist {

struct Session;

// Selects the tmux pane and the GNU screen window a session runs in, after its terminal has been
// brought to the front. Long-lived like its tools: a run on a worker uses them until it ends.
class MultiplexerFocus
{
  public:
    // `screen` may be null where no session runs inside screen (tests).
    explicit MultiplexerFocus(Tmux& tmux, GnuScreen* screen = nullptr);

    // Switches the attached client to the pane's session, then selects its window and the pane
    // itself; each command is tried whatever the others did. True when at least one succeeded.
    // Without "TMUX_PANE" nothing runs. Blocks on tmux: call it from a worker.
    bool focusTmuxPane(const TerminalEnvironment& env);
    // The same on a worker; `done` runs on the calling thread unless `context` has gone.
    void focusTmuxPane(const TerminalEnvironment& env, QObject* context, std::function<void(bool)> done);
    // The pane of the session's terminal environment.
    bool focusTmuxPane(const Session& session);
    void focusTmuxPane(const Session& session, QObject* context, std::function<void(bool)> done);
    // The session's tmux pane, then its screen window ("STY", "WINDOW"), on a worker: screen may
    // run inside a tmux pane, or tmux inside a screen window. `done` gets whether either was
    // selected.
    void focusMultiplexers(const Session& session, QObject* context, std::function<void(bool)> done);

  private:
    Tmux& m_tmux;
    GnuScreen* m_screen;
};

} // namespace velquist
