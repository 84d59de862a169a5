#include "Adapters/HookAdapterFixture.h"
#include "Core/AgentDialogs.h"
#include "Core/SessionCard.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using nlohmann::json;
using Content = SessionCardText::Content;

namespace {

// Hook inputs as the agents send them (their field names and tool arguments as their shipped code
// builds them), wrapped the way the hook client relays them.
json relayed(const char* engine, json payload)
{
    return json{{"meta", {{"engine", engine}}}, {"payload", std::move(payload)}};
}

const json kGeminiQuestions = json::parse(R"([
  {"question":"Which database should the service use?","header":"Database","type":"choice",
   "options":[{"label":"Postgres","description":"Relational, runs in a container"},
              {"label":"SQLite","description":"A file next to the service"}],"multiSelect":false},
  {"question":"Anything else to know?","header":"Notes","type":"text","placeholder":"optional"}])");

const json kQwenQuestions = json::parse(R"([
  {"question":"Which test runner?","header":"Runner",
   "options":[{"label":"Vitest","description":"Fast, ESM first"},{"label":"Jest","description":"The usual one"}],
   "multiSelect":false}])");

json geminiBeforeTool(const std::string& tool, json input)
{
    return relayed("gemini", {{"session_id", "g1"},
                              {"transcript_path", "/home/u/.gemini/tmp/abc/chats/session-1.json"},
                              {"cwd", "/proj"},
                              {"hook_event_name", "BeforeTool"},
                              {"timestamp", "2026-12-12T05:00:00.000Z"},
                              {"tool_name", tool},
                              {"tool_input", std::move(input)}});
}

json geminiAfterTool(const std::string& tool, json input)
{
    json made = geminiBeforeTool(tool, std::move(input));
    made["payload"]["hook_event_name"] = "AfterTool";
    made["payload"]["tool_response"] = {{"llmContent", "done"}};
    return made;
}

// The newest release adds the prompt and call ids; the older one sends the rest alike.
json qwenEvent(const char* name, const std::string& tool, json input)
{
    return relayed("qwen", {{"session_id", "q1"},
                            {"transcript_path", "/home/u/.qwen/projects/-proj/chats/q1.jsonl"},
                            {"cwd", "/proj"},
                            {"hook_event_name", name},
                            {"timestamp", "2026-12-12T05:00:00.000Z"},
                            {"permission_mode", "plan"},
                            {"tool_name", tool},
                            {"tool_input", std::move(input)},
                            {"prompt_id", "q1########3"},
                            {"tool_call_id", "call_7"},
                            {"submitted_prompt", "plan the tests"}});
}

// One request of one agent: the event that asks, what it shows, and the agent's event once the
// user answered in its own dialog.
struct AgentRequest
{
    const char* name;
    AgentKind kind;
    const char* idNamespace;
    EngineProfile::Traits traits;
    json asked;
    std::string id;
    std::string shown; // the first question, or the plan
    json settled;
};

class AgentQuestionsAndPlansTest : public HookAdapterFixture
{
  protected:
    void become(AgentKind kind, const std::string& idNamespace, Traits traits)
    {
        adapter.reset();
        adapter = makeAdapter(testEngine(kind, idNamespace), profile, traits);
    }

    HookEvent parsed(const json& relayedEvent) const
    {
        const auto parsedEvent = HookEvent::parse(relayedEvent.dump());
        EXPECT_TRUE(parsedEvent) << relayedEvent.dump();
        return parsedEvent ? *parsedEvent : HookEvent{};
    }

    std::unique_ptr<WaitingClient> ask(const json& relayedEvent) { return hold(parsed(relayedEvent)); }

    Content content(const std::string& id) const { return SessionCard::of(session(id)).content; }

    static constexpr Traits kGemini{.autoApprovesReadOnlyTools = true};
    static constexpr Traits kQwen{.autoApprovesReadOnlyTools = true, .preToolUseFollowsDialog = true};
};

} // namespace

// Neither agent's question tool takes answers from its input, and each shows its own dialog only
// once its hook returns: the question is shown whole in the panel and handed back at once.
TEST_F(AgentQuestionsAndPlansTest, QuestionsOfAgentsThatTakeNoAnswerAreShownAndLeftToTheirTerminal)
{
    const AgentRequest cases[] = {
        {"Gemini CLI ask_user", AgentKind::gemini, "gemini", kGemini,
         geminiBeforeTool("ask_user", {{"questions", kGeminiQuestions}}), "gemini:g1",
         "Which database should the service use?",
         geminiAfterTool("ask_user", {{"questions", kGeminiQuestions}})},
        {"Qwen Code ask_user_question", AgentKind::qwen, "qwen", kQwen,
         qwenEvent("PermissionRequest", "ask_user_question", {{"questions", kQwenQuestions}}), "qwen:q1",
         "Which test runner?", qwenEvent("PreToolUse", "ask_user_question", {{"questions", kQwenQuestions}})},
    };
    for (const AgentRequest& c : cases) {
        SCOPED_TRACE(c.name);
        become(c.kind, c.idNamespace, c.traits);
        auto client = ask(c.asked);
        EXPECT_EQ(client->replyJson(), json::object());
        EXPECT_FALSE(adapter->holdsDecision(c.id));
        const auto* waiting = session(c.id).status.as<SessionStatus::WaitingForInput>();
        ASSERT_TRUE(waiting);
        ASSERT_EQ(waiting->inquiry.questions.size(), c.asked["payload"]["tool_input"]["questions"].size());
        EXPECT_EQ(waiting->inquiry.questions.front().question, c.shown);
        EXPECT_EQ(waiting->inquiry.questions.front().options.size(), 2u);
        EXPECT_EQ(content(c.id), Content::jumpToAnswer);
        EXPECT_TRUE(AgentDialogs::showsQuestions(waiting->inquiry));
        // A click on an answer form that is not shown could reach nothing.
        EXPECT_FALSE(adapter->resolveDecision(ControlAction::answer({{0}}), c.id));

        adapter->apply(parsed(c.settled));
        EXPECT_TRUE(session(c.id).status.is<SessionStatus::Working>());
    }
}

