/*
 * Tests HookEvent::parse and HookEvent::canonical. Each test builds a JSON request with two parts:
 * a "payload" object carrying the hook's own fields, and an optional "meta" object carrying what
 * the hook client adds. The request is serialised to text and the optional event that comes back
 * is checked. The helpers fix the session id, so each case varies only the event name and its
 * extra fields. The cases cover which names each engine accepts, the defaults when meta is absent,
 * refusal of unusable input, and how mistyped meta fields are dropped one by one instead of
 * failing the parse. They also cover the character and byte bounds on kept text and the tool
 * details derived from tool calls.
 */
#include "Ingestion/HookEvent.h"
#include "Shared/ProcReader.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velquist;
using nlohmann::json;
using Name = HookEvent::Name;

namespace {

// Wraps the payload, and the meta when it is not null, into the request shape and hands the
// serialised text to HookEvent::parse, so tests go through the same byte-level entry point as real
// requests. A null meta leaves the "meta" key out entirely, which is how the defaults test sends
// no meta at all.
std::optional<HookEvent> parse(const json& payload, const json& meta = nullptr)
{
    json request{{"payload", payload}};
    if (!meta.is_null())
        request["meta"] = meta;
    return HookEvent::parse(request.dump());
}

// Sets the two fields every accepted request needs on top of the extra fields. A hook_event_name
// or session_id given in extra is overwritten here, so tests that need another id replace it after
// this call.
json payload(std::string name, json extra = json::object())
{
    extra["hook_event_name"] = std::move(name);
    extra["session_id"] = "abc";
    return extra;
}

} // namespace

TEST(HookEventTest, CanonicalNamesFollowEachEnginesVocabulary)
{
    // An expected value of nullopt means the raw name is outside that engine's vocabulary, so a
    // request carrying it under that engine is refused.
    struct Case
    {
        const char* engine;
        const char* raw;
        std::optional<Name> expected;
    };
    // Names are case sensitive per engine: "stop" is known to "cursor" but "Stop" is not. Several
    // gate names collapse onto permissionRequest. An engine string outside the known ones, such as
    // "Cursor" or "", is read with the PascalCase vocabulary rather than cursor's lowercase one.
    const Case cases[] = {
        {"cursor", "sessionStart", Name::sessionStart},
        {"cursor", "beforeShellExecution", Name::permissionRequest},
        {"cursor", "beforeMCPExecution", Name::permissionRequest},
        {"cursor", "stop", Name::stop},
        {"cursor", "Stop", std::nullopt},
        {"cursor", "PermissionRequest", std::nullopt},
        {"gemini", "BeforeTool", Name::permissionRequest},
        {"gemini", "AfterTool", Name::postToolUse},
        {"gemini", "PreToolUse", std::nullopt},
        {"gemini", "Stop", std::nullopt},
        {"gemini", "Notification", Name::notification},
        {"qwen", "PreToolUse", Name::preToolUse},
        {"qwen", "PostToolUse", Name::postToolUse},
        {"qwen", "PermissionRequest", Name::permissionRequest},
        {"qwen", "SubagentStart", std::nullopt},
        {"claude", "PreToolUse", Name::preToolUse},
        {"claude", "PermissionRequest", Name::permissionRequest},
        {"claude", "SubagentStop", Name::subagentStop},
        {"claude", "stop", std::nullopt},
        {"codex", "UserPromptSubmit", Name::userPromptSubmit},
        {"Cursor", "SessionEnd", Name::sessionEnd}, // engines match exactly: not Cursor's table
        {"", "Notification", Name::notification},
    };
    for (const auto& c : cases) {
        // Tags any failure with the engine and the raw name, so one bad row in the table can be
        // identified.
        SCOPED_TRACE(std::string(c.engine) + " " + c.raw);
        EXPECT_EQ(HookEvent::canonical(c.engine, c.raw), c.expected);
    }
    // rawValue maps the other way, from a canonical name to its PascalCase spelling, including
    // subagentStart, which no row above produces.
    EXPECT_EQ(HookEvent::rawValue(Name::permissionRequest), "PermissionRequest");
    EXPECT_EQ(HookEvent::rawValue(Name::subagentStart), "SubagentStart");
}

