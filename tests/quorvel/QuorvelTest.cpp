/*
 * Runs the built quorvel client against a FakeHookServer listening on the socket under a temporary
 * HOME, and checks the request it sends (payload and meta), what it prints and how it exits. The
 * fixture creates the support folder and builds each client's environment from that HOME. Most
 * tests spawn the client through QuorvelProcess. Tests that need a particular process tree or
 * controlling terminal fork by hand through ForkedClient and a pseudo-terminal. Other tests cover
 * an absent or stalled application, oversized and malformed input, stop and continue signals,
 * socket path length, and the clean-up of agent settings.
 */
#include "Shared/ProcReader.h"
#include "quorvel/FakeHookServer.h"
#include "quorvel/QuorvelProcess.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace velquist;
using namespace velquist::test;
using nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// `extra` is pasted raw before the closing brace, so it must begin with a comma; hook("Stop")
// gives {"hook_event_name":"Stop","session_id":"s-1"}.
std::string hook(const std::string& event, const std::string& extra = "")
{
    return R"({"hook_event_name":")" + event + R"(","session_id":"s-1")" + extra + "}";
}

// A hook object of exactly `size` bytes.
std::string hookOfSize(const std::string& event, std::size_t size)
{
    const std::string head = R"({"hook_event_name":")" + event + R"(","session_id":"s-1","tool_response":")";
    const std::string tail = R"("})";
    // `size` must be at least the length of head and tail together; the x padding makes up the
    // rest, so the result is exactly `size` bytes long.
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// Replies with `pieces` after reading the request, pausing between them, then closes.
FakeHookServer::Handler replyInPieces(std::vector<std::string> pieces)
{
    // The vector is captured by value, so the handler still holds it after this call returns; the
    // pauses make the client receive the reply over several reads.
    return [pieces](FakeConnection& connection) {
        connection.readRequest();
        for (const auto& piece : pieces) {
            connection.send(piece);
            std::this_thread::sleep_for(30ms);
        }
    };
}

class QuorvelTest : public ::testing::Test
{
  protected:
    // The socket's folder must exist before any FakeHookServer can listen there.
    QuorvelTest() { fs::create_directories(supportFolder()); }

    fs::path supportFolder() const { return m_home.path() / ".local/share/Velquist"; }
    fs::path socketPath() const { return supportFolder() / "notch.sock"; }

    QuorvelResult run(const std::vector<std::string>& arguments, const std::string& input,
                      std::vector<std::string> environment = {})
    {
        // Input is written whole and then closed, and the environment holds only HOME, PATH and
        // `environment`.
        return runQuorvel({arguments, input, clientEnvironment(m_home.path(), std::move(environment))});
    }

    static json parse(const std::string& request)
    {
        // With exceptions off, invalid JSON yields a discarded value instead of throwing, so a
        // malformed request fails the expectations that follow instead of ending the test.
        return json::parse(request, nullptr, /*allow_exceptions=*/false);
    }

    TemporaryFolder m_home;
};

// Both streams reached end-of-file, the exit was normal with status 0, and nothing went to
// standard error.
void expectCleanExit(const QuorvelResult& result)
{
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.errors, "");
}

} // namespace

TEST_F(QuorvelTest, OptionsChooseEngineAndTheEventDecidedOn)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string event;
        std::string engine;
        bool decides;
    };
    // Each option takes the next argument as its value: in {"--engine", "--decide-on"} the engine
    // is "--decide-on", the decided event stays PermissionRequest, and a PermissionRequest is
    // decided on.
    const Case cases[] = {
        {{}, "PermissionRequest", "claude", true},
        {{}, "PreToolUse", "claude", false},
        {{"--engine", "gemini", "--decide-on", "BeforeTool"}, "BeforeTool", "gemini", true},
        {{"--decide-on", "BeforeTool", "--engine", "qwen"}, "PermissionRequest", "qwen", false},
        // The value is the next argument whatever it looks like.
        {{"--engine", "--decide-on"}, "PermissionRequest", "--decide-on", true},
        {{"--engine", "--decide-on", "PreToolUse"}, "PreToolUse", "--decide-on", true},
        // The first of two wins; an option given last takes its default.
        {{"--engine", "codex", "--engine", "cursor"}, "Stop", "codex", false},
        {{"stray", "--engine"}, "Stop", "claude", false},
        // Decide mode is the event name alone, byte for byte.
        {{"--decide-on", "permissionrequest"}, "PermissionRequest", "claude", false},
        {{"--engine", "codex", "--decide-on", "PermissionRequest"}, "PermissionRequest", "codex", true},
    };
    FakeHookServer server(socketPath());
    server.setHandler(replyInPieces({"decided"}));
    std::size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.engine + " " + c.event);
        const auto result = run(c.arguments, hook(c.event));
        expectCleanExit(result);
        // The server keeps requests across cases, so after the nth run there should be n, and
        // back() is this run's.
        const auto requests = server.requests(++seen);
        ASSERT_EQ(requests.size(), seen);
        const json request = parse(requests.back());
        EXPECT_EQ(request["meta"]["engine"], c.engine);
        EXPECT_EQ(request["payload"]["hook_event_name"], c.event);
        // Only a decided event carries mode and decisionId.
        EXPECT_EQ(request["meta"].contains("mode"), c.decides);
        EXPECT_EQ(request["meta"].contains("decisionId"), c.decides);
        // Outside decide mode the client does not wait for, or print, anything.
        EXPECT_EQ(result.output, c.decides ? "decided" : "");
    }
}