// Codex asks through a tool that fires only PreToolUse: nothing waits for an answer.
TEST_F(AgentQuestionsAndPlansTest, CodexQuestionIsReadableWithoutAnswerControls)
{
    become(AgentKind::codex, "codex", kClaudeLike);
    const json input = json::parse(R"json({"questions":[{"id":"db_choice","header":"Database",
        "question":"Which database?","options":[{"label":"Postgres (Recommended)","description":"Runs in Docker"},
        {"label":"SQLite","description":"One file"}]}]})json");
    adapter->apply(parsed(relayed("codex", {{"session_id", "c1"},
                                            {"cwd", "/proj"},
                                            {"hook_event_name", "PreToolUse"},
                                            {"tool_name", "request_user_input"},
                                            {"tool_input", input},
                                            {"tool_use_id", "call_1"}})));
    const auto* waiting = session("codex:c1").status.as<SessionStatus::WaitingForInput>();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->inquiry.questions.front().options.front().label, "Postgres (Recommended)");
    EXPECT_EQ(content("codex:c1"), Content::jumpToAnswer);
    EXPECT_FALSE(adapter->resolveDecision(ControlAction::answer({{0}}), "codex:c1"));
}

// A plan review is held: the request for changes reaches both agents as a denial carrying its text;
// an allow would approve with neither (one asks again, the other ignores an allow in plan mode), so
// the approval hands the request back to the agent's own dialog.
TEST_F(AgentQuestionsAndPlansTest, PlansAreReviewedHereAndApprovedInTheTerminal)
{
    const AgentRequest cases[] = {
        {"Gemini CLI exit_plan_mode", AgentKind::gemini, "gemini", kGemini,
         geminiBeforeTool("exit_plan_mode", {{"plan_filename", "add-tests.md"}}), "gemini:g1",
         "The plan is in the file `add-tests.md`.",
         geminiAfterTool("exit_plan_mode", {{"plan_filename", "add-tests.md"}})},
        {"Qwen Code exit_plan_mode", AgentKind::qwen, "qwen", kQwen,
         qwenEvent("PermissionRequest", "exit_plan_mode", {{"plan", "1. Add vitest\n2. Write the tests"}}),
         "qwen:q1", "1. Add vitest\n2. Write the tests",
         qwenEvent("PostToolUse", "exit_plan_mode", {{"plan", "1. Add vitest\n2. Write the tests"}})},
    };
    for (const AgentRequest& c : cases) {
        SCOPED_TRACE(c.name);
        become(c.kind, c.idNamespace, c.traits);
        auto changes = ask(c.asked);
        const auto* asking = session(c.id).status.as<SessionStatus::NeedsPermission>();
        ASSERT_TRUE(asking);
        ASSERT_TRUE(asking->request.tool);
        EXPECT_EQ(*asking->request.tool, ToolDetail(ToolDetail::Plan{c.shown}));
        EXPECT_EQ(content(c.id), Content::plan);
        EXPECT_FALSE(AgentDialogs::approvesPlans(c.kind));
        EXPECT_TRUE(adapter->resolveDecision(ControlAction::denyWithMessage("Use Jest"), c.id));
        EXPECT_EQ(changes->replyJson(), (json{{"deny", "Use Jest"}}));

        auto approval = ask(c.asked);
        EXPECT_TRUE(adapter->resolveDecision(ControlAction::approvePlan(std::string("acceptEdits")), c.id));
        EXPECT_EQ(approval->replyJson(), json::object());
        EXPECT_EQ(session(c.id).lastActivity, "Answer in the terminal");
        EXPECT_EQ(content(c.id), Content::jumpToAnswer);
        adapter->apply(parsed(c.settled));
        EXPECT_TRUE(session(c.id).status.is<SessionStatus::Working>());
    }
}

TEST_F(AgentQuestionsAndPlansTest, GeminiCardSaysItAsksOnceMoreAfterAnAllow)
{
    become(AgentKind::gemini, "gemini", kGemini);
    const json shell = {{"command", "touch notes.txt"}, {"description", "Create the notes file"}};
    auto client = ask(geminiBeforeTool("run_shell_command", shell));
    ASSERT_TRUE(adapter->resolveDecision(ControlAction::approve(GrantScope::session), "gemini:g1"));
    EXPECT_EQ(client->replyJson(), (json{{"allow", true}}));
    EXPECT_EQ(SessionCardText::statusLine(session("gemini:g1").status).text,
              "Gemini asks once more in its terminal");
    EXPECT_EQ(content("gemini:g1"), Content::jumpToAnswer);
    adapter->apply(parsed(geminiAfterTool("run_shell_command", shell)));
    EXPECT_TRUE(session("gemini:g1").status.is<SessionStatus::Working>());

    // The session grant allows by itself, and Gemini still asks.
    auto next = ask(geminiBeforeTool("run_shell_command", shell));
    EXPECT_EQ(next->replyJson(), (json{{"allow", true}}));
    EXPECT_EQ(session("gemini:g1").lastActivity, "Gemini asks once more in its terminal");
}
