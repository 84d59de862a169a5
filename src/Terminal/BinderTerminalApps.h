#pragma once

#include "Core/TerminalApps.h"

#include <QObject>
#include <map>

class QThreadPool;

namespace velquist {

class TerminalBinder;
class TerminalTabs;
class WindowSystem;

// Terminal applications found by the terminal binder on a worker and kept by owner pid. Main thread.
class BinderTerminalApps final : public QObject, public TerminalApps
{
    Q_OBJECT
  public:
    // How many owners are kept; past that the table starts afresh (a lookup is cheap to repeat).
    static constexpr std::size_t capacity = 256;

    // Lookups run on `workers`; without `windows` no session's window is known, without `tabs` no
    // tab.
    BinderTerminalApps(const TerminalBinder& binder, QThreadPool& workers,
                       const WindowSystem* windows = nullptr, const TerminalTabs* tabs = nullptr,
                       QObject* parent = nullptr);

    std::optional<std::optional<RunningApp>> cached(std::int64_t ownerPID) const override;
    std::optional<std::uint32_t> cachedWindow(std::int64_t ownerPID) const override;
    void lookUp(std::int64_t ownerPID, const std::map<std::string, std::string>& env, QObject* context,
                std::function<void()> done) override;
    bool cachedOtherTab(std::int64_t ownerPID) const override;
    void lookUpTab(std::int64_t ownerPID, const std::map<std::string, std::string>& env, QObject* context,
                   std::function<void()> done) override;

  private:
    const TerminalBinder& m_binder;
    QThreadPool& m_workers;
    const WindowSystem* m_windows;
    const TerminalTabs* m_tabs;
    struct Found
    {
        std::optional<RunningApp> app;
        std::optional<std::uint32_t> window;
        bool otherTab = false;
    };
    std::map<std::int64_t, Found> m_apps;
};

} // namespace velquist