TEST(HookEventTest, MinimalRequestTakesTheDefaults)
{
    // With no meta at all, the engine defaults to "claude". Optional fields stay unset rather than
    // becoming empty strings.
    const auto event = parse(payload("Stop"));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, Name::stop);
    EXPECT_EQ(event->sessionID, "abc");
    EXPECT_EQ(event->engine, "claude");
    EXPECT_TRUE(event->ancestorPIDs.empty());
    EXPECT_TRUE(event->terminalEnv.empty());
    EXPECT_FALSE(event->decisionID);
    EXPECT_FALSE(event->toolName);
    EXPECT_FALSE(event->activity);
    EXPECT_FALSE(event->tool);
    EXPECT_FALSE(event->cwd);

    // The same "Stop" is refused once meta selects "cursor", because the engine chooses the
    // vocabulary before the name is looked up, and cursor's table only holds the lowercase "stop".
    EXPECT_FALSE(parse(payload("Stop"), {{"engine", "cursor"}}));
    const auto cursor = parse(payload("stop"), {{"engine", "cursor"}});
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->name, Name::stop);
    EXPECT_EQ(cursor->engine, "cursor");
}

TEST(HookEventTest, UnusableRequestsGiveNothing)
{
    // Nesting 100000 arrays deep inside an otherwise valid request must still give no event; the
    // test also requires parse to return rather than crash.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Each row breaks a single requirement. The rows are: empty and non-JSON input, a top level
    // that is not an object, a payload that is missing or not an object, a missing or non-string
    // event name, a missing or null session id, an unknown name, excessive nesting, a session id
    // with a 0xff byte that is not valid UTF-8, and a request missing its closing brace.
    const std::string cases[] = {
        "",
        "not json",
        "[1, 2]",
        R"({"payload": "Stop"})",
        R"({"meta": {}})",
        R"({"payload": {"session_id": "abc"}})",
        R"({"payload": {"hook_event_name": "Stop"}})",
        R"({"payload": {"hook_event_name": 7, "session_id": "abc"}})",
        R"({"payload": {"hook_event_name": "Stop", "session_id": null}})",
        R"({"payload": {"hook_event_name": "Bogus", "session_id": "abc"}})",
        R"({"payload": {"hook_event_name": "Stop", "session_id": "abc", "x": )" + deep + "}}",
        "{\"payload\": {\"hook_event_name\": \"Stop\", \"session_id\": \"a\xff\"}}",
        R"({"payload": {"hook_event_name": "Stop", "session_id": "abc"})",
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 80));
        EXPECT_FALSE(HookEvent::parse(bytes));
    }
}

TEST(HookEventTest, MetaFieldsAreReadAndMistypedOnesLeftOut)
{
    // Every field has the expected JSON type here, so each is copied into the event; the env
    // object becomes the terminalEnv map.
    const json meta{{"engine", "codex"},
                    {"tty", "pts/3"},
                    {"ttyOwnerPid", 4242},
                    {"ancestorPids", {10, 9, 1}},
                    {"decisionId", "d-1"},
                    {"env", {{"TERM_PROGRAM", "kitty"}, {"TMUX", "/tmp/t,1,0"}}},
                    {"pid", 77}};
    const auto event = parse(payload("PermissionRequest"), meta);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->engine, "codex");
    EXPECT_EQ(event->tty, "pts/3");
    EXPECT_EQ(event->ttyOwnerPID, 4242);
    EXPECT_EQ(event->ancestorPIDs, (std::vector<int>{10, 9, 1}));
    EXPECT_EQ(event->decisionID, "d-1");
    EXPECT_EQ(event->terminalEnv.at("TERM_PROGRAM"), "kitty");
    EXPECT_EQ(event->terminalEnv.size(), 2u);

    // Each field now has the wrong JSON type, yet the request still parses and only the bad fields
    // are dropped. The engine falls back to "claude". The whole ancestor list goes when one
    // element is a string, and the whole env map goes when one value is not a string.
    const json mistyped{{"engine", 3},           {"tty", 1},
                        {"ttyOwnerPid", "4242"}, {"ancestorPids", json::array({10, "9"})},
                        {"decisionId", 42},      {"env", {{"A", "b"}, {"C", 1}}}};
    const auto loose = parse(payload("PermissionRequest"), mistyped);
    ASSERT_TRUE(loose);
    EXPECT_EQ(loose->engine, "claude");
    EXPECT_FALSE(loose->tty);
    EXPECT_FALSE(loose->ttyOwnerPID);
    EXPECT_TRUE(loose->ancestorPIDs.empty());
    EXPECT_FALSE(loose->decisionID);
    EXPECT_TRUE(loose->terminalEnv.empty());

    // A meta that is a string, an array or a number is ignored as a whole instead of failing the
    // request.
    for (const json& odd : {json("meta"), json::array({1}), json(5.5)}) {
        const auto event = parse(payload("Stop"), odd);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->engine, "claude");
    }
    // Fractions, booleans and numbers beyond an int are not process ids.
    EXPECT_TRUE(parse(payload("Stop"), {{"ancestorPids", {1.5}}})->ancestorPIDs.empty());
    EXPECT_TRUE(parse(payload("Stop"), {{"ancestorPids", {true}}})->ancestorPIDs.empty());
    // 1 << 40 is far above int range, so ttyOwnerPid stays unset instead of being narrowed.
    EXPECT_FALSE(parse(payload("Stop"), {{"ttyOwnerPid", 1LL << 40}})->ttyOwnerPID);
}

