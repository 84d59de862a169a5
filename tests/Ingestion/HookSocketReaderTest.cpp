#include "Ingestion/HookSocketReader.h"
#include "support/ManualScheduler.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

sockaddr_un addressOf(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

int connectTo(const std::filesystem::path& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int listenAt(const std::filesystem::path& path)
{
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_un address = addressOf(path);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, SOMAXCONN) != 0) {
        ::close(listener);
        return -1;
    }
    return listener;
}

// What a hook client does once its request is written: it ends its stream and exits.
void sendAndLeave(int fd, const std::string& bytes)
{
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// A reader on a socket of its own that notes what it hands on, in order. A request of "hold" keeps
// the reader thread in its hand-off until the test releases it, so clients can connect and write
// while the reader is known to be elsewhere.
class HookSocketReaderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_GE(listener, 0);
        callbacks.complete = [this](FileDescriptor descriptor, std::string bytes) {
            descriptor.reset();
            {
                std::lock_guard lock(mutex);
                handedOn.push_back(bytes);
            }
            if (bytes == "hold") {
                holding.set_value();
                released.wait();
            }
        };
    }
    void TearDown() override
    {
        // A test that failed while holding the reader must not leave its thread waiting.
        releaseReader();
        if (reader)
            reader->setListener(-1);
        ::close(listener);
    }

    void startReader()
    {
        reader = std::make_unique<HookSocketReader>(1 << 20, 256, 10s, clock, callbacks);
        ASSERT_TRUE(reader->isRunning());
        reader->setListener(listener);
    }
    // Sends "hold" and returns once the reader thread is held by it.
    void holdReader()
    {
        sendAndLeave(connectTo(path), "hold");
        holding.get_future().wait();
    }
    void releaseReader()
    {
        if (!releasedYet)
            release.set_value();
        releasedYet = true;
    }
    bool handedOnCount(std::size_t count)
    {
        return test::pollUntil([&] {
            std::lock_guard lock(mutex);
            return handedOn.size() == count;
        });
    }

    test::TemporaryFolder folder;
    const std::filesystem::path path = folder.path() / "hooks.sock";
    const int listener = listenAt(path);
    HookSocketReader::Callbacks callbacks;
    test::ManualScheduler clock;
    std::mutex mutex;
    std::vector<std::string> handedOn;
    std::promise<void> holding;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool releasedYet = false;
    std::unique_ptr<HookSocketReader> reader;
};

} // namespace

namespace {

struct OrderCase
{
    const char* name;
    // Sessions at once, each with an event and the request its agent sends next.
    int sessions;
    // What of each event is written before its connection is accepted.
    bool halfWritten;
    // Whether the next request waits for a decision.
    bool decision;
    // Whether the client that holds the reader had ended its request when accepted, or ended it
    // after being watched.
    bool holderWhole;
};

class HookSocketReaderOrderTest : public HookSocketReaderTest, public ::testing::WithParamInterface<OrderCase>
{
};

} // namespace

