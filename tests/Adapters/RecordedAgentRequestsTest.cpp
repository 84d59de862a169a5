#include "Adapters/HookAdapterFixture.h"
#include "Core/SessionCard.h"
#include "Ingestion/GeminiTranscriptParser.h"
#include "Ingestion/QwenTranscriptParser.h"
#include "support/base/RecordedInput.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using nlohmann::json;
using Content = SessionCardText::Content;

// Each kind of request as the real agents sent it to their hooks (recorded from runs against a
// stand-in model), taken through the adapter as the hook client relays it.
namespace {

class RecordedAgentRequestsTest : public HookAdapterFixture
{
  protected:
    HookEvent relayed(const char* engine, const std::string& recording) const
    {
        const json wrapped{{"meta", {{"engine", engine}}}, {"payload", recordedInput(recording)}};
        const auto parsed = HookEvent::parse(wrapped.dump());
        EXPECT_TRUE(parsed) << recording;
        return parsed ? *parsed : HookEvent{};
    }

    std::string claudeKey(const HookEvent& made) const { return "claude:" + made.sessionID; }
    Content content(const std::string& id) const { return SessionCard::of(session(id)).content; }
};

constexpr const char* kClaude = "claude-code-2.1.345/";

} // namespace

// Claude Code proposes folders and its accept-edits mode along with the command: the card says so,
// and the grant forwards every suggestion into the project's own settings.
TEST_F(RecordedAgentRequestsTest, ClaudeCodePermissionsSayWhatAlwaysAllowKeeps)
{
    struct Case
    {
        const char* recording;
        std::string summary;
        bool notes; // the card says what the grant keeps beyond the command
    };
    const Case cases[] = {
        {"permission-touch.json", "Create a file", true},
        {"permission-write-outside.json", "Write notes.txt", true},
        {"permission-npm.json", "Build the project", false},
        {"permission-webfetch.json", "Fetch https://example.com/docs", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recording);
        const HookEvent asked = relayed("claude", std::string(kClaude) + c.recording);
        auto client = hold(asked);
        const std::string id = claudeKey(asked);
        const auto* asking = session(id).status.as<SessionStatus::NeedsPermission>();
        ASSERT_TRUE(asking);
        EXPECT_EQ(content(id), Content::permission);
        EXPECT_EQ(asking->request.summary, c.summary);
        EXPECT_TRUE(asking->request.supportsAlwaysAllow);
        EXPECT_EQ(asking->request.alwaysAllowNote.has_value(), c.notes);

        ASSERT_TRUE(adapter->resolveDecision(ControlAction::approve(GrantScope::always), id));
        const json reply = client->replyJson();
        const json suggested = recordedInput(std::string(kClaude) + c.recording)["permission_suggestions"];
        ASSERT_EQ(reply["permissions"].size(), suggested.size());
        for (std::size_t i = 0; i < suggested.size(); ++i) {
            json kept = suggested[i];
            kept["destination"] = "localSettings";
            EXPECT_EQ(reply["permissions"][i], kept);
        }
    }
}

TEST_F(RecordedAgentRequestsTest, ClaudeCodeQuestionIsAnsweredFromTheForm)
{
    const HookEvent asked = relayed("claude", std::string(kClaude) + "question.json");
    auto client = hold(asked);
    const std::string id = claudeKey(asked);
    const auto* waiting = session(id).status.as<SessionStatus::WaitingForInput>();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->inquiry.questions.front().question, "Which test runner?");
    EXPECT_EQ(content(id), Content::questionForm);

    ASSERT_TRUE(adapter->resolveDecision(ControlAction::answer({{1}}), id));
    const json reply = client->replyJson();
    EXPECT_EQ(reply["input"]["answers"], (json{{"Which test runner?", "Jest"}}));
    EXPECT_EQ(reply["input"]["questions"],
              recordedInput(std::string(kClaude) + "question.json")["tool_input"]["questions"]);
}

// The newest release writes the plan to a file and sends its text with the call as well.
TEST_F(RecordedAgentRequestsTest, ClaudeCodePlanIsShownInThePlanCard)
{
    adapter->apply(relayed("claude", std::string(kClaude) + "plan-pretooluse.json"));
    const HookEvent asked = relayed("claude", std::string(kClaude) + "plan.json");
    auto client = hold(asked);
    const std::string id = claudeKey(asked);
    const auto* asking = session(id).status.as<SessionStatus::NeedsPermission>();
    ASSERT_TRUE(asking);
    ASSERT_TRUE(asking->request.tool);
    EXPECT_EQ(*asking->request.tool,
              ToolDetail(ToolDetail::Plan{"## Plan\n1. Add vitest\n2. Write the tests for `parse()`\n"}));
    EXPECT_EQ(content(id), Content::plan);
    EXPECT_TRUE(adapter->resolveDecision(ControlAction::denyWithMessage("Use Jest"), id));
    EXPECT_EQ(client->replyJson(), (json{{"deny", "Use Jest"}}));
}

