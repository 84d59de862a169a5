#pragma once

#include <QDBusConnection>
#include <QStringList>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velquist::test {

// KWin or GNOME Shell running headless for one test, as a desktop user's session would: the
// compositor runs as `nobody` (neither starts as root) on a session bus of its own, and GNOME Shell
// also on a bus of its own given as the system bus. The buses take connections from any user, so
// the test connects as itself. KWin's binary is run from a copy, without the file capability the
// installed one carries and this container cannot grant.
class HeadlessDesktop
{
  public:
    // GNOME Shell on X11 runs as the window and compositing manager of a given X server.
    // gnomeShell runs without an X server; gnomeShellXWayland with one, as a login starts it, and
    // its clients are started as in such a session (DISPLAY and XAUTHORITY beside WAYLAND_DISPLAY,
    // no toolkit platform chosen).
    enum class Kind { kwin, gnomeShell, gnomeShellX11, gnomeShellXWayland };

    // Starts the compositor after `prepare` has filled its home folder (configuration, extensions);
    // `xDisplay` is the X server GNOME Shell on X11 manages.
    HeadlessDesktop(Kind kind, const std::function<void(const std::filesystem::path& home)>& prepare = {},
                    const std::string& xDisplay = {});
    ~HeadlessDesktop();
    HeadlessDesktop(const HeadlessDesktop&) = delete;
    HeadlessDesktop& operator=(const HeadlessDesktop&) = delete;

    // Whether the compositor answers on its bus and its Wayland socket is there; when not,
    // `failure()` says why.
    bool isRunning() const { return m_running; }
    const std::string& failure() const { return m_failure; }

    // A new connection to the session's bus under `name`.
    QDBusConnection bus(const QString& name);
    // GNOME Shell starts in its overview, which takes the pointer everywhere: the user leaves it
    // first. Whether it has left.
    bool leaveOverview();
    // The X display and its authority file a client of the session is given; empty without one.
    const std::string& xDisplay() const { return m_xDisplay; }
    const std::string& xAuthority() const { return m_xAuthority; }
    // What a client of the session is given as DBUS_SESSION_BUS_ADDRESS.
    const std::string& busAddress() const { return m_sessionBus; }
    // Starts a client of this session as its user (argv only): a Wayland client, or on GNOME Shell
    // on X11 an X client; its pid, or -1.
    pid_t launch(const std::vector<std::string>& argv);
    // A new folder the compositor's user owns, for files it must read (KWin reads our script).
    std::filesystem::path userFolder(const std::string& name) const;
    // The session's XDG_RUNTIME_DIR, where the compositor's user keeps what only it may read.
    const std::filesystem::path& runtimeFolder() const { return m_runtime; }
    // What the compositor wrote, for a failure message.
    std::string log() const;
    // Whether the compositor wrote `text`.
    bool logContains(const std::string& text) const;

  private:
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                const std::filesystem::path& output, bool asNobody);
    // Starts the bus `type`; one that starts the services in `services` runs as the session's user
    // with `env`, as their parent.
    bool startBus(const std::string& type, const std::filesystem::path& socket,
                  const std::filesystem::path& services, const std::vector<std::string>& env);
    std::vector<std::string> environment() const;
    // Whether the shell's XWayland server is up, its display and authority file then noted.
    bool findXWayland();

    std::filesystem::path m_folder;
    std::filesystem::path m_home;
    std::filesystem::path m_runtime;
    std::string m_sessionBus;
    std::string m_systemBus;
    std::string m_waylandDisplay = "wayland-velquist";
    std::string m_xDisplay;
    std::string m_xAuthority;
    bool m_xWayland = false;
    std::vector<pid_t> m_daemons;
    pid_t m_compositor = -1;
    std::vector<pid_t> m_clients;
    QStringList m_connections;
    bool m_running = false;
    std::string m_failure;
};

} // namespace velquist::test