TEST_F(QuorvelTest, HelpAndVersionAnswerFromATerminalAndNeverInAHookRun)
{
    enum class Answer { help, version, relay };
    struct Case
    {
        std::vector<std::string> arguments;
        Answer answer;
    };
    const Case cases[] = {
        {{"--help"}, Answer::help},
        {{"-h"}, Answer::help},
        {{"--version"}, Answer::version},
        {{"--engine", "codex", "--version"}, Answer::version},
        {{"--version", "--help"}, Answer::version},
        {{"stray", "--help"}, Answer::help},
        // An option's value is never a request, whatever it looks like.
        {{"--unavailable", "--help"}, Answer::relay},
        {{"--engine", "--version"}, Answer::relay},
        {{"--decide-on", "-h", "--engine", "claude"}, Answer::relay},
        // Only the exact spellings count.
        {{"--help=all"}, Answer::relay},
        {{"-help"}, Answer::relay},
        {{"--Version"}, Answer::relay},
        {{"--engine", "claude", "--decide-on", "PermissionRequest", "--unavailable", "{}"}, Answer::relay},
    };
    FakeHookServer server(socketPath());
    std::size_t relayed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // Every case sends a Stop hook; only the relay cases should reach the server.
        QuorvelLaunch launch{c.arguments, hook("Stop"), clientEnvironment(m_home.path().string())};
        // Typed in a terminal, whose input stays open: an answer must not wait for it.
        launch.keepInputOpen = c.answer != Answer::relay;
        // A temporary QuorvelProcess: finish reaps the client, and the destructor then closes the
        // input that keepInputOpen left open.
        const auto result = QuorvelProcess(launch).finish(std::chrono::seconds(30));
        expectCleanExit(result);
        switch (c.answer) {
        case Answer::help:
            EXPECT_TRUE(result.output.starts_with("Usage: quorvel --engine AGENT")) << result.output;
            EXPECT_NE(result.output.find("  --version "), std::string::npos);
            break;
        case Answer::version:
            EXPECT_EQ(result.output, "quorvel " VELQUIST_VERSION "\n");
            break;
        case Answer::relay:
            EXPECT_EQ(result.output, "");
            ++relayed;
            break;
        }
        // relayed counts only relay cases, so a help or version answer that also contacted the
        // server would make the count too high.
        EXPECT_EQ(server.requests(relayed).size(), relayed);
    }
}

TEST_F(QuorvelTest, RequestCarriesThePayloadBytesAndTheProcessContext)
{
    FakeHookServer server(socketPath());
    server.setHandler(replyInPieces({"ok"}));
    const std::string input = "\n  {\"hook_event_name\" : \"PermissionRequest\",\n \"session_id\":\"s-1\", "
                              "\"tool_input\":{\"command\":\"ls \\u00e9\"}}  \n";
    QuorvelProcess process({{}, input, clientEnvironment(m_home.path())});
    const pid_t pid = process.pid();
    const auto result = process.finish();
    expectCleanExit(result);
    const auto requests = server.requests(1);
    ASSERT_EQ(requests.size(), 1u);
    // No framing: one compact object, the payload as the agent wrote it.
    const std::string& request = requests[0];
    // The leading whitespace is gone, but the space before the colon inside the object is kept.
    EXPECT_EQ(request.rfind(R"({"payload":{"hook_event_name" : "PermissionRequest",)", 0), 0u) << request;
    EXPECT_NE(request.back(), '\n');
    const json parsed = parse(request);
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(parsed["payload"]["tool_input"]["command"], "ls \xC3\xA9");
    const json& meta = parsed["meta"];
    EXPECT_EQ(meta["pid"], pid);
    // The spawned client's parent is the test process itself, which is also the first ancestor
    // checked below.
    EXPECT_EQ(meta["ppid"], ::getpid());
    EXPECT_EQ(meta["pidNamespace"], ProcReader::pidNamespace().value())
        << "the namespace its numbers count in";
    ASSERT_TRUE(meta["ancestorPids"].is_array());
    ASSERT_FALSE(meta["ancestorPids"].empty());
    EXPECT_EQ(meta["ancestorPids"][0], ::getpid());
    EXPECT_LE(meta["ancestorPids"].size(), 15u);
    EXPECT_TRUE(meta["receivedAt"].is_number());
    EXPECT_EQ(meta["mode"], "decide");
    const std::string decisionId = meta["decisionId"];
    EXPECT_EQ(decisionId.rfind(std::to_string(pid) + "-", 0), 0u);
    // The environment from clientEnvironment holds only HOME and PATH, so no terminal variable is
    // set to relay.
    EXPECT_EQ(meta["env"], json::object());
}

