/*
 * The constructor creates a temporary folder with a home and a runtime folder, lets the caller
 * fill the home, and hands the folder to `nobody`. It then starts private D-Bus daemons and forks
 * the compositor as `nobody`. Next it polls until the compositor's bus name, its Wayland socket,
 * KWin's scripting interface and the XWayland display are present as the kind requires, and sets
 * either `m_running` or `m_failure`. Later calls reuse the stored bus and display addresses. Every
 * connection, client, compositor and daemon is recorded, so the destructor can stop them in order
 * and delete the folder.
 */
#include "support/HeadlessDesktop.h"

#include "support/NobodyProcess.h"
#include "support/WaitUntil.h"
#include "support/base/ForkSafeCommand.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velquist::test {

namespace {

// Bounds only the constructor's wait for the compositor; `startBus` has its own twenty seconds.
constexpr auto startDeadline = std::chrono::seconds(90);

// A bus that any user may join and use, so the test and the compositor's user share it; it starts
// the services in `services`, where given.
std::string busConfig(const std::string& type, const std::filesystem::path& socket,
                      const std::filesystem::path& services)
{
    // The servicedir element is written only when `services` is non-empty. EXTERNAL authentication
    // with allow user="*" lets the root test and the `nobody` compositor join the same bus.
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n<type>" +
           type + "</type>\n<listen>unix:path=" + socket.string() + "</listen>\n" +
           (services.empty() ? std::string() : "<servicedir>" + services.string() + "</servicedir>\n") +
           "<auth>EXTERNAL</auth>\n<policy context=\"default\">\n<allow user=\"*\"/>\n"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/>\n<allow eavesdrop=\"true\"/>\n"
           "<allow own=\"*\"/>\n</policy>\n</busconfig>\n";
}

// The accessibility bus's service, as the desktop's session bus starts it for its clients.
constexpr const char* accessibilityService = "/usr/share/dbus-1/services/org.a11y.Bus.service";

void handToNobody(const std::filesystem::path& root)
{
    // Errors are discarded. lchown changes links themselves rather than their targets.
    [[maybe_unused]] int ignored = ::chown(root.c_str(), nobody, nogroup);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        ignored = ::lchown(entry.path().c_str(), nobody, nogroup);
}

// KWin takes its name on the bus before its scripting interface is there.
bool scriptingIsUp(QDBusConnection& bus)
{
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    // Error replies, such as a name not yet owned or a path not yet exported, and introspection
    // without loadScript all return false, so the caller keeps polling.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toString().contains(QStringLiteral("loadScript"));
}

} // namespace

