#pragma once

// The application's hook socket as the hook client speaks it, for the benchmarks that feed the real
// application: one request per connection, its meta naming the process that sent it.

#include "ProcessFigures.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velquist::bench {

inline int connectTo(const std::filesystem::path& socket)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Writes all of `bytes`; false when the connection refused them.
inline bool sendAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (wrote <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// Opens a connection and sends one whole request, ending its stream; the connection, or -1. The
// caller reads the answer (or holds the connection, as a waiting hook client does) and closes it.
inline int openRequest(const std::filesystem::path& socket, std::string_view bytes)
{
    const int fd = connectTo(socket);
    if (fd < 0)
        return -1;
    if (!sendAll(fd, bytes)) {
        ::close(fd);
        return -1;
    }
    ::shutdown(fd, SHUT_WR);
    return fd;
}

// One ordinary hook request, sent as the hook client sends it: the request, the end of its
// stream, then waiting for the application to close the connection.
inline bool sendEvent(const std::filesystem::path& socket, std::string_view bytes)
{
    const int fd = openRequest(socket, bytes);
    if (fd < 0)
        return false;
    pollfd watch{fd, POLLIN, 0};
    char sink[64];
    while (::poll(&watch, 1, 5000) > 0 && ::recv(fd, sink, sizeof sink, 0) > 0) {
    }
    ::close(fd);
    return true;
}

// The hook client's meta for a request sent from `pid`, whose ancestors (the agent's shell, its
// terminal) are `ancestors`, for the agent `engine`; none means a request with no process.
inline std::string hookMeta(const std::string& engine, std::optional<int> pid = std::nullopt,
                            const std::vector<int>& ancestors = {})
{
    if (!pid)
        return R"({"engine":")" + engine + R"("})";
    std::string chain;
    for (const int ancestor : ancestors)
        chain += (chain.empty() ? "" : ",") + std::to_string(ancestor);
    return R"({"tty":null,"ttyOwnerPid":null,"ancestorPids":[)" + chain + R"(],"pid":)" +
           std::to_string(*pid) + R"(,"ppid":)" + std::to_string(ancestors.empty() ? 1 : ancestors.front()) +
           R"(,"engine":")" + engine + R"(","env":{}})";
}

// A Claude Code hook request of event `name` for `session`; a tool event runs a command numbered
// `serial`.
inline std::string hookEvent(const std::string& name, const std::string& session, int serial,
                             const std::string& meta = hookMeta("claude"))
{
    std::string payload =
        R"({"hook_event_name":")" + name + R"(","session_id":")" + session + R"(","cwd":"/home/dev/project")";
    if (name == "PreToolUse" || name == "PostToolUse" || name == "PermissionRequest")
        payload +=
            R"(,"tool_name":"Bash","tool_input":{"command":"make test-)" + std::to_string(serial) + "\"}";
    payload += "}";
    return R"({"payload":)" + payload + R"(,"meta":)" + meta + "}";
}

// Waits until the main thread of `pid` is quiet (under a quarter of a core for two half-second
// windows in a row); returns the time at which the quiet began, or none after `timeout`.
inline std::optional<std::chrono::steady_clock::time_point> waitUntilHandled(qint64 pid,
                                                                             std::chrono::seconds timeout)
{
    using namespace std::chrono_literals;
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + timeout;
    int quietWindows = 0;
    Steady::time_point quietSince;
    while (Steady::now() < deadline) {
        const auto start = Steady::now();
        const double before = threadCpuSeconds(pid, pid);
        std::this_thread::sleep_for(500ms);
        const double after = threadCpuSeconds(pid, pid);
        if (before < 0 || after < 0)
            return std::nullopt;
        const double share = (after - before) / std::chrono::duration<double>(Steady::now() - start).count();
        if (share < 0.25) {
            if (quietWindows++ == 0)
                quietSince = start;
            if (quietWindows >= 2)
                return quietSince;
        } else {
            quietWindows = 0;
        }
    }
    return std::nullopt;
}

} // namespace velquist::bench
