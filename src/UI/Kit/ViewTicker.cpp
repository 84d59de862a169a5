#include "UI/Kit/ViewTicker.h"

#include "UI/Kit/KeptBackdrop.h"

#include <algorithm>
#include <vector>

namespace velquist {

namespace {

// The minute's channel is keyed apart from every interval.
constexpr std::chrono::milliseconds kMinuteChannel{-1};

std::chrono::milliseconds channelOf(ViewTicker::Period period)
{
    switch (period) {
    case ViewTicker::Period::frame:
        return ViewTicker::kFrameInterval;
    case ViewTicker::Period::step:
        return ViewTicker::kStepInterval;
    case ViewTicker::Period::minute:
        break;
    }
    return kMinuteChannel;
}

} // namespace

struct ViewTicker::Subscription::State
{
    State(Scheduler& s, const Clock& c) : scheduler(s), clock(c) {}

    Scheduler& scheduler;
    const Clock& clock;
    struct Listener
    {
        std::function<void()> onTick;
        std::function<void()> onEnd;
    };
    struct Channel
    {
        std::map<std::uint64_t, Listener> listeners;
        ScheduledTimer timer;
    };
    // Channels stay once made (there are a handful of paces), so a listener that ends the last
    // subscription of its own channel while it runs leaves nothing dangling.
    std::map<std::chrono::milliseconds, Channel> channels;
    std::uint64_t nextId = 1;

    // A pace slower than the step clock's rides on it while it runs: its listeners are called on
    // every step instead of on a timer of their own, so an open panel whose spinners turn wakes
    // once per step for its sprites too, and paints them in one pass. Listeners read the time, so
    // sampling more often only finds a new picture sooner.
    static bool canRide(std::chrono::milliseconds key) { return key > kStepInterval; }
    bool stepRuns() const
    {
        const auto found = channels.find(kStepInterval);
        return found != channels.end() && !found->second.listeners.empty();
    }
    bool rides(std::chrono::milliseconds key) const { return canRide(key) && stepRuns(); }

    void start(std::chrono::milliseconds key)
    {
        if (key == kMinuteChannel) {
            armMinute();
            return;
        }
        if (rides(key))
            return;
        channels[key].timer =
            ScheduledTimer(scheduler, scheduler.scheduleRepeating(key, [this, key] { fire(key); }));
    }

    // The step clock started or stopped: the slower paces leave their timers for it, or take them
    // up again.
    void retimeRiders()
    {
        for (auto& [key, channel] : channels) {
            if (!canRide(key) || channel.listeners.empty())
                continue;
            if (stepRuns())
                channel.timer.cancel();
            else if (!channel.timer.isActive())
                start(key);
        }
    }

    // Re-armed at each boundary from the wall clock, so the pills turn over on the minute even
    // when a timer fires late.
    void armMinute()
    {
        using namespace std::chrono;
        const auto sinceEpoch = duration_cast<milliseconds>(clock.now().time_since_epoch()).count();
        const auto intoMinute = ((sinceEpoch % 60000) + 60000) % 60000;
        channels[kMinuteChannel].timer =
            ScheduledTimer(scheduler, scheduler.schedule(milliseconds(60000 - intoMinute), [this] {
                armMinute();
                fire(kMinuteChannel);
            }));
    }

    void fire(std::chrono::milliseconds key)
    {
        // What the listeners redraw over kept pixels is drawn and sent once they are all done.
        const KeptBackdrop::Batch batch;
        // A listener may end its own or another subscription while it runs.
        Channel& c = channels[key];
        std::vector<std::uint64_t> ids;
        ids.reserve(c.listeners.size());
        for (const auto& [id, listener] : c.listeners)
            ids.push_back(id);
        for (const std::uint64_t id : ids) {
            const auto it = c.listeners.find(id);
            if (it == c.listeners.end())
                continue;
            const std::function<void()> listener = it->second.onTick;
            listener();
        }
        if (key != kStepInterval)
            return;
        std::vector<std::chrono::milliseconds> riders;
        for (const auto& [other, channel] : channels) {
            if (canRide(other) && !channel.listeners.empty())
                riders.push_back(other);
        }
        for (const std::chrono::milliseconds rider : riders) {
            if (rides(rider))
                fire(rider);
        }
    }

    void remove(std::chrono::milliseconds key, std::uint64_t id)
    {
        Channel& c = channels[key];
        c.listeners.erase(id);
        if (!c.listeners.empty())
            return;
        c.timer.cancel();
        if (key == kStepInterval)
            retimeRiders();
    }

    Subscription add(const std::shared_ptr<State>& self, std::chrono::milliseconds key,
                     std::function<void()> onTick, std::function<void()> onEnd)
    {
        Channel& c = channels[key];
        const std::uint64_t id = nextId++;
        const bool first = c.listeners.empty();
        c.listeners.emplace(id, Listener{std::move(onTick), std::move(onEnd)});
        if (first) {
            start(key);
            if (key == kStepInterval)
                retimeRiders();
        }
        return Subscription(self, key, id);
    }

    bool isRunning(std::chrono::milliseconds key) const
    {
        const auto found = channels.find(key);
        if (found == channels.end())
            return false;
        return found->second.timer.isActive() || (rides(key) && !found->second.listeners.empty());
    }
};

ViewTicker::Subscription& ViewTicker::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_owner = std::move(other.m_owner);
        m_channel = other.m_channel;
        m_id = other.m_id;
        other.m_owner.reset();
        other.m_id = 0;
    }
    return *this;
}

void ViewTicker::Subscription::reset()
{
    if (const auto owner = m_owner.lock(); owner && m_id != 0)
        owner->remove(m_channel, m_id);
    m_owner.reset();
    m_id = 0;
}

ViewTicker::ViewTicker(Scheduler& scheduler, const Clock& clock, QThreadPool* workers)
    : m_state(std::make_shared<Subscription::State>(scheduler, clock)), m_workers(workers)
{
}

ViewTicker::~ViewTicker()
{
    // The listeners hear of the end once the ticker is gone, so what they do then (end a run,
    // close a window) meets no half-torn ticker and no subscription that is still live.
    std::vector<std::function<void()>> ends;
    for (auto& [key, channel] : m_state->channels)
        for (auto& [id, listener] : channel.listeners)
            if (listener.onEnd)
                ends.push_back(std::move(listener.onEnd));
    m_state.reset();
    for (const auto& end : ends)
        end();
}

const Clock& ViewTicker::clock() const
{
    return m_state->clock;
}

ViewTicker::Subscription ViewTicker::subscribe(Period period, std::function<void()> onTick,
                                               std::function<void()> onEnd)
{
    return m_state->add(m_state, channelOf(period), std::move(onTick), std::move(onEnd));
}

ViewTicker::Subscription ViewTicker::subscribe(std::chrono::milliseconds interval,
                                               std::function<void()> onTick, std::function<void()> onEnd)
{
    return m_state->add(m_state, std::max(interval, std::chrono::milliseconds(1)), std::move(onTick),
                        std::move(onEnd));
}

bool ViewTicker::isRunning(Period period) const
{
    return m_state->isRunning(channelOf(period));
}

bool ViewTicker::isRunning(std::chrono::milliseconds interval) const
{
    return m_state->isRunning(std::max(interval, std::chrono::milliseconds(1)));
}

} // namespace velquist