HeadlessDesktop::HeadlessDesktop(Kind kind, const std::function<void(const std::filesystem::path&)>& prepare,
                                 const std::string& xDisplay)
    : m_xDisplay(xDisplay), m_xWayland(kind == Kind::gnomeShellXWayland)
{
    // True for all three GNOME Shell kinds.
    const bool gnome = kind != Kind::kwin;
    const std::string program = kind == Kind::kwin ? "/usr/bin/kwin_wayland" : "/usr/bin/gnome-shell";
    // Each early return leaves `m_failure` set and `m_running` false. `m_folder` stays empty until
    // mkdtemp succeeds, so the destructor then skips removing it.
    if (::access(program.c_str(), X_OK) != 0 || ::access("/usr/bin/dbus-daemon", X_OK) != 0) {
        m_failure = program + " is not installed";
        return;
    }
    if (::geteuid() != 0) {
        m_failure = "the compositor's own user can only be taken as root";
        return;
    }
    char pattern[] = "/tmp/velquist-desktop-XXXXXX";
    if (!::mkdtemp(pattern)) {
        m_failure = "no temporary folder";
        return;
    }
    m_folder = pattern;
    m_home = m_folder / "home";
    m_runtime = m_folder / "runtime";
    std::filesystem::create_directories(m_home / ".config");
    std::filesystem::create_directories(m_runtime);
    // `prepare` runs as root before `handToNobody`, so whatever it writes becomes `nobody`'s as
    // well.
    if (prepare)
        prepare(m_home);
    std::vector<std::string> argv;
    if (kind == Kind::kwin) {
        // Two desktops, so a jump can be made to another one.
        std::ofstream(m_home / ".config" / "kwinrc") << "[Desktops]\nNumber=2\nRows=1\n";
        // The copy lies inside `m_folder`, so `handToNobody` below makes it `nobody`'s too.
        std::filesystem::copy_file(program, m_folder / "kwin_wayland");
        argv = {(m_folder / "kwin_wayland").string(),
                "--virtual",
                "--no-lockscreen",
                "--no-global-shortcuts",
                "--no-kactivities",
                "--socket",
                m_waylandDisplay,
                "--width",
                "1280",
                "--height",
                "800"};
    } else if (kind == Kind::gnomeShellX11) {
        argv = {program, "--x11"};
    } else {
        argv = {program,    "--wayland",         "--headless",    "--no-x11", "--virtual-monitor",
                "1280x800", "--wayland-display", m_waylandDisplay};
        // Without --no-x11 mutter may start XWayland, which `findXWayland` detects from the log.
        if (m_xWayland)
            std::erase(argv, "--no-x11");
    }
    handToNobody(m_folder);
    ::chmod(m_runtime.c_str(), 0700);

    m_sessionBus = "unix:path=" + (m_folder / "session.sock").string();
    if (gnome)
        m_systemBus = "unix:path=" + (m_folder / "system.sock").string();
    // `environment()` reads `m_sessionBus`, so the bus addresses must be set before this line.
    std::vector<std::string> env = environment();
    if (gnome)
        env.insert(env.end(), {"DBUS_SYSTEM_BUS_ADDRESS=" + m_systemBus, "GSETTINGS_BACKEND=keyfile"});
    if (kind == Kind::gnomeShellX11)
        env.insert(env.end(), {"DISPLAY=" + m_xDisplay, "XDG_CURRENT_DESKTOP=GNOME"});
    // GNOME's session bus starts the accessibility bus for the session's user, whose clients join
    // it: the bus runs as that user, with the session's environment, and starts only that service.
    std::filesystem::path services;
    if (gnome && std::filesystem::exists(accessibilityService)) {
        services = m_folder / "services";
        std::filesystem::create_directories(services);
        std::filesystem::copy_file(accessibilityService, services / "org.a11y.Bus.service");
    }
    // The system bus has no services, so it runs as root with only PATH. The session bus runs as
    // `nobody` only when it has the accessibility service to start.
    if (!startBus("session", m_folder / "session.sock", services, env) ||
        (gnome && !startBus("system", m_folder / "system.sock", {}, {"PATH=/usr/bin:/bin"}))) {
        m_failure = "dbus-daemon did not start";
        return;
    }
    // The compositor runs as `nobody` in its own process group, writing to compositor.log, which
    // `log`, `logContains` and `findXWayland` read.
    m_compositor = spawn(argv, env, m_folder / "compositor.log", true);
    if (m_compositor < 0) {
        m_failure = "cannot start " + program;
        return;
    }

    const QString service =
        kind == Kind::kwin ? QStringLiteral("org.kde.KWin") : QStringLiteral("org.gnome.Shell");
    QDBusConnection watch = bus(QStringLiteral("velquist-desktop-ready"));
    const auto deadline = std::chrono::steady_clock::now() + startDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        // A compositor that exits is reaped here, and -1 keeps the destructor from signalling its
        // group.
        if (::waitpid(m_compositor, nullptr, WNOHANG) == m_compositor) {
            m_compositor = -1;
            m_failure = program + " exited at start: " + log();
            return;
        }
        // On X11 there is no Wayland socket to check. KWin must also expose scripting. XWayland
        // must also be found, which fills `m_xDisplay` and `m_xAuthority`.
        if (watch.isConnected() && watch.interface()->isServiceRegistered(service) &&
            (kind == Kind::gnomeShellX11 || std::filesystem::exists(m_runtime / m_waylandDisplay)) &&
            (kind != Kind::kwin || scriptingIsUp(watch)) && (!m_xWayland || findXWayland())) {
            m_running = true;
            return;
        }
        // Waiting for another process to come up: a short poll on nothing, bounded by the deadline.
        ::poll(nullptr, 0, 100);
    }
    // On timeout the compositor is left running, and the destructor stops it.
    m_failure = program + " did not answer in time: " + log();
}

