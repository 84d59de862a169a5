#include "Terminal/BinderTerminalApps.h"

#include "Platform/WindowSystem.h"
#include "Platform/WorkerTask.h"
#include "Terminal/TerminalBinder.h"

#include <QPointer>

namespace velquist {

BinderTerminalApps::BinderTerminalApps(const TerminalBinder& binder, QThreadPool& workers,
                                       const WindowSystem* windows, QObject* parent)
    : QObject(parent), m_binder(binder), m_workers(workers), m_windows(windows)
{
}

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
            if (m_apps.size() >= capacity)
                m_apps.clear();
            m_apps[ownerPID] = std::move(found);
            if (caller && done)
                done();
        });
}

} // namespace velquist
