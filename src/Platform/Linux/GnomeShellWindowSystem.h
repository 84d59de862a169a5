#pragma once

#include "Platform/Linux/CompositorWindowSystem.h"
#include "Platform/Linux/ReportedWindows.h"

#include <QDBusConnection>
#include <atomic>

namespace velquist {

// Windows of a GNOME Shell session through the shell extension shipped with the application,
// which offers on the session bus (`org.velquist.Windows`) the window list, activation and a
// `Changed` signal for the active window and the windows. Without the extension (not installed,
// or not enabled before this login) it knows nothing and names GNOME as the desktop that keeps
// windows out of reach; it follows the extension coming and going. Any thread may ask.
class GnomeShellWindowSystem final : public CompositorWindowSystem
{
    Q_OBJECT

  public:
    static constexpr const char* service = "org.velquist.Windows";
    static constexpr const char* path = "/org/velquist/Windows";
    static constexpr const char* interface = "org.velquist.Windows";

    explicit GnomeShellWindowSystem(QDBusConnection bus, QObject* parent = nullptr);

    bool canListWindows() const override { return m_present; }
    bool canActivateWindows() const override { return m_present; }
    bool canWatchActiveWindow() const override { return m_present; }
    bool activate(WindowId id) override;
    std::string unreachableDesktop() const override;

  private Q_SLOTS:
    void changed(const QString& what);

  private:
    std::vector<CompositorWindow> snapshot(Flags flags) const override;
    void setPresent(bool present);

    QDBusConnection m_bus;
    std::atomic<bool> m_present{false};
    mutable ReportedWindows m_windows;
};

} // namespace velquist
