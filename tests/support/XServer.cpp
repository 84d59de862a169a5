/*
 * Starts Xvfb, which picks a free display number itself and reports it, then connects with xcb. It
 * offers helpers to start openbox, run tools against the display, make windows that name an owner
 * pid and class, and write or read properties, including those a window manager publishes. Each
 * writer ends with sync, so other clients see the change. start calls stop first, so each retry
 * begins clean.
 */
#include "support/XServer.h"

#include "support/base/ForkSafeCommand.h"

#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velquist::test {

namespace {

// In the child: sends its output to /dev/null and replaces it with `command`.
[[noreturn]] void execQuietly(const ForkSafeCommand& command)
{
    // If the open fails, both dup2 calls fail too and the child keeps the parent's output.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    command.exec();
}

} // namespace

XServer::XServer(std::string screen) : XServer(std::vector<std::string>{std::move(screen)}) {}

// Up to five attempts; isRunning becomes true once a connection has no error.
XServer::XServer(std::vector<std::string> screens) : m_screens(std::move(screens))
{
    // Servers started side by side by parallel tests can race for a display number.
    for (int attempt = 0; attempt < 5 && !isRunning(); ++attempt)
        start();
}

XServer::~XServer()
{
    stop();
}

bool XServer::isRunning() const
{
    return m_connection && !xcb_connection_has_error(m_connection);
}

xcb_window_t XServer::root() const
{
    // Reads the first screen only, and needs a connection; it is not valid while isRunning is
    // false.
    return xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

void XServer::start()
{
    stop();
    int fds[2];
    // Without Xvfb or a pipe, the server is left not running.
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::pipe(fds) != 0)
        return;
    // Xvfb writes the display number it chose to this pipe once it is ready; TCP is off. Each
    // screen adds, for example, "-screen 0 640x480x24".
    std::vector<std::string> argv{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp"};
    for (std::size_t index = 0; index < m_screens.size(); ++index)
        argv.insert(argv.end(), {"-screen", std::to_string(index), m_screens[index]});
    const auto xvfb = ForkSafeCommand::inheriting(std::move(argv), {});
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(fds[0]);
        execQuietly(xvfb);
    }
    ::close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    char buffer[32] = {};
    // Waits up to 20 s; the buffer stays NUL-terminated, so a reply of "1\n" parses to 1 and gives
    // ":1".
    if (::poll(&ready, 1, 20000) == 1 && ::read(fds[0], buffer, sizeof buffer - 1) > 0)
        m_display = ":" + std::to_string(std::atoi(buffer));
    ::close(fds[0]);
    // If the connect fails, xcb returns a connection in error state, which isRunning reports as
    // not running.
    if (!m_display.empty())
        m_connection = xcb_connect(m_display.c_str(), nullptr);
}

void XServer::stop()
{
    // The window manager is stopped before the server it runs on.
    for (pid_t* child : {&m_windowManager, &m_pid}) {
        if (*child > 0) {
            ::kill(*child, SIGTERM);
            ::waitpid(*child, nullptr, 0);
        }
        *child = -1;
    }
    // An errored connection is disconnected too, since it still holds memory.
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_display.clear();
}

bool XServer::startWindowManager(const std::filesystem::path& home)
{
    if (!isRunning() || ::access("/usr/bin/openbox", X_OK) != 0)
        return false;
    const auto openbox = ForkSafeCommand::inheriting(
        {"/usr/bin/openbox", "--sm-disable"},
        {"DISPLAY=" + m_display, "HOME=" + home.string(), "XDG_CONFIG_HOME", "XDG_CACHE_HOME"});
    m_windowManager = ::fork();
    if (m_windowManager == 0)
        execQuietly(openbox);
    // The manager drops windows mapped while it starts: it is ready once it manages a probe window.
    const xcb_window_t probe = makeWindow(0, "probe", "Probe", false);
    const xcb_atom_t clients = atom("_NET_CLIENT_LIST");
    bool managed = false;
    // Up to 500 tries of 10 ms, about 5 s in all; every 20th try remaps the probe in case the
    // manager dropped it while starting.
    for (int i = 0; i < 500 && !managed; ++i) {
        if (i % 20 == 0) {
            xcb_unmap_window(m_connection, probe);
            xcb_map_window(m_connection, probe);
            sync();
        }
        QThread::msleep(10);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, root(), clients, XCB_ATOM_WINDOW, 0, 1024),
            nullptr);
        // The list is format 32, so the byte length divided by 4 gives the number of window ids.
        if (reply && reply->format == 32) {
            const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            managed = std::find(windows, windows + xcb_get_property_value_length(reply) / 4, probe) !=
                      windows + xcb_get_property_value_length(reply) / 4;
        }
        std::free(reply);
    }
    xcb_destroy_window(m_connection, probe);
    sync();
    return managed;
}

// Returns -1 when fork or waitpid fails or the tool dies by a signal; otherwise its exit status.
int XServer::run(const std::vector<std::string>& argv) const
{
    const auto command = ForkSafeCommand::inheriting(argv, {"DISPLAY=" + m_display});
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0)
        execQuietly(command);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

xcb_window_t XServer::makeWindow(pid_t owner, const std::string& instance, const std::string& windowClass,
                                 bool mapped, const char* type)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    const xcb_window_t window = xcb_generate_id(m_connection);
    // A 50x50 window at the origin of the first screen.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    // _NET_WM_PID holds the owner as a single 32-bit cardinal.
    const auto pid = static_cast<std::uint32_t>(owner);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    // WM_CLASS holds two NUL-terminated strings, instance then class, for example
    // "probe\0Probe\0".
    setProperty(window, "WM_CLASS", "STRING", instance + '\0' + windowClass + '\0');
    if (type) {
        const xcb_atom_t typeAtom = atom(type);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &typeAtom);
    }
    if (mapped)
        xcb_map_window(m_connection, window);
    sync();
    return window;
}

void XServer::setProperty(xcb_window_t window, const std::string& name, const std::string& type,
                          const std::string& bytes)
{
    // Format 8, so the length is counted in bytes.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(name), atom(type), 8,
                        static_cast<std::uint32_t>(bytes.size()), bytes.data());
    sync();
}

void XServer::setClientList(const std::vector<xcb_window_t>& windows)
{
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, root(), atom("_NET_CLIENT_LIST"),
                        XCB_ATOM_WINDOW, 32, static_cast<std::uint32_t>(windows.size()), windows.data());
    sync();
}

void XServer::setActiveWindow(xcb_window_t window)
{
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, root(), atom("_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &window);
    sync();
}

bool XServer::pressKey() const
{
    return ::access("/usr/bin/xdotool", X_OK) == 0 && run({"/usr/bin/xdotool", "key", "shift"}) == 0;
}

xcb_atom_t XServer::atom(const std::string& name) const
{
    // only_if_exists is 0, so the atom is created when missing; a failed reply gives
    // XCB_ATOM_NONE.
    const auto cookie =
        xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return result;
}

void XServer::sync() const
{
    // GetInputFocus serves as a cheap round trip; its reply is freed unread.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

std::string XServer::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) const
{
    // The length is in 32-bit units, so 1 << 20 allows 4 MiB; a type mismatch returns no value,
    // which gives an empty string.
    auto* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, 1 << 20), nullptr);
    if (!reply)
        return {};
    std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                      std::size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return value;
}

} // namespace velquist::test
