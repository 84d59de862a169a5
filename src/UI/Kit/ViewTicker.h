#pragma once

#include "Core/Scheduler.h"
#include "Platform/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QThreadPool;

namespace velquist {

// The one clock of time-driven drawing: one timer per period for every view on screen (springs and
// eased runs on the frame clock, spinners and breathing accents on the step clock, sprite sheets at
// the pace they are drawn for, the elapsed pills on the wall-clock minute). A view subscribes while
// it moves and is shown and drops its subscription otherwise, so a panel at rest costs no timer at
// all, and a period's timer stops with its last subscriber. Listeners read the time from `clock()`.
class ViewTicker
{
  public:
    enum class Period {
        frame,  // every display frame, for motion the eye follows
        step,   // 20 times a second, for a spinner's steps and a slow breath
        minute, // on each wall-clock minute
    };
    static constexpr std::chrono::milliseconds kFrameInterval{16};
    // A spinner turns in 50 ms steps, and a 2.6 s breath moves its light by about 1 % between
    // steps: more updates would redraw pictures that look the same.
    static constexpr std::chrono::milliseconds kStepInterval{50};

    // Unsubscribes when destroyed or reset; safe to outlive the ticker.
    class Subscription
    {
      public:
        Subscription() = default;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        Subscription(Subscription&& other) noexcept { *this = std::move(other); }
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription() { reset(); }

        void reset();
        bool isActive() const { return !m_owner.expired() && m_id != 0; }

      private:
        friend class ViewTicker;
        struct State;
        Subscription(std::weak_ptr<State> owner, std::chrono::milliseconds channel, std::uint64_t id)
            : m_owner(std::move(owner)), m_channel(channel), m_id(id)
        {
        }
        std::weak_ptr<State> m_owner;
        // The channel's interval; the minute's is its own.
        std::chrono::milliseconds m_channel{0};
        std::uint64_t m_id = 0;
    };

    // `workers`, if given, draw ahead what a view's next steps will show (a spinner's pictures).
    ViewTicker(Scheduler& scheduler, const Clock& clock, QThreadPool* workers = nullptr);
    ~ViewTicker();
    ViewTicker(const ViewTicker&) = delete;
    ViewTicker& operator=(const ViewTicker&) = delete;

    const Clock& clock() const;
    QThreadPool* workers() const { return m_workers; }

    // Calls `onTick` on every tick of `period` until the subscription ends; `onEnd`, if given, runs
    // instead should the ticker go first (a run under way can then end where it was headed).
    [[nodiscard]] Subscription subscribe(Period period, std::function<void()> onTick,
                                         std::function<void()> onEnd = {});
    // Calls `onTick` every `interval` (at least 1 ms) until the subscription ends, for a picture
    // that changes at a pace of its own (a sprite sheet's frames): listeners at the same pace share
    // one timer. A pace slower than the step's is called on every step instead while the step
    // clock runs, so the views of a panel wake and paint together.
    [[nodiscard]] Subscription subscribe(std::chrono::milliseconds interval, std::function<void()> onTick,
                                         std::function<void()> onEnd = {});

    // Whether the period's listeners are called (exactly while it has subscribers).
    bool isRunning(Period period) const;
    bool isRunning(std::chrono::milliseconds interval) const;

  private:
    std::shared_ptr<Subscription::State> m_state;
    QThreadPool* m_workers;
};

} // namespace velquist
