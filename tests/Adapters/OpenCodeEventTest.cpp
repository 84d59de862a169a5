/*
 * Checks OpenCodeEvent::parse, which turns the JSON payload of one server-sent event line into at
 * most one OpenCodeUpdate, and OpenCodeEvent::pendingRequests, which turns a listing of waiting
 * permissions or questions into the same PermissionAsked and QuestionAsked updates. A table of
 * recorded lines, run as one parameterized test per row, covers both payload wrappers, each event
 * kind and malformed input. Separate tests check tool descriptions, bounded titles and paths, and
 * list bodies of both API versions. The last test checks that a recorded stream event and the
 * matching list entry give equal updates.
 */
#include "Adapters/OpenCodeEvent.h"
#include "support/base/RecordedInput.h"

#include <cctype>
#include <cstdint>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

using namespace velquist;
using Update = OpenCodeUpdate;

namespace velquist {
// Google Test finds this printer by argument-dependent lookup, so it must sit in the namespace of
// OpenCodeUpdate; a failed comparison then prints the session and the variant index instead of raw
// bytes.
inline void PrintTo(const OpenCodeUpdate& update, std::ostream* out)
{
    *out << "update of " << update.sessionID() << " (case " << update.value.index() << ")";
}
} // namespace velquist

namespace {

// One table row; an empty expected means the line must produce no update, and name also becomes
// the generated test's name.
struct EventCase
{
    const char* name;
    std::string line; // the payload of one "data:" line, as a server sent it
    std::optional<OpenCodeUpdate> expected;
};

// The question several cases expect: the JSON option without a label is dropped, a missing
// description stays nullopt, and the last field carries the "multiple" flag.
AgentInquiry pickColour()
{
    return AgentInquiry{{AgentQuestion{"Which colour?",
                                       {QuestionOption{"Red", "warm"}, QuestionOption{"Blue", std::nullopt}},
                                       "Colour",
                                       true}}};
}

// Lines recorded from both of a server's streams ("/event" wraps its payload in "properties",
// "/api/event" in "data"), trimmed of fields the parser does not read.
const EventCase kCases[] = {
    {"original session created",
     R"({"id":"evt_1","type":"session.created","properties":{"sessionID":"ses_A","info":{"id":"ses_A","slug":"curious-pixel","directory":"/tmp/proj","title":"New session - 2026"}}})",
     Update{Update::Upsert{"ses_A", "/tmp/proj", "New session - 2026"}}},
    {"v2 session updated, directory from location",
     R"({"type":"session.updated","data":{"sessionID":"ses_A","info":{"id":"ses_A","location":{"directory":"/w"}}}})",
     Update{Update::Upsert{"ses_A", "/w", std::nullopt}}},
    {"session info without directory",
     R"({"type":"session.updated","data":{"info":{"id":"ses_A","title":"T"}}})",
     Update{Update::Upsert{"ses_A", std::nullopt, "T"}}},
    {"session info without id", R"({"type":"session.updated","data":{"info":{"title":"T"}}})", std::nullopt},
    {"original idle", R"({"id":"evt_2","type":"session.idle","properties":{"sessionID":"ses_A"}})",
     Update{Update::Idle{"ses_A"}}},
    {"original status idle",
     R"({"type":"session.status","properties":{"sessionID":"ses_A","status":{"type":"idle"}}})",
     Update{Update::Idle{"ses_A"}}},
    {"original status busy",
     R"({"type":"session.status","properties":{"sessionID":"ses_A","status":{"type":"busy"}}})",
     Update{Update::Busy{"ses_A"}}},
    {"status retry is not a change",
     R"({"type":"session.status","properties":{"sessionID":"ses_A","status":{"type":"retry","attempt":1,"message":"x","next":5}}})",
     std::nullopt},
    {"deleted", R"({"type":"session.deleted","data":{"sessionID":"ses_A","info":{"id":"ses_A"}}})",
     Update{Update::Removed{"ses_A"}}},
    {"tool part without state is described with an empty input",
     R"({"type":"message.part.updated","properties":{"sessionID":"ses_A","part":{"type":"tool","tool":"mystery","callID":"call_1"}}})",
     Update{Update::ToolActivity{"ses_A", "mystery", ToolDetail::parse("mystery", nlohmann::json::object()),
                                 "call_1"}}},
    {"text part trimmed",
     R"({"type":"message.part.updated","data":{"sessionID":"ses_A","part":{"type":"text","text":"  All done.\n"}}})",
     Update{Update::AssistantText{"ses_A", "All done."}}},
    {"blank text part",
     R"({"type":"message.part.updated","data":{"sessionID":"ses_A","part":{"type":"text","text":" \n "}}})",
     std::nullopt},
    {"reasoning part",
     R"({"type":"message.part.updated","data":{"sessionID":"ses_A","part":{"type":"reasoning","text":"hm"}}})",
     std::nullopt},
    {"assistant tokens with cache object and provider",
     R"({"type":"message.updated","properties":{"sessionID":"ses_A","info":{"role":"assistant","providerID":"P","modelID":"M","tokens":{"input":1200,"output":9,"cache":{"read":300,"write":50}}}}})",
     Update{Update::Context{"ses_A", 1550, "P/M"}}},
    {"plain cache count, provider alone, fraction truncated",
     R"({"type":"message.updated","data":{"sessionID":"ses_A","info":{"role":"assistant","providerID":"P","tokens":{"input":10.9,"cache":5}}}})",
     Update{Update::Context{"ses_A", 15, "P/"}}},
    {"model alone",
     R"({"type":"message.updated","data":{"sessionID":"ses_A","info":{"role":"assistant","modelID":"M","tokens":{"input":3}}}})",
     Update{Update::Context{"ses_A", 3, "M"}}},
    {"user message",
     R"({"type":"message.updated","data":{"sessionID":"ses_A","info":{"role":"user","tokens":{"input":3}}}})",
     std::nullopt},
    {"zero tokens",
     R"({"type":"message.updated","data":{"sessionID":"ses_A","info":{"role":"assistant","tokens":{"input":0}}}})",
     std::nullopt},
    {"huge counts saturate",
     R"({"type":"message.updated","data":{"sessionID":"ses_A","info":{"role":"assistant","tokens":{"input":1e300,"cache":{"read":18446744073709551615,"write":-5}}}}})",
     Update{Update::Context{"ses_A", INT64_MAX, std::nullopt}}},
    {"original permission asked",
     R"({"id":"evt_3","type":"permission.asked","properties":{"id":"per_1","sessionID":"ses_A","permission":"bash","patterns":["ls"],"metadata":{},"always":["ls *"],"tool":{"messageID":"msg_1","callID":"call_1"}}})",
     Update{Update::PermissionAsked{"ses_A", "per_1", "bash", "call_1"}}},
    {"v2 permission asked, action wins over metadata title",
     R"({"type":"permission.v2.asked","data":{"id":"per_2","sessionID":"ses_A","action":"edit","resources":[],"metadata":{"title":"Edit a.c"},"source":{"type":"tool","messageID":"m","callID":"call_2"}}})",
     Update{Update::PermissionAsked{"ses_A", "per_2", "edit", "call_2"}}},
    {"v2 permission with metadata title only",
     R"({"type":"permission.v2.asked","data":{"id":"per_3","sessionID":"ses_A","metadata":{"title":"Edit a.c"}}})",
     Update{Update::PermissionAsked{"ses_A", "per_3", "Edit a.c", std::nullopt}}},
    {"permission without a title",
     R"({"type":"permission.v2.asked","data":{"id":"per_4","sessionID":"ses_A"}})",
     Update{Update::PermissionAsked{"ses_A", "per_4", "Needs your permission", std::nullopt}}},
    {"permission without request id", R"({"type":"permission.asked","properties":{"sessionID":"ses_A"}})",
     std::nullopt},
    {"original question asked",
     R"({"type":"question.asked","properties":{"id":"que_1","sessionID":"ses_A","questions":[{"question":"Which colour?","header":"Colour","options":[{"label":"Red","description":"warm"},{"label":"Blue"},{"description":"no label"}],"multiple":true}]}})",
     Update{Update::QuestionAsked{"ses_A", "que_1", pickColour()}}},
    {"v2 question asked",
     R"({"type":"question.v2.asked","data":{"id":"que_2","sessionID":"ses_A","questions":[{"question":"Which colour?","header":"Colour","options":[{"label":"Red","description":"warm"},{"label":"Blue"}],"multiple":true}]}})",
     Update{Update::QuestionAsked{"ses_A", "que_2", pickColour()}}},
    {"question without usable questions",
     R"({"type":"question.v2.asked","data":{"id":"que_3","sessionID":"ses_A","questions":[{"header":"x"}]}})",
     std::nullopt},
    {"question list with a non-object",
     R"({"type":"question.asked","properties":{"id":"que_3","sessionID":"ses_A","questions":[{"question":"Q"},1]}})",
     std::nullopt},
    {"original permission replied",
     R"({"type":"permission.replied","properties":{"sessionID":"ses_A","requestID":"per_1","reply":"once"}})",
     Update{Update::Resolved{"ses_A", "per_1"}}},
    {"original question rejected",
     R"({"type":"question.rejected","properties":{"sessionID":"ses_A","requestID":"que_1"}})",
     Update{Update::Resolved{"ses_A", "que_1"}}},
    {"original question replied",
     R"({"type":"question.replied","properties":{"sessionID":"ses_A","requestID":"que_1","answers":[["Red"]]}})",
     Update{Update::Resolved{"ses_A", "que_1"}}},
    {"v2 permission replied",
     R"({"type":"permission.v2.replied","data":{"sessionID":"ses_A","requestID":"per_2","reply":"reject"}})",
     Update{Update::Resolved{"ses_A", "per_2"}}},
    {"v2 question replied",
     R"({"type":"question.v2.replied","data":{"sessionID":"ses_A","requestID":"que_2","answers":[]}})",
     Update{Update::Resolved{"ses_A", "que_2"}}},
    {"v2 question rejected without request id",
     R"({"type":"question.v2.rejected","data":{"sessionID":"ses_A"}})",
     Update{Update::Resolved{"ses_A", std::nullopt}}},
    {"server connected", R"({"id":"evt_0","type":"server.connected","properties":{}})", std::nullopt},
    {"unknown type with a session", R"({"type":"todo.updated","data":{"sessionID":"ses_A"}})", std::nullopt},
    {"idle without session id", R"({"type":"session.idle","data":{"sessionID":7}})", std::nullopt},
    {"data of another type", R"({"type":"session.idle","data":"ses_A"})", std::nullopt},
    {"not JSON", "{\"type\":", std::nullopt},
    {"JSON that is not an object", R"(["session.idle"])", std::nullopt},
    {"too deeply nested", std::string(300, '[') + std::string(300, ']'), std::nullopt},
};

// Fixture with no state of its own; each kCases row becomes one MapsRecordedLine instance.
class OpenCodeEventCases : public ::testing::TestWithParam<EventCase>
{
};

// Context adds input to cache read and write and leaves output out: 1200 + 300 + 50 gives 1550. A
// plain cache number is added as is, fractions are cut (10.9 and 5 give 15), counts beyond int64
// saturate at INT64_MAX, and a zero total or a user message gives no update. The model label is
// "provider/model", "P/" with a provider only, and the bare model with a model only.
TEST_P(OpenCodeEventCases, MapsRecordedLine)
{
    // Permission titles take the action or permission name first, then metadata.title, then the
    // fixed "Needs your permission". A permission or question without a request id gives nothing,
    // while a resolution without one still gives Resolved with an empty id. A question list fails
    // whole on a non-object element or when its only question has no text.
    EXPECT_EQ(OpenCodeEvent::parse(GetParam().line), GetParam().expected);
}

// Google Test accepts only letters, digits and underscores in parameter names, so every other
// character becomes an underscore; the names must still differ from each other after this.
INSTANTIATE_TEST_SUITE_P(Lines, OpenCodeEventCases, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    // The cast keeps isalnum defined for bytes above 127, which a plain char may hold as a
    // negative value.
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

// A running bash tool part is described as its command after "$ ", with the parsed Bash detail and
// the call id kept beside it.
TEST(OpenCodeEventTest, ToolPartIsDescribedFromItsInput)
{
    const auto update = OpenCodeEvent::parse(
        R"({"type":"message.part.updated","properties":{"sessionID":"ses_A","part":{"type":"tool","tool":"bash","callID":"call_9","state":{"status":"running","input":{"command":"npm test"}}}}})");
    ASSERT_TRUE(update);
    const auto* tool = update->as<Update::ToolActivity>();
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->activity, "$ npm test");
    ASSERT_TRUE(tool->tool);
    ASSERT_TRUE(tool->tool->as<ToolDetail::Bash>());
    EXPECT_EQ(tool->tool->as<ToolDetail::Bash>()->command, "npm test");
    EXPECT_EQ(tool->callID, "call_9");
}

TEST(OpenCodeEventTest, LongPermissionTitleIsOneBoundedLine)
{
    const std::string name(200, 'x');
    const auto update = OpenCodeEvent::parse(
        R"({"type":"permission.asked","properties":{"id":"per_1","sessionID":"s","permission":"a\nb)" + name +
        R"("}})");
    ASSERT_TRUE(update);
    const std::string& title = update->as<Update::PermissionAsked>()->title;
    EXPECT_EQ(title.find('\n'), std::string::npos);
    // The newline in the permission name becomes a space, and the title is cut after 63 characters
    // ("a b" and 60 x) with an ellipsis added, so a 203-character name ends up as one short line.
    EXPECT_EQ(title, "a b" + std::string(60, 'x') + "\u2026");
}

} // namespace