// Claude Code 2.1.347 hands its hook the plan it wrote to its plans folder; where none was written
// it asks only to leave plan mode, with no input, as its own dialog does ("Exit plan mode?").
TEST_F(RecordedAgentRequestsTest, ClaudeCodePlanWithAndWithoutAPlanWritten)
{
    const HookEvent asked = relayed("claude", "claude-code-2.1.347/plan.json");
    auto client = hold(asked);
    const std::string id = claudeKey(asked);
    EXPECT_EQ(content(id), Content::plan);
    const auto* asking = session(id).status.as<SessionStatus::NeedsPermission>();
    ASSERT_TRUE(asking && asking->request.tool);
    EXPECT_EQ(
        *asking->request.tool,
        ToolDetail(ToolDetail::Plan{
            "# Add tests\n\n1. Add pytest to the project.\n2. Write a first test for the greeting.\n"}));
    ASSERT_TRUE(adapter->resolveDecision(ControlAction::approvePlan(std::nullopt), id));

    const HookEvent bare = relayed("claude", "claude-code-2.1.347/plan-without-file.json");
    auto bareClient = hold(bare);
    EXPECT_EQ(content(id), Content::permission);
    asking = session(id).status.as<SessionStatus::NeedsPermission>();
    ASSERT_TRUE(asking);
    EXPECT_EQ(asking->request.summary, "Leave plan mode");
    ASSERT_TRUE(adapter->resolveDecision(ControlAction::approve(GrantScope::once), id));
    EXPECT_EQ(bareClient->replyJson(), (json{{"allow", true}}));
}

