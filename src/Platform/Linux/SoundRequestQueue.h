#pragma once

#include "Platform/Clock.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velquist {

// The sounds waiting to be started, on a thread of their own, so that what may wait on the sound
// server never holds the main thread. However fast sounds are asked for, it cannot pile up:
// - each channel waits with its newest sound only, so what waits is bounded by the channels;
// - the same sound on the same channel asked again within the repeat window plays once;
// - once the player reports the device missing, nothing is tried for a while, instead of looking
//   for the device again at every sound;
// - destroying it never waits for a sound being started: a player still busy is left to finish
//   on its own thread.
// `push` is for one thread (the main thread), which is also the only one reading the clock.
class SoundRequestQueue
{
  public:
    struct Request
    {
        std::string channel;
        std::filesystem::path file;
        double volume = 1.0;
        // A sound of a theme, when there is no file: the theme's name and the sound's.
        std::string theme = {};
        std::string event = {};
    };
    // Starts one sound; false when no sound device can be reached (the device is missing).
    using Player = std::function<bool(const Request&)>;

    struct Timing
    {
        std::chrono::milliseconds repeatWindow{500};
        std::chrono::milliseconds retryMissingDevice{60'000};
    };

    SoundRequestQueue(const Clock& clock, Player player, Timing timing);
    SoundRequestQueue(const Clock& clock, Player player)
        : SoundRequestQueue(clock, std::move(player), Timing{})
    {
    }
    // Stops, as `stop` does.
    ~SoundRequestQueue();
    SoundRequestQueue(const SoundRequestQueue&) = delete;
    SoundRequestQueue& operator=(const SoundRequestQueue&) = delete;

    void push(Request request);
    // Sounds waiting to be started.
    std::size_t waitingCount() const;
    // Returns once nothing waits and the player is idle.
    void waitUntilIdle() const;
    // Drops what waits and ends the thread without waiting for a sound being started; returns
    // whether the player was left busy (it finishes on its own, holding what it captured).
    bool stop();

  private:
    struct State;

    const Clock& m_clock;
    const Timing m_timing;
    std::shared_ptr<State> m_state;
    // The last sound let through, per channel, and since when the device has been missing.
    // Per channel: what it last played (a file, or a theme's sound) and when.
    std::map<std::string, std::pair<std::string, Clock::Monotonic>> m_lastPushed;
    std::optional<Clock::Monotonic> m_missingSince;
};

} // namespace velquist
