#include "Ingestion/HookSocketReader.h"
#include "support/ManualScheduler.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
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
        ::listen(listener, 16) != 0) {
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
        reader = std::make_unique<HookSocketReader>(1 << 20, 16, 10s, clock, callbacks);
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

// An agent's hook client for an ordinary event writes it and exits; the agent then runs the client
// that asks for a decision. When the reader learns of the request's end before the event's (the
// event's end waits among the thread's ready connections while it accepts), the event must still
// be handed on first.
TEST_F(HookSocketReaderTest, ARequestIsHandedOnAfterTheEventsThatEndedBeforeIt)
{
    callbacks.followsEarlier = [](const std::string& bytes) {
        return bytes.find("decisionId") != std::string::npos;
    };
    startReader();

    // The event's client has connected but not yet written.
    const int event = connectTo(path);
    ASSERT_GE(event, 0);
    ASSERT_TRUE(test::pollUntil([&] { return reader->readingCount() == 1; }));
    holdReader();

    sendAndLeave(event, "PreToolUse");
    const int request = connectTo(path);
    ASSERT_GE(request, 0);
    const std::string asking = R"({"decisionId":"d"})";
    ASSERT_EQ(::send(request, asking.data(), asking.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(asking.size()));
    ::shutdown(request, SHUT_WR);
    releaseReader();

    ASSERT_TRUE(handedOnCount(3));
    EXPECT_EQ(handedOn, (std::vector<std::string>{"hold", "PreToolUse", asking}));
    ::close(request);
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
