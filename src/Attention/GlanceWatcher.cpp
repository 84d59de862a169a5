/*
 * Marks an unread finished session read once its terminal has stayed in front for the dwell time.
 * start follows active-window changes, and reevaluate begins watching only while unread finished
 * sessions exist. Each pass gathers on a worker what the active terminal shows, then observe on
 * the main thread feeds the glance matcher's answer to the dwell tracker and schedules the next
 * pass a poll interval later. A generation counter, bumped by every stopWatching, lets a result
 * that arrives after a stop or restart be dropped.
 */
#include "Attention/GlanceWatcher.h"

#include "Core/SessionStore.h"
#include "Platform/Clock.h"
#include "Platform/WindowSystem.h"
#include "Platform/WorkerTask.h"
#include "Shared/Log.h"
#include "Shared/TerminalCatalog.h"
#include "Terminal/AccessibleTabs.h"
#include "Terminal/GnuScreen.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalTabs.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velquist {

namespace {

// Done, not yet seen, and traceable to a terminal through an owner process or a tmux pane;
// sessions with neither are never watched.
std::vector<Session> unreadFinished(const SessionStore& store)
{
    std::vector<Session> sessions;
    for (const auto& [id, session] : store.sessions()) {
        if (session.status.is<SessionStatus::Done>() && !session.doneSeenAt &&
            (session.terminal.ownerPID || Tmux::pane(session.terminal.env)))
            sessions.push_back(session);
    }
    return sessions;
}

} // namespace

GlanceWatcher::GlanceWatcher(Services services, QObject* parent) : QObject(parent), m_services(services) {}

void GlanceWatcher::start()
{
    // A second start would connect the signal twice and restart twice per window change.
    if (m_started)
        return;
    m_started = true;
    connect(&m_services.windows, &WindowSystem::activeWindowChanged, this, &GlanceWatcher::restart);
    reevaluate();
}

void GlanceWatcher::stop()
{
    m_started = false;
    disconnect(&m_services.windows, &WindowSystem::activeWindowChanged, this, &GlanceWatcher::restart);
    stopWatching();
}

void GlanceWatcher::restart()
{
    // Another window in front begins a new look: the dwell counts from here.
    stopWatching();
    // stopWatching has cleared m_watching, so reevaluate starts a fresh dwell instead of returning
    // early.
    reevaluate();
}

void GlanceWatcher::reevaluate()
{
    if (!m_started)
        return;
    if (unreadFinished(m_services.store).empty()) {
        stopWatching();
        return;
    }
    // A running watch keeps its dwell and schedule; repeated calls do not restart the count.
    if (m_watching)
        return;
    m_watching = true;
    m_dwell.emplace(dwell);
    pass();
}

void GlanceWatcher::stopWatching()
{
    m_watching = false;
    // Any pass still running on the worker now carries an old generation, and its callback ignores
    // it.
    ++m_generation;
    m_timer.cancel();
    m_dwell.reset();
}