TEST_F(QuorvelTest, TerminalVariablesAreRelayedEmptyValuesIncluded)
{
    FakeHookServer server(socketPath());
    // UNRELATED must be left out; the ZELLIJ value mixes a quote, a backslash, a newline, a
    // control byte, an invalid 0xff byte and valid UTF-8.
    const auto result =
        run({}, hook("Stop"),
            {"TMUX=", "TERM_PROGRAM=WezTerm", "KITTY_WINDOW_ID=3", "UNRELATED=x",
             "ZELLIJ_SESSION_NAME=q\"b\\s\n\x01\xff\xc3\xa9", "WINDOWID=41943046", "STY=812.work", "WINDOW=2",
             "GNOME_TERMINAL_SCREEN=/org/gnome/Terminal/screen/0a1b", "KONSOLE_DBUS_SESSION=/Sessions/2"});
    expectCleanExit(result);
    const auto requests = server.requests(1);
    // The invalid byte comes back as U+FFFD (EF BF BD), and the empty TMUX value is still present.
    ASSERT_EQ(requests.size(), 1u);
    // Values are relayed as they are, except bytes that are not UTF-8.
    EXPECT_EQ(parse(requests[0])["meta"]["env"],
              json({{"TMUX", ""},
                    {"TERM_PROGRAM", "WezTerm"},
                    {"KITTY_WINDOW_ID", "3"},
                    {"ZELLIJ_SESSION_NAME", "q\"b\\s\n\x01\xEF\xBF\xBD\xc3\xa9"},
                    {"WINDOWID", "41943046"},
                    {"STY", "812.work"},
                    {"WINDOW", "2"},
                    {"GNOME_TERMINAL_SCREEN", "/org/gnome/Terminal/screen/0a1b"},
                    {"KONSOLE_DBUS_SESSION", "/Sessions/2"}}));
}

TEST_F(QuorvelTest, PayloadsAtAndPastTheSizeCap)
{
    // The cap is 512 KiB; hookOfSize pads the tool_response member to reach it exactly.
    constexpr std::size_t cap = 524288;
    FakeHookServer server(socketPath());
    server.setHandler(replyInPieces({"allow"}));
    const std::vector<std::string> arguments = {"--unavailable", "FALLBACK"};

    // Exactly the cap: relayed whole, and decided on.
    const std::string atCap = hookOfSize("PermissionRequest", cap);
    auto result = run(arguments, atCap);
    expectCleanExit(result);
    EXPECT_EQ(result.output, "allow");
    auto requests = server.requests(1);
    ASSERT_EQ(requests.size(), 1u);
    // The payload compares equal to the input parsed on its own, so nothing was cut at the cap.
    EXPECT_EQ(parse(requests[0])["payload"], json::parse(atCap));

    // One byte more, for the decided event or another: relayed without the member that does not
    // fit, so the session still learns of the event, but never as a request to decide (the
    // application would show half of it). Nothing is printed: the agent asks in its own terminal,
    // as the application that is running did not refuse anything.
    std::size_t seen = 1;
    for (const std::string event : {"PermissionRequest", "PostToolUse"}) {
        SCOPED_TRACE(event);
        result = run(arguments, hookOfSize(event, cap + 1));
        expectCleanExit(result);
        EXPECT_EQ(result.output, "");
        requests = server.requests(++seen);
        ASSERT_EQ(requests.size(), seen);
        const json request = parse(requests.back());
        // Only the members that fit are kept: the oversized tool_response is dropped, while the
        // event name and session stay.
        EXPECT_EQ(request["payload"], json({{"hook_event_name", event}, {"session_id", "s-1"}}));
        EXPECT_FALSE(request["meta"].contains("mode"));
        EXPECT_FALSE(request["meta"].contains("decisionId"));
    }
}

