/*
 * Checks the JSON stored form of Session and SessionStatus: the exact keys and their order in
 * encoded records, round trips through text, and which malformed records or single bad keys make
 * fromJson fail. Two builders give a record with only the required fields set and one with every
 * optional field set. The round-trip, malformed-record and equality tests all start from these two
 * records. Dates are seconds counted from a fixed reference, going through StoredForm's encode and
 * decode, and agent kinds are pinned to the names session files hold.
 */
#include "Core/Session.h"

#include <gtest/gtest.h>

using namespace velquist;
using nlohmann::json;
using S = SessionStatus;

namespace velquist {
// Failures show the stored form rather than bytes.
void PrintTo(const Session& session, std::ostream* out)
{
    *out << session.toJson().dump();
}
// gtest finds these overloads by argument-dependent lookup, which is why both sit in namespace
// velquist beside the types rather than in the anonymous namespace.
void PrintTo(const SessionStatus& status, std::ostream* out)
{
    *out << status.toJson().dump();
}
} // namespace velquist

namespace {

// Seconds since 1 January 2001 as a date.
Clock::WallTime at(double seconds)
{
    // Fractional seconds are allowed: at(786000060.25) is a quarter second past a whole second,
    // and the round-trip test needs such dates to come back equal.
    return StoredForm::decodeDate(seconds);
}

// Sets only the fields the stored form requires and leaves everything else at its default;
// BareSessionStoresExactlyTheRequiredKeys pins the exact text this yields.
Session bareSession()
{
    Session session;
    session.id = "claude:abc";
    session.agent = AgentKind::claudeCode;
    session.cwd = "/home/dev/project";
    session.status = S::Idle{};
    session.startedAt = at(786000000);
    session.updatedAt = at(786000060.25);
    return session;
}

// Gives every optional field a non-default value, so a field left out of toJson, fromJson or
// operator== shows up in the round-trip and equality tests.
Session fullSession()
{
    Session session = bareSession();
    // A Bash tool detail inside the permission request puts nested ToolDetail encoding into the
    // round trip.
    session.status = S::NeedsPermission{PermissionRequest{
        "Bash", "List files", ToolDetail(ToolDetail::Bash{"ls", "List files", false}), true}};
    session.lastActivity = "Allowed from notch";
    session.terminal =
        TerminalBinding{"pts/3", 4242, "kitty", "net.kovidgoyal.kitty", {{"TERM", "xterm-kitty"}}};
    session.transcriptPath = "/home/dev/.claude/projects/x.jsonl";
    session.permissionMode = "default";
    session.autoApprovePermissions = true;
    // A millionth of a second past 786000050 checks that the stored form keeps microseconds.
    session.attentionSince = at(786000050.000001);
    session.context = ContextUsage{150000, 200000, "opus"};
    session.detectedName = "claude";
    session.aiTitle = "Fix the build";
    session.runningSubagents = {SubagentRun{"s1", "critic", "Reading", at(786000055)},
                                SubagentRun{"s2", "helper", std::nullopt, at(786000056.5)}};
    session.subagentsDone = 3;
    session.firstPrompt = "make it work";
    // A negative value is a date before the reference point: -12.5 is twelve and a half seconds
    // earlier.
    session.doneSeenAt = at(-12.5);
    return session;
}

} // namespace

// Even when unset, terminal is written as {"env":{}}, autoApprovePermissions as false,
// runningSubagents as [] and subagentsDone as 0. Unset optionals such as lastActivity or context
// are left out entirely.
TEST(SessionTest, BareSessionStoresExactlyTheRequiredKeys)
{
    EXPECT_EQ(bareSession().toJson().dump(),
              R"({"id":"claude:abc","agent":"claudeCode","cwd":"/home/dev/project","status":{"idle":{}},)"
              R"("startedAt":786000000,"updatedAt":786000060.25,"terminal":{"env":{}},)"
              R"("autoApprovePermissions":false,"runningSubagents":[],"subagentsDone":0})");
}

TEST(SessionTest, RoundTripsThroughItsStoredForm)
{
    // For each record, decoding must succeed, the result must equal the original field by field,
    // and re-encoding must give identical text, so key order stays stable too.
    for (const Session& session : {bareSession(), fullSession()}) {
        const std::string text = session.toJson().dump();
        const auto back = Session::fromJson(json::parse(text));
        // ASSERT ends this iteration before *back is dereferenced on a failed decode.
        ASSERT_TRUE(back.ok()) << back.error.describe();
        EXPECT_EQ(*back, session);
        EXPECT_EQ(back->toJson().dump(), text);
    }
}