// The hook client says which PID namespace its numbers count in; from another one than this
// process's they would name other processes here, so they are left out.
TEST(HookEventTest, ProcessIdsOfAnotherPidNamespaceAreLeftOut)
{
    // The reader reports this process's own namespace string, which lets the first case claim the
    // same namespace the parser compares against.
    const auto own = ProcReader::pidNamespace();
    ASSERT_TRUE(own);
    struct Case
    {
        const char* what;
        std::optional<std::string> space;
        bool foreign;
    };
    // Three cases. Naming this process's namespace keeps the ids. Omitting the field counts as the
    // same namespace. Naming any other namespace sets foreignPIDs and drops both ttyOwnerPid and
    // ancestorPids, while the terminal variables are kept.
    for (const Case& c :
         {Case{"this process's", *own, false}, Case{"none said (an older client)", std::nullopt, false},
          Case{"a container's", "pid:[4026532999]", true}}) {
        SCOPED_TRACE(c.what);
        json meta{{"ttyOwnerPid", 4242}, {"ancestorPids", {10, 9}}, {"env", {{"WINDOWID", "6291470"}}}};
        if (c.space)
            meta["pidNamespace"] = *c.space;
        const auto event = parse(payload("PreToolUse"), meta);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->foreignPIDs, c.foreign);
        EXPECT_EQ(event->ttyOwnerPID.has_value(), !c.foreign);
        EXPECT_EQ(event->ancestorPIDs.empty(), c.foreign);
        EXPECT_EQ(event->terminalEnv.at("WINDOWID"), "6291470") << "the terminal's variables stay";
    }
}

// Requests are read in place, not as a tree; they must read as a tree parser reads them.
TEST(HookEventTest, RequestsReadAsATreeParserReadsThem)
{
    // A repeated key keeps its last value, in the payload, the meta and the tool input.
    const auto repeated = HookEvent::parse(
        R"({"payload":{"hook_event_name":"Bogus","session_id":"first","hook_event_name":"PreToolUse",)"
        R"("session_id":"last","tool_name":"Bash","tool_input":{"command":"ls","command":"make"}},)"
        R"("meta":{"engine":"codex","meta":1,"env":{"TERM":"a","TERM":"b"},"tty":"x","tty":"pts/4"}})");
    // The first hook_event_name, "Bogus", would be refused on its own, so acceptance shows the
    // later "PreToolUse" replaced it. Likewise the activity "$ make" comes from the second
    // "command". The stray "meta":1 key inside meta is simply not read.
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->sessionID, "last");
    EXPECT_EQ(repeated->engine, "codex");
    EXPECT_EQ(repeated->tty, "pts/4");
    EXPECT_EQ(repeated->terminalEnv, (std::map<std::string, std::string>{{"TERM", "b"}}));
    EXPECT_EQ(repeated->activity, "$ make");

    // Of more terminal variables than are kept, the first ones in key order are, whatever order
    // they came in.
    json env = json::object();
    // Keys are inserted from V1099 down to V1000. The 64 kept must be V1000 through V1063, the 64
    // smallest names.
    for (int i = 99; i >= 0; --i)
        env["V" + std::to_string(1000 + i)] = "x";
    const auto many = parse(payload("Stop"), {{"env", env}});
    ASSERT_TRUE(many);
    ASSERT_EQ(many->terminalEnv.size(), 64u);
    EXPECT_EQ(many->terminalEnv.begin()->first, "V1000");
    EXPECT_EQ(many->terminalEnv.rbegin()->first, "V1063");

    // A number past 64 bits anywhere is still JSON, and the rest of the request reads as usual:
    // a permission request carrying one is a request to answer like any other.
    for (const std::string number : {"123456789012345678901234567890", "-98765432109876543210"}) {
        // The oversize integer appears both inside tool_input and as an unknown payload field.
        // Neither may fail the request, and the "timeout" beside "command" does not change the
        // Bash activity.
        const auto big = HookEvent::parse(
            R"({"payload":{"hook_event_name":"PermissionRequest","session_id":"abc","tool_name":"Bash",)"
            R"("tool_input":{"command":"make","timeout":)" +
            number + R"(},"n":)" + number + R"(},"meta":{"ttyOwnerPid":7,"decisionId":"d1"}})");
        ASSERT_TRUE(big) << number;
        EXPECT_EQ(big->name, Name::permissionRequest);
        EXPECT_EQ(big->ttyOwnerPID, 7);
        EXPECT_EQ(big->decisionID, "d1");
        EXPECT_EQ(big->activity, "$ make");
    }

    // A request of megabytes and an ordinary one after it on the same thread.
    const auto huge = parse(payload("Stop", {{"prompt", std::string(8 * 1024 * 1024, 'p')}}));
    ASSERT_TRUE(huge && huge->prompt);
    EXPECT_EQ(huge->prompt->size(), 8u * 1024 * 1024);
    const auto after = parse(payload("Notification", {{"message", "done"}}));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->notificationMessage, "done");
}