TEST_F(QuorvelTest, MalformedInputIsRelayedAsWhatCanBeRead)
{
    struct Case
    {
        std::string name;
        std::string input;
        json payload; // as relayed for a non-decided event
    };
    // 100000 nested arrays; the expected payload for this case is an empty object.
    const std::string deep(100000, '[');
    const std::string badUtf8 =
        std::string(R"({"hook_event_name":"Stop","session_id":"s-1","last":"a)") + "\xff\xfe" + "\"}";
    // Whenever the whole input is not one readable JSON object, the payload is an empty object.
    // Otherwise members with unreadable values are dropped and the rest are kept, a non-string
    // event name included.
    const Case cases[] = {
        {"empty", "", json::object()},
        {"not json", "hello", json::object()},
        {"array", R"([{"hook_event_name":"Stop"}])", json::object()},
        {"truncated", R"({"hook_event_name":"Stop")", json::object()},
        {"trailing garbage", R"({"hook_event_name":"Stop"} x)", json::object()},
        {"deep nesting", R"({"hook_event_name":"Stop","x":)" + deep + std::string(100000, ']') + "}",
         json::object()},
        {"event not a string",
         R"({"hook_event_name":7,"session_id":"s-1"})",
         {{"hook_event_name", 7}, {"session_id", "s-1"}}},
        {"invalid UTF-8 in a member", badUtf8, {{"hook_event_name", "Stop"}, {"session_id", "s-1"}}},
        {"lone surrogate",
         R"({"hook_event_name":"Stop","session_id":"s-1","t":"\ud800"})",
         {{"hook_event_name", "Stop"}, {"session_id", "s-1"}}},
        {"byte order mark",
         "\xEF\xBB\xBF" + hook("Stop"),
         {{"hook_event_name", "Stop"}, {"session_id", "s-1"}}},
        // Found by fuzzing: the earlier of two event names went on alone while the client read the
        // later, unreadable one, so the application saw an event the client did not decide on.
        {"duplicate key whose last value is unreadable",
         std::string(R"({"hook_event_name":"PreToolUse","session_id":"s-1","hook_event_name":"PostToo)") +
             "\x01\"}",
         {{"session_id", "s-1"}}},
        // Found by fuzzing: a number past the largest double went on whole and the application
        // could not read the request at all.
        {"number too large for a double",
         R"({"hook_event_name":"Stop","session_id":"s-1","n":[1e400]})",
         {{"hook_event_name", "Stop"}, {"session_id", "s-1"}}},
    };
    FakeHookServer server(socketPath());
    std::size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = run({"--unavailable", "FALLBACK"}, c.input);
        expectCleanExit(result);
        EXPECT_EQ(result.output, "");
        const auto requests = server.requests(++seen);
        ASSERT_EQ(requests.size(), seen);
        // Every case also passes --unavailable, yet nothing is printed, because none of these
        // events is a decided one.
        EXPECT_EQ(parse(requests.back())["payload"], c.payload);
    }

    // A permission request that cannot be shown whole is relayed as what can be read, not to be
    // decided on, and nothing is printed: the agent asks in its own terminal.
    const std::string badRequest =
        std::string(R"({"hook_event_name":"PermissionRequest","session_id":"s-1","tool_input":")") +
        "\xc3\x28" + "\"}";
    // \xc3\x28 is not valid UTF-8, so the tool_input member is dropped and the request loses
    // decide mode.
    const auto result = run({"--unavailable", "FALLBACK"}, badRequest);
    expectCleanExit(result);
    EXPECT_EQ(result.output, "");
    const auto requests = server.requests(seen + 1);
    ASSERT_EQ(requests.size(), seen + 1);
    const json request = parse(requests.back());
    EXPECT_EQ(request["payload"], json({{"hook_event_name", "PermissionRequest"}, {"session_id", "s-1"}}));
    EXPECT_FALSE(request["meta"].contains("mode"));
}

TEST_F(QuorvelTest, RepliesAndTheirAbsence)
{
    struct Case
    {
        std::string name;
        FakeHookServer::Handler handler;
        std::vector<std::string> arguments;
        std::string output;
    };
    const Case cases[] = {
        {"reply in pieces is printed whole",
         replyInPieces({R"({"hookSpecificOutput":)", R"({"decision":)", R"("allow"}})"}),
         {"--unavailable", "FALLBACK"},
         R"({"hookSpecificOutput":{"decision":"allow"}})"},
        {"close without reply prints the fallback", nullptr, {"--unavailable", "FALLBACK"}, "FALLBACK"},
        {"close without reply and no fallback prints nothing", nullptr, {}, ""},
        {"a reset after part of a reply prints the fallback",
         [](FakeConnection& connection) {
             connection.peekRequest();
             connection.send(R"({"partial":)");
         },
         {"--unavailable", "FALLBACK"},
         "FALLBACK"},
        {"closing before reading prints the fallback",
         [](FakeConnection&) {},
         {"--unavailable", "FALLBACK"},
         "FALLBACK"},
    };
    FakeHookServer server(socketPath());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null case handler is replaced by one that reads the request and sends nothing, so the
        // client sees the connection close without a reply.
        server.setHandler(c.handler ? c.handler
                                    : [](FakeConnection& connection) { connection.readRequest(); });
        // PermissionRequest is the default decided event, so these cases are the ones where a
        // fallback can be printed.
        const auto result = run(c.arguments, hook("PermissionRequest"));
        expectCleanExit(result);
        EXPECT_EQ(result.output, c.output);
    }
}

