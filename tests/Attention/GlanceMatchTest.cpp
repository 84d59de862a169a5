/*
 * Checks how GlanceMatch::seenSession picks the session that an observation of the front terminal
 * shows, and how GlanceDwell turns a stream of such picks into one report per steady look. Both
 * tests are tables of cases. Each GlanceMatch case feeds a candidate list and an Observation and
 * expects a session id or nothing. Each GlanceDwell case feeds one match per second and compares
 * everything the dwell returned.
 */
#include "Attention/GlanceMatch.h"
#include "Attention/GlanceDwell.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;
using GlanceMatch::Observation;

namespace {

// Sets only the id, the tty, the agent title and the folder. Without a title the session has no
// agent title, and without a folder it sits in "/work/a".
Session candidate(std::string id, std::optional<std::string> tty, std::optional<std::string> aiTitle = {},
                  std::string cwd = "/work/a")
{
    Session s;
    s.id = std::move(id);
    s.terminal.tty = std::move(tty);
    s.aiTitle = std::move(aiTitle);
    s.cwd = std::move(cwd);
    return s;
}

} // namespace

TEST(GlanceMatchTest, TiersDecideInOrder)
{
    // `twin` shares `a`'s device pts/1, and `keyless` has neither a device nor an agent title, so
    // the title tier can reach it only through its id.
    const Session a = candidate("claude:aaaaaaaa-1", "pts/1", "Fix the parser", "/work/a");
    const Session b = candidate("claude:bbbbbbbb-2", "pts/2", std::nullopt, "/work/b");
    const Session twin = candidate("codex:cccccccc-3", "pts/1", std::nullopt, "/work/c");
    const Session keyless = candidate("gemini:short-4", std::nullopt, std::nullopt, "/work/d");
    struct Case
    {
        const char* what;
        std::vector<Session> candidates;
        Observation observation;
        std::optional<std::string> seen;
    };
    // The tiers run in this order: sessions the terminal says it shows, then the selected tab's
    // device, then the focused title, then the document folder, then the lone window. A tier that
    // finds an unknown session, no owner or two owners ends the search with nothing. A selected
    // device of "/dev/pts/2" matches the tty "pts/2". An agent title of " ab " is too short to
    // match, so the key "dddddddd" taken from the id decides. The lone-window tier answers only
    // for one window, one candidate, and tabs that are neither counted above one nor left
    // uncounted.
    const Case cases[] = {
        {"no candidates", {}, {.windowCount = 1}, std::nullopt},
        {"what the terminal says is in front decides before the title",
         {a, b},
         {.shownSessions = {b.id}, .focusedTitle = "Fix the parser"},
         b.id},
        {"said of a session that is no candidate: nothing more is tried",
         {a},
         {.shownSessions = {b.id}, .focusedTitle = "Fix the parser"},
         std::nullopt},
        {"said of two candidates", {a, b}, {.shownSessions = {a.id, b.id}}, std::nullopt},
        {"selected tab device", {a, b}, {.selectedTTY = "/dev/pts/2"}, b.id},
        {"a device two candidates share, though the title singles one out",
         {a, twin},
         {.selectedTTY = "/dev/pts/1", .focusedTitle = "fix the parser"},
         std::nullopt},
        {"a device nobody has: the title is not tried",
         {a, b},
         {.selectedTTY = "/dev/pts/9", .focusedTitle = "Fix the parser"},
         std::nullopt},
        {"agent title in other letter case", {a, b}, {.focusedTitle = "zsh - FIX THE PARSER"}, a.id},
        {"session id key in the title", {a, b}, {.focusedTitle = "bbbbbbbb: claude"}, b.id},
        {"an agent title of two characters falls back to the key",
         {candidate("claude:dddddddd-5", std::nullopt, " ab "), b},
         {.focusedTitle = "ab dddddddd"},
         "claude:dddddddd-5"},
        {"no key and no agent title never match by title",
         {keyless},
         {.focusedTitle = "gemini:short-4"},
         std::nullopt},
        {"two title matches: the folder is not tried",
         {a, candidate("x:eeeeeeee", std::nullopt, "parser")},
         {.focusedTitle = "Fix the parser", .focusedDocument = "/work/a", .windowCount = 1},
         std::nullopt},
        {"document folder", {a, b}, {.focusedDocument = "/work/b", .windowCount = 2}, b.id},
        {"document folder with three tabs, one window, one candidate",
         {a},
         {.focusedDocument = "/work/a", .windowCount = 1, .tabCount = 3},
         std::nullopt},
        {"one window, no tab group, one candidate", {b}, {.focusedTitle = "zsh", .windowCount = 1}, b.id},
        {"one window whose tabs cannot be counted",
         {b},
         {.windowCount = 1, .tabsUncounted = true},
         std::nullopt},
        {"one window, two candidates", {a, b}, {.windowCount = 1}, std::nullopt},
        {"nothing readable", {b}, {}, std::nullopt},
    };
    // Each failure is labelled with its case's `what`.
    for (const auto& c : cases)
        EXPECT_EQ(GlanceMatch::seenSession(c.candidates, c.observation), c.seen) << c.what;
}

// With a 2 s dwell, {A, none, A, A, A} at 0 s to 4 s restarts the clock at 2 s and first reports A
// at 4 s. A session goes unreported while it stays in front after its report.
TEST(GlanceDwellTest, ReportsASessionSeenForTheDwellOncePerPeriod)
{
    using Seen = std::vector<std::optional<std::string>>;
    const std::optional<std::string> A = "A", B = "B", none;
    struct Case
    {
        const char* what;
        Seen matches; // one a second from 0 s
        Seen reported;
    };
    const Case cases[] = {
        {"steady look", {A, A, A}, {none, none, A}},
        {"a look away restarts the clock", {A, none, A, A, A}, {none, none, none, none, A}},
        {"another session restarts the clock", {A, B, A}, {none, none, none}},
        {"once reported, never again", {A, A, A, A, A, A}, {none, none, A, none, none, none}},
    };
    for (const auto& c : cases) {
        GlanceDwell dwell(2s);
        // A default time point serves as the start, since only the spacing of one second between
        // observations matters.
        const Clock::Monotonic start{};
        Seen reported;
        for (std::size_t i = 0; i < c.matches.size(); ++i)
            reported.push_back(dwell.observe(c.matches[i], start + std::chrono::seconds(i)));
        EXPECT_EQ(reported, c.reported) << c.what;
    }
}