// An agent's hook client writes its request, ends its stream and exits; only then does the agent
// run the client of its next event. However the reader learns of the two (the next whole when
// accepted while the first, accepted earlier, waits among the ready connections for its end to be
// read), the first is handed on first. The reader is held by another client's hand-off while the
// first request ends and the next connects.
TEST_P(HookSocketReaderOrderTest, ARequestThatEndedBeforeTheNextConnectedIsHandedOnFirst)
{
    const OrderCase& order = GetParam();
    startReader();

    std::vector<int> first;
    std::vector<std::string> events;
    std::vector<std::string> nexts;
    for (int i = 0; i < order.sessions; ++i) {
        events.push_back("PreToolUse " + std::to_string(i));
        nexts.push_back(order.decision ? R"({"decisionId":")" + std::to_string(i) + R"("})"
                                       : "PostToolUse " + std::to_string(i));
        first.push_back(connectTo(path));
        ASSERT_GE(first.back(), 0);
        if (order.halfWritten) {
            ASSERT_EQ(::send(first.back(), "Pre", 3, MSG_NOSIGNAL), 3);
        }
    }
    ASSERT_TRUE(test::pollUntil([&] { return reader->readingCount() == first.size(); }));
    if (order.holderWhole) {
        holdReader();
    } else {
        const int holder = connectTo(path);
        ASSERT_EQ(::send(holder, "ho", 2, MSG_NOSIGNAL), 2);
        ASSERT_TRUE(test::pollUntil([&] { return reader->readingCount() == first.size() + 1; }));
        sendAndLeave(holder, "ld");
        holding.get_future().wait();
    }

    for (int i = 0; i < order.sessions; ++i) {
        const std::string& event = events[static_cast<std::size_t>(i)];
        sendAndLeave(first[static_cast<std::size_t>(i)], order.halfWritten ? event.substr(3) : event);
        sendAndLeave(connectTo(path), nexts[static_cast<std::size_t>(i)]);
    }
    releaseReader();

    ASSERT_TRUE(handedOnCount(1 + 2 * first.size()));
    const auto at = [&](const std::string& bytes) {
        return std::find(handedOn.begin(), handedOn.end(), bytes) - handedOn.begin();
    };
    for (int i = 0; i < order.sessions; ++i) {
        const std::size_t index = static_cast<std::size_t>(i);
        EXPECT_LT(at(events[index]), at(nexts[index])) << events[index];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Interleavings, HookSocketReaderOrderTest,
    ::testing::Values(OrderCase{"HalfWrittenThenTheNextWhole", 1, true, false, true},
                      OrderCase{"UnwrittenThenADecisionBesideAWatchedClient", 1, false, true, false},
                      // More ended connections than one wait reports.
                      OrderCase{"SeventySessionsAtOnce", 70, true, false, true}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

class HookSocketReaderStopTest : public HookSocketReaderTest, public ::testing::WithParamInterface<bool>
{
};

// The process stopped past a connection's read deadline (here: the reader held while the clock
// moves twelve seconds) while its client ended the request: the request is handed on, not closed
// as overdue. Its client had written half of it before the stop, or nothing.
TEST_P(HookSocketReaderStopTest, ARequestThatEndedWhileTheReaderWasStoppedIsHandedOn)
{
    const bool halfWritten = GetParam();
    startReader();
    const int event = connectTo(path);
    ASSERT_GE(event, 0);
    if (halfWritten) {
        ASSERT_EQ(::send(event, "Pre", 3, MSG_NOSIGNAL), 3);
    }
    ASSERT_TRUE(test::pollUntil([&] { return reader->readingCount() == 1; }));

    holdReader();
    clock.advance(12s);
    sendAndLeave(event, halfWritten ? "ToolUse" : "PreToolUse");
    releaseReader();
    reader->closeExpired();

    std::lock_guard lock(mutex);
    EXPECT_EQ(handedOn, (std::vector<std::string>{"hold", "PreToolUse"}));
}

INSTANTIATE_TEST_SUITE_P(WrittenBeforeTheStop, HookSocketReaderStopTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Half") : std::string("Nothing");
                         });

// Clients connect faster than the reader accepts (here: two hundred wait in the listen queue when
// the reader is released): what it has read is handed on while the queue still holds more, not
// once the flood pauses. A hook client waits for its connection to close, and the clients behind
// it for the queue to move.
TEST_F(HookSocketReaderTest, AFloodInTheListenQueueDoesNotHoldBackWhatWasRead)
{
    constexpr std::size_t kWaiting = 200;
    std::optional<std::size_t> readingAtFirst;
    callbacks.complete = [this, &readingAtFirst, note = callbacks.complete](FileDescriptor descriptor,
                                                                            std::string bytes) {
        if (bytes != "hold" && !readingAtFirst)
            readingAtFirst = reader->readingCount();
        note(std::move(descriptor), std::move(bytes));
    };
    startReader();
    holdReader();
    for (std::size_t i = 0; i < kWaiting; ++i)
        sendAndLeave(connectTo(path), "event " + std::to_string(i));
    releaseReader();

    ASSERT_TRUE(handedOnCount(1 + kWaiting));
    ASSERT_TRUE(readingAtFirst.has_value());
    EXPECT_LT(*readingAtFirst, kWaiting) << "every waiting connection was accepted before any was handed on";
}

// A connection is read as soon as it is accepted. One whose request is still coming is then
// watched for the rest; one that is already whole is handed on without being watched.
TEST_F(HookSocketReaderTest, ARequestPartlyWrittenWhenAcceptedIsReadToItsEnd)
{
    startReader();

    // While the reader is held, one client writes half its request and another all of its own:
    // both are in the listen queue with their bytes when the reader accepts them.
    holdReader();
    const int partly = connectTo(path);
    ASSERT_GE(partly, 0);
    ASSERT_EQ(::send(partly, "first half,", 11, MSG_NOSIGNAL), 11);
    sendAndLeave(connectTo(path), "whole");
    releaseReader();
    ASSERT_TRUE(handedOnCount(2));
    // A request leaves the count only once its callback has returned, just after the test sees it.
    EXPECT_TRUE(test::pollUntil([&] { return reader->readingCount() == 1; }));

    sendAndLeave(partly, " second half");
    ASSERT_TRUE(handedOnCount(3));
    EXPECT_EQ(handedOn, (std::vector<std::string>{"hold", "whole", "first half, second half"}));
    EXPECT_TRUE(test::pollUntil([&] { return reader->readingCount() == 0; }));
}