TEST_F(QuorvelTest, WithoutTheApplicationOnlyTheDecidedEventPrintsItsFallback)
{
    struct Case
    {
        std::string event;
        std::vector<std::string> arguments;
        std::string output;
    };
    const Case cases[] = {
        {"PermissionRequest", {"--unavailable", R"({"decision":"deny"})"}, R"({"decision":"deny"})"},
        {"PermissionRequest", {}, ""},
        {"PreToolUse", {"--unavailable", R"({"decision":"deny"})"}, ""},
    };
    // No server listens here, so the client cannot connect and only the decided event prints its
    // fallback.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        const auto result = run(c.arguments, hook(c.event));
        expectCleanExit(result);
        EXPECT_EQ(result.output, c.output);
    }
    // A stale socket file with nobody listening behaves the same.
    {
        // The server is destroyed at once; the check below shows that its socket file remains with
        // nobody listening.
        FakeHookServer gone(socketPath());
    }
    ASSERT_TRUE(fs::exists(socketPath()));
    const auto result = run({"--unavailable", "FALLBACK"}, hook("PermissionRequest"));
    expectCleanExit(result);
    EXPECT_EQ(result.output, "FALLBACK");
}

TEST_F(QuorvelTest, AFullListenQueueDoesNotHoldTheAgent)
{
    FakeHookServer server(socketPath(), 0);
    server.stopAccepting();
    std::vector<int> waiting;
    bool full = false;
    // Non-blocking connects fill the queue of a server that does not accept; on Linux a Unix
    // socket connect fails with EAGAIN once the backlog is full, and 64 attempts bound the loop.
    for (int i = 0; i < 64 && !full; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        waiting.push_back(fd);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath().c_str());
        full = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EAGAIN;
    }
    ASSERT_TRUE(full) << "the listen queue never filled";
    for (const std::string event : {"PreToolUse", "PermissionRequest"}) {
        const auto result = run({"--unavailable", "FALLBACK"}, hook(event));
        expectCleanExit(result);
        // The client still exits promptly; the decided event prints its fallback and the other
        // event prints nothing.
        EXPECT_EQ(result.output, event == "PermissionRequest" ? "FALLBACK" : "");
    }
    // The queued connections stay open until both runs finish, so the queue stays full throughout.
    for (const int fd : waiting)
        ::close(fd);
}

TEST_F(QuorvelTest, StopAndContinueDuringTheWaitKeepsWaitingForTheDecision)
{
    FakeHookServer server(socketPath());
    std::promise<void> release;
    auto released = release.get_future().share();
    // The handler blocks after reading the request until release is set, so the client stays
    // waiting for a reply.
    server.setHandler([released](FakeConnection& connection) {
        connection.readRequest();
        released.wait();
        connection.send("decision");
    });
    QuorvelProcess process(
        {{"--unavailable", "FALLBACK"}, hook("PermissionRequest"), clientEnvironment(m_home.path())});
    // Waiting for the request makes sure the client is connected and waiting before it is stopped.
    ASSERT_EQ(server.requests(1).size(), 1u);
    auto stateOf = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto close = text.rfind(')');
        // The state letter follows ") " after the command name; rfind is used because the name can
        // itself contain ')'. '?' means the file could not be read.
        return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
    };
    for (int round = 0; round < 2; ++round) {
        ::kill(process.pid(), SIGSTOP);
        // Polls up to 500 times 2 ms, one second, for the stopped state 'T' before continuing the
        // client.
        for (int i = 0; i < 500 && stateOf(process.pid()) != 'T'; ++i)
            std::this_thread::sleep_for(2ms);
        EXPECT_EQ(stateOf(process.pid()), 'T');
        ::kill(process.pid(), SIGCONT);
    }
    // Give a client that wrongly took the interruption for an answer time to print its fallback.
    std::this_thread::sleep_for(100ms);
    release.set_value();
    const auto result = process.finish();
    expectCleanExit(result);
    // The reply, not FALLBACK, shows that the stop and continue did not end the wait.
    EXPECT_EQ(result.output, "decision");
}

TEST_F(QuorvelTest, AnAgentThatStopsReadingDoesNotKillTheClient)
{
    FakeHookServer server(socketPath());
    server.setHandler(replyInPieces({std::string(256 * 1024, 'r')}));
    // The fourth field is closeOutputEarly, so the client's 256 KiB reply has no reader and
    // writing it fails.
    QuorvelProcess process({{}, hook("PermissionRequest"), clientEnvironment(m_home.path()), true});
    const auto result = process.finish();
    // Only the exit is checked: a client killed by SIGPIPE would report that signal here.
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitStatus, 0);
}

