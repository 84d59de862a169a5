#include "Adapters/HookAdapterFixture.h"
#include "Core/SessionCard.h"
#include "support/base/RecordedInput.h"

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
