#pragma once

#include "Platform/Linux/CompositorWindowSystem.h"
#include "Platform/Linux/GnomeShellLink.h"
#include "Platform/Linux/ReportedWindows.h"
#include "Platform/WorkAreaSource.h"

#include <QDBusConnection>
#include <QRect>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velquist {

// Windows of a GNOME Shell session through the shell extension shipped with the application,
// which offers on the session bus (`org.velquist.Windows`, reached through `GnomeShellLink`) the
// window list, activation, each monitor's work area (in the shell's logical pixels, which XWayland
// shares at scale 1) and a `Changed` signal for the active window, the windows and the work areas. Without
// the extension (not installed, or not enabled before this login) it knows nothing and names GNOME as the
// desktop that keeps windows out of reach; it follows the extension coming and going. Any thread may ask.
class GnomeShellWindowSystem final : public CompositorWindowSystem, public WorkAreaSource
{
    Q_OBJECT

  public:
    explicit GnomeShellWindowSystem(QDBusConnection bus,
                                    std::filesystem::path keyFile = GnomeShellLink::defaultKeyFile(),
                                    QObject* parent = nullptr);

    bool canListWindows() const override { return m_present; }
    bool canActivateWindows() const override { return m_present; }
    bool canWatchActiveWindow() const override { return m_present; }
    bool activate(WindowId id) override;
    std::string unreachableDesktop() const override;
    bool canReadWorkAreas() const override { return m_present; }
    // Each monitor's area and work area on the active workspace, in the shell's order, as last
    // read from the shell; empty without the extension and until its first answer. Never waits,
    // so the main thread may ask. Any thread.
    std::vector<WorkArea> workAreas() const override;
    // Called with `workAreasChanged`.
    void setChangeHandler(std::function<void()> handler) override;

  Q_SIGNALS:
    // `workAreas()` changed: a monitor came, went or moved, or the top bar or a panel changed what
    // windows may use, or the extension came or went.
    void workAreasChanged();

  private:
    std::optional<std::vector<CompositorWindow>> snapshot(Flags flags) const override;
    void setPresent(bool present);
    void changed(const QString& what);
    // Asks the shell for the work areas without waiting; `workAreasChanged` follows a new answer.
    void readWorkAreasLater();
    void setWorkAreas(std::vector<WorkArea> areas);

    GnomeShellLink m_link;
    mutable std::mutex m_areasMutex;
    std::vector<WorkArea> m_workAreas;
    std::function<void()> m_workAreasHandler;
    std::atomic<bool> m_present{false};
    mutable ReportedWindows m_windows;
};

} // namespace velquist