TEST_F(QuorvelTest, SocketPathMayFillSunPath)
{
    // On Linux sun_path is 108 bytes, so the lengths tried are 107, 108 and 109.
    constexpr std::size_t sunPath = sizeof(sockaddr_un::sun_path);
    const std::string tail = "/.local/share/Velquist/notch.sock";
    TemporaryFolder root;
    for (const std::size_t length : {sunPath - 1, sunPath, sunPath + 1}) {
        SCOPED_TRACE(length);
        // The 1 is the slash joining root and padding; with tail at 33 bytes and a 20-byte root, a
        // length of 108 gives 108 - 33 - 20 - 1 = 54 bytes of padding.
        const std::size_t padding = length - tail.size() - root.path().native().size() - 1;
        const fs::path home = root.path() / std::string(padding, 'h');
        const fs::path socket = home.native() + tail;
        ASSERT_EQ(socket.native().size(), length);
        fs::create_directories(socket.parent_path());
        const QuorvelLaunch launch{
            {"--unavailable", "FALLBACK"}, hook("PermissionRequest"), clientEnvironment(home)};
        // A path longer than sun_path cannot be bound or connected to, so no server is started and
        // the client prints its fallback.
        if (length > sunPath) {
            const auto result = runQuorvel(launch);
            expectCleanExit(result);
            EXPECT_EQ(result.output, "FALLBACK");
            continue;
        }
        // At exactly sun_path bytes the path has no room for a terminating NUL, and the client
        // must still reach the server.
        FakeHookServer server(socket);
        server.setHandler(replyInPieces({"reached"}));
        const auto result = runQuorvel(launch);
        expectCleanExit(result);
        EXPECT_EQ(result.output, "reached");
    }
}

namespace {

// The client started from a process the test forks itself, for process trees that posix_spawn
// cannot build. Everything a child needs is prepared before the fork, so the child makes only
// async-signal-safe calls (the test process has other threads).
class ForkedClient
{
  public:
    // `shell`, when given, runs the client as a hook command: `shell -c 'client'`.
    explicit ForkedClient(const fs::path& home, const std::string& shell = "")
        : m_environment(clientEnvironment(home))
    {
        // Each pipe is close-on-exec; exec gives the client standard descriptors through dup2, and
        // those do not carry the flag.
        for (int* pipe : {m_input, m_output, m_errors}) {
            if (::pipe2(pipe, O_CLOEXEC) != 0)
                throw std::runtime_error("pipe failed");
        }
        m_arguments = {VELQUIST_QUORVEL_PATH};
        if (!shell.empty())
            m_arguments = {shell, "-c", "'" + m_arguments[0] + "'"};
        // argv points into the strings of m_arguments, so m_arguments must not change after this
        // loop.
        for (auto& argument : m_arguments)
            m_argv.push_back(argument.data());
        m_argv.push_back(nullptr);
        for (auto& entry : m_environment)
            m_envp.push_back(entry.data());
        m_envp.push_back(nullptr);
    }

    // In every forked process: the test's ends must go, or the client never sees the end of its
    // input.
    void dropTestEnds() const
    {
        ::close(m_input[1]);
        ::close(m_output[0]);
        ::close(m_errors[0]);
    }

    // In the forked process that becomes the client.
    [[noreturn]] void exec() const
    {
        ::dup2(m_input[0], STDIN_FILENO);
        ::dup2(m_output[1], STDOUT_FILENO);
        ::dup2(m_errors[1], STDERR_FILENO);
        ::execve(m_argv[0], m_argv.data(), m_envp.data());
        ::_exit(127);
    }

    // In the test, once forked: writes the hook object and collects what the client prints.
    QuorvelResult feed(const std::string& payload)
    {
        ::close(m_input[0]);
        ::close(m_output[1]);
        ::close(m_errors[1]);
        // A single write that must take the whole payload; a short write throws.
        if (::write(m_input[1], payload.data(), payload.size()) != static_cast<ssize_t>(payload.size()))
            throw std::runtime_error("cannot write the hook object");
        ::close(m_input[1]);
        // Input is closed first, so the client sees the end of its input before collection begins.
        QuorvelResult result = collectOutput(m_output[0], m_errors[0], 60s);
        ::close(m_output[0]);
        ::close(m_errors[0]);
        return result;
    }

  private:
    // Owns the strings that m_argv points into.
    std::vector<std::string> m_arguments;
    std::vector<std::string> m_environment;
    // Null-terminated and built before the fork, so the child only calls dup2 and execve with
    // them.
    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
    // Index 0 is the read end and index 1 the write end, as pipe2 fills them.
    int m_input[2] = {-1, -1};
    int m_output[2] = {-1, -1};
    int m_errors[2] = {-1, -1};
};

// A new pseudo-terminal's master end, or -1, and the name of its other end.
std::pair<int, std::string> openPseudoTerminal()
{
    // O_NOCTTY keeps the test process from taking the terminal as its own; grantpt and unlockpt
    // are required before the other end can be opened.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return {-1, {}};
    return {master, ::ptsname(master)};
}

// In a forked process: a session of its own whose controlling terminal is `terminal`.
void takeTerminal(int master, const std::string& terminal)
{
    ::close(master);
    ::setsid();
    // After setsid the process has no controlling terminal, so TIOCSCTTY can make this one its
    // terminal; exit code 3 marks a failure.
    const int tty = ::open(terminal.c_str(), O_RDWR);
    if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0)
        ::_exit(3);
}

} // namespace

