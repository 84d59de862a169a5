/*
 * Starts a headless sway compositor in a private temporary folder and waits until its IPC socket
 * reports an output and its Wayland socket exists. Once it is up, a test can start clients on it,
 * ask for the first output and workspace rectangles, learn the X display sway gives its children,
 * and take screenshots. Every query is a one-shot IPC round trip: a framed request, then a 14-byte
 * header whose length field sizes the reply body. When the test is root, the folder and config go
 * to nobody and sway drops to that user before it starts.
 */
#include "support/SwaySession.h"

#include "Platform/Linux/IpcSocket.h"
#include "Platform/Linux/SwayWindowSystem.h"
#include "Shared/Json.h"
#include "support/NobodyProcess.h"
#include "support/base/ForkSafeCommand.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velquist::test {

namespace {

// Bounds both the wait for sway to come up and the wait in xDisplay for the started program to
// write its file.
constexpr auto startDeadline = std::chrono::seconds(60);

// Keeps only the last 2000 bytes, so a failure message carries the end of sway's log without
// growing without limit; an unreadable file gives an empty string.
std::string readTail(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

// Opens a fresh connection for each request. Returns none when the send fails or no full header
// arrives; the length is copied out of the header with memcpy rather than read through a cast
// pointer.
std::optional<std::string> request(const std::string& socketPath, std::uint32_t type,
                                   std::string_view payload = {})
{
    IpcSocket socket = IpcSocket::connect(socketPath);
    if (!socket.send(SwayWindowSystem::frame(type, payload)))
        return std::nullopt;
    const auto header = socket.receive(14);
    if (!header)
        return std::nullopt;
    std::uint32_t length = 0;
    std::memcpy(&length, header->data() + 6, sizeof length);
    return socket.receive(length);
}

// A node without "rect" gives none; any missing coordinate counts as 0.
std::optional<QRect> rectOf(const nlohmann::json& node)
{
    const nlohmann::json* rect = Json::member(node, "rect");
    if (!rect)
        return std::nullopt;
    return QRect(static_cast<int>(Json::integer(*rect, "x").value_or(0)),
                 static_cast<int>(Json::integer(*rect, "y").value_or(0)),
                 static_cast<int>(Json::integer(*rect, "width").value_or(0)),
                 static_cast<int>(Json::integer(*rect, "height").value_or(0)));
}

// A missing reply, unparsable JSON, a non-array or an empty array all give none; the constructor's
// readiness loop relies on this to keep polling.
std::optional<QRect> firstRect(const std::string& socketPath, std::uint32_t type)
{
    const auto reply = request(socketPath, type);
    const auto nodes = reply ? Json::parse(*reply) : std::nullopt;
    if (!nodes || !nodes->is_array() || nodes->empty())
        return std::nullopt;
    return rectOf(nodes->front());
}

} // namespace

// Each early return sets m_failure and leaves m_running false; the destructor still removes
// whatever was already made.
SwaySession::SwaySession(const std::string& config, bool asShipped)
{
    if (::access("/usr/bin/sway", X_OK) != 0) {
        m_failure = "sway is not installed";
        return;
    }
    // mkdtemp rewrites the trailing XXXXXX in place, so on success the array holds the new
    // folder's path.
    char pattern[] = "/tmp/velquist-sway-XXXXXX";
    if (!::mkdtemp(pattern)) {
        m_failure = "no temporary folder";
        return;
    }
    m_folder = pattern;
    const bool root = ::geteuid() == 0;
    // With asShipped, the system config is included ahead of the test's lines; otherwise fixed
    // border and gap settings come first, so the test's config can override them.
    if (asShipped)
        std::ofstream(m_folder / "config") << "include /etc/sway/config\n" << config;
    else
        std::ofstream(m_folder / "config") << "default_border none\ngaps inner 10\ngaps outer 10\n" << config;
    // Sway will not run as root, so the folder and config must belong to nobody for the dropped
    // compositor to read the config and create its sockets there.
    if (root) {
        for (const auto& file : {m_folder, m_folder / "config"}) {
            if (::chown(file.c_str(), nobody, nogroup) != 0) {
                m_failure = "cannot hand the runtime folder to nobody";
                return;
            }
        }
    }
    ::chmod(m_folder.c_str(), 0700);
    m_socket = (m_folder / "ipc.sock").string();
    const std::string log = (m_folder / "sway.log").string();

    // Built in the parent, so the child only redirects output and execs. HOME and XDG_RUNTIME_DIR
    // point at the folder so the sockets appear there; the backend is headless, with software
    // rendering and no input devices.
    const ForkSafeCommand sway({"/usr/bin/sway", "-c", (m_folder / "config").string()},
                               {"HOME=" + m_folder.string(), "XDG_RUNTIME_DIR=" + m_folder.string(),
                                "SWAYSOCK=" + m_socket, "WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                "WLR_LIBINPUT_NO_DEVICES=1", "PATH=/usr/bin:/bin"});
    m_sway = ::fork();
    // A process group of its own lets the destructor signal sway together with everything it
    // spawned.
    if (m_sway == 0) {
        ::setpgid(0, 0);
        // Groups are dropped before the uid, because a process that has already given up root can
        // no longer change them; exit code 126 shows up in the parent as an early exit.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0))
            ::_exit(126);
        // Opened after the privilege drop, so the log is written as nobody; readTail reads it when
        // the start fails.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        sway.exec();
    }
    if (m_sway < 0) {
        m_failure = "cannot fork";
        return;
    }

    // Ready when the socket answers a tree with an output and the Wayland socket is there.
    const auto deadline = std::chrono::steady_clock::now() + startDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // WNOHANG reaps an early exit without blocking; clearing m_sway stops the destructor from
        // signalling a pid that is already gone.
        if (::waitpid(m_sway, &status, WNOHANG) == m_sway) {
            m_sway = -1;
            m_failure = "sway exited at start: " + readTail(log);
            return;
        }
        // Scans until a display is found, ignoring lock files and anything that is not a socket.
        if (m_waylandDisplay.empty()) {
            for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
                const std::string name = entry.path().filename().string();
                if (name.starts_with("wayland-") && !name.ends_with(".lock") && entry.is_socket())
                    m_waylandDisplay = name;
            }
        }
        // Both must hold: clients need the Wayland socket, and the rectangle queries need an
        // output.
        if (!m_waylandDisplay.empty() && outputRect()) {
            m_running = true;
            return;
        }
        // Waiting for another process to come up: a short poll on nothing, bounded by the deadline.
        ::poll(nullptr, 0, 50);
    }
    // Sway may still be running here; the destructor stops it.
    m_failure = "sway did not answer in time: " + readTail(log);
}

SwaySession::~SwaySession()
{
    for (const pid_t client : m_clients) {
        ::kill(client, SIGKILL);
        ::waitpid(client, nullptr, 0);
    }
    // SIGTERM goes to the group first, then to sway itself; waitpid reaps it before the folder is
    // deleted.
    if (m_sway > 0) {
        ::kill(-m_sway, SIGTERM);
        ::kill(m_sway, SIGTERM);
        ::waitpid(m_sway, nullptr, 0);
    }
    std::error_code ignored;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ignored);
}

