/*
 * Keeps, per owner pid, the terminal application the binder resolves, the session's own window
 * among that application's windows, and whether another tab is in front there. `lookUp` resolves
 * on a worker and stores the answer back on this object's thread. `lookUpTab` then refines that
 * same entry, and it needs the app and window stored before. The `cached*` readers never start
 * work: a caller reads, looks up on a miss, and reads again from `done`.
 */
#include "Terminal/BinderTerminalApps.h"

#include "Platform/WindowSystem.h"
#include "Platform/WorkerTask.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalTabs.h"

#include <QPointer>

namespace velquist {

BinderTerminalApps::BinderTerminalApps(const TerminalBinder& binder, QThreadPool& workers,
                                       const WindowSystem* windows, const TerminalTabs* tabs, QObject* parent)
    : QObject(parent), m_binder(binder), m_workers(workers), m_windows(windows), m_tabs(tabs)
{
}

// The outer optional tells whether the owner was looked up at all; the inner one is empty where
// the lookup found no application.
std::optional<std::optional<RunningApp>> BinderTerminalApps::cached(std::int64_t ownerPID) const
{
    const auto found = m_apps.find(ownerPID);
    if (found == m_apps.end())
        return std::nullopt;
    return found->second.app;
}

std::optional<std::uint32_t> BinderTerminalApps::cachedWindow(std::int64_t ownerPID) const
{
    const auto found = m_apps.find(ownerPID);
    return found == m_apps.end() ? std::nullopt : found->second.window;
}

void BinderTerminalApps::lookUp(std::int64_t ownerPID, const std::map<std::string, std::string>& env,
                                QObject* context, std::function<void()> done)
{
    // A caller destroyed meanwhile gets no `done`, but the answer is stored all the same.
    QPointer<QObject> caller(context);
    runOnWorker<Found>(
        m_workers, this,
        [binder = &m_binder, windows = m_windows, ownerPID, env] {
            Found found{binder->resolveApp(ownerPID), std::nullopt};
            if (found.app && windows && windows->canListWindows())
                found.window = TerminalBinder::ownWindow(*windows, windows->windowsOf(found.app->pid), env);
            return found;
        },
        [this, ownerPID, caller, done = std::move(done)](Found found) {
            // The whole table is cleared rather than one entry evicted: with 256 owners kept, the
            // 257th answer empties it before it is stored.
            if (m_apps.size() >= capacity)
                m_apps.clear();
            m_apps[ownerPID] = std::move(found);
            if (caller && done)
                done();
        });
}

bool BinderTerminalApps::cachedOtherTab(std::int64_t ownerPID) const
{
    const auto found = m_apps.find(ownerPID);
    return found != m_apps.end() && found->second.otherTab;
}

void BinderTerminalApps::lookUpTab(std::int64_t ownerPID, const std::map<std::string, std::string>& env,
                                   QObject* context, std::function<void()> done)
{
    const auto found = m_apps.find(ownerPID);
    // Without tabs, or before a lookup stored both an app and its window, there is nothing to ask.
    // `done` then runs at once, before this returns, and the cached flag is left as it was.
    if (!m_tabs || found == m_apps.end() || !found->second.app || !found->second.window) {
        if (done)
            done();
        return;
    }
    QPointer<QObject> caller(context);
    runOnWorker<bool>(
        m_workers, this,
        [tabs = m_tabs, app = *found->second.app, window = *found->second.window, env] {
            return tabs->front(app, env, window) == TerminalTabs::Front::other;
        },
        [this, ownerPID, caller, done = std::move(done)](bool otherTab) {
            // The table may have started afresh meanwhile: the answer is kept only beside its owner.
            if (const auto kept = m_apps.find(ownerPID); kept != m_apps.end())
                kept->second.otherTab = otherTab;
            if (caller && done)
                done();
        });
}

} // namespace velquist