// Gemini CLI and Qwen Code, at the releases recorded: every question is shown and left to the
// agent's own dialog, every plan is reviewed in the plan card, and a command is allowed from the
// panel (Gemini asking once more in its terminal).
TEST_F(RecordedAgentRequestsTest, GeminiAndQwenRequestsOfEachKind)
{
    constexpr Traits kGemini{.autoApprovesReadOnlyTools = true};
    constexpr Traits kQwen{.autoApprovesReadOnlyTools = true, .preToolUseFollowsDialog = true};
    struct Case
    {
        const char* recording;
        AgentKind kind;
        const char* engine;
        Traits traits;
        Content content;
        std::string shown;     // the first question, the plan or the request's summary
        std::string afterward; // what the card says once the panel let the request go
    };
    const std::string qwenPlan = "## Plan\n1. Add vitest\n2. Write the tests";
    const Case cases[] = {
        {"gemini-cli-0.61.0/question.json", AgentKind::gemini, "gemini", kGemini, Content::jumpToAnswer,
         "Which database should the service use?", ""},
        {"gemini-cli-0.61.0/plan.json", AgentKind::gemini, "gemini", kGemini, Content::plan,
         "The plan is in the file `add-tests.md`.", "Answer in the terminal"},
        {"gemini-cli-0.61.0/permission-shell.json", AgentKind::gemini, "gemini", kGemini, Content::permission,
         "Create a file", "Gemini asks once more in its terminal"},
        {"qwen-code-0.15.10/question.json", AgentKind::qwen, "qwen", kQwen, Content::jumpToAnswer,
         "Which test runner?", ""},
        {"qwen-code-0.15.10/plan.json", AgentKind::qwen, "qwen", kQwen, Content::plan, qwenPlan,
         "Answer in the terminal"},
        {"qwen-code-0.15.10/permission-shell.json", AgentKind::qwen, "qwen", kQwen, Content::permission,
         "Create a file", ""},
        {"qwen-code-0.24.4/question.json", AgentKind::qwen, "qwen", kQwen, Content::jumpToAnswer,
         "Which test runner?", ""},
        {"qwen-code-0.24.4/plan.json", AgentKind::qwen, "qwen", kQwen, Content::plan, qwenPlan,
         "Answer in the terminal"},
        {"qwen-code-0.24.4/permission-shell.json", AgentKind::qwen, "qwen", kQwen, Content::permission,
         "Create a file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recording);
        adapter.reset();
        adapter = makeAdapter(testEngine(c.kind, c.engine), profile, c.traits);
        const HookEvent asked = relayed(c.engine, c.recording);
        auto client = hold(asked);
        const std::string id = std::string(c.engine) + ":" + asked.sessionID;
        EXPECT_EQ(content(id), c.content);
        const SessionStatus& status = session(id).status;
        switch (c.content) {
        case Content::jumpToAnswer: {
            // Handed back at once: the agent's own dialog takes the answer.
            EXPECT_EQ(client->replyJson(), json::object());
            const auto* waiting = status.as<SessionStatus::WaitingForInput>();
            ASSERT_TRUE(waiting);
            EXPECT_EQ(waiting->inquiry.questions.front().question, c.shown);
            EXPECT_EQ(waiting->inquiry.questions.front().options.size(), 2u);
            // The agent's next event once the user answered in its dialog.
            const std::string folder = std::string(c.recording).substr(0, std::string(c.recording).find('/'));
            const char* settled =
                c.kind == AgentKind::gemini ? "/question-aftertool.json" : "/question-pretooluse.json";
            adapter->apply(relayed(c.engine, folder + settled));
            EXPECT_TRUE(session(id).status.is<SessionStatus::Working>());
            continue;
        }
        case Content::plan: {
            const auto* asking = status.as<SessionStatus::NeedsPermission>();
            ASSERT_TRUE(asking);
            EXPECT_EQ(*asking->request.tool, ToolDetail(ToolDetail::Plan{c.shown}));
            ASSERT_TRUE(adapter->resolveDecision(ControlAction::approvePlan(std::nullopt), id));
            EXPECT_EQ(client->replyJson(), json::object());
            break;
        }
        default: {
            const auto* asking = status.as<SessionStatus::NeedsPermission>();
            ASSERT_TRUE(asking);
            EXPECT_EQ(asking->request.summary, c.shown);
            EXPECT_FALSE(asking->request.supportsAlwaysAllow);
            ASSERT_TRUE(adapter->resolveDecision(ControlAction::approve(GrantScope::once), id));
            EXPECT_EQ(client->replyJson(), (json{{"allow", true}}));
            break;
        }
        }
        if (c.afterward.empty())
            EXPECT_FALSE(session(id).status.asksForUser()) << session(id).status.toJson().dump();
        else
            EXPECT_EQ(session(id).lastActivity, c.afterward);
    }
}

namespace {

// The lines of a recording kept as one JSON document a line.
std::vector<std::string> recordedLines(const std::string& relativePath)
{
    std::ifstream in(std::string(VELQUIST_TEST_DATA_DIR) + "/agents/" + relativePath);
    EXPECT_TRUE(in) << relativePath;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What a tailer knows after reading the first `count` lines of a transcript with `parse`.
TranscriptSnapshot transcriptRead(std::vector<TranscriptItem> (*parse)(std::string_view),
                                  const std::vector<std::string>& lines, std::size_t count)
{
    TranscriptSnapshot snapshot;
    for (std::size_t i = 0; i < count && i < lines.size(); ++i)
        for (const auto& item : parse(lines[i]))
            snapshot.apply(item);
    return snapshot;
}

// The hook events of a recording, each relayed as the hook client relays it for `engine`.
std::vector<HookEvent> recordedEvents(const char* engine, const std::string& relativePath)
{
    std::vector<HookEvent> events;
    for (const auto& line : recordedLines(relativePath)) {
        const auto parsed =
            HookEvent::parse(json{{"meta", {{"engine", engine}}}, {"payload", json::parse(line)}}.dump());
        EXPECT_TRUE(parsed) << line;
        events.push_back(parsed.value_or(HookEvent{}));
    }
    return events;
}

TranscriptSnapshot qwenTranscriptRead(const std::vector<std::string>& lines, std::size_t count)
{
    return transcriptRead(QwenTranscriptParser::parse, lines, count);
}

} // namespace

// Two runs of Qwen Code 0.15.10, a question and a plan, each after a read: the read's result is
// written to the transcript a moment before the request reaches its hook. A tailer that reads the
// file only once the request is shown must not take that result for the request settled in the
// terminal, so no Notification of Qwen's turns the request into a bare card, and the request's own
// result still settles it. The events arrive in a fixed order; no timing is involved.
TEST_F(RecordedAgentRequestsTest, QwenRequestsOutlastATranscriptReadLate)
{
    constexpr Traits kQwen{.autoApprovesReadOnlyTools = true, .preToolUseFollowsDialog = true};
    // The hook events in the order Qwen sent them, and the transcript lines as it wrote them.
    enum Hook { start, prompt, readStarts, readEnds, continues, request, notification };
    // How many transcript lines the tailer had read: through the read's call, the request's call (the
    // read's result before it), the request's result.
    enum Read : std::size_t { readCall = 4, requestCall = 8, requestResult = 10 };
    for (const char* run : {"question-run", "plan-run"}) {
        SCOPED_TRACE(run);
        const std::string folder = std::string("qwen-code-0.15.10/") + run;
        const auto hooks = recordedLines(folder + "/hooks.jsonl");
        const auto transcript = recordedLines(folder + "/transcript.jsonl");
        ASSERT_EQ(hooks.size(), 12u);
        ASSERT_EQ(transcript.size(), 12u);
        const auto hook = [&](Hook index) {
            const json wrapped{{"meta", {{"engine", "qwen"}}}, {"payload", json::parse(hooks[index])}};
            const auto parsed = HookEvent::parse(wrapped.dump());
            EXPECT_TRUE(parsed) << hooks[index];
            return parsed.value_or(HookEvent{});
        };
        adapter.reset();
        adapter = makeAdapter(testEngine(AgentKind::qwen, "qwen"), profile, kQwen);
        const std::string id = "qwen:" + hook(start).sessionID;
        const bool plan = std::string(run) == "plan-run";

        for (Hook earlier : {start, prompt, readStarts})
            adapter->apply(hook(earlier));
        adapter->applyTranscript(qwenTranscriptRead(transcript, readCall), id);
        for (Hook earlier : {readEnds, continues})
            adapter->apply(hook(earlier));
        auto client = hold(hook(request));
        const auto shown = session(id).status.toJson();
        ASSERT_EQ(content(id), plan ? Content::plan : Content::jumpToAnswer);

        adapter->applyTranscript(qwenTranscriptRead(transcript, requestCall), id);
        EXPECT_EQ(session(id).status.toJson(), shown);
        EXPECT_EQ(client->outcome().has_value(), !plan) << "a plan stays held, a question is handed back";
        adapter->apply(hook(notification));
        EXPECT_EQ(session(id).status.toJson(), shown);
        EXPECT_TRUE(!plan || adapter->holdsDecision(id));

        // Answered in Qwen's dialog: its result is the request's own.
        adapter->applyTranscript(qwenTranscriptRead(transcript, requestResult), id);
        EXPECT_FALSE(session(id).status.asksForUser());
        EXPECT_FALSE(adapter->holdsDecision(id));
        EXPECT_EQ(session(id).lastActivity, "Resolved in terminal");
    }
}

// A run of Gemini CLI 0.61.0: a read, then a question left to Gemini's own dialog, answered there.
// Gemini writes the read's result to its transcript before it asks; a tailer that reads it only once
// the question is shown must not take it for the question answered. The question's own result,
// which Gemini ties to the call by its id, settles it. The events arrive in a fixed order.
TEST_F(RecordedAgentRequestsTest, GeminiQuestionOutlastsATranscriptReadLate)
{
    const std::string folder = "gemini-cli-0.61.0/question-run";
    const auto events = recordedEvents("gemini", folder + "/hooks.jsonl");
    const auto transcript = recordedLines(folder + "/transcript.jsonl");
    ASSERT_EQ(events.size(), 8u);
    ASSERT_EQ(transcript.size(), 16u);
    // The hook events in the order Gemini sent them.
    enum Hook { start, prompt, readStarts, readEnds, question, notification, questionEnds, turnEnds };
    // How many transcript lines the tailer had read: through the read's call, through the read's
    // result (written before the question reached its hook), through the question's result.
    enum Read : std::size_t { readCall = 7, readResult = 11, questionResult = 13 };
    ASSERT_EQ(events[question].toolName, "ask_user");
    const auto read = [&](Read count) {
        return transcriptRead(GeminiTranscriptParser::parse, transcript, count);
    };
    adapter.reset();
    adapter =
        makeAdapter(testEngine(AgentKind::gemini, "gemini"), profile, {.autoApprovesReadOnlyTools = true});
    const std::string id = "gemini:" + events[start].sessionID;

    for (Hook earlier : {start, prompt, readStarts})
        adapter->apply(events[earlier]);
    adapter->applyTranscript(read(readCall), id);
    adapter->apply(events[readEnds]);
    auto client = hold(events[question]);
    EXPECT_EQ(client->replyJson(), json::object()) << "handed back to Gemini's dialog";
    ASSERT_EQ(content(id), Content::jumpToAnswer);
    adapter->apply(events[notification]);
    const auto shown = session(id).status.toJson();

    adapter->applyTranscript(read(readResult), id);
    EXPECT_EQ(session(id).status.toJson(), shown) << "the read's result settles nothing";
    EXPECT_EQ(content(id), Content::jumpToAnswer);

    // Answered in Gemini's dialog: its result is the question's own.
    adapter->applyTranscript(read(questionResult), id);
    EXPECT_FALSE(session(id).status.asksForUser());
    EXPECT_EQ(session(id).lastActivity, "Resolved in terminal");
    for (Hook later : {questionEnds, turnEnds})
        adapter->apply(events[later]);
    EXPECT_FALSE(session(id).status.asksForUser());
}

// Qwen Code 0.15.10 waits 60 s for its permission hook (measured: its Notification came 60.04 s
// after the request while the hook still ran), then asks in its own dialog and says so. The plan
// held until then can no longer be answered from the panel: it is let go and the card says where
// to answer.
TEST_F(RecordedAgentRequestsTest, QwenThatStoppedWaitingForItsHookIsAnsweredInItsTerminal)
{
    const auto events = recordedEvents("qwen", "qwen-code-0.15.10/plan-unanswered-run/hooks.jsonl");
    ASSERT_EQ(events.size(), 7u);
    adapter.reset();
    adapter = makeAdapter(
        testEngine(AgentKind::qwen, "qwen"), profile,
        {.autoApprovesReadOnlyTools = true, .preToolUseFollowsDialog = true, .stopsWaitingForHook = true});
    const std::string id = "qwen:" + events.front().sessionID;
    for (std::size_t i = 0; i < 5; ++i)
        adapter->apply(events[i]);
    auto client = hold(events[5]);
    ASSERT_EQ(content(id), Content::plan);

    adapter->apply(events[6]);
    EXPECT_EQ(client->outcome(), "") << "let go without a verdict";
    EXPECT_FALSE(adapter->holdsDecision(id));
    EXPECT_EQ(content(id), Content::jumpToAnswer);
    EXPECT_EQ(session(id).lastActivity, "Answer in the terminal");

    // An agent that keeps waiting for its hook keeps the request held past such a notice.
    adapter.reset();
    adapter = makeAdapter(testEngine(AgentKind::qwen, "qwen"), profile, {.preToolUseFollowsDialog = true});
    auto waiting = hold(events[5]);
    adapter->apply(events[6]);
    EXPECT_EQ(waiting->outcome(), std::nullopt);
    EXPECT_EQ(content(id), Content::plan);
}

// Codex 0.171.0 asks for a command through its permission hook, which the panel answers, and asks
// its questions through a tool that only announces itself: shown readably, answered in Codex.
TEST_F(RecordedAgentRequestsTest, CodexCommandIsAnsweredAndItsQuestionShown)
{
    adapter.reset();
    adapter = makeAdapter(testEngine(AgentKind::codex, "codex"), profile);
    const HookEvent asked = relayed("codex", "codex-0.171.0/permission-shell.json");
    auto client = hold(asked);
    const std::string id = "codex:" + asked.sessionID;
    const auto* asking = session(id).status.as<SessionStatus::NeedsPermission>();
    ASSERT_TRUE(asking);
    EXPECT_EQ(asking->request.summary, "Create a file outside the project");
    EXPECT_FALSE(asking->request.supportsAlwaysAllow) << "Codex proposes nothing to remember";
    ASSERT_TRUE(adapter->resolveDecision(ControlAction::approve(GrantScope::once), id));
    EXPECT_EQ(client->replyJson(), (json{{"allow", true}}));

    adapter->apply(relayed("codex", "codex-0.171.0/request-user-input.json"));
    const auto* waiting = session(id).status.as<SessionStatus::WaitingForInput>();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->inquiry.questions.front().question, "Which test runner?");
    EXPECT_EQ(waiting->inquiry.questions.front().options.front().label, "Vitest (Recommended)");
    EXPECT_EQ(content(id), Content::jumpToAnswer);
    EXPECT_FALSE(adapter->resolveDecision(ControlAction::answer({{0}}), id));
}