// Records the pid so the destructor kills and reaps the client; a failed fork (-1) is not
// recorded.
pid_t SwaySession::launch(const std::vector<std::string>& argv)
{
    const pid_t pid = spawn(argv);
    if (pid > 0)
        m_clients.push_back(pid);
    return pid;
}

// Spawned processes are not recorded, so the caller must reap them, as screenshot does; their
// output goes to /dev/null.
pid_t SwaySession::spawn(const std::vector<std::string>& argv) const
{
    const ForkSafeCommand command(argv, {"HOME=" + m_folder.string(), "XDG_RUNTIME_DIR=" + m_folder.string(),
                                         "WAYLAND_DISPLAY=" + m_waylandDisplay, "PATH=/usr/bin:/bin"});
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        command.exec();
    }
    return pid;
}

std::optional<QRect> SwaySession::outputRect() const
{
    constexpr std::uint32_t getOutputs = 3;
    return firstRect(m_socket, getOutputs);
}

std::optional<QRect> SwaySession::workspaceRect() const
{
    constexpr std::uint32_t getWorkspaces = 1;
    return firstRect(m_socket, getWorkspaces);
}

// The shell writes DISPLAY to a .part file and then renames it, so the polling loop never reads a
// half-written value.
std::optional<std::string> SwaySession::xDisplay()
{
    // Sway gives the programs it starts its X server's display: one of them writes it down.
    const std::filesystem::path file = m_folder / "display";
    constexpr std::uint32_t runCommand = 0;
    const std::string command = "exec echo \"$DISPLAY\" > " + file.string() + ".part && mv " + file.string() +
                                ".part " + file.string();
    // Sway answers without waiting for the started program, so the file is polled for afterwards.
    if (!request(m_socket, runCommand, command))
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + startDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::filesystem::exists(file)) {
            std::string display;
            std::getline(std::ifstream(file), display);
            // An empty value means sway handed its children no X display.
            if (display.empty())
                return std::nullopt;
            return display;
        }
        ::poll(nullptr, 0, 50);
    }
    return std::nullopt;
}

bool SwaySession::screenshot(const std::filesystem::path& png) const
{
    if (::access("/usr/bin/grim", X_OK) != 0)
        return false;
    const pid_t pid = spawn({"/usr/bin/grim", png.string()});
    int status = 0;
    // False when fork fails, the wait fails, or grim is killed or exits with a non-zero status.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace velquist::test
