#include "Terminal/JumpController.h"

#include "Core/Scheduler.h"
#include "Platform/UrlOpener.h"
#include "Platform/WindowSystem.h"
#include "Platform/WorkerTask.h"
#include "Shared/Log.h"
#include "Shared/ProcessTree.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/AccessibleTabs.h"
#include "Terminal/JumpRuleStore.h"
#include "Terminal/MultiplexerFocus.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "Terminal/TerminalTabs.h"
#include "Terminal/WindowMatching.h"

#include <algorithm>
#include <type_traits>

namespace velquist {

namespace {

void trace(const std::string& message)
{
    Log::debug("focus", message);
}

} // namespace

// One jump: its session, the application found for it, and its pending timer. Deleting it
// cancels whatever it still waits for.
class JumpController::Run final : public QObject
{
  public:
    Run(JumpController& controller, Session session, std::function<void(bool)> done,
        std::function<void(JumpNote)> note)
        : QObject(&controller), m_controller(controller), m_services(controller.m_services),
          m_session(std::move(session)), m_done(std::move(done)), m_note(std::move(note))
    {
    }

    void start()
    {
        const auto& terminal = m_session.terminal;
        if (!terminal.ownerPID && !Tmux::pane(terminal.env))
            return notFound(JumpNote::noTerminal);
        struct Found
        {
            std::optional<RunningApp> app;
            Session surface;
            JumpNote missing = JumpNote::noTerminal;
        };
        runOnWorker<Found>(
            m_services.workers, this,
            [&binder = m_services.binder, session = m_session]() {
                Found found{std::nullopt, session};
                const auto& terminal = session.terminal;
                if (terminal.ownerPID) {
                    if ((found.app = binder.resolveApp(*terminal.ownerPID)))
                        return found;
                }
                // A pane's processes descend from the tmux server: the terminal is the client
                // showing it, and the variables that name its window and tab are the client's.
                if (const auto view = binder.resolveTmuxView(terminal.env)) {
                    found.app =
                        RunningApp{view->terminal.pid, view->terminal.bundleID, view->terminal.name, true};
                    found.surface.terminal.env =
                        TerminalBinder::clientEnvironment(terminal.env, view->clientPid);
                    found.surface.terminal.tty = AccessibleTabs::terminalOf(view->clientPid);
                    return found;
                }
                // A session once bound to a terminal application lost it; one never bound to any
                // (an agent reached over ssh, a tmux session no client showed) has none here.
                const bool gone =
                    terminal.bundleID || terminal.appName ||
                    (terminal.ownerPID && !ProcessTree::isAlive(static_cast<pid_t>(*terminal.ownerPID)));
                found.missing = gone ? JumpNote::terminalClosed : JumpNote::noTerminal;
                return found;
            },
            resume<Found>([this](Found found) {
                if (!found.app)
                    return notFound(found.missing);
                m_app = std::move(*found.app);
                m_surface = std::move(found.surface);
                activate();
            }));
    }

    // Stops the jump: nothing more of it happens and neither of its callbacks is called. True when
    // a step of it is still at work elsewhere; the run then ends (and is deleted) once that step
    // answers. Otherwise the caller deletes it.
    bool cancel()
    {
        m_cancelled = true;
        m_done = nullptr;
        m_note = nullptr;
        m_timer.cancel();
        return m_atWork;
    }

    bool isFinished() const { return m_finished; }

  private:
    // The continuation of a step that works elsewhere and answers through `then`: until it answers
    // the run is at work, and a run cancelled meanwhile ends there instead of going on.
    template <typename Answer>
    std::function<void(Answer)> resume(std::type_identity_t<std::function<void(Answer)>> then)
    {
        m_atWork = true;
        return [this, then = std::move(then)](Answer answer) {
            m_atWork = false;
            if (m_cancelled)
                return finish(false);
            then(std::move(answer));
        };
    }

    std::string appName() const { return m_app.localizedName.value_or("?"); }
    std::string folder() const { return WindowMatching::folderName(m_session.cwd); }

    // Window-system queries wait on the X server, which a loaded desktop can make slow: they run on
    // a worker and the chain goes on from the answer.
    template <typename Result>
    void ask(std::function<Result(WindowSystem&)> question, std::function<void(Result)> then)
    {
        runOnWorker<Result>(
            m_services.workers, this,
            [&windows = m_services.windows, question = std::move(question)] { return question(windows); },
            resume<Result>(std::move(then)));
    }

    // The application is in front, and when the session's window is known, that window.
    static bool frontmost(const WindowSystem& windows, pid_t pid, std::optional<WindowId> window)
    {
        const auto active = windows.activeWindow();
        return active && (window ? active->id == *window : active->pid == pid);
    }

