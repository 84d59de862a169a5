// The whole road of a hook event: the real hook client, run as the agents run it, against the real
// gateway and adapters, for every hook-driven agent.

#include "Actions/ActionDispatcher.h"
#include "Adapters/EngineProfile.h"
#include "Adapters/HookAdapter.h"
#include "Adapters/HookGateway.h"
#include "Core/SessionStore.h"
#include "Ingestion/HookInstaller.h"
#include "Shared/HomePaths.h"
#include "support/HookLimits.h"
#include "support/ManualScheduler.h"
#include "support/MemoryDefaults.h"
#include "support/RecordingFileWatcher.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QProcess>
#include <QThreadPool>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

using namespace velquist;
using namespace velquist::test;
using nlohmann::json;

namespace {

// One hook-driven engine as the parameterized test sees it: the kind and name that build its
// adapter, the payloads its hook client sends, and the exact text the client must print back.
struct EngineCase
{
    AgentKind kind;
    std::string engine;
    // Payload of the first event, the one that makes the session in the store.
    json start;
    // The permission-asking event the adapter holds until it is answered from the panel or settled
    // in the terminal.
    json request;
    // The engine's own answer to an allow, byte for byte.
    std::string allowed;
    // The event that shows the request was settled in the agent's own prompt.
    json settled;
};

// Google Test calls this to print a parameter, so a failure names the engine instead of dumping
// the struct's bytes.
void PrintTo(const EngineCase& c, std::ostream* out)
{
    *out << c.engine;
}

// Builds a request in the shape most engines here share: event name, tool name, and a tool_input
// whose command is "make".
json shellRequest(const std::string& event, const std::string& tool)
{
    return {{"hook_event_name", event}, {"tool_name", tool}, {"tool_input", {{"command", "make"}}}};
}

// One case per engine, five in all; claude, codex and qwen expect the same PermissionRequest
// answer text, while cursor and gemini each expect their own shorter allow.
std::vector<EngineCase> engineCases()
{
    // Compared byte for byte with the client's stdout, so key order and the absence of spaces
    // matter.
    const std::string permissionAllow =
        R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})";
    return {
        {AgentKind::claudeCode,
         "claude",
         {{"hook_event_name", "SessionStart"}},
         shellRequest("PermissionRequest", "Bash"),
         permissionAllow,
         {{"hook_event_name", "PostToolUse"}, {"tool_name", "Bash"}}},
        {AgentKind::codex,
         "codex",
         {{"hook_event_name", "SessionStart"}},
         shellRequest("PermissionRequest", "Bash"),
         permissionAllow,
         {{"hook_event_name", "PostToolUse"}, {"tool_name", "Bash"}}},
        {AgentKind::cursor,
         "cursor",
         {{"hook_event_name", "sessionStart"}},
         {{"hook_event_name", "beforeShellExecution"}, {"command", "make"}},
         R"({"permission":"allow"})",
         {{"hook_event_name", "postToolUse"}, {"tool_name", "Shell"}}},
        {AgentKind::gemini,
         "gemini",
         {{"hook_event_name", "SessionStart"}},
         shellRequest("BeforeTool", "run_shell_command"),
         R"({"decision":"allow"})",
         {{"hook_event_name", "AfterTool"}, {"tool_name", "run_shell_command"}}},
        {AgentKind::qwen,
         "qwen",
         {{"hook_event_name", "SessionStart"}},
         shellRequest("PermissionRequest", "run_shell_command"),
         R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})",
         {{"hook_event_name", "PostToolUse"}, {"tool_name", "run_shell_command"}}},
    };
}

