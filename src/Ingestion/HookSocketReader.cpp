#include "Ingestion/HookSocketReader.h"

#include "Shared/Log.h"
#include "Shared/LogOutput.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace velquist {

namespace {

constexpr std::uint64_t kListenerKey = 0;
constexpr std::uint64_t kWakeKey = 1;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kEventBatch = 64;

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool control(int epoll, int operation, int descriptor, std::uint32_t events, std::uint64_t key)
{
    epoll_event event{};
    event.events = events;
    event.data.u64 = key;
    return ::epoll_ctl(epoll, operation, descriptor, &event) == 0;
}

} // namespace

HookSocketReader::HookSocketReader(std::size_t maxRequestBytes, std::size_t maxReading,
                                   std::chrono::milliseconds readDeadline, const Clock& clock,
                                   Callbacks callbacks)
    : m_maxBytes(maxRequestBytes), m_maxReading(maxReading), m_readDeadline(readDeadline), m_clock(clock),
      m_callbacks(std::move(callbacks))
{
    m_epoll.reset(::epoll_create1(EPOLL_CLOEXEC));
    m_wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!m_epoll || !m_wake || !control(m_epoll.get(), EPOLL_CTL_ADD, m_wake.get(), EPOLLIN, kWakeKey)) {
        Log::debug("hook", std::string("cannot watch hook connections: ") + std::strerror(errno));
        return;
    }
    m_thread = std::thread([this] { run(); });
}

HookSocketReader::~HookSocketReader()
{
    m_quit = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    // The connections still being read close with m_connections, the wake and epoll descriptors
    // with their members.
}

void HookSocketReader::setListener(int listener)
{
    std::lock_guard lock(m_mutex);
    if (m_listener >= 0)
        ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, m_listener, nullptr);
    m_listener = listener;
    m_resumeAcceptingAt = 0;
    if (listener >= 0 && !control(m_epoll.get(), EPOLL_CTL_ADD, listener, EPOLLIN, kListenerKey))
        Log::debug("hook", std::string("cannot watch the listener: ") + std::strerror(errno));
}

void HookSocketReader::closeExpired()
{
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable())
        return;
    const std::uint64_t asked = ++m_sweepsAsked;
    lock.unlock();
    wake();
    lock.lock();
    m_swept.wait(lock, [&] { return m_sweepsDone >= asked || m_quit; });
}

void HookSocketReader::wake()
{
    if (!m_wake)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto wrote = ::write(m_wake.get(), &one, sizeof one);
}

void HookSocketReader::run()
{
    std::array<epoll_event, kEventBatch> events;
    while (!m_quit) {
        // Interrupted (as by a stop and continue), it reports nothing: what came meanwhile is read
        // before any deadline is judged all the same.
        const int ready =
            ::epoll_wait(m_epoll.get(), events.data(), static_cast<int>(events.size()), waitMs());
        if (m_quit)
            break;
        if (ready < 0 && errno != EINTR) {
            Log::debug("hook", std::string("epoll_wait: ") + std::strerror(errno));
            break;
        }
        for (int i = 0; i < ready; ++i)
            handle(events[static_cast<std::size_t>(i)].data.u64, false);
        closeDue();
        handOn();
        if (m_sweepsSeen != 0) {
            std::lock_guard lock(m_mutex);
            m_sweepsDone = std::max(m_sweepsDone, std::exchange(m_sweepsSeen, 0));
            m_swept.notify_all();
        }
        if (m_resumeAcceptingAt != 0 && nowMs() >= m_resumeAcceptingAt) {
            std::lock_guard lock(m_mutex);
            m_resumeAcceptingAt = 0;
            if (m_listener >= 0)
                control(m_epoll.get(), EPOLL_CTL_MOD, m_listener, EPOLLIN, kListenerKey);
        }
    }
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_swept.notify_all();
}

void HookSocketReader::handle(std::uint64_t key, bool connectionsOnly)
{
    if (key == kListenerKey) {
        if (!connectionsOnly)
            acceptAll();
    } else if (key == kWakeKey) {
        // Left for the next wait, which sweeps after it.
        if (connectionsOnly)
            return;
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read(m_wake.get(), &count, sizeof count);
        std::lock_guard lock(m_mutex);
        m_sweepsSeen = m_sweepsAsked;
    } else {
        read(key);
    }
}

int HookSocketReader::waitMs() const
{
    long long wait = -1;
    if (!m_deadlines.empty()) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(m_deadlines.begin()->first - m_clock.monotonic());
        wait = std::max<long long>(0, left.count());
    }
    if (m_resumeAcceptingAt != 0) {
        const long long pause = std::max(0LL, m_resumeAcceptingAt - nowMs());
        wait = wait < 0 ? pause : std::min(wait, pause);
    }
    return static_cast<int>(std::min<long long>(wait, std::numeric_limits<int>::max()));
}

void HookSocketReader::closeDue()
{
    if (m_deadlines.empty())
        return;
    const auto now = m_clock.monotonic();
    while (!m_deadlines.empty() && m_deadlines.begin()->first <= now) {
        const std::uint64_t id = m_deadlines.begin()->second;
        // What came while the thread was kept from reading (the process stopped, a long hand-off)
        // is read first: a request that has ended is handed on, however late that is noticed.
        read(id);
        if (!m_connections.contains(id))
            continue;
        Log::debug("hook",
                   "request not ended within " + std::to_string(m_readDeadline.count()) + " ms; closed");
        finish(id, false);
    }
}