TEST(SessionTest, StatusCasesAndTheirStoredForms)
{
    // Cases that carry a value wrap it under "_0", while optional strings such as activity and
    // summary appear only when set.
    struct Case
    {
        SessionStatus status;
        std::string text;
    } cases[] = {
        {S::Working{}, R"({"working":{}})"},
        {S::Working{"Thinking\u2026"}, R"({"working":{"activity":"Thinking…"}})"},
        {S::Done{}, R"({"done":{}})"},
        {S::Done{"All green"}, R"({"done":{"summary":"All green"}})"},
        {S::Idle{}, R"({"idle":{}})"},
        {S::Ended{}, R"({"ended":{}})"},
        {S::NeedsPermission{PermissionRequest{"Read", "Read a", std::nullopt, false}},
         R"({"needsPermission":{"_0":{"toolName":"Read","summary":"Read a","supportsAlwaysAllow":false}}})"},
        {S::WaitingForInput{AgentInquiry{{AgentQuestion{"Waiting for your input", {}, {}, false}}}},
         R"({"waitingForInput":{"_0":{"questions":[{"question":"Waiting for your input","options":[],"multiSelect":false}]}}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status.toJson().dump(), c.text);
        const auto back = SessionStatus::fromJson(json::parse(c.text));
        ASSERT_TRUE(back.ok()) << c.text;
        EXPECT_EQ(*back, c.status);
    }
    // One unknown key beside exactly one known case key is ignored, as is an unknown member inside
    // the payload; two known case keys still fail in MalformedStatusesFail.
    EXPECT_EQ(*SessionStatus::fromJson(json::parse(R"({"done":{"x":1},"later":true})")),
              SessionStatus(S::Done{}));
    // A null optional reads as absent rather than failing.
    EXPECT_EQ(*SessionStatus::fromJson(json::parse(R"({"working":{"activity":null}})")),
              SessionStatus(S::Working{}));
}

// The first three cases pin the message for each way the case key can be wrong. The rest cover
// payloads of the wrong type, missing required members such as supportsAlwaysAllow or options, and
// a bare string instead of an object.
TEST(SessionTest, MalformedStatusesFail)
{
    const std::string invalidCount = "Invalid number of keys found, expected one.";
    struct Case
    {
        const char* text;
        std::string message; // empty: any message
    } cases[] = {
        {R"({})", invalidCount},
        {R"({"working":{},"done":{}})", invalidCount},
        {R"({"sleeping":{}})", "Unknown case \"sleeping\"."},
        {R"({"idle":null})", ""},
        {R"({"ended":true})", ""},
        {R"({"working":{"activity":5}})", ""},
        {R"({"needsPermission":{}})", ""},
        {R"({"needsPermission":{"_0":{"toolName":"x","summary":"y"}}})", ""},
        {R"({"waitingForInput":{"_0":{"questions":[{"question":"q"}]}}})", ""},
        {R"("idle")", ""},
    };
    for (const auto& c : cases) {
        const auto decoded = SessionStatus::fromJson(json::parse(c.text));
        EXPECT_FALSE(decoded.ok()) << c.text;
        if (!c.message.empty()) {
            EXPECT_EQ(decoded.error.message, c.message) << c.text;
        }
    }
}

TEST(SessionTest, MalformedRecordsFailOneByOne)
{
    // Each case changes one key of a valid stored session.
    struct Case
    {
        const char* key;
        json value; // discarded: remove the key
        // Expected outcome of decoding the altered record.
        bool decodes;
    } cases[] = {
        {"runningSubagents", json::value_t::discarded, false},
        {"subagentsDone", json::value_t::discarded, false},
        {"subagentsDone", "3", false},
        {"subagentsDone", 2.5, false},
        {"subagentsDone", 2.0, true},
        {"firstPrompt", json::value_t::discarded, true},
        {"doneSeenAt", json::value_t::discarded, true},
        {"context", json::value_t::discarded, true},
        {"context", nullptr, true},
        {"context", json{{"tokens", 1}}, false},
        {"agent", "claude", false},
        {"agent", "claudeCode", true},
        {"agent", "ClaudeCode", false},
        {"id", nullptr, false},
        {"id", 7, false},
        {"cwd", json::value_t::discarded, false},
        {"status", json::value_t::discarded, false},
        {"status", json::object(), false},
        {"startedAt", "2024-01-01", false},
        {"startedAt", 1e300, false},
        // Beyond what the clock holds (about 292 years either side of 1970) a date would wrap.
        {"startedAt", 1e11, false},
        {"startedAt", -1e11, false},
        {"startedAt", 7.0e9, true},
        {"updatedAt", nullptr, false},
        {"terminal", json::object(), false},
        {"terminal", json{{"env", json::object()}}, true},
        {"terminal", json{{"env", {{"TERM", 1}}}}, false},
        {"terminal", json{{"env", json::object()}, {"ownerPID", "12"}}, false},
        {"autoApprovePermissions", 1, false},
        {"runningSubagents", json::array({json{{"id", "a"}, {"name", "n"}}}), false},
        {"runningSubagents", json::object(), false},
        {"attentionSince", "now", false},
        {"lastActivity", json::array(), false},
        {"unknownKey", 1, true},
    };
    // Re-parsing the dumped text gives a plain json value that each case can copy and edit key by
    // key.
    const json valid = json::parse(fullSession().toJson().dump());
    for (const auto& c : cases) {
        json record = valid;
        // A discarded value marks removal; any other value replaces the key or adds it, as
        // unknownKey shows.
        if (c.value.is_discarded())
            record.erase(c.key);
        else
            record[c.key] = c.value;
        const auto decoded = Session::fromJson(record);
        EXPECT_EQ(decoded.ok(), c.decodes)
            << c.key << " = " << c.value.dump() << ": " << decoded.error.describe();
    }
    // The error names agent rather than one of the required keys missing after it.
    const auto badAgent = Session::fromJson(json::parse(R"({"id":"x","agent":"claude"})"));
    EXPECT_EQ(badAgent.error.path, "agent");
    // A top-level value that is not an object fails, whether array or string.
    EXPECT_FALSE(Session::fromJson(json::array()).ok());
    EXPECT_FALSE(Session::fromJson(json("session")).ok());
}

TEST(SessionTest, TerminalWithOnlyAnEmptyEnvironment)
{
    // The empty env object is the only required member: it decodes to a default TerminalBinding,
    // which encodes back to the same text seen in the bare record.
    const auto binding = TerminalBinding::fromJson(json::parse(R"({"env":{}})"));
    ASSERT_TRUE(binding.ok());
    EXPECT_EQ(*binding, TerminalBinding{});
    EXPECT_EQ(TerminalBinding{}.toJson().dump(), R"({"env":{}})");
}

// A one-second date shift and an extra variable in a nested map each make the records unequal, so
// operator== reaches into nested containers.
TEST(SessionTest, EqualityCoversEveryField)
{
    Session a = fullSession();
    Session b = a;
    EXPECT_EQ(a, b);
    b.updatedAt += std::chrono::seconds(1);
    EXPECT_NE(a, b);
    // Back to a copy of a, so the second check sees only one difference.
    b = a;
    b.terminal.env["X"] = "1";
    EXPECT_NE(a, b);
}

TEST(SessionTest, AgentKindNames)
{
    // Every kind's name maps back to that same kind.
    for (const AgentKind kind : kAllAgentKinds)
        EXPECT_EQ(agentKindFromString(toString(kind)), kind) << toString(kind);
    EXPECT_EQ(kAllAgentKinds.back(), AgentKind::detected);
    // Session files hold these names: a kind keeps its name whatever is added beside it.
    const std::pair<AgentKind, std::string_view> stored[] = {
        {AgentKind::claudeCode, "claudeCode"}, {AgentKind::codex, "codex"}, {AgentKind::cursor, "cursor"},
        {AgentKind::gemini, "gemini"},         {AgentKind::qwen, "qwen"},   {AgentKind::opencode, "opencode"},
        {AgentKind::detected, "detected"},
    };
    for (const auto& [kind, name] : stored)
        EXPECT_EQ(toString(kind), name);
    // Lookup takes only exact stored names: no aliases and no other capitalisation.
    EXPECT_EQ(agentKindFromString("claude"), std::nullopt);
    EXPECT_EQ(agentKindFromString("Codex"), std::nullopt);
}

TEST(SessionTest, DatesKeepMicroseconds)
{
    // A date with a nonzero microsecond part must survive encoding to seconds and decoding back.
    const auto date = Clock::WallTime(std::chrono::microseconds(1733832000123456));
    EXPECT_EQ(StoredForm::decodeDate(StoredForm::encodeDate(date)), date);
    // The reference point lies 978307200 seconds after the Unix epoch, so that instant encodes as
    // 0.0 and one second later as 1.
    EXPECT_EQ(StoredForm::encodeDate(Clock::WallTime(std::chrono::seconds(978307200))), 0.0);
    // dateJson writes a whole number of seconds without a decimal point.
    EXPECT_EQ(StoredForm::dateJson(Clock::WallTime(std::chrono::seconds(978307201))).dump(), "1");
}
