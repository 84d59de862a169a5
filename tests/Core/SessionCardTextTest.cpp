/*
 * Tests the text helpers that turn a session into what its card shows: a title from its folder, a
 * status line with its tone, a seed taken from its prompt, a menu title, and which content the
 * card holds. The content test counts the `Content` values at compile time. It then checks that
 * every one of them is the answer for at least one case, so a new value without a case fails.
 */
#include "Core/SessionCardText.h"

#include "support/Prompts.h"

#include <gtest/gtest.h>
#include <set>

using namespace velquist;
using test::question;
using test::request;
using Content = SessionCardText::Content;
using Tone = SessionCardText::Tone;

TEST(SessionCardTextTest, TitlesStatusLinesAndPromptSeeds)
{
    // Both the path with a trailing slash and the one without give its last part, so a trailing
    // slash never yields an empty title.
    EXPECT_EQ(SessionCardText::title("unknown"), "No folder");
    EXPECT_EQ(SessionCardText::title("/home/u/proj/"), "proj");
    EXPECT_EQ(SessionCardText::title("/home/u/proj"), "proj");

    struct StatusCase
    {
        SessionStatus status;
        QString text;
        // Defaults to quiet, so only the waiting and permission cases name a tone.
        Tone tone = Tone::quiet;
    } statuses[] = {
        {SessionStatus::Working{}, QString::fromUtf8("Working\u2026")},
        {SessionStatus::Working{""}, ""},
        {SessionStatus::Done{}, "Done"},
        {SessionStatus::Done{"Built"}, "Built"},
        {SessionStatus::WaitingForInput{}, "Waiting for your input", Tone::waiting},
        {SessionStatus::WaitingForInput{AgentInquiry{{question("Which?", 1, false)}}}, "Which?",
         Tone::waiting},
        {SessionStatus::NeedsPermission{request(std::nullopt)}, "Run make", Tone::permission},
        {SessionStatus::Idle{}, "Idle"},
        {SessionStatus::Ended{}, "Ended"},
    };
    // A `Working` status with no activity shows the default "Working…", while one given an empty
    // activity shows an empty line.
    for (const auto& c : statuses)
        EXPECT_EQ(SessionCardText::statusLine(c.status), (SessionCardText::StatusLine{c.text, c.tone}));

    struct SeedCase
    {
        std::optional<std::string> prompt;
        std::optional<std::string> seed;
    } seeds[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"   \nlater text", std::nullopt},
        {"\n\n \tfix it\t \nmore", "fix it"},
        {std::string(100, 'a'), std::string(60, 'a')},
    };
    // Absent and empty prompts give no seed. The case of 100 'a's shows that a seed is cut to 60
    // characters.
    for (const auto& c : seeds)
        EXPECT_EQ(SessionCardText::promptSeed(c.prompt), c.seed) << c.prompt.value_or("(none)");

    // Here 40 'x's are cut to 32 and closed with an ellipsis inside the quotes, while "short" is
    // quoted whole.
    EXPECT_EQ(SessionCardText::promptMenuTitle(std::string(40, 'x')),
              QString::fromUtf8("Hide sessions starting with \u201C") + QString(32, 'x') +
                  QString::fromUtf8("\u2026\u201D"));
    EXPECT_EQ(SessionCardText::promptMenuTitle("short"),
              QString::fromUtf8("Hide sessions starting with \u201Cshort\u201D"));
}

namespace {

// Whether `content` is one of the contents: a content without its line here fails to compile.
constexpr bool isContent(Content content)
{
    switch (content) {
    case Content::none:
    case Content::permission:
    case Content::plan:
    case Content::questionForm:
    case Content::jumpToAnswer:
    case Content::markRead:
        return true;
    }
    return false;
}

// How many contents there are, counted, not written down: they run from 0 without a gap, so the
// first number that is none of them is their count. The table below must show every one.
constexpr std::size_t kContents = [] {
    std::size_t count = 0;
    // Counting stops at the first number that no case above matches: with the six listed values,
    // numbered 0 to 5, it gives 6.
    while (isContent(static_cast<Content>(count)))
        ++count;
    return count;
}();

} // namespace

TEST(SessionCardTextTest, TheContentFollowsWhatTheSessionWaitsForAndWhatItsAgentAllows)
{
    struct Case
    {
        const char* name;
        SessionStatus status;
        // Defaults to claudeCode. The case with `AgentKind::detected` shows a question with
        // options falling back to `jumpToAnswer` for that agent.
        AgentKind agent = AgentKind::claudeCode;
        bool seen = false;
        Content content;
    } cases[] = {
        {"a request",
         SessionStatus::NeedsPermission{request(ToolDetail::Bash{"make", {}, false})},
         {},
         false,
         Content::permission},
        {"a plan",
         SessionStatus::NeedsPermission{request(ToolDetail::Plan{"# Plan"})},
         {},
         false,
         Content::plan},
        {"a question",
         SessionStatus::WaitingForInput{AgentInquiry{{question("Pick", 2, false)}}},
         {},
         false,
         Content::questionForm},
        {"a question without options",
         SessionStatus::WaitingForInput{AgentInquiry{{question("Why?", 0, false)}}},
         {},
         false,
         Content::jumpToAnswer},
        {"a question its agent cannot take an answer to",
         SessionStatus::WaitingForInput{AgentInquiry{{question("Pick", 2, false)}}}, AgentKind::detected,
         false, Content::jumpToAnswer},
        {"waiting without a question", SessionStatus::WaitingForInput{}, {}, false, Content::jumpToAnswer},
        {"done and unread", SessionStatus::Done{}, {}, false, Content::markRead},
        {"done and read", SessionStatus::Done{}, {}, true, Content::none},
        {"working", SessionStatus::Working{}, {}, false, Content::none},
    };
    for (const auto& c : cases) {
        Session session;
        session.id = "claude:a";
        session.agent = c.agent;
        session.status = c.status;
        // Any `doneSeenAt` marks a finished session as read, even the default wall time, so `Done`
        // then gives `none` instead of `markRead`.
        if (c.seen)
            session.doneSeenAt = Clock::WallTime{};
        EXPECT_EQ(SessionCardText::contentFor(session), c.content) << c.name;
    }
    // Every content is shown by some session here: one added without its session fails.
    std::set<std::size_t> shown;
    for (const auto& c : cases)
        shown.insert(static_cast<std::size_t>(c.content));
    // Counts the distinct contents the cases produced and holds them against the counted total.
    EXPECT_EQ(shown.size(), kContents);
}
