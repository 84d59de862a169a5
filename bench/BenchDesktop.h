#pragma once

// A private X display for the benchmarks that measure the real application's window: Xvfb with a
// white root, openbox, and picom with its sample configuration (as users run it; only
// its synchronising to the display is off, which a virtual screen lacks and without which picom
// refuses to start). And, for the benchmarks that run on the display they were started on, what
// makes it one to drive as a user does.

#include "BenchReport.h"
#include "Platform/Linux/LinuxWindowSystem.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace velquist::bench {

// A private X server with a white root of `size`; its display name, or empty. The server writes its
// display number to its standard output once it accepts connections.
inline std::string startXvfb(QProcess& server, QSize size)
{
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QString screen = QString("%1x%2x24").arg(size.width()).arg(size.height());
    server.start("/usr/bin/Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-wr", "-screen", "0", screen});
    if (!server.waitForStarted(10000))
        return {};
    QByteArray out;
    for (int wait = 0; wait < 200 && !out.contains('\n'); ++wait) {
        server.waitForReadyRead(100);
        out += server.readAllStandardOutput();
    }
    bool number = false;
    const int displayNumber = out.trimmed().toInt(&number);
    return number ? ":" + std::to_string(displayNumber) : std::string();
}

// Runs a tool on the display; its standard output, or empty when it failed.
inline QString runTool(const QProcessEnvironment& environment, const QString& program,
                       const QStringList& arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// Waits until `done` holds, checking every 100 ms, up to `seconds`.
inline bool waitFor(const std::function<bool()>& done, int seconds)
{
    for (int tenth = 0; tenth < seconds * 10; ++tenth) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// Whether a compositor owns the screen's compositing selection.
inline bool compositing(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    bool owned = false;
    if (!xcb_connection_has_error(connection)) {
        const char name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
            std::free(atom);
        }
    }
    xcb_disconnect(connection);
    return owned;
}

// Without DISPLAY, runs this program again, with its arguments, under `xvfb-run -a`, its server
// started with `serverArguments` (empty: xvfb-run's own). Returns only where there is a display
// (true) or xvfb-run could not be run (false).
inline bool haveDisplay(int argc, char** argv, const std::string& serverArguments = {})
{
    if (std::getenv("DISPLAY"))
        return true;
    std::vector<char*> again = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    if (!serverArguments.empty()) {
        again.push_back(const_cast<char*>("-s"));
        again.push_back(const_cast<char*>(serverArguments.c_str()));
    }
    for (int i = 0; i < argc; ++i)
        again.push_back(argv[i]);
    again.push_back(nullptr);
    ::execvp("xvfb-run", again.data());
    return false;
}

// Only a bound for a machine that will never get there: each wait for a program on the display
// ends as soon as its thing is there, or when the program ends first.
inline constexpr int kPatienceMs = 180000;

// Runs the event loop until `ready` holds, for at most `kPatienceMs`; empty then, otherwise why not
// (`what`, and whether `process` ended first).
inline std::string waitWhileRunning(const std::function<bool()>& ready, const QProcess& process,
                                    const std::string& what)
{
    bool ended = false;
    const bool reached = runUntil(
        [&] {
            if (ready())
                return true;
            ended = process.state() == QProcess::NotRunning;
            return ended;
        },
        kPatienceMs);
    if (reached && !ended)
        return {};
    if (ended)
        return what + ": " + process.program().toStdString() + " ended first";
    return what + " within " + std::to_string(kPatienceMs / 1000) + " s";
}

// The display this program was started on, made ready to be driven as a user drives it: a window
// manager (openbox, started when none answers there, and stopped when this goes) and xdotool.
class DrivenDisplay
{
  public:
    // Whether a window manager manages the display, openbox started when none does; false, with
    // the reason in `why`, when none came.
    bool managed(std::string& why)
    {
        LinuxWindowSystem windows(LinuxWindowSystem::displayFromEnvironment());
        if (windows.canActivateWindows())
            return true;
        m_windowManager.start("openbox", {"--sm-disable"});
        if (!m_windowManager.waitForStarted(kPatienceMs)) {
            why = "no window manager: openbox did not start (is it installed?)";
            return false;
        }
        const char* display = std::getenv("DISPLAY");
        why = waitWhileRunning([&] { return windows.canActivateWindows(); }, m_windowManager,
                               std::string("no window manager answered on ") + (display ? display : "?"));
        return why.empty();
    }
    // `managed`, and xdotool there to drive the display with; false, saying why on the error stream,
    // when not.
    bool ready()
    {
        if (std::string why; !managed(why)) {
            std::fprintf(stderr, "cannot run: %s\n", why.c_str());
            return false;
        }
        if (QProcess::execute("xdotool", {"getmouselocation"}) != 0) {
            std::fprintf(stderr, "cannot run: xdotool is missing (Debian package xdotool)\n");
            return false;
        }
        return true;
    }
    ~DrivenDisplay()
    {
        m_windowManager.terminate();
        m_windowManager.waitForFinished(5000);
    }

  private:
    QProcess m_windowManager;
};

inline constexpr const char* kPicomSample = "/usr/share/doc/picom/examples/picom.sample.conf";

// Xvfb, openbox and picom, stopped in the reverse order when it goes.
class BenchDesktop
{
  public:
    // Starts the display and what runs on it; false, with the reason in `why`, when a part did not.
    bool start(QSize size, const std::filesystem::path& folder, std::string& why)
    {
        m_display = startXvfb(m_server, size);
        if (m_display.empty()) {
            why = "Xvfb did not start";
            return false;
        }
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert("DISPLAY", QString::fromStdString(m_display));
        m_environment.remove("WAYLAND_DISPLAY");
        m_windowManager.setProcessEnvironment(m_environment);
        m_windowManager.setStandardOutputFile(QProcess::nullDevice());
        m_windowManager.setStandardErrorFile(QProcess::nullDevice());
        m_windowManager.start("openbox", {"--sm-disable"});
        if (!m_windowManager.waitForStarted(10000) ||
            !waitFor([&] { return !runTool(m_environment, "wmctrl", {"-m"}).isEmpty(); }, 20)) {
            why = "openbox did not start";
            return false;
        }
        std::ifstream sample(kPicomSample);
        if (!sample) {
            why = std::string("picom's sample configuration is missing (") + kPicomSample + ")";
            return false;
        }
        const std::filesystem::path configuration = folder / "picom.conf";
        {
            std::ofstream out(configuration);
            for (std::string line; std::getline(sample, line);)
                out << (line.rfind("vsync = true", 0) == 0 ? "vsync = false;" : line) << '\n';
        }
        m_compositor.setProcessEnvironment(m_environment);
        m_compositor.setStandardOutputFile(QProcess::nullDevice());
        m_compositor.setStandardErrorFile(QProcess::nullDevice());
        m_compositor.start("/usr/bin/picom", {"--config", QString::fromStdString(configuration.string())});
        // picom owns the compositing selection once it draws the screen.
        if (!m_compositor.waitForStarted(10000) || !waitFor([&] { return compositing(m_display); }, 20)) {
            why = "picom did not take the screen";
            return false;
        }
        return true;
    }
    ~BenchDesktop()
    {
        for (QProcess* process : {&m_compositor, &m_windowManager, &m_server}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    const std::string& display() const { return m_display; }
    const QProcessEnvironment& environment() const { return m_environment; }
    qint64 serverPid() const { return m_server.processId(); }

  private:
    QProcess m_server;
    QProcess m_windowManager;
    QProcess m_compositor;
    std::string m_display;
    QProcessEnvironment m_environment;
};

} // namespace velquist::bench
