#include "Platform/Linux/SoundRequestQueue.h"
#include "support/ManualScheduler.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <vector>

using namespace velquist;
using namespace std::chrono_literals;
using Request = SoundRequestQueue::Request;

namespace {

// A sound system whose first `play` holds until the test opens the gate, and that records what it
// was asked to start. Shared with the player, which may outlive the queue.
struct GatedPlayer : std::enable_shared_from_this<GatedPlayer>
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    bool entered = false;
    bool deviceThere = true;
    std::vector<std::string> started;

    SoundRequestQueue::Player player()
    {
        return [self = shared_from_this()](const Request& request) {
            std::unique_lock lock(self->mutex);
            self->entered = true;
            self->changed.notify_all();
            self->changed.wait(lock, [&] { return self->open; });
            self->started.push_back(request.channel + " " + request.file.string());
            self->changed.notify_all();
            return self->deviceThere;
        };
    }
    void waitUntilEntered()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    std::vector<std::string> startedSoFar()
    {
        std::lock_guard lock(mutex);
        return started;
    }
};

} // namespace

// Every busy-to-idle change of a flood asks for the completion sound while the sound server is
// slow: what waits stays one per channel, and repeats within the window play once.
TEST(SoundRequestQueueTest, AFloodOfSoundsWaitsAsOnePerChannel)
{
    test::ManualScheduler clock;
    auto sound = std::make_shared<GatedPlayer>();
    SoundRequestQueue queue(clock, sound->player());
    queue.push({"done", "/a.wav", 1});
    sound->waitUntilEntered();
    for (int i = 0; i < 10'000; ++i) {
        queue.push({"done", "/a.wav", 1});
        queue.push({"permission", "/b.wav", 1});
        clock.advance(100ms);
        ASSERT_LE(queue.waitingCount(), 2u);
    }
    sound->release();
    queue.waitUntilIdle();
    EXPECT_EQ(sound->startedSoFar(),
              (std::vector<std::string>{"done /a.wav", "permission /b.wav", "done /a.wav"}));
}

TEST(SoundRequestQueueTest, RepeatsOfOneSoundWithinTheWindowPlayOnce)
{
    test::ManualScheduler clock;
    auto sound = std::make_shared<GatedPlayer>();
    sound->release();
    SoundRequestQueue queue(clock, sound->player(), {.repeatWindow = 500ms, .retryMissingDevice = 60s});
    for (int i = 0; i < 10; ++i) {
        queue.push({"done", "/a.wav", 1});
        queue.waitUntilIdle();
        clock.advance(100ms);
    }
    // Another sound on the channel is no repeat.
    queue.push({"done", "/other.wav", 1});
    queue.waitUntilIdle();
    EXPECT_EQ(sound->startedSoFar(),
              (std::vector<std::string>{"done /a.wav", "done /a.wav", "done /other.wav"}));
}

TEST(SoundRequestQueueTest, AMissingDeviceIsLookedForOnceAMinuteNotAtEverySound)
{
    test::ManualScheduler clock;
    auto sound = std::make_shared<GatedPlayer>();
    sound->release();
    sound->deviceThere = false;
    SoundRequestQueue queue(clock, sound->player(), {.repeatWindow = 500ms, .retryMissingDevice = 60s});
    for (int i = 0; i < 1200; ++i) {
        queue.push({"done", "/a.wav", 1});
        queue.waitUntilIdle();
        clock.advance(1s);
    }
    // At 0 s, then once the minute from the first sound that found it missing (1 s) is over.
    EXPECT_EQ(sound->startedSoFar().size(), 20u);
}

TEST(SoundRequestQueueTest, StoppingNeverWaitsForASoundBeingStarted)
{
    test::ManualScheduler clock;
    auto sound = std::make_shared<GatedPlayer>();
    {
        SoundRequestQueue queue(clock, sound->player());
        queue.push({"done", "/a.wav", 1});
        queue.push({"permission", "/b.wav", 1});
        sound->waitUntilEntered();
        EXPECT_TRUE(queue.stop());
    }
    // The sound left behind finishes on its own thread; what waited behind it is dropped.
    sound->release();
    std::unique_lock lock(sound->mutex);
    sound->changed.wait(lock, [&] { return !sound->started.empty(); });
    EXPECT_EQ(sound->started, (std::vector<std::string>{"done /a.wav"}));
}