HeadlessDesktop::~HeadlessDesktop()
{
    // Connections are dropped first, while the bus they use is still up.
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    // A negative pid signals the whole process group that `spawn` created, so whatever a client
    // started dies with it.
    for (const pid_t client : m_clients) {
        ::kill(-client, SIGKILL);
        ::waitpid(client, nullptr, 0);
    }
    // SIGTERM lets the compositor end and be reaped. The SIGKILL afterwards reaches members of the
    // group that outlived it.
    if (m_compositor > 0) {
        ::kill(-m_compositor, SIGTERM);
        ::waitpid(m_compositor, nullptr, 0);
        // What the compositor started (XWayland, helpers) goes with it.
        ::kill(-m_compositor, SIGKILL);
    }
    // Daemons are stopped by pid, not group, after the compositor and clients that used them.
    for (const pid_t daemon : m_daemons) {
        ::kill(daemon, SIGTERM);
        ::waitpid(daemon, nullptr, 0);
    }
    std::error_code ignored;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ignored);
}

QDBusConnection HeadlessDesktop::bus(const QString& name)
{
    // Every name is recorded for the destructor; a repeated name is recorded again and gets Qt's
    // existing connection of that name.
    m_connections << name;
    return QDBusConnection::connectToBus(QString::fromStdString(m_sessionBus), name);
}

pid_t HeadlessDesktop::launch(const std::vector<std::string>& argv)
{
    std::vector<std::string> env = environment();
    // XWayland sessions get both displays and no forced toolkit, a session without an X display
    // forces Wayland backends, and GNOME Shell on X11 forces X11 backends.
    if (m_xWayland)
        env.insert(env.end(), {"WAYLAND_DISPLAY=" + m_waylandDisplay, "DISPLAY=" + m_xDisplay,
                               "XAUTHORITY=" + m_xAuthority, "XDG_CURRENT_DESKTOP=GNOME"});
    else if (m_xDisplay.empty())
        env.insert(env.end(),
                   {"WAYLAND_DISPLAY=" + m_waylandDisplay, "QT_QPA_PLATFORM=wayland", "GDK_BACKEND=wayland"});
    else
        env.insert(env.end(), {"DISPLAY=" + m_xDisplay, "QT_QPA_PLATFORM=xcb", "GDK_BACKEND=x11"});
    // Clients run as `nobody` with output discarded. A failed fork's -1 is returned but not
    // recorded.
    const pid_t pid = spawn(argv, env, "/dev/null", true);
    if (pid > 0)
        m_clients.push_back(pid);
    return pid;
}

bool HeadlessDesktop::leaveOverview()
{
    // Plain property calls: a QDBusInterface would leave the shell's introspected interfaces in Qt's
    // cache past the connection's end, which the leak checker reports.
    QDBusConnection shell = bus(QStringLiteral("velquist-overview"));
    const auto overview = [&](const QString& method, QList<QVariant> arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
            QStringLiteral("org.freedesktop.DBus.Properties"), method);
        call.setArguments(
            QList<QVariant>{QStringLiteral("org.gnome.Shell"), QStringLiteral("OverviewActive")} + arguments);
        return shell.call(call);
    };
    // The shell enters its overview as it finishes starting, and says it started only then: asked
    // before, it may enter the overview after saying it left it (the X11 shell then keeps every
    // window behind the overview's grab). Its bus object may come after the overview showed, and then
    // says the overview is hidden while it shows: it is asked to leave once whatever it says, and
    // again for as long as it says the overview shows.
    if (!waitUntil([&] { return logContains("GNOME Shell started at"); }, std::chrono::seconds(60)))
        return false;
    // The first Set is sent whatever the shell would answer.
    overview(QStringLiteral("Set"), {QVariant::fromValue(QDBusVariant(false))});
    // Each poll that gets an error or a true answer sends Set again before polling on.
    return waitUntil([&] {
        const QDBusMessage reply = overview(QStringLiteral("Get"), {});
        if (reply.type() == QDBusMessage::ReplyMessage &&
            !reply.arguments().value(0).value<QDBusVariant>().variant().toBool())
            return true;
        overview(QStringLiteral("Set"), {QVariant::fromValue(QDBusVariant(false))});
        return false;
    });
}