TEST(OpenCodeEventTest, PathsFromTheServerAreCut)
{
    // A tool history entry keeps its paths: a server's 1 MB path must not be kept whole.
    const std::string huge(1'000'000, 'p');
    const auto tool = OpenCodeEvent::parse(
        R"({"type":"message.part.updated","properties":{"sessionID":"ses_A","part":{"type":"tool","tool":"read","callID":"c","state":{"input":{"filePath":"/)" +
        huge + R"("}}}}})");
    ASSERT_TRUE(tool && tool->as<Update::ToolActivity>());
    const auto& detail = tool->as<Update::ToolActivity>()->tool;
    ASSERT_TRUE(detail && detail->as<ToolDetail::Read>());
    // Only an upper bound of 12288 bytes is checked here, not the exact length the cut leaves.
    EXPECT_LE(detail->as<ToolDetail::Read>()->path.size(), 4096u * 3);
    EXPECT_LE(tool->as<Update::ToolActivity>()->activity.size(), 4096u * 3);

    const auto session = OpenCodeEvent::parse(
        R"({"type":"session.updated","properties":{"info":{"id":"ses_A","directory":"/)" + huge +
        R"(","title":")" + huge + R"("}}})");
    ASSERT_TRUE(session && session->as<Update::Upsert>());
    // The session directory and title are cut as well; dereferencing them relies on the Upsert
    // keeping both as present values.
    EXPECT_LE(session->as<Update::Upsert>()->cwd->size(), 4096u * 3);
    EXPECT_LE(session->as<Update::Upsert>()->title->size(), 4096u * 3);
}