void GlanceWatcher::pass()
{
    const auto sessions = unreadFinished(m_services.store);
    // Sessions may have been marked read since the last pass; with none left no further pass is
    // scheduled.
    if (sessions.empty())
        return stopWatching();
    struct Lookup
    {
        std::string id;
        std::optional<std::int64_t> ownerPID;
        TerminalEnvironment env;
        std::string tty;
    };
    // Copies of just what the worker needs, so it reads no store state.
    std::vector<Lookup> lookups;
    for (const auto& session : sessions)
        lookups.push_back(
            {session.id, session.terminal.ownerPID, session.terminal.env, session.terminal.tty.value_or("")});
    // The process walk reads /proc, the window queries wait on the X server and tmux is a child
    // process: on a worker, each owner resolved once a pass.
    runOnWorker<Sight>(
        m_services.workers, this,
        [&binder = m_services.binder, &windows = m_services.windows, tabs = m_services.tabs,
         screen = m_services.screen, lookups = std::move(lookups)] {
            Sight sight;
            sight.active = windows.activeWindow();
            // With no active window observe finds no candidate and nothing hidden, and the watch
            // stops.
            if (!sight.active)
                return sight;
            const bool canList = windows.canListWindows();
            std::vector<WindowInfo> frontApp;
            if (canList) {
                frontApp = windows.windowsOf(sight.active->pid);
                sight.windowCount = static_cast<int>(frontApp.size());
            }
            std::map<std::int64_t, std::optional<RunningApp>> owners;
            for (const auto& lookup : lookups) {
                std::optional<RunningApp> app;
                TerminalEnvironment surface = lookup.env;
                std::string tty = lookup.tty;
                if (lookup.ownerPID) {
                    // Several sessions can share one terminal process; each owner PID is resolved
                    // once per pass and the answer reused, even an empty one.
                    auto [found, inserted] = owners.try_emplace(*lookup.ownerPID);
                    if (inserted)
                        found->second = binder.resolveApp(*lookup.ownerPID);
                    app = found->second;
                }
                // A pane's processes descend from the tmux server: its terminal is a client's, and
                // the session is in view only while that client shows its pane.
                if (!app && Tmux::pane(lookup.env)) {
                    if (const auto view = binder.resolveTmuxView(lookup.env)) {
                        if (view->showsPane) {
                            app = RunningApp{view->terminal.pid, view->terminal.bundleID, view->terminal.name,
                                             true};
                            surface = TerminalBinder::clientEnvironment(lookup.env, view->clientPid);
                            tty = AccessibleTabs::terminalOf(view->clientPid);
                        } else if (view->terminal.pid == sight.active->pid) {
                            // The user can switch back to this pane without changing windows, so
                            // observe keeps polling.
                            sight.tmuxClientInFront = true;
                        }
                    }
                }
                // Tab and window evidence is gathered only for sessions of the active application,
                // and only where windows can be listed; otherwise a session is neither shown nor
                // hidden.
                if (app && app->pid == sight.active->pid && canList) {
                    const auto own = TerminalBinder::ownWindow(windows, frontApp, surface);
                    const auto front = tabs ? tabs->front(*app, surface, sight.active->id, tty)
                                       : TerminalCatalog::showsNoTabs(app->identifier)
                                           ? TerminalTabs::Front::onlyTab
                                           : TerminalTabs::Front::unknown;
                    const auto screenWindow = GnuScreen::window(surface);
                    const bool screenElsewhere =
                        screenWindow && screen &&
                        screen->currentWindow(screenWindow->session) != screenWindow->number;
                    // One negative signal is enough to hide it: its own window is not the active
                    // one, the terminal names another tab, or GNU screen shows another window.
                    if ((own && *own != sight.active->id) || front == TerminalTabs::Front::other ||
                        screenElsewhere)
                        sight.hidden.push_back(lookup.id);
                    // The accessibility tree's tab in front, and kitty's, is the one in this
                    // window: there the terminal need not name its window.
                    else if ((own && front != TerminalTabs::Front::unknown) ||
                             (front == TerminalTabs::Front::session &&
                              TerminalTabs::frontTellsWindow(app->identifier)))
                        sight.shown.push_back(lookup.id);
                }
                // Sessions that became unread after the lookups were copied have no entry, and
                // observe skips them.
                sight.apps[lookup.id] = std::move(app);
            }
            return sight;
        },
        [this, generation = m_generation](Sight sight) {
            if (generation == m_generation && m_watching)
                observe(sight);
        });
}

void GlanceWatcher::observe(const Sight& sight)
{
    std::vector<Session> candidates;
    std::optional<RunningApp> terminal;
    for (const auto& session : unreadFinished(m_services.store)) {
        const auto app = sight.apps.find(session.id);
        const bool hidden =
            std::find(sight.hidden.begin(), sight.hidden.end(), session.id) != sight.hidden.end();
        // terminal ends as the app of the last candidate; all candidates share the active window's
        // process.
        if (sight.active && app != sight.apps.end() && app->second && app->second->pid == sight.active->pid &&
            !hidden) {
            candidates.push_back(session);
            terminal = app->second;
        }
    }
    // Another pane or tab of the terminal changes no window: the watch goes on.
    if (candidates.empty() && !sight.tmuxClientInFront && sight.hidden.empty())
        return stopWatching();
    if (candidates.empty()) {
        // Another pane or tab breaks the look as another window would.
        m_dwell->observe(std::nullopt, m_services.clock.monotonic());
        return scheduleNextPass();
    }

    GlanceMatch::Observation observation;
    observation.shownSessions = sight.shown;
    // Without a window count the matcher has only the terminal's shown list, and its last-resort
    // tier cannot apply.
    if (sight.windowCount) {
        observation.windowCount = sight.windowCount;
        observation.focusedTitle = sight.active->title;
        // X11 cannot count a window's tabs: one window is one surface only where there are none.
        observation.tabsUncounted = !TerminalCatalog::showsNoTabs(terminal->identifier);
    }
    const auto match = GlanceMatch::seenSession(candidates, observation);
    // The dwell tracker weighs the match against monotonic time; an id it returns is marked read
    // in the store.
    if (const auto seen = m_dwell->observe(match, m_services.clock.monotonic())) {
        Log::debug("glance", "user visited " + *seen + ", marking read");
        m_services.store.markDoneRead(*seen);
    }
    scheduleNextPass();
}

void GlanceWatcher::scheduleNextPass()
{
    // Replacing m_timer drops any earlier pending one, so at most one pass waits.
    m_timer =
        ScheduledTimer(m_services.scheduler, m_services.scheduler.schedule(pollInterval, [this] { pass(); }));
}

} // namespace velquist
