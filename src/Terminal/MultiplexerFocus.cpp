/*
 * Selects the tmux pane and GNU screen window a session runs in. The blocking `focusTmuxPane` runs
 * tmux's three selection commands. The other overloads forward to it or run it on a worker, and
 * `focusMultiplexers` adds screen's selection on the same worker. Worker runs capture `this` and
 * the tools by reference, so the object must outlive every run.
 */
#include "Terminal/MultiplexerFocus.h"

#include "Core/Session.h"
#include "Platform/WorkerTask.h"
#include "Shared/Log.h"

namespace velquist {

MultiplexerFocus::MultiplexerFocus(Tmux& tmux, GnuScreen* screen) : m_tmux(tmux), m_screen(screen) {}

bool MultiplexerFocus::focusTmuxPane(const TerminalEnvironment& env)
{
    const auto pane = Tmux::pane(env);
    if (!pane)
        return false;
    // With no tmux executable found, nothing can run.
    const auto tmux = m_tmux.executable();
    if (!tmux)
        return false;
    bool selected = false;
    // switch-client fails when no client is attached; the window and pane are still worth selecting
    // for the next client that attaches.
    for (const char* command : {"switch-client", "select-window", "select-pane"}) {
        // One success is enough to set the result, and the loop never stops early. So a failed
        // switch-client still lets the window and pane be selected.
        if (m_tmux.run(*tmux, env, {command, "-t", *pane}).succeeded())
            selected = true;
    }
    Log::debug("focus", "tmux pane " + *pane + (selected ? " selected" : " not selected"));
    return selected;
}

void MultiplexerFocus::focusTmuxPane(const TerminalEnvironment& env, QObject* context,
                                     std::function<void(bool)> done)
{
    runOnWorker<bool>(
        context, [this, env] { return focusTmuxPane(env); }, std::move(done));
}

bool MultiplexerFocus::focusTmuxPane(const Session& session)
{
    return focusTmuxPane(session.terminal.env);
}

void MultiplexerFocus::focusTmuxPane(const Session& session, QObject* context, std::function<void(bool)> done)
{
    focusTmuxPane(session.terminal.env, context, std::move(done));
}

void MultiplexerFocus::focusMultiplexers(const Session& session, QObject* context,
                                         std::function<void(bool)> done)
{
    runOnWorker<bool>(
        context,
        [this, env = session.terminal.env] {
            bool selected = focusTmuxPane(env);
            // screen is tried only when the environment names a window and a GnuScreen was given.
            // tmux runs first either way, and either success makes the result true.
            if (const auto window = GnuScreen::window(env); window && m_screen) {
                const bool shown = m_screen->select(*window);
                Log::debug("focus",
                           "screen window " + window->number + (shown ? " selected" : " not selected"));
                selected = shown || selected;
            }
            return selected;
        },
        std::move(done));
}

} // namespace velquist