TEST_F(QuorvelTest, TerminalIsFoundOnALaterAncestor)
{
    const auto [master, terminal] = openPseudoTerminal();
    ASSERT_GE(master, 0);
    FakeHookServer server(socketPath());
    ForkedClient client(m_home.path());

    // holder (owns the terminal) <- middle (left it) <- client
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    // Each forked process drops the test's pipe ends, so the client sees end of input once feed
    // closes its end.
    if (holder == 0) {
        client.dropTestEnds();
        takeTerminal(master, terminal);
        const pid_t middle = ::fork();
        if (middle == 0) {
            ::setsid();
            const pid_t leaf = ::fork();
            if (leaf == 0)
                client.exec();
            ::waitpid(leaf, nullptr, 0);
            ::_exit(0);
        }
        ::waitpid(middle, nullptr, 0);
        ::_exit(0);
    }
    // Runs in the test process alone, because every child path ends in exec or _exit.
    const auto result = client.feed(hook("Stop"));
    int status = 0;
    ::waitpid(holder, &status, 0);
    ::close(master);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.output + result.errors, "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto requests = server.requests(1);
    ASSERT_EQ(requests.size(), 1u);
    const json meta = parse(requests[0])["meta"];
    // The tty is relayed without the /dev/ prefix that ptsname gives.
    EXPECT_EQ("/dev/" + meta["tty"].get<std::string>(), terminal);
    EXPECT_EQ(meta["ttyOwnerPid"], holder);
    ASSERT_GE(meta["ancestorPids"].size(), 2u);
    // ancestorPids[0] is the middle process, which has no terminal; index 1 is the holder, which
    // the client reports as the terminal's owner.
    EXPECT_EQ(meta["ancestorPids"][1], holder);
}

TEST_F(QuorvelTest, TheTerminalOwnerIsTheAgentNotTheShellRunningTheHookCommand)
{
    // dash forks the command it is given with -c, so a short-lived shell holding the agent's
    // terminal sits between the agent and the client.
    FakeHookServer server(socketPath());
    std::size_t seen = 0;
    for (const std::string shell : {"/bin/sh", "/bin/dash", "/bin/bash"}) {
        // Shells that are not installed are skipped, so seen counts only the shells that ran.
        if (::access(shell.c_str(), X_OK) != 0)
            continue;
        SCOPED_TRACE(shell);
        const auto [master, terminal] = openPseudoTerminal();
        ASSERT_GE(master, 0);
        ForkedClient client(m_home.path(), shell);

        // agent (owns the terminal) <- shell -c <- client
        const pid_t agent = ::fork();
        ASSERT_GE(agent, 0);
        if (agent == 0) {
            client.dropTestEnds();
            takeTerminal(master, terminal);
            // This child runs `shell -c 'client'`, so the shell, not the agent, is the client's
            // parent or is replaced by it.
            const pid_t hook = ::fork();
            if (hook == 0)
                client.exec();
            int status = 0;
            ::waitpid(hook, &status, 0);
            ::_exit(0);
        }
        const auto result = client.feed(hook("Stop"));
        int status = 0;
        ::waitpid(agent, &status, 0);
        ::close(master);
        EXPECT_TRUE(result.finished);
        EXPECT_EQ(result.output + result.errors, "");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        const auto requests = server.requests(++seen);
        ASSERT_EQ(requests.size(), seen);
        const json meta = parse(requests.back())["meta"];
        EXPECT_EQ("/dev/" + meta["tty"].get<std::string>(), terminal);
        // The owner must be the agent even when the shell that started the client shares the same
        // terminal.
        EXPECT_EQ(meta["ttyOwnerPid"], agent);
        // dash stays between them (bash may replace itself with the command).
        ASSERT_GE(meta["ancestorPids"].size(), 2u);
        if (shell != "/bin/bash") {
            EXPECT_EQ(meta["ancestorPids"][1], agent);
        }
    }
}

