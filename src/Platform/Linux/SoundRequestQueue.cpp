/*
 * Plays sound requests one at a time on a worker thread through the Player function, dropping
 * repeats and keeping at most one waiting request per channel. push filters on the caller's side
 * and then queues; the filters are a back-off after a missing device and the same sound on the
 * same channel within repeatWindow. State::run takes requests in order and calls the player with
 * the lock released. When a play fails, it marks the device missing and clears the queue. State is
 * shared, so a detached thread keeps it alive.
 */
#include "Platform/Linux/SoundRequestQueue.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace velquist {

// Shared with the thread, which may outlive the queue while a sound is being started.
struct SoundRequestQueue::State
{
    explicit State(Player play) : player(std::move(play)) {}

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            // Stopping takes precedence over requests still waiting.
            changed.wait(lock, [this] { return stopped || !waiting.empty(); });
            if (stopped)
                return;
            Request request = std::move(waiting.front());
            waiting.pop_front();
            playing = true;
            // The lock is released while the player runs, so push, stop and waitingCount do not
            // wait for a sound.
            lock.unlock();
            const bool reached = player(request);
            lock.lock();
            playing = false;
            if (!reached) {
                // The player returned false. Later pushes are dropped until retryMissingDevice has
                // passed.
                deviceMissing = true;
                waiting.clear();
            }
            // This wakes waitUntilIdle after every request, whether it was played or failed.
            idle.notify_all();
        }
    }

    const Player player;
    mutable std::mutex mutex;
    std::condition_variable changed;
    mutable std::condition_variable idle;
    // At most one request per channel, oldest channel first.
    std::deque<Request> waiting;
    bool playing = false;
    bool stopped = false;
    std::atomic<bool> deviceMissing{false};
    std::thread thread;
};

SoundRequestQueue::SoundRequestQueue(const Clock& clock, Player player, Timing timing)
    : m_clock(clock), m_timing(timing), m_state(std::make_shared<State>(std::move(player)))
{
    // The thread holds its own shared_ptr to State, so the state outlives this queue if the thread
    // is detached.
    m_state->thread = std::thread([state = m_state] { state->run(); });
}

SoundRequestQueue::~SoundRequestQueue()
{
    stop();
}

bool SoundRequestQueue::stop()
{
    bool busy = false;
    {
        std::lock_guard lock(m_state->mutex);
        // Once the thread has been joined or detached it is no longer joinable, so a second stop
        // returns false.
        if (!m_state->thread.joinable())
            return false;
        m_state->stopped = true;
        m_state->waiting.clear();
        busy = m_state->playing;
    }
    m_state->changed.notify_all();
    m_state->idle.notify_all();
    // While the player runs, the thread is detached instead of blocking on it. When it relocks, it
    // sees stopped and returns.
    if (busy)
        m_state->thread.detach();
    else
        m_state->thread.join();
    return busy;
}

void SoundRequestQueue::push(Request request)
{
    const auto now = m_clock.monotonic();
    if (m_state->deviceMissing) {
        // The back-off counts from the first push after the failure. With a 5 s retry, pushes at 0
        // s and 3 s are dropped, and the push at 5 s clears the flag and queues.
        if (!m_missingSince)
            m_missingSince = now;
        if (now - *m_missingSince < m_timing.retryMissingDevice)
            return;
        m_missingSince.reset();
        m_state->deviceMissing = false;
    }
    std::string sound = request.file.string();
    sound += '\n';
    sound += request.theme;
    sound += '\n';
    sound += request.event;
    const auto last = m_lastPushed.find(request.channel);
    // A sound is identified by file, theme and event joined with newlines. The same sound on the
    // same channel within repeatWindow is dropped.
    if (last != m_lastPushed.end() && last->second.first == sound &&
        now - last->second.second < m_timing.repeatWindow)
        return;
    m_lastPushed[request.channel] = {std::move(sound), now};
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopped)
            return;
        auto& waiting = m_state->waiting;
        const auto same = std::find_if(waiting.begin(), waiting.end(), [&](const Request& queued) {
            return queued.channel == request.channel;
        });
        if (same != waiting.end())
            *same = std::move(request);
        else
            waiting.push_back(std::move(request));
    }
    m_state->changed.notify_all();
}

std::size_t SoundRequestQueue::waitingCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->waiting.size();
}

void SoundRequestQueue::waitUntilIdle() const
{
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(
        lock, [this] { return m_state->stopped || (!m_state->playing && m_state->waiting.empty()); });
}

} // namespace velquist
