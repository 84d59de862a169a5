#pragma once

#include "Platform/Linux/CompositorWindowSystem.h"
#include "Platform/Linux/FollowedWorkAreas.h"
#include "Platform/Linux/ReportedWindows.h"
#include "Platform/WorkAreaSource.h"

#include <QDBusConnection>
#include <QThread>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace velquist {

class KWinReportReceiver;

// Windows of a KDE Plasma session through KWin's scripting interface on D-Bus: one script of ours,
// loaded through `org.kde.KWin` `/Scripting` at start (and again when KWin itself starts again),
// fetches numbered questions from our object, answers each over D-Bus with what it saw (the
// windows, or whether it activated one), and reports changes of the active window, the desktops
// and the windows as they happen. Windows are named by KWin's internal ids, each given a small id
// of its own for the window's life. Any thread may ask. The script also tells each screen's area
// that KWin leaves to maximised windows (its client area), again when a panel or a screen changes.
class KWinWindowSystem final : public CompositorWindowSystem, public WorkAreaSource
{
    Q_OBJECT

  public:
    static constexpr const char* service = "org.kde.KWin";
    static constexpr const char* reportPath = "/Velquist/KWinReport";

    // How long a caller waits for the script's answer before it goes without.
    static constexpr std::chrono::milliseconds defaultAnswerTimeout{2000};

    // Works on `bus` (the session bus in the application) and writes its scripts into
    // `scriptFolder`, which it creates with mode 0700.
    KWinWindowSystem(QDBusConnection bus, std::filesystem::path scriptFolder,
                     std::chrono::milliseconds answerTimeout = defaultAnswerTimeout,
                     QObject* parent = nullptr);
    ~KWinWindowSystem() override;

    // One on the session bus when KWin is there; else none.
    static std::unique_ptr<KWinWindowSystem> create();

    bool canListWindows() const override;
    bool canActivateWindows() const override;
    bool canWatchActiveWindow() const override;
    bool activate(WindowId id) override;
    void abandonQueries() override;

    bool canReadWorkAreas() const override { return m_watching; }
    std::vector<WorkArea> workAreas() const override { return m_workAreas.areas(); }
    // Main thread.
    void setChangeHandler(std::function<void()> handler) override
    {
        m_workAreas.setChangeHandler(std::move(handler));
    }
    // The script's answer: each screen with its client area; what is malformed is left out.
    static std::vector<WorkArea> workAreasFrom(const std::string& text);

  private:
    void loadScript();
    // What the script answered to `question`; none when it did not.
    std::optional<std::string> ask(nlohmann::json question) const;
    std::optional<std::vector<CompositorWindow>> snapshot(Flags flags) const override;

    QDBusConnection m_bus;
    const std::filesystem::path m_folder;
    const std::chrono::milliseconds m_answerTimeout;
    std::filesystem::path m_scriptFile;
    QString m_plugin;
    int m_loads = 0;
    QThread m_receiverThread;
    KWinReportReceiver* m_receiver = nullptr;
    bool m_registered = false;
    std::atomic<bool> m_watching{false};
    mutable ReportedWindows m_windows;
    FollowedWorkAreas m_workAreas{[this]() -> std::optional<std::vector<WorkArea>> {
        const auto text = ask({{"ask", "workAreas"}});
        if (!text)
            return std::nullopt;
        return workAreasFrom(*text);
    }};
};

} // namespace velquist