std::filesystem::path HeadlessDesktop::userFolder(const std::string& name) const
{
    // The folder is created as root and then handed to `nobody`.
    const auto folder = m_home / name;
    std::filesystem::create_directories(folder);
    handToNobody(folder);
    return folder;
}

std::string HeadlessDesktop::log() const
{
    std::ifstream in(m_folder / "compositor.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    // Keeps the last 3000 bytes: a 5000-byte log yields bytes 2000 onward.
    return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
}

bool HeadlessDesktop::logContains(const std::string& text) const
{
    std::ifstream in(m_folder / "compositor.log");
    std::stringstream all;
    all << in.rdbuf();
    // Re-reads the whole log on each call, which `leaveOverview` polls.
    return all.str().find(text) != std::string::npos;
}

std::vector<std::string> HeadlessDesktop::environment() const
{
    return {"HOME=" + m_home.string(),
            "XDG_RUNTIME_DIR=" + m_runtime.string(),
            "DBUS_SESSION_BUS_ADDRESS=" + m_sessionBus,
            m_xDisplay.empty() || m_xWayland ? "XDG_SESSION_TYPE=wayland" : "XDG_SESSION_TYPE=x11",
            "PATH=/usr/bin:/bin",
            "LANG=C.UTF-8"};
}

bool HeadlessDesktop::findXWayland()
{
    // mutter names the display in its log once XWayland answers, its cookie in the runtime folder.
    std::ifstream in(m_folder / "compositor.log");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const std::string said = "Using public X11 display ";
    const auto at = all.find(said);
    if (at == std::string::npos)
        return false;
    const auto start = at + said.size();
    // The display runs to the first comma, space or newline, or to the end of the log when none
    // follows.
    const auto end = all.find_first_of(", \n", start);
    for (const auto& entry : std::filesystem::directory_iterator(m_runtime)) {
        // The first file with that prefix is taken. If the display is logged but no such file
        // exists yet, the members stay unchanged and the next poll retries.
        if (entry.path().filename().string().starts_with(".mutter-Xwaylandauth.")) {
            m_xDisplay = all.substr(start, end - start);
            m_xAuthority = entry.path().string();
            return true;
        }
    }
    return false;
}

bool HeadlessDesktop::startBus(const std::string& type, const std::filesystem::path& socket,
                               const std::filesystem::path& services, const std::vector<std::string>& env)
{
    const auto config = m_folder / (type + ".conf");
    std::ofstream(config) << busConfig(type, socket, services);
    const pid_t daemon =
        spawn({"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile"}, env,
              "/dev/null", !services.empty());
    if (daemon < 0)
        return false;
    m_daemons.push_back(daemon);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // The daemon counts as ready once its socket file exists, checked every 20 ms.
        if (std::filesystem::exists(socket))
            return true;
        ::poll(nullptr, 0, 20);
    }
    return false;
}

pid_t HeadlessDesktop::spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                             const std::filesystem::path& output, bool asNobody)
{
    // Built in the parent, before the fork.
    const ForkSafeCommand command(argv, env);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // Groups go before the gid and the gid before the uid, since a process that has given up
        // root can no longer change its groups. A failure exits rather than run as root.
        if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0))
            ::_exit(126);
        // Opened after privileges are dropped, so a `nobody` child creates the file as `nobody`.
        // The dup2 copies lose O_CLOEXEC, so only descriptors 1 and 2 reach the exec.
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        if (asNobody && ::chdir(m_home.c_str()) != 0)
            ::_exit(126);
        command.exec();
    }
    return pid;
}

} // namespace velquist::test
