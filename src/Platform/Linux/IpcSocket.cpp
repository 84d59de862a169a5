/*
 * Unix stream socket client for compositor IPC that never blocks: connect sets one deadline, and
 * send and the receive calls try the call first and go to wait only on EAGAIN. wait polls the
 * socket together with the optional cancel descriptor until that deadline. A thrown cancel or a
 * passed deadline fails the operation. Reply sizes are capped at maxReplyBytes.
 */
#include "Platform/Linux/IpcSocket.h"

#include "Platform/Linux/IpcCancel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace velquist {

IpcSocket IpcSocket::connect(const std::string& path, std::chrono::milliseconds timeout,
                             const IpcCancel* cancel)
{
    IpcSocket socket;
    // An already-thrown cancel returns a closed socket without touching the file system.
    if (cancel && cancel->isCancelled())
        return socket;
    // -1 with no cancel, which poll skips.
    socket.m_cancel = cancel ? cancel->fd() : -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit with its terminating NUL in the zeroed address: a sun_path of N bytes
    // takes paths of at most N-1.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return socket;
    std::memcpy(address.sun_path, path.data(), path.size());
    socket.m_fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.m_fd)
        return socket;
    // The deadline covers every later wait on this socket together, not each call.
    socket.extendDeadline(timeout);
    // A local connect either completes, fails or (with a full backlog) reports EAGAIN at once.
    if (::connect(socket.m_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        socket.close();
    return socket;
}

void IpcSocket::extendDeadline(std::chrono::milliseconds timeout)
{
    m_deadline = std::chrono::steady_clock::now() + timeout;
}

void IpcSocket::close()
{
    m_fd.reset();
}

bool IpcSocket::wait(short events)
{
    // The time left is recomputed each turn so EINTR retries do not extend the deadline; true only
    // when the socket is ready and the cancel is not.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_deadline - std::chrono::steady_clock::now());
        // Less than a millisecond left counts as passed, e.g. 0.6 ms truncates to 0.
        if (left.count() <= 0)
            return false;
        pollfd entries[] = {{m_fd.get(), events, 0}, {m_cancel, POLLIN, 0}};
        // A negative descriptor is skipped by poll.
        const int ready = ::poll(entries, 2, static_cast<int>(left.count()));
        // The cancel is checked before readiness, so a thrown cancel wins even when data is
        // waiting.
        if (entries[1].revents != 0)
            return false;
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool IpcSocket::send(std::string_view bytes)
{
    while (m_fd.valid() && !bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        const ssize_t written = ::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            if (!wait(POLLOUT))
                return false;
        } else {
            return false;
        }
    }
    // A socket that is not open sends nothing and reports false.
    return m_fd.valid();
}

std::optional<std::string> IpcSocket::receive(std::size_t size)
{
    // Reads until exactly `size` bytes arrive; short reads simply continue, and size 0 on an open
    // socket gives an empty string.
    if (!m_fd.valid() || size > maxReplyBytes)
        return std::nullopt;
    std::string bytes(size, '\0');
    std::size_t have = 0;
    while (have < size) {
        const ssize_t got = ::recv(m_fd.get(), bytes.data() + have, size - have, 0);
        if (got > 0) {
            have += static_cast<std::size_t>(got);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && errno == EAGAIN) {
            if (!wait(POLLIN))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

std::optional<std::string> IpcSocket::receiveAll()
{
    std::string bytes;
    char chunk[16384];
    while (m_fd.valid()) {
        const ssize_t got = ::recv(m_fd.get(), chunk, sizeof chunk, 0);
        if (got > 0) {
            // The cap is checked before appending, so one byte beyond maxReplyBytes fails the
            // whole reply.
            if (bytes.size() + static_cast<std::size_t>(got) > maxReplyBytes)
                return std::nullopt;
            bytes.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return bytes;
        } else if (errno == EINTR) {
            continue;
        } else if (errno != EAGAIN || !wait(POLLIN)) {
            return std::nullopt;
        }
    }
    // Reached only when the socket was never open.
    return std::nullopt;
}

bool IpcSocket::receiveAvailable(std::string& buffer)
{
    char chunk[16384];
    while (m_fd.valid()) {
        // Never waits: reads until EAGAIN and returns true; end of file, another error or passing
        // maxReplyBytes returns false, keeping bytes already appended.
        const ssize_t got = ::recv(m_fd.get(), chunk, sizeof chunk, 0);
        if (got > 0) {
            if (buffer.size() + static_cast<std::size_t>(got) > maxReplyBytes)
                return false;
            buffer.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return false;
        } else if (errno == EINTR) {
            continue;
        } else {
            return errno == EAGAIN;
        }
    }
    return false;
}

} // namespace velquist