    void activate()
    {
        enum class Outcome { inFront, requested, switching, noWindow };
        struct Answer
        {
            Outcome outcome = Outcome::noWindow;
            std::optional<WindowId> window;
            // Where the window waits on another desktop: the window to ask for once the switch has
            // settled, its desktop, and the window active before the switch.
            WindowId target = 0;
            std::uint32_t desktop = 0;
            std::optional<WindowId> before;
        };
        ask<Answer>(
            [pid = m_app.pid, env = m_surface.terminal.env](WindowSystem& windows) {
                const auto list =
                    windows.canListWindows() ? windows.windowsOf(pid) : std::vector<WindowInfo>{};
                const auto own = TerminalBinder::ownWindow(windows, list, env);
                const auto answer = [&own](Outcome outcome) {
                    Answer result;
                    result.outcome = outcome;
                    result.window = own;
                    return result;
                };
                if (frontmost(windows, pid, own))
                    return answer(Outcome::inFront);
                if (list.empty())
                    return answer(Outcome::noWindow);
                // Of several windows none named: the one used last, as a click on the application would.
                const WindowId target = own.value_or(list.front().id);
                const auto chosen =
                    std::find_if(list.begin(), list.end(),
                                 [target](const WindowInfo& window) { return window.id == target; });
                // Unknown reads as every desktop's: nothing to switch.
                const auto desktop = chosen != list.end()
                                         ? chosen->desktop.value_or(WindowSystem::allDesktops)
                                         : WindowSystem::allDesktops;
                const auto current = windows.currentDesktop().value_or(WindowSystem::allDesktops);
                // The window manager focuses a window of the desktop it switches to on its own: asked
                // for before that, the window may lose to the one used there last.
                if (desktop != WindowSystem::allDesktops && current != WindowSystem::allDesktops &&
                    current != desktop) {
                    const auto active = windows.activeWindow();
                    if (windows.switchDesktop(desktop)) {
                        Answer switching = answer(Outcome::switching);
                        switching.target = target;
                        switching.desktop = desktop;
                        if (active)
                            switching.before = active->id;
                        return switching;
                    }
                }
                return answer(windows.activate(target) ? Outcome::requested : Outcome::noWindow);
            },
            [this](Answer answer) {
                m_window = answer.window;
                const Outcome outcome = answer.outcome;
                if (outcome == Outcome::inFront)
                    return selectPane();
                if (outcome == Outcome::noWindow) {
                    trace(appName() + " has no window that can be brought to the front");
                    return tell(JumpNote::windowNotRaised);
                }
                if (outcome == Outcome::switching)
                    return waitForDesktop(answer.desktop, answer.before, [this, target = answer.target] {
                        ask<bool>([target](WindowSystem& windows) { return windows.activate(target); },
                                  [this](bool requested) {
                                      if (!requested)
                                          return tell(JumpNote::windowNotRaised);
                                      waitUntilFrontmost([this] { selectPane(); });
                                  });
                    });
                waitUntilFrontmost([this] { selectPane(); });
            });
    }

    // Polls until the window manager has shown `desktop` and moved the focus from the window
    // active before the switch (to a window of that desktop, or to none), then goes on with `then`;
    // after as long as an activation is waited for, goes on all the same (a window on every
    // desktop may keep the focus).
    void waitForDesktop(std::uint32_t desktop, std::optional<WindowId> before, std::function<void()> then)
    {
        ask<bool>(
            [desktop, before](WindowSystem& windows) {
                if (windows.currentDesktop() != desktop)
                    return false;
                const auto active = windows.activeWindow();
                return !before || !active || active->id != *before;
            },
            [this, desktop, before, then](bool settled) {
                if (settled || m_settlePolls++ == desktopSettlePolls) {
                    if (!settled)
                        trace("the desktop switch did not settle; asking for the window all the same");
                    return then();
                }
                m_timer = ScheduledTimer(
                    m_services.scheduler,
                    m_services.scheduler.schedule(desktopSettlePoll, [this, desktop, before, then] {
                        waitForDesktop(desktop, before, then);
                    }));
            });
    }

    // Polls until the application, or its window where that is known, is in front, then goes on
    // with `then`. Each poll waits for the window system's answer before the next is timed, so a
    // loaded desktop stretches the wait rather than cutting it short.
    void waitUntilFrontmost(std::function<void()> then)
    {
        ask<bool>([pid = m_app.pid,
                   window = m_window](WindowSystem& windows) { return frontmost(windows, pid, window); },
                  [this, then](bool inFront) {
                      if (inFront)
                          return then();
                      if (m_polls++ == activationPolls) {
                          trace(appName() + " did not activate");
                          return tell(JumpNote::windowNotRaised);
                      }
                      m_timer = ScheduledTimer(m_services.scheduler,
                                               m_services.scheduler.schedule(activationPoll, [this, then] {
                                                   waitUntilFrontmost(then);
                                               }));
                  });
    }