TEST_F(QuorvelTest, AnOrphanedClientReportsNoAncestorsAndNoTerminal)
{
    FakeHookServer server(socketPath());
    ForkedClient client(m_home.path());
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        client.dropTestEnds();
        const pid_t self = ::getpid();
        // The grandchild waits up to 5000 times 1 ms, about five seconds, for getppid to change,
        // meaning its parent has exited, and then runs the client as an orphan.
        if (::fork() == 0) {
            // Start only once the parent is gone.
            const timespec pause{0, 1000000};
            for (int i = 0; i < 5000 && ::getppid() == self; ++i)
                ::nanosleep(&pause, nullptr);
            client.exec();
        }
        ::_exit(0);
    }
    ::waitpid(parent, nullptr, 0);
    const auto result = client.feed(hook("Stop"));
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.output + result.errors, "");

    const auto requests = server.requests(1);
    ASSERT_EQ(requests.size(), 1u);
    const json meta = parse(requests[0])["meta"];
    // Where a subreaper adopts the orphan, the client still has an ancestor, so the checks below
    // do not apply.
    if (meta["ppid"] != 1)
        GTEST_SKIP() << "orphans are adopted by a subreaper here, not by process 1";
    EXPECT_EQ(meta["ancestorPids"], json::array());
    EXPECT_TRUE(meta["tty"].is_null());
    EXPECT_TRUE(meta["ttyOwnerPid"].is_null());
}

TEST_F(QuorvelTest, AppPathDecidesWhetherTheClientCleansUpInstead)
{
    // A hook entry whose command points at the client under this HOME; clean-up is expected to
    // remove it.
    const std::string own = R"({"type":"command","command":")" + m_home.path().string() +
                            R"(/.local/share/Velquist/bin/quorvel --engine claude"})";
    const std::string settings = R"({"model":"x","hooks":{"Stop":[{"hooks":[)" + own + "]}]}}";
    const fs::path existing = m_home.write("apps/velquist", "binary");
    const std::string deleted = (m_home.path() / "apps/deleted velquist").string();
    struct Case
    {
        std::string name;
        std::optional<std::string> appPath;
        bool listening; // the application answers on its socket
        bool cleansUp;
    };
    // Clean-up happens only when app-path names an absolute path that does not exist and no
    // application answers on the socket; blank and relative values change nothing.
    const Case cases[] = {
        {"no app-path", std::nullopt, true, false},
        {"empty", "", true, false},
        {"white space only", " \n\t ", true, false},
        {"relative path", "apps/gone", true, false},
        {"application present", existing.string() + "\n", true, false},
        // Moved or rebuilt while it runs: the path is gone, the application is not.
        {"application moved but running", deleted, true, false},
        {"application deleted", deleted, false, true},
        {"application folder deleted", (m_home.path() / "gone/bin/velquist").string() + "  \n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_home.write(".claude/settings.json", settings);
        // The backup and app-path from the previous case are removed, so each case starts from the
        // same files.
        fs::remove(m_home.path() / ".claude/settings.json.velquist.bak");
        fs::remove(supportFolder() / "app-path");
        if (c.appPath)
            m_home.write(".local/share/Velquist/app-path", *c.appPath);
        std::optional<FakeHookServer> server;
        if (c.listening) {
            server.emplace(socketPath());
            server->setHandler(replyInPieces({"allow"}));
        }
        const auto result = run({"--unavailable", "FALLBACK"}, hook("PermissionRequest"));
        expectCleanExit(result);
        if (c.cleansUp) {
            EXPECT_EQ(result.output, "");
            // The hooks key is gone and the model is kept, and the backup holds the settings
            // exactly as they were.
            EXPECT_EQ(json::parse(m_home.read(".claude/settings.json")), json({{"model", "x"}}));
            EXPECT_EQ(m_home.read(".claude/settings.json.velquist.bak"), settings);
        } else {
            EXPECT_EQ(result.output, "allow");
            EXPECT_EQ(server->requests(1).size(), 1u);
            EXPECT_EQ(m_home.read(".claude/settings.json"), settings);
        }
        // The socket file outlives the server, so it is removed for the next case that has no
        // listener.
        server.reset();
        fs::remove(socketPath());
    }
}

TEST_F(QuorvelTest, CleanUpWaitsForTheLockButNotForEver)
{
    const std::string settings = R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":")" +
                                 m_home.path().string() + R"(/.local/share/Velquist/bin/quorvel"}]}]}})";
    m_home.write(".claude/settings.json", settings);
    m_home.write(".local/share/Velquist/app-path", (m_home.path() / "deleted/velquist").string());
    const fs::path lock = supportFolder() / "hooks.lock";

    // Someone else edits the agents' files: the client gives up after a bounded wait, edits
    // nothing, and the agent goes on.
    const int holder = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    auto result = run({"--unavailable", "FALLBACK"}, hook("PermissionRequest"));
    expectCleanExit(result);
    // Even with a fallback given, nothing is printed while clean-up is the path taken.
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(m_home.read(".claude/settings.json"), settings);

    // Once it is free, the next hook event does the clean-up.
    ::flock(holder, LOCK_UN);
    ::close(holder);
    result = run({}, hook("Stop"));
    expectCleanExit(result);
    // Only the client's own hook was in the settings, so removing it leaves an empty object.
    EXPECT_EQ(json::parse(m_home.read(".claude/settings.json")), json::object());
}