// One run of the hook command that the installer writes for `target` and the payload's event,
// through the shell as the agents run it.
class HookClientRun
{
  public:
    // Starts the client and returns while it may still be running; a held request keeps it running
    // until the adapter answers.
    HookClientRun(const HomePaths& paths, const HookInstallTarget& target, json payload,
                  const std::string& session)
    {
        // Every payload in this file carries hook_event_name; the installer picks the command by
        // event, so the name is read before the session fields are added.
        const std::string event = payload["hook_event_name"];
        const std::string command = HookInstaller::commandFor(target, event);
        // Every run reports the same session id and folder, which is how successive runs land on
        // one store session and what the cwd check after the start event reads.
        payload["session_id"] = session;
        payload["cwd"] = "/home/dev/app";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME points at the temporary folder the gateway's paths are built from, so the client
        // looks there and not in the real home.
        environment.insert(QStringLiteral("HOME"), QString::fromStdString(paths.home().string()));
        m_process.setProcessEnvironment(environment);
        m_process.start("/bin/sh", {"-c", QString::fromStdString(command)});
        m_process.write(QByteArray::fromStdString(payload.dump()));
        // Closing stdin marks the end of the payload for a client that reads until end of input.
        m_process.closeWriteChannel();
    }
    // A client still blocked, for instance after a failed assertion, is killed and reaped here so
    // no child outlives the test.
    ~HookClientRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool finished() const { return m_process.state() == QProcess::NotRunning; }
    bool waitFinished()
    {
        // Polls until the process ends and returns what waitUntil reports, so a client that never
        // ends fails the callers' ASSERT instead of hanging the test.
        return waitUntil([this] { return finished(); });
    }
    // Drains whatever stdout holds so far; each run's output is read once, after it has finished.
    std::string output() { return m_process.readAllStandardOutput().toStdString(); }
    int exitCode() const { return m_process.exitCode(); }

  private:
    QProcess m_process;
};

// Members are built in declaration order and destroyed in reverse, so the gateway, declared last,
// is destroyed before the store, dispatcher, watcher and workers its adapters were given.
class HookIntakeIntegrationTest : public ::testing::TestWithParam<EngineCase>
{
  protected:
    TemporaryFolder home;
    const HomePaths paths{home.path()};
    ManualScheduler clock;
    MemoryDefaults defaults;
    SessionStore store{clock, clock, home.path() / "sessions.json"};
    ActionDispatcher dispatcher{clock};
    RecordingFileWatcher watcher;
    QThreadPool workers;
    HookGateway gateway{clock, clock, paths.socketPath(), test::eachEventAsItComes()};
};

} // namespace

// Per engine: a start event makes the session, a held request is approved from the panel and the
// client prints the engine's own allow, then a second held request is released when the engine
// reports that the tool already ran.
TEST_P(HookIntakeIntegrationTest, RequestIsHeldAnsweredFromThePanelOrReleasedByTheTerminal)
{
    const EngineCase& c = GetParam();
    // The adapter is handed to the gateway as a unique_ptr; the returned reference is kept to ask
    // about held decisions.
    auto& adapter = gateway.addAdapter(std::make_unique<HookAdapter>(
        store,
        AgentEngine{c.kind, c.engine, AgentMechanism::blockingHook, AgentCapabilities::of(c.kind), c.engine},
        EngineProfile::forAgent(*AgentCatalog::find(c.kind), paths, defaults),
        HookAdapter::Services{clock, clock, watcher, dispatcher, workers}));
    adapter.start();
    // The hook commands run the installed helper, so it is installed before the gateway starts and
    // before any client runs.
    const FileResult helper = HookInstaller::ensureHelperInstalled(paths, VELQUIST_QUORVEL_PATH);
    ASSERT_TRUE(helper.ok()) << helper.error;
    gateway.start();
    const HookInstallTarget target = adapter.profile().installTarget();
    const std::string key = c.engine + ":agent-session";

    HookClientRun start(paths, target, c.start, "agent-session");
    ASSERT_TRUE(start.waitFinished());
    EXPECT_EQ(start.output(), "");
    // The store is updated asynchronously after the client exits, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return store.session(key) != nullptr; }));
    EXPECT_EQ(store.session(key)->cwd, "/home/dev/app");

    HookClientRun request(paths, target, c.request, "agent-session");
    // holdsDecision turning true means the request reached the adapter and the client is now
    // blocked on the answer.
    ASSERT_TRUE(waitUntil([&] { return adapter.holdsDecision(key); }));
    EXPECT_TRUE(store.session(key)->status.is<SessionStatus::NeedsPermission>());
    EXPECT_FALSE(request.finished());
    // Approving once through the dispatcher is what lets the blocked client exit with 0 and the
    // engine's allow text on stdout.
    dispatcher.performNow(ControlAction::approve(GrantScope::once), *store.session(key));
    ASSERT_TRUE(request.waitFinished());
    EXPECT_EQ(request.exitCode(), 0);
    EXPECT_EQ(request.output(), c.allowed);
    // Gemini CLI follows an allow with its own dialog, and the card says so.
    EXPECT_EQ(store.session(key)->lastActivity,
              c.engine == "gemini" ? "Gemini asks once more in its terminal" : "Allowed from notch");

    // A second request is held the same way, then the event saying the tool ran arrives through
    // another client, as when the user answers in the agent's own prompt.
    HookClientRun answeredInTerminal(paths, target, c.request, "agent-session");
    ASSERT_TRUE(waitUntil([&] { return adapter.holdsDecision(key); }));
    HookClientRun toolRan(paths, target, c.settled, "agent-session");
    ASSERT_TRUE(answeredInTerminal.waitFinished());
    // The released client prints the target's unavailable response, or nothing when the target has
    // none, and the adapter no longer holds the decision.
    EXPECT_EQ(answeredInTerminal.output(), target.unavailableResponse.value_or(""));
    EXPECT_FALSE(adapter.holdsDecision(key));
    ASSERT_TRUE(toolRan.waitFinished());
}