    void selectPane()
    {
        // Whatever tmux did, the pane may still sit in a tab that the later stages select.
        m_services.multiplexer.focusMultiplexers(m_surface, m_services.workers, this,
                                                 resume<bool>([this](bool) { applyRule(); }));
    }

    void applyRule()
    {
        const JumpRuleStore* rules = m_controller.m_rules;
        const auto rule = rules ? rules->rule(m_app.identifier) : std::nullopt;
        const auto url = rule ? rule->url(m_surface) : std::nullopt;
        if (!url)
            return useStrategy();
        trace("opening custom jump URL " + JumpRule::scheme(*url).value_or("?") + "://…");
        m_services.urls.open(*url, this, resume<bool>([this](bool opened) {
            if (opened)
                return finish(true);
            trace("custom jump URL was not opened");
            useStrategy();
        }));
    }

    void useStrategy()
    {
        TerminalFocusStrategy* strategy = m_services.strategies.strategy(m_app.identifier);
        if (!strategy)
            return matchWindow();
        strategy->focus(m_surface, m_app, this, resume<bool>([this, strategy](bool focused) {
                            if (focused) {
                                trace(m_app.identifier + " strategy focused the surface");
                                return verifyInFront();
                            }
                            trace(m_app.identifier + " strategy could not focus, falling back");
                            m_remedy = strategy->remedy();
                            matchWindow();
                        }));
    }

    // A strategy that chose the tab may have left its window behind (a compositor that keeps
    // windows from raising themselves), or be raising it still: the session's window, else the
    // terminal, must come to the front, and the window system raises the session's window where it
    // is known. Of several windows none named, the accessibility tree may tell which holds the
    // session; where nothing does, the strategy's own choice stands (kitty's remote control picks
    // the window itself) and any of the terminal's windows in front counts.
    void verifyInFront()
    {
        struct Answer
        {
            bool inFront = false;
            std::optional<WindowId> window;
            // The terminal has several windows and none is known to be the session's.
            bool unknown = false;
        };
        runOnWorker<Answer>(
            m_services.workers, this,
            [&windows = m_services.windows, tabs = m_controller.m_tabs, app = m_app, window = m_window,
             tty = m_surface.terminal.tty.value_or("")] {
                std::optional<WindowId> own = window;
                bool several = false;
                if (!own && windows.canListWindows()) {
                    const auto list = windows.windowsOf(app.pid);
                    several = list.size() > 1;
                    if (list.size() == 1)
                        own = list.front().id;
                }
                if (!own && several && tabs)
                    own = tabs->windowOf(app, tty);
                if (frontmost(windows, app.pid, own))
                    return Answer{true, own, !own && several};
                if (own && windows.canActivateWindows())
                    windows.activate(*own);
                return Answer{false, own, !own && several};
            },
            resume<Answer>([this](Answer answer) {
                m_window = answer.window;
                const auto chosen = [this, unknown = answer.unknown] {
                    if (unknown)
                        trace("nothing tells which of " + appName() +
                              "'s windows holds the session; the "
                              "strategy chose it, so the one in front counts");
                    finish(true);
                };
                if (answer.inFront)
                    return chosen();
                trace(appName() + " chose the surface; waiting for its window to come to the front");
                m_polls = 0;
                waitUntilFrontmost(chosen);
            }));
    }

    void matchWindow()
    {
        if (m_window)
            return windowInFront();
        struct Windows
        {
            bool readable = false;
            std::vector<WindowInfo> list;
        };
        ask<Windows>(
            [pid = m_app.pid](WindowSystem& windows) {
                return windows.canListWindows() ? Windows{true, windows.windowsOf(pid)} : Windows{};
            },
            [this](Windows windows) { chooseWindow(windows.readable, windows.list); });
    }

    void chooseWindow(bool readable, const std::vector<WindowInfo>& list)
    {
        if (!readable) {
            trace("windows cannot be read - " + appName() + " is frontmost but its window cannot be chosen");
            return tell(JumpNote::windowNotChosen);
        }
        // X11 knows no tabs and no window's folder: of the finer stages only the titles are left.
        trace("no tab bar to search (windows=" + std::to_string(list.size()) + ", tabs=-1)");
        if (list.size() <= 1)
            return windowInFront();
        std::vector<std::optional<std::string>> titles;
        for (const auto& window : list)
            titles.push_back(window.title);
        const auto chosen = WindowMatching::uniqueWindowMatch(titles, {folder(), "claude", "\u2733"});
        if (!chosen) {
            trace("no unique title match among " + std::to_string(list.size()) +
                  " windows, staying hands-off");
            return tell(m_remedy.value_or(JumpNote::windowNotChosen));
        }
        const WindowId target = list[*chosen].id;
        m_window = target;
        ask<bool>([target](WindowSystem& windows) { return windows.activate(target); },
                  [this](bool requested) {
                      if (!requested)
                          return tell(JumpNote::windowNotRaised);
                      m_polls = 0;
                      waitUntilFrontmost([this] { windowInFront(); });
                  });
    }

