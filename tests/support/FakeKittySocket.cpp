/*
 * Listens on a Unix socket from the constructor, then a background thread in `serve` takes clients
 * one at a time. For each client it reads up to the closing escape sequence and records the
 * command under the mutex. It then either writes the `answer` callback's reply and closes, or
 * keeps the connection open. The destructor wakes that thread through a pipe and joins it before
 * it closes any descriptor or removes the socket path, so `serve` never polls a closed descriptor.
 */
#include "support/FakeKittySocket.h"

#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velquist::test {

FakeKittySocket::FakeKittySocket(std::filesystem::path path, Answer answer)
    : m_path(std::move(path)), m_answer(std::move(answer))
{
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero-initialised address keeps its last byte zero, so a path longer than `sun_path` is
    // cut short rather than left unterminated.
    std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 || ::pipe(m_wake) != 0)
        throw std::runtime_error("cannot listen on " + m_path.string());
    // The serving thread starts only after the listener and the wake pipe exist; any failure above
    // throws before it does.
    m_thread = std::thread([this] { serve(); });
}

FakeKittySocket::~FakeKittySocket()
{
    // Any byte on the pipe makes the poll in `serve` report the wake end readable, which ends its
    // loop; the join waits for that.
    [[maybe_unused]] const auto written = ::write(m_wake[1], "x", 1);
    m_thread.join();
    ::close(m_listener);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
    std::filesystem::remove(m_path);
}

std::vector<std::string> FakeKittySocket::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

std::string FakeKittySocket::framed(const std::string& json)
{
    return "\x1bP@kitty-cmd" + json + "\x1b\\";
}

void FakeKittySocket::serve()
{
    std::vector<int> held;
    for (;;) {
        pollfd polls[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(polls, 2, -1) < 0)
            continue;
        // The wake end is checked before accepting, so shutdown wins even when a client is waiting
        // at the same time.
        if (polls[1].revents)
            break;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::string bytes;
        char buffer[1024];
        std::size_t end = std::string::npos;
        // A client that closes or fails before sending the terminator leaves `end` at npos and is
        // dropped without being recorded.
        while ((end = bytes.find("\x1b\\")) == std::string::npos) {
            const ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0)
                break;
            bytes.append(buffer, std::size_t(got));
        }
        if (end == std::string::npos) {
            ::close(client);
            continue;
        }
        const std::string prefix = "\x1bP@kitty-cmd";
        // The command is what lies between the prefix and the terminator; without the prefix the
        // whole read is kept, terminator included, and bytes after the terminator are ignored
        // either way.
        const std::string command =
            bytes.starts_with(prefix) ? bytes.substr(prefix.size(), end - prefix.size()) : bytes;
        {
            std::lock_guard lock(m_mutex);
            m_commands.push_back(command);
        }
        if (const auto answer = m_answer(command)) {
            [[maybe_unused]] const auto written = ::write(client, answer->data(), answer->size());
            ::close(client);
        } else {
            // Unanswered clients stay open until shutdown, when they are closed after the loop.
            held.push_back(client);
        }
    }
    for (const int client : held)
        ::close(client);
}

} // namespace velquist::test
