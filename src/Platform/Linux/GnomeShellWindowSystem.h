#pragma once

#include "Platform/Linux/CompositorWindowSystem.h"
#include "Platform/Linux/GnomeShellLink.h"
#include "Platform/Linux/ReportedWindows.h"

#include <QDBusConnection>
#include <QRect>
#include <atomic>
#include <filesystem>
#include <vector>

namespace velquist {

// One monitor as GNOME Shell lays it out: its whole area and the part windows may use (the area
// below the top bar), in the shell's logical pixels, as Qt's screens on Wayland measure them.
struct ScreenWorkArea
{
    QRect screen;
    QRect workArea;

    bool operator==(const ScreenWorkArea&) const = default;
};

// Windows of a GNOME Shell session through the shell extension shipped with the application,
// which offers on the session bus (`org.velquist.Windows`, reached through `GnomeShellLink`) the
// window list, activation, each monitor's work area and a `Changed` signal for the active window,
// the windows and the work areas. Without the extension (not installed, or not enabled before this
// login) it knows nothing and names GNOME as the desktop that keeps windows out of reach; it follows
// the extension coming and going. Any thread may ask.
class GnomeShellWindowSystem final : public CompositorWindowSystem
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
    // The window's GTK object path (gnome-terminal's "/org/gnome/Terminal/window/1"), as the shell
    // reads it from the window.
    std::optional<std::string> busObjectPath(WindowId id) const override;

    // Each monitor's area and work area on the active workspace, in the shell's order; empty
    // without the extension. Waits on the shell as the window queries do.
    std::vector<ScreenWorkArea> workAreas() const;

  Q_SIGNALS:
    // A monitor came, went or moved, or a panel or the top bar changed what windows may use.
    void workAreasChanged();

  private:
    std::vector<CompositorWindow> snapshot(Flags flags) const override;
    void setPresent(bool present);
    void changed(const QString& what);

    GnomeShellLink m_link;
    std::atomic<bool> m_present{false};
    mutable ReportedWindows m_windows;
};

} // namespace velquist
