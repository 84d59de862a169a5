/*
 * Sends a single remote-control command to a running kitty over its Unix socket and returns
 * kitty's parsed answer, blocking the calling thread until the answer arrives or the timeout ends.
 * socketPath turns the listen address into a filesystem or abstract socket name. frame wraps the
 * command as JSON between start and end markers. parse recognises a complete framed answer among
 * the bytes read so far. send connects without blocking and waits on poll, with one deadline
 * spanning connect, write and read. Any failure returns a default Reply.
 */
#include "Terminal/KittyRemoteControl.h"

#include "Shared/FileDescriptor.h"
#include "Shared/Json.h"
#include "Shared/Log.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velquist {

namespace {

// Requests and answers are both framed between these two markers.
constexpr std::string_view kStart = "\x1bP@kitty-cmd";
constexpr std::string_view kEnd = "\x1b\\";
// The oldest protocol version that has the commands asked here: a newer one than the running
// kitty's would be refused.
const nlohmann::json kVersion = {0, 14, 2};
// An answer to a command that asks nothing back is a few dozen bytes; a list of windows, a few
// kilobytes each.
constexpr std::size_t kMostReply = 4 * 1024 * 1024;

using Deadline = std::chrono::steady_clock::time_point;

// Clamped at zero, so once the deadline has passed, poll checks once and returns without waiting.
int msLeft(Deadline deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// Waits for `events` on `fd` until the deadline.
bool ready(int fd, short events, Deadline deadline)
{
    for (;;) {
        pollfd poller{fd, events, 0};
        const int result = ::poll(&poller, 1, msLeft(deadline));
        // A hang-up or error also counts as ready, so the following send or recv runs and reports
        // the failure itself.
        if (result > 0)
            return (poller.revents & (events | POLLHUP | POLLERR)) != 0;
        // An interrupted poll retries with the time left recomputed, so the deadline stays fixed.
        if (result == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

std::optional<std::string> KittyRemoteControl::socketPath(const std::string& listenOn)
{
    constexpr std::string_view unixScheme = "unix:";
    if (!listenOn.starts_with(unixScheme))
        return std::nullopt;
    std::string path = listenOn.substr(unixScheme.size());
    // Rejecting a size equal to sun_path leaves room for a terminating NUL. "unix:@name" names an
    // abstract socket, marked by a leading NUL byte instead of the '@'.
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path))
        return std::nullopt;
    if (path.front() == '@')
        path.front() = '\0';
    else if (path.front() != '/')
        return std::nullopt;
    return path;
}

std::string KittyRemoteControl::frame(const std::string& command, const nlohmann::json& payload)
{
    nlohmann::json body = {{"cmd", command}, {"version", kVersion}};
    // A null payload leaves the key out, for commands that take no arguments.
    if (!payload.is_null())
        body["payload"] = payload;
    return std::string(kStart) + Json::dump(body) + std::string(kEnd);
}

std::optional<KittyRemoteControl::Reply> KittyRemoteControl::parse(std::string_view bytes)
{
    const auto start = bytes.find(kStart);
    // No complete frame yet means "read more", until more than kMostReply bytes have come. Then a
    // default Reply ends the read loop in send.
    if (start == std::string_view::npos)
        return bytes.size() > kMostReply ? std::optional(Reply{}) : std::nullopt;
    const auto end = bytes.find(kEnd, start + kStart.size());
    if (end == std::string_view::npos)
        return bytes.size() > kMostReply ? std::optional(Reply{}) : std::nullopt;
    const auto body = Json::parse(bytes.substr(start + kStart.size(), end - start - kStart.size()));
    Reply reply;
    // A malformed body, or one without a boolean "ok", still ends the read, but leaves spoken
    // unset.
    if (!body || !body->is_object())
        return reply;
    const auto ok = Json::boolean(*body, "ok");
    if (!ok)
        return reply;
    reply.spoken = true;
    reply.ok = *ok;
    reply.error = Json::string(*body, "error").value_or("");
    // A string is kept as it is; any other non-null value is kept as its JSON text.
    if (const auto data = body->find("data"); data != body->end() && !data->is_null())
        reply.data = data->is_string() ? data->get<std::string>() : Json::dump(*data);
    return reply;
}

KittyRemoteControl::Reply KittyRemoteControl::send(const std::string& listenOn, const std::string& command,
                                                   const nlohmann::json& payload,
                                                   std::chrono::milliseconds timeout)
{
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    const auto path = socketPath(listenOn);
    if (!path)
        return {};
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket)
        return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path->data(), path->size());
    // An abstract name (front byte NUL) is counted without a terminator. A path counts its NUL
    // too, e.g. "/tmp/k" gives offset plus 7.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + path->size() + (path->front() ? 1 : 0));
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // The socket is non-blocking: EINPROGRESS, or EAGAIN when the listener's backlog is full,
        // means wait until writable and then read SO_ERROR for the outcome.
        if (errno != EINPROGRESS && errno != EAGAIN) {
            Log::debug("focus", "kitty's socket " + listenOn + ": " + std::strerror(errno));
            return {};
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (!ready(socket.get(), POLLOUT, deadline) ||
            ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return {};
    }
    const std::string request = frame(command, payload);
    std::size_t written = 0;
    while (written < request.size()) {
        const ssize_t sent =
            ::send(socket.get(), request.data() + written, request.size() - written, MSG_NOSIGNAL);
        if (sent > 0) {
            written += std::size_t(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!ready(socket.get(), POLLOUT, deadline))
                return {};
        } else {
            return {};
        }
    }
    std::string answer;
    char buffer[4096];
    for (;;) {
        // Checked before each read, so a complete answer ends the call without waiting for kitty
        // to close the socket.
        if (const auto reply = parse(answer))
            return *reply;
        if (!ready(socket.get(), POLLIN, deadline)) {
            Log::debug("focus", "kitty said nothing in time on " + listenOn);
            return {};
        }
        const ssize_t got = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (got > 0)
            answer.append(buffer, std::size_t(got));
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            return {};
    }
}

} // namespace velquist
