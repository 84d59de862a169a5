#pragma once

#include "Actions/TerminalJumper.h"
#include "Core/JumpNote.h"
#include "Core/Session.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>

class QThreadPool;

namespace velquist {

class JumpRuleStore;
class MultiplexerFocus;
class Scheduler;
class TerminalBinder;
class TerminalFocusRegistry;
class TerminalTabs;
class UrlOpener;
class WindowSystem;

// Brings the terminal window, tab or pane a session runs in to the front, trying the most exact
// means first: the window its terminal named ("WINDOWID"), the tmux pane, the user's jump rule,
// the terminal's own strategy, then the window whose title names the session. A strategy's word
// that it chose the surface counts once the session's window is in front. A tmux session's
// terminal is the client's: its variables, not the ones the pane inherited, name the window and
// the tab. Child processes and process-tree walks run on workers and waits
// on the scheduler, so the main thread never blocks. One jump at a time: a new one cancels the
// one still running. A step of it already at work elsewhere (a terminal's remote control, a tmux
// command, a window request) cannot be called back and may bring its window forward whenever it
// gets there, so the new jump starts once that step has answered: the surface the user asked for
// last is the one left in front. Main thread.
class JumpController final : public QObject, public TerminalJumper
{
    Q_OBJECT

  public:
    struct Services
    {
        const TerminalBinder& binder;
        WindowSystem& windows;
        MultiplexerFocus& multiplexer;
        TerminalFocusRegistry& strategies;
        UrlOpener& urls;
        Scheduler& scheduler;
        // Where the binder's lookups, the window system's queries and the multiplexers' commands run.
        QThreadPool& workers;
    };

    // How often a jump looks whether its window has come to the front, and for how many looks at
    // most (a second and a half). A window manager usually grants the request within a few
    // milliseconds: a short poll lets the tab or pane be chosen as soon as the window is there.
    static constexpr std::chrono::milliseconds activationPoll{20};
    static constexpr int activationPolls = 75;
    // How often a jump to a window on another desktop looks whether the switch has settled, and
    // for how many looks at most (as long as an activation is waited for).
    static constexpr std::chrono::milliseconds desktopSettlePoll{20};
    static constexpr int desktopSettlePolls = activationPolls * (activationPoll / desktopSettlePoll);

    explicit JumpController(Services services, QObject* parent = nullptr);
    ~JumpController() override;

    // The user's rules; none until start-up has made the store.
    void setRules(const JumpRuleStore* rules);
    // What terminals tell of their tabs, so a window that holds one tab counts as the session's
    // tab; none: only terminals without tabs count so. It must outlive the jumps.
    void setTabs(const TerminalTabs* tabs);

    // Starts a jump and returns at once.
    void jump(const Session& session) override;
    // Starts a jump; `done` gets whether the session's surface (its window, and its tab where the
    // terminal has tabs) ended up in front. Before it, `note` (when set) hears why the jump could
    // not reach the terminal or its tab, as soon as that is known. A jump cancelled by a later one
    // calls neither.
    void focus(const Session& session, std::function<void(bool)> done,
               std::function<void(JumpNote)> note = {});

  Q_SIGNALS:
    // A jump to the session begins.
    void jumpStarted(const std::string& sessionId);

  private:
    class Run;
    struct Request
    {
        Session session;
        std::function<void(bool)> done;
        std::function<void(JumpNote)> note;
    };

    void start(Request request);
    // Starts the jump that waited for a cancelled one, if any.
    void startWaiting();

    Services m_services;
    QPointer<const JumpRuleStore> m_rules;
    const TerminalTabs* m_tabs = nullptr;
    QPointer<Run> m_run;
    std::optional<Request> m_waiting;
};

} // namespace velquist