// Lists as "GET /permission" and "GET /question" answer them (arrays of the "asked" payloads), and as
// the newer API's "/api/.../request" lists do (the array under "data", beside the location).
TEST(OpenCodeEventTest, PendingListsGiveTheirRequests)
{
    // One permission and one question in the form the "asked" events carry, reused here as list
    // elements.
    const std::string permission =
        R"({"id":"per_1","sessionID":"ses_A","permission":"bash","patterns":["ls"],"metadata":{},"always":["ls *"],"tool":{"messageID":"msg_1","callID":"call_1"}})";
    const std::string question =
        R"({"id":"que_1","sessionID":"ses_B","questions":[{"question":"Which colour?","header":"Colour","options":[{"label":"Red","description":"warm"},{"label":"Blue"}],"multiple":true}],"tool":{"messageID":"msg_2","callID":"call_2"}})";
    const Update asked{Update::PermissionAsked{"ses_A", "per_1", "bash", "call_1"}};
    const Update askedQuestion{Update::QuestionAsked{"ses_B", "que_1", pickColour()}};
    // questions picks whether body is read as questions or as permissions. api picks whether the
    // array is the body itself or sits under "data". An empty expected marks a body that is not a
    // usable list at all.
    struct Case
    {
        const char* name;
        std::string body;
        bool questions;
        OpenCodeApi api;
        std::optional<std::vector<Update>> expected;
    };
    // Elements that are not objects or lack an id or session id are skipped one at a time, unlike
    // the event parser, which drops a question list holding a non-object. An error object or a
    // non-JSON body gives nullopt rather than an empty list.
    const Case cases[] = {
        {"permissions", "[" + permission + "]", false, OpenCodeApi::original, std::vector{asked}},
        {"questions", "[" + question + "]", true, OpenCodeApi::original, std::vector{askedQuestion}},
        {"none waiting", "[]", false, OpenCodeApi::original, std::vector<Update>{}},
        {"newer API",
         R"({"location":{"directory":"/p"},"data":[{"id":"per_2","sessionID":"ses_C","action":"edit","source":{"callID":"call_3"}}]})",
         false, OpenCodeApi::v2,
         std::vector{Update{Update::PermissionAsked{"ses_C", "per_2", "edit", "call_3"}}}},
        {"elements that are no request are skipped",
         R"([1,{"id":"per_3"},{"sessionID":"ses_D"},)" + permission + "]", false, OpenCodeApi::original,
         std::vector{asked}},
        {"an error object", R"({"name":"UnknownError","data":{"message":"boom"}})", false,
         OpenCodeApi::original, std::nullopt},
        {"not JSON", "<html>", true, OpenCodeApi::original, std::nullopt},
    };
    // SCOPED_TRACE adds the case name to any failure raised inside this loop body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OpenCodeEvent::pendingRequests(c.body, c.questions, c.api), c.expected);
    }
}

