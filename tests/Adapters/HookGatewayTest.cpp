/*
 * Tests the gateway that listens on a Unix socket and routes each hook request to the adapter
 * registered for the engine named in its meta. A raw client writes requests the way the hook
 * client does, and the tests watch the results through the session store, the adapter's held
 * decisions and the dispatcher's resolvers. Requests for an engine with no adapter are dropped, or
 * closed at once when they wait for a decision. Stopping the gateway removes the socket file, the
 * server and the adapters, and a failed start throws.
 */
#include "Adapters/HookGateway.h"
#include "Actions/ActionDispatcher.h"
#include "Adapters/EngineProfile.h"
#include "Adapters/HookAdapter.h"
#include "Core/SessionStore.h"
#include "Ingestion/HookSocketServer.h"
#include "support/HookLimits.h"
#include "support/ManualScheduler.h"
#include "support/MemoryDefaults.h"
#include "support/RecordingFileWatcher.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QThreadPool>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Writes one request the way the hook client does; `wait` half-closes and keeps the socket to read
// the reply, otherwise the socket is closed at once.
class RawClient
{
  public:
    // If connecting fails the descriptor stays -1, so ended() then always returns false and the
    // destructor closes nothing.
    RawClient(const fs::path& socket, const json& request, bool wait)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zero-initialised and the copy stops one byte short, so sun_path stays
        // NUL-terminated even when a long path is cut.
        std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        const std::string bytes = request.dump();
        [[maybe_unused]] const auto wrote = ::write(m_fd, bytes.data(), bytes.size());
        // Half-closing marks the end of the request while keeping the read side open for the
        // reply.
        if (wait) {
            ::shutdown(m_fd, SHUT_WR);
        } else {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Whether the server ended the connection, and what it sent before.
    bool ended()
    {
        // The poll does not wait, and each call reads at most one 1024-byte chunk and returns
        // false while data still arrives. Only a later call that reads end of stream or fails
        // returns true, so callers must poll it repeatedly, as waitUntil does, to gather the whole
        // reply.
        pollfd ready{m_fd, POLLIN, 0};
        if (m_fd < 0 || ::poll(&ready, 1, 0) <= 0)
            return false;
        char buffer[1024];
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count > 0) {
            m_reply.append(buffer, static_cast<std::size_t>(count));
            return false;
        }
        return true;
    }
    const std::string& reply() const { return m_reply; }

  private:
    int m_fd = -1;
    std::string m_reply;
};

// For example, request("claude", "PermissionRequest", "s1", "d1") gives meta
// {"engine":"claude","decisionId":"d1"}. The engine picks the adapter, and the store then keys the
// session as "claude:s1".
json request(const std::string& engine, const std::string& name, const std::string& session,
             std::optional<std::string> decisionID = std::nullopt)
{
    json meta{{"engine", engine}};
    if (decisionID)
        meta["decisionId"] = *decisionID;
    return json{{"payload",
                 {{"hook_event_name", name},
                  {"session_id", session},
                  {"tool_name", "Bash"},
                  {"tool_input", {{"command", "ls"}}}}},
                {"meta", meta}};
}

class HookGatewayTest : public ::testing::Test
{
  protected:
    // Only one adapter is registered, under "claude", and it is started here; each test starts the
    // gateway itself.
    HookGatewayTest()
    {
        gateway.addAdapter(std::make_unique<HookAdapter>(
            store,
            AgentEngine{AgentKind::claudeCode, "Claude", AgentMechanism::blockingHook,
                        AgentCapabilities::of(AgentKind::claudeCode), "claude"},
            EngineProfile::forAgent(*AgentCatalog::find(AgentKind::codex), HomePaths(home.path()), defaults),
            HookAdapter::Services{clock, clock, watcher, dispatcher, workers}));
        gateway.adapter("claude")->start();
    }

    TemporaryFolder home;
    MemoryDefaults defaults;
    ManualScheduler clock;
    SessionStore store{clock, clock, home.path() / "sessions.json"};
    ActionDispatcher dispatcher{clock};
    RecordingFileWatcher watcher;
    QThreadPool workers;
    // The socket lives in a "support" folder under the temporary home, which the gateway has to
    // create when it starts.
    const fs::path socket = home.path() / "support" / "notch.sock";
    HookGateway gateway{clock, clock, socket, test::eachEventAsItComes()};
};

} // namespace

TEST_F(HookGatewayTest, EventsReachTheAdapterOfTheirEngine)
{
    gateway.start();
    ASSERT_TRUE(gateway.isListening());
    RawClient start(socket, request("claude", "SessionStart", "s1"), false);
    ASSERT_TRUE(waitUntil([&] { return store.session("claude:s1") != nullptr; }));

    // No Codex adapter was added: its event is dropped.
    RawClient codex(socket, request("codex", "SessionStart", "c1"), false);
    // The marker follows the Codex request, so once its session appears the earlier request has
    // had its turn, and the count of two shows it added nothing.
    RawClient marker(socket, request("claude", "SessionStart", "s2"), false);
    ASSERT_TRUE(waitUntil([&] { return store.session("claude:s2") != nullptr; }));
    EXPECT_EQ(store.session("codex:c1"), nullptr);
    EXPECT_EQ(store.sessions().size(), 2u);
}

TEST_F(HookGatewayTest, DecisionsAreHeldByTheirAdapterOrClosedAtOnce)
{
    gateway.start();
    RawClient held(socket, request("claude", "PermissionRequest", "s1", "d1"), true);
    ASSERT_TRUE(waitUntil([&] { return gateway.adapter("claude")->holdsDecision("claude:s1"); }));
    EXPECT_FALSE(held.ended());

    // With no Codex adapter, the gateway ends this connection without writing anything, which is
    // why the reply is empty.
    RawClient orphan(socket, request("codex", "PermissionRequest", "c1", "d2"), true);
    ASSERT_TRUE(waitUntil([&] { return orphan.ended(); }));
    EXPECT_EQ(orphan.reply(), "");

    // Resolving through the dispatcher's resolver for Claude releases the held request, and its
    // reply carries the deny message.
    ASSERT_TRUE(
        dispatcher.resolver(AgentKind::claudeCode)->resolveDecision(ControlAction::deny(), "claude:s1"));
    ASSERT_TRUE(waitUntil([&] { return held.ended(); }));
    EXPECT_EQ(json::parse(held.reply())["hookSpecificOutput"]["decision"]["message"], "Denied from Velquist");
}

TEST_F(HookGatewayTest, StopRemovesTheSocketAndTheAdapters)
{
    gateway.start();
    ASSERT_TRUE(fs::exists(socket));
    gateway.stop();
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_EQ(gateway.server(), nullptr);
    EXPECT_TRUE(gateway.adapters().empty());
    EXPECT_EQ(dispatcher.resolver(AgentKind::claudeCode), nullptr);
}

TEST_F(HookGatewayTest, FailedStartThrowsAndLeavesNoServer)
{
    // The support folder cannot be made where a file stands.
    std::ofstream(home.path() / "blocked") << "x";
    // The file "blocked" stands where the support folder must go, so creating the folder fails,
    // start throws, and no server is left behind.
    HookGateway blocked(clock, clock, home.path() / "blocked" / "notch.sock");
    EXPECT_THROW(blocked.start(), std::system_error);
    EXPECT_EQ(blocked.server(), nullptr);
    EXPECT_FALSE(blocked.isListening());
}