// Gemini CLI's turn, its events shaped as it sends them: the prompt starts it and its end-of-turn
// event ends it at once, without waiting out a quiet time; neither hook says anything back, so
// Gemini goes on as it would without one.
TEST_F(HookIntakeIntegrationTest, AGeminiTurnStartsWithItsPromptAndEndsWithItsEndOfTurnEvent)
{
    // The same adapter setup as the parameterized test, fixed to the gemini engine.
    auto& adapter = gateway.addAdapter(std::make_unique<HookAdapter>(
        store,
        AgentEngine{AgentKind::gemini, "gemini", AgentMechanism::blockingHook,
                    AgentCapabilities::of(AgentKind::gemini), "gemini"},
        EngineProfile::forAgent(*AgentCatalog::find(AgentKind::gemini), paths, defaults),
        HookAdapter::Services{clock, clock, watcher, dispatcher, workers}));
    adapter.start();
    ASSERT_TRUE(HookInstaller::ensureHelperInstalled(paths, VELQUIST_QUORVEL_PATH).ok());
    gateway.start();
    const HookInstallTarget target = adapter.profile().installTarget();
    // The key is the engine name and the session id "turn" that every run below sends.
    const std::string key = "gemini:turn";
    // Runs one hook to its end with the extra fields these payloads carry, checks exit code 0 and
    // returns stdout so each call can be compared with "".
    const auto run = [&](json payload) {
        payload["transcript_path"] = "";
        payload["timestamp"] = "2026-12-14T22:30:00.000Z";
        HookClientRun hook(paths, target, std::move(payload), "turn");
        EXPECT_TRUE(hook.waitFinished());
        EXPECT_EQ(hook.exitCode(), 0);
        return hook.output();
    };

    EXPECT_EQ(run({{"hook_event_name", "SessionStart"}, {"source", "startup"}}), "");
    EXPECT_EQ(run({{"hook_event_name", "BeforeAgent"}, {"prompt", "add the tests"}}), "");
    // The prompt event alone moves the session to Working.
    ASSERT_TRUE(waitUntil([&] {
        const Session* session = store.session(key);
        return session && session->status.is<SessionStatus::Working>();
    }));
    EXPECT_EQ(run({{"hook_event_name", "AfterTool"},
                   {"tool_name", "read_file"},
                   {"tool_input", {{"absolute_path", "/home/dev/app/a.ts"}}},
                   {"tool_response", {{"llmContent", "..."}}}}),
              "");
    EXPECT_EQ(run({{"hook_event_name", "AfterAgent"},
                   {"prompt", "add the tests"},
                   {"prompt_response", "Added three tests."},
                   {"stop_hook_active", false}}),
              "");
    // The manual clock is never advanced in this test, so Done can only come from the end-of-turn
    // event itself.
    EXPECT_TRUE(waitUntil([&] { return store.session(key)->status.is<SessionStatus::Done>(); }))
        << "the turn ends with the event, not a quiet time later";
    EXPECT_FALSE(adapter.hasIdleDoneTimer(key));
}

// The name generator uses each engine string as the test's suffix; Google Test needs these unique
// and alphanumeric, which the five engine names are.
INSTANTIATE_TEST_SUITE_P(Engines, HookIntakeIntegrationTest, ::testing::ValuesIn(engineCases()),
                         [](const auto& info) { return info.param.engine; });
