/*
 * Owns one socket descriptor behind a mutex. Each of close, sendAndClose and the destructor moves
 * the descriptor into a local under the lock, so only one of them ever holds it, and it is closed
 * when that local leaves scope, after the lock is released. sendAndClose writes without blocking
 * and, whenever the socket is full, waits with poll until a single deadline fixed when the send
 * begins.
 */
#include "Ingestion/SocketConnection.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace velquist {

namespace {

// Waits until the socket takes more bytes; false at the deadline or when the peer is gone.
bool waitWritable(int descriptor, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // The remaining time is recomputed on each pass, so a poll cut short by a signal resumes
        // with only what is left before the deadline, not the full timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watch{descriptor, POLLOUT, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && (watch.revents & POLLOUT) && !(watch.revents & (POLLHUP | POLLERR));
    }
}

} // namespace

SocketConnection::SocketConnection(FileDescriptor descriptor) : m_descriptor(std::move(descriptor)) {}

SocketConnection::~SocketConnection()
{
    close();
}

bool SocketConnection::sendAndClose(std::string_view bytes, std::chrono::milliseconds timeout)
{
    // Taken out under the lock, so no other thread sees the number once it may be closed.
    FileDescriptor owned;
    {
        std::lock_guard lock(m_mutex);
        owned = std::move(m_descriptor);
    }
    if (!owned)
        return false;
    const int descriptor = owned.get();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool sent = true;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL keeps a vanished peer from raising SIGPIPE, and MSG_DONTWAIT keeps one send
        // from blocking past the deadline; a full socket reports EAGAIN and goes to waitWritable
        // instead.
        const ssize_t wrote = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable(descriptor, deadline))
            continue;
        // Reached on a send that wrote nothing, on any other error, and on a timeout or hangup
        // from waitWritable; the descriptor is still closed when `owned` leaves scope.
        sent = false;
        break;
    }
    return sent;
}

void SocketConnection::close()
{
    FileDescriptor owned;
    {
        std::lock_guard lock(m_mutex);
        owned = std::move(m_descriptor);
    }
    // Closed here, outside the lock.
}

bool SocketConnection::isOpen() const
{
    return descriptor() >= 0;
}

int SocketConnection::descriptor() const
{
    std::lock_guard lock(m_mutex);
    return m_descriptor.get();
}

} // namespace velquist