TEST(HookEventTest, ATranscriptPathHoldingANulIsRefused)
{
    // Building the string with an explicit length of 20 keeps the embedded NUL, which a plain
    // literal constructor would stop at. The event is still accepted; only transcriptPath is
    // dropped.
    const auto event =
        parse(payload("Stop", {{"transcript_path", std::string("/t.jsonl\0/etc/passwd", 20)}}));
    ASSERT_TRUE(event);
    EXPECT_FALSE(event->transcriptPath);
}

// Whatever a session keeps from its events has a bound in bytes, so sessions that send megabytes
// cost no more than ordinary ones.
TEST(HookEventTest, TextsASessionKeepsAreCutToTheirBounds)
{
    // The bounds count characters; a cut text ends in a three-byte ellipsis.
    const auto characters = [](const std::string& text) {
        return static_cast<std::size_t>(std::count_if(
            text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    };
    const std::string huge(1024 * 1024, 'x');
    const std::string hugePath = "/home/dev/" + huge;
    json env = json::object();
    for (int i = 0; i < 200; ++i)
        env["VAR_" + std::to_string(i)] = huge;
    // Every text field is 1 MiB, and the env carries 200 such values, so both the number and the
    // length of kept terminal variables are exercised.
    const auto event = parse(payload("PermissionRequest", {{"transcript_path", hugePath},
                                                           {"permission_mode", huge},
                                                           {"agent_id", huge},
                                                           {"agent_type", huge},
                                                           {"tool_name", "Read"},
                                                           {"tool_input", {{"file_path", hugePath}}}}),
                             {{"tty", huge}, {"env", env}});
    ASSERT_TRUE(event);
    // An overlong transcript path is dropped rather than cut, while the Read tool's path is cut to
    // its bound and keeps its leading characters.
    EXPECT_FALSE(event->transcriptPath) << "a path past the system's bound names no file";
    const auto* read = event->tool ? event->tool->as<ToolDetail::Read>() : nullptr;
    ASSERT_TRUE(read);
    EXPECT_LE(characters(read->path), ToolDetail::kMaxPathCharacters);
    EXPECT_TRUE(read->path.starts_with("/home/dev/xxx"));
    // These four texts share the tool-name bound, not the path bound.
    for (const auto* text : {&event->permissionMode, &event->agentID, &event->agentType, &event->tty}) {
        ASSERT_TRUE(*text);
        EXPECT_LE(characters(**text), ToolDetail::kMaxToolNameCharacters);
    }
    EXPECT_LE(event->terminalEnv.size(), 64u);
    for (const auto& [name, value] : event->terminalEnv)
        EXPECT_LE(characters(value), ToolDetail::kMaxPathCharacters) << name;

    json longID = payload("Stop");
    // The session id is never cut: one byte past kMaxSessionIDBytes refuses the whole request, and
    // exactly at the bound it is accepted.
    longID["session_id"] = std::string(HookEvent::kMaxSessionIDBytes + 1, 'a');
    EXPECT_FALSE(parse(longID));
    longID["session_id"] = std::string(HookEvent::kMaxSessionIDBytes, 'a');
    EXPECT_TRUE(parse(longID));
}

TEST(HookEventTest, PayloadFieldsAreCopied)
{
    // A permission_suggestions value that is a number, not an array, leaves
    // permissionSuggestionsJSON unset while every other field is still copied.
    const auto event = parse(payload("Notification", {{"transcript_path", "/t.jsonl"},
                                                      {"message", "Claude needs your permission"},
                                                      {"notification_type", "permission_prompt"},
                                                      {"prompt", "fix it"},
                                                      {"permission_mode", "plan"},
                                                      {"agent_id", "a1"},
                                                      {"agent_type", "Explore"},
                                                      {"permission_suggestions", 5}}));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, Name::notification);
    EXPECT_EQ(event->transcriptPath, "/t.jsonl");
    EXPECT_EQ(event->notificationMessage, "Claude needs your permission");
    EXPECT_EQ(event->notificationType, "permission_prompt");
    EXPECT_EQ(event->prompt, "fix it");
    EXPECT_EQ(event->permissionMode, "plan");
    EXPECT_EQ(event->agentID, "a1");
    EXPECT_EQ(event->agentType, "Explore");
    EXPECT_FALSE(event->permissionSuggestionsJSON);

    // The array form is kept as re-serialised compact JSON: it parses back to an equal value and
    // holds no spaces.
    const json suggestions = json::array({{{"type", "addRules"}, {"rules", {{{"toolName", "Bash"}}}}}});
    const auto withSuggestions =
        parse(payload("PermissionRequest", {{"permission_suggestions", suggestions}}));
    ASSERT_TRUE(withSuggestions && withSuggestions->permissionSuggestionsJSON);
    EXPECT_EQ(json::parse(*withSuggestions->permissionSuggestionsJSON), suggestions);
    EXPECT_EQ(withSuggestions->permissionSuggestionsJSON->find(' '), std::string::npos);
}

TEST(HookEventTest, WorkingFolderFallsBackToTheFirstWorkspaceRoot)
{
    struct Case
    {
        json extra;
        std::optional<std::string> expected;
    };
    // An empty cwd falls back to the first root, and a non-empty one wins. An empty cwd with no
    // roots stays "". A missing or non-string cwd also uses the first root. A first root that is
    // not a string gives nothing even when a later one is a string, and neither key gives nothing.
    const Case cases[] = {
        {{{"cwd", ""}, {"workspace_roots", {"/a", "/b"}}}, "/a"},
        {{{"cwd", "/c"}, {"workspace_roots", {"/a"}}}, "/c"},
        {{{"cwd", ""}, {"workspace_roots", json::array()}}, ""},
        {{{"workspace_roots", {"/a"}}}, "/a"},
        {{{"cwd", 5}, {"workspace_roots", {"/a"}}}, "/a"},
        {{{"workspace_roots", {1, "/a"}}}, std::nullopt},
        {json::object(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra.dump());
        const auto event = parse(payload("SessionStart", c.extra));
        ASSERT_TRUE(event);
        EXPECT_EQ(event->cwd, c.expected);
    }
}

TEST(HookEventTest, ToolCallsCarryTheirActivityQuestionsAndPlan)
{
    // For AskUserQuestion, the activity is the first question's text and the questions array is
    // kept as raw JSON; no plan is recorded.
    const json questions = json::array({{{"question", "Which one?"}, {"options", json::array()}}});
    const auto asking = parse(payload(
        "PreToolUse", {{"tool_name", "AskUserQuestion"}, {"tool_input", {{"questions", questions}}}}));
    ASSERT_TRUE(asking);
    EXPECT_EQ(asking->toolName, "AskUserQuestion");
    EXPECT_EQ(asking->activity, "Which one?");
    ASSERT_TRUE(asking->rawQuestionsJSON);
    EXPECT_EQ(json::parse(*asking->rawQuestionsJSON), questions);
    EXPECT_FALSE(asking->rawPlan);

    // Questions given as a plain string are not an array, so no raw questions are kept.
    const auto oddQuestions = parse(
        payload("PreToolUse", {{"tool_name", "AskUserQuestion"}, {"tool_input", {{"questions", "Which?"}}}}));
    ASSERT_TRUE(oddQuestions);
    EXPECT_FALSE(oddQuestions->rawQuestionsJSON);

    // Only ExitPlanMode turns "plan" into rawPlan, a Plan tool detail and the fixed activity text.
    // The same field under "Write" is ignored.
    const auto plan = parse(payload("PermissionRequest",
                                    {{"tool_name", "ExitPlanMode"}, {"tool_input", {{"plan", "1. Do it"}}}}));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->rawPlan, "1. Do it");
    EXPECT_EQ(plan->activity, "Plan ready for review");
    ASSERT_TRUE(plan->tool && plan->tool->as<ToolDetail::Plan>());
    EXPECT_EQ(plan->tool->as<ToolDetail::Plan>()->text, "1. Do it");
    const auto notPlan =
        parse(payload("PermissionRequest", {{"tool_name", "Write"}, {"tool_input", {{"plan", "1. Do it"}}}}));
    ASSERT_TRUE(notPlan);
    EXPECT_FALSE(notPlan->rawPlan);

    // A tool input that is not an object counts as empty.
    const auto bash = parse(payload("PreToolUse", {{"tool_name", "Bash"}, {"tool_input", "ls"}}));
    ASSERT_TRUE(bash);
    EXPECT_EQ(bash->activity, "Bash");

    // A tool name is kept no longer than any real one, wherever it is shown.
    const std::string longName(4 * ToolDetail::kMaxToolNameCharacters, 'n');
    const auto odd =
        parse(payload("PermissionRequest", {{"tool_name", longName}, {"tool_input", json::object()}}));
    ASSERT_TRUE(odd && odd->toolName && odd->tool && odd->tool->as<ToolDetail::Other>());
    const std::string bounded = std::string(ToolDetail::kMaxToolNameCharacters - 1, 'n') + "\u2026";
    EXPECT_EQ(odd->toolName, bounded);
    EXPECT_EQ(odd->tool->as<ToolDetail::Other>()->toolName, bounded);
}

TEST(HookEventTest, CursorGatesBecomeShellAndMcpTools)
{
    const json cursor{{"engine", "cursor"}};
    // Under "cursor", beforeShellExecution becomes a permission request for a tool named "Shell",
    // and the command comes from the top-level "command" field.
    const auto shell = parse(payload("beforeShellExecution", {{"command", "npm test"}}), cursor);
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->name, Name::permissionRequest);
    EXPECT_EQ(shell->toolName, "Shell");
    EXPECT_EQ(shell->activity, "$ npm test");
    ASSERT_TRUE(shell->tool && shell->tool->as<ToolDetail::Bash>());
    EXPECT_EQ(shell->tool->as<ToolDetail::Bash>()->command, "npm test");

    // With no command field, the Bash detail still exists with an empty command and the activity
    // is "$ ".
    const auto bare = parse(payload("beforeShellExecution"), cursor);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->activity, "$ ");
    ASSERT_TRUE(bare->tool && bare->tool->as<ToolDetail::Bash>());
    EXPECT_EQ(bare->tool->as<ToolDetail::Bash>()->command, "");

    // The MCP detail's parameters combine tool_input's entries with the top-level url. The
    // top-level "questions" array is not read as AskUserQuestion questions, because the tool is
    // MCP.
    const auto mcp = parse(payload("beforeMCPExecution", {{"url", "https://mcp.example"},
                                                          {"tool_input", {{"query", "x"}}},
                                                          {"questions", json::array()}}),
                           cursor);
    ASSERT_TRUE(mcp);
    EXPECT_EQ(mcp->toolName, "MCP");
    ASSERT_TRUE(mcp->tool && mcp->tool->as<ToolDetail::Other>());
    const std::vector<ToolParameter> expected{{"query", "x"}, {"url", "https://mcp.example"}};
    EXPECT_EQ(mcp->tool->as<ToolDetail::Other>()->parameters, expected);
    EXPECT_FALSE(mcp->rawQuestionsJSON);

    // A "tool_name" wins over the Cursor gates.
    const auto named =
        parse(payload("beforeShellExecution", {{"tool_name", "Read"}, {"command", "ls"}}), cursor);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->toolName, "Read");
    // Other engines have no such gates.
    EXPECT_FALSE(parse(payload("beforeShellExecution", {{"command", "ls"}})));
}