    // The session's window is in front and nothing chose its tab: done where the terminal has
    // none, else the user hears that the tab is left as it was.
    void windowInFront()
    {
        if (TerminalCatalog::showsNoTabs(m_app.identifier))
            return finish(true);
        const TerminalTabs* tabs = m_controller.m_tabs;
        if (!tabs || !m_window)
            return tabNotChosen();
        // A window that holds one tab shows the session's whatever chose it.
        runOnWorker<TerminalTabs::Front>(
            m_services.workers, this,
            [tabs, app = m_app, env = m_surface.terminal.env, window = *m_window,
             tty = m_surface.terminal.tty.value_or("")] { return tabs->front(app, env, window, tty); },
            resume<TerminalTabs::Front>([this](TerminalTabs::Front front) {
                if (front == TerminalTabs::Front::onlyTab || front == TerminalTabs::Front::session)
                    return finish(true);
                tabNotChosen();
            }));
    }

    void tabNotChosen()
    {
        trace(m_app.identifier + " offers no way to choose the tab of " + Log::shortId(m_session.id));
        tell(m_remedy.value_or(JumpNote::tabNotChosen));
    }

    // Neither the owner's ancestors nor a tmux client lead to a terminal: its window was closed,
    // or the session never had one that shows windows.
    void notFound(JumpNote why)
    {
        trace("no terminal found for " + Log::shortId(m_session.id));
        tell(why);
    }

    void tell(JumpNote note)
    {
        if (auto told = std::exchange(m_note, nullptr)) {
            const QPointer<Run> self(this);
            told(note);
            if (!self)
                return;
        }
        finish(false);
    }

    void finish(bool focused)
    {
        m_finished = true;
        m_timer.cancel();
        // A jump that waited for this cancelled one starts now.
        if (m_cancelled)
            QMetaObject::invokeMethod(
                &m_controller, [controller = &m_controller] { controller->startWaiting(); },
                Qt::QueuedConnection);
        // `done` may start the next jump, which deletes this one.
        const QPointer<Run> self(this);
        if (auto done = std::exchange(m_done, nullptr))
            done(focused);
        if (self)
            deleteLater();
    }

    JumpController& m_controller;
    const Services& m_services;
    const Session m_session;
    // The session as its terminal sees it: inside tmux, with the variables of the client showing it.
    Session m_surface;
    std::function<void(bool)> m_done;
    std::function<void(JumpNote)> m_note;
    RunningApp m_app;
    // The session's own window, where it is known.
    std::optional<WindowId> m_window;
    // What the terminal's strategy said would let it choose the surface, when it could not.
    std::optional<JumpNote> m_remedy;
    ScheduledTimer m_timer;
    int m_polls = 0;
    int m_settlePolls = 0;
    bool m_atWork = false;
    bool m_cancelled = false;
    bool m_finished = false;
};

JumpController::JumpController(Services services, QObject* parent) : QObject(parent), m_services(services) {}

JumpController::~JumpController() = default;

void JumpController::setRules(const JumpRuleStore* rules)
{
    m_rules = rules;
}

void JumpController::setTabs(const TerminalTabs* tabs)
{
    m_tabs = tabs;
}

void JumpController::jump(const Session& session)
{
    focus(session, [](bool) {});
}

void JumpController::focus(const Session& session, std::function<void(bool)> done,
                           std::function<void(JumpNote)> note)
{
    Q_EMIT jumpStarted(session.id);
    Request request{session, std::move(done), std::move(note)};
    // A click on another session means the user wants that one now. A jump waiting for a cancelled
    // one is replaced as well, without a word, as a cancelled one is.
    if (m_run && !m_run->cancel())
        delete m_run.data();
    if (m_run) {
        m_waiting = std::move(request);
        return;
    }
    start(std::move(request));
}

void JumpController::start(Request request)
{
    m_run = new Run(*this, std::move(request.session), std::move(request.done), std::move(request.note));
    m_run->start();
}

void JumpController::startWaiting()
{
    if ((m_run && !m_run->isFinished()) || !m_waiting)
        return;
    Request request = std::move(*m_waiting);
    m_waiting.reset();
    start(std::move(request));
}

} // namespace velquist