// OpenCode 1.19.5 as it told of a waiting command and question on "/event", and as it listed them
// at "GET /permission" and "GET /question" (recorded against a stand-in model): both roads give the
// same requests, so one that comes by both is shown once.
TEST(OpenCodeEventTest, RecordedRequestsReadAlikeFromTheStreamAndTheLists)
{
    // recordedInput gives parsed JSON, and dump turns it back into one line of text, the form that
    // parse and pendingRequests take.
    const auto read = [](const char* name) {
        return test::recordedInput(std::string("opencode-1.19.5/") + name).dump();
    };
    // A request waiting before the stream was read names its command itself.
    const Update permission{
        Update::PermissionAsked{"ses_d967db5b1ffeFQwJ6Nnr6KsoZ5", "per_26982648c001CNk7IMD905vGUr", "bash",
                                "call_b1", ToolDetail::Bash{"touch made-by-mock.txt", std::nullopt, false}}};
    // The recorded question is single-choice, so its last field is false, unlike the one
    // pickColour builds.
    const Update question{Update::QuestionAsked{
        "ses_d967d95bcffeZ1pM3wlquwt5od", "que_269826c6b001kGJ4t5R7dsz6UE",
        AgentInquiry{{AgentQuestion{"Which colour?",
                                    {QuestionOption{"Red", "warm"}, QuestionOption{"Blue", "cool"}},
                                    "Colour",
                                    false}}}}};
    // Both roads must give equal updates, Bash detail included, so a request seen on the stream
    // and in a list compares equal and can be shown once.
    EXPECT_EQ(OpenCodeEvent::parse(read("permission-asked-event.json")), permission);
    EXPECT_EQ(OpenCodeEvent::parse(read("question-asked-event.json")), question);
    EXPECT_EQ(OpenCodeEvent::pendingRequests(read("pending-permissions.json"), false, OpenCodeApi::original),
              std::vector{permission});
    EXPECT_EQ(OpenCodeEvent::pendingRequests(read("pending-questions.json"), true, OpenCodeApi::original),
              std::vector{question});
}