void HookSocketReader::acceptAll()
{
    std::lock_guard lock(m_mutex);
    // A batch per turn: what it accepts is handed on at the turn's end, and a flood that never lets
    // the listen queue run empty must not hold that back. The listener stays ready for the next.
    for (std::size_t accepted = 0; accepted < kEventBatch && m_listener >= 0 && m_resumeAcceptingAt == 0;) {
        FileDescriptor descriptor(::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!descriptor) {
            const int error = errno;
            switch (error) {
            case EAGAIN:
                return;
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            default:
                pauseAccepting(error);
                return;
            }
        }
        ++accepted;
        if (m_connections.size() >= m_maxReading) {
            descriptor.reset();
            // Counted, one line per thousand: the hook client saw its request sent.
            if (m_refused++ % 1000 == 0)
                Log::warning("hook", "too many hook connections at once; " + std::to_string(m_refused) +
                                         " closed unread so far");
            continue;
        }
        const std::uint64_t id = m_nextId++;
        const auto deadline = m_clock.monotonic() + m_readDeadline;
        m_connections.emplace(id, Connection{std::move(descriptor), {}, deadline});
        m_deadlines.emplace(deadline, id);
        ++m_reading;
        // Bytes that came with the connection are read at once: a hook client has usually sent its
        // whole request and its end by now, and such a connection never needs watching. It is
        // handed on at the end of the turn, after those accepted before it that have ended.
        read(id);
        const auto found = m_connections.find(id);
        if (found == m_connections.end())
            continue;
        // Level-triggered: bytes that came after the read above are reported at the next wait.
        if (control(m_epoll.get(), EPOLL_CTL_ADD, found->second.descriptor.get(), EPOLLIN | EPOLLRDHUP, id))
            found->second.watched = true;
        else
            finish(id, false);
    }
}

// Out of descriptors or memory, the connection waits in the listen queue: without a pause the
// level-triggered listener would wake the thread at once again. Any other error is the
// listener's end.
void HookSocketReader::pauseAccepting(int error)
{
    control(m_epoll.get(), EPOLL_CTL_MOD, m_listener, 0, kListenerKey);
    switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
        Log::debug("hook", std::string("cannot accept for now: ") + std::strerror(error));
        m_resumeAcceptingAt = nowMs() + kAcceptPauseMs;
        return;
    default:
        if (m_callbacks.listenerFailed)
            m_callbacks.listenerFailed(error);
    }
}

void HookSocketReader::read(std::uint64_t id)
{
    const auto found = m_connections.find(id);
    if (found == m_connections.end())
        return;
    Connection& connection = found->second;
    std::array<char, kReadChunk> chunk;
    for (;;) {
        const ssize_t got = ::recv(connection.descriptor.get(), chunk.data(), chunk.size(), 0);
        if (got > 0) {
            if (static_cast<std::size_t>(got) > m_maxBytes - std::min(m_maxBytes, connection.bytes.size())) {
                Log::debug("hook", "request over " + std::to_string(m_maxBytes) + " bytes; closed");
                finish(id, false);
                return;
            }
            connection.bytes.append(chunk.data(), static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The end of the stream; bytes gathered before a read error are tried like a request.
        finish(id, !connection.bytes.empty());
        return;
    }
}

// The count of connections being read drops only once the callback has taken the request on, so a
// request is always counted somewhere on its way.
void HookSocketReader::finish(std::uint64_t id, bool deliver)
{
    auto node = m_connections.extract(id);
    Connection& connection = node.mapped();
    m_deadlines.erase({connection.deadline, id});
    if (connection.watched)
        ::epoll_ctl(m_epoll.get(), EPOLL_CTL_DEL, connection.descriptor.get(), nullptr);
    if (deliver) {
        m_ended.push_back(Ended{id, std::move(connection.descriptor), std::move(connection.bytes)});
        return;
    }
    connection.descriptor.reset();
    --m_reading;
}

// A connection whose client ended its stream before a later one connected had its end in its
// socket when the later one was accepted, and epoll reports it readable from then on: reading all
// that epoll reports before handing anything on finds it ended, and accept order puts it first.
void HookSocketReader::handOn()
{
    if (m_ended.empty())
        return;
    readReady();
    std::sort(m_ended.begin(), m_ended.end(), [](const Ended& a, const Ended& b) { return a.id < b.id; });
    // The callback may be slow (it may parse): what ends meanwhile waits for the next turn.
    std::vector<Ended> ended = std::exchange(m_ended, {});
    for (Ended& request : ended) {
        if (m_callbacks.complete)
            m_callbacks.complete(std::move(request.descriptor), std::move(request.bytes));
        else
            request.descriptor.reset();
        --m_reading;
    }
}

// Every connection readable now, not only those the last wait reported (it reports a batch at a
// time, or nothing when interrupted); idle ones cost nothing. New connections and asks to sweep
// wait for the next turn, so a flood of them cannot keep this going. Once epoll reports less than
// a batch, the ready list has been walked to its end.
void HookSocketReader::readReady()
{
    std::array<epoll_event, kEventBatch> events;
    for (;;) {
        const int ready = ::epoll_wait(m_epoll.get(), events.data(), static_cast<int>(events.size()), 0);
        if (ready < 0 && errno == EINTR)
            continue;
        for (int i = 0; i < ready; ++i)
            handle(events[static_cast<std::size_t>(i)].data.u64, true);
        if (ready < static_cast<int>(events.size()))
            return;
    }
}

} // namespace velquist
