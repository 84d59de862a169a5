/*
 * Checks the text IntroStepTexts builds for each intro step. For all seven steps it checks the
 * title, button labels, face expression, position and body. It also checks how the jump step's
 * body changes with the desktop name handed in. Finally it checks that the ready step's body is a
 * sentence about the agents found, followed by a fixed tail. Each group of cases is a table walked
 * in a loop under SCOPED_TRACE, so a failing expectation names the row it came from.
 */
#include "Intro/IntroStepContent.h"

#include <gtest/gtest.h>

using namespace velquist;
using E = LogoCatExpression;

namespace {

// Fixed text the ready step appends after the found-agents sentence; the second test expects body
// to equal sentence plus kTail exactly, so a change to the ready text's ending must be made here
// too.
const std::string kTail =
    " Just run one in any terminal and I'll pick it up. That's it - I'll take it from here.";

} // namespace

TEST(IntroStepTexts, EveryStepsTitleButtonsAndFace)
{
    // One row per step: secondary is empty in every row, and guide is true only for the jump step,
    // the one expected to show the accessibility guide when no desktop is named.
    struct Case
    {
        IntroStep step;
        std::string title;
        std::string primary;
        std::optional<std::string> secondary;
        bool guide;
        E expression;
    };
    // Rows are in IntroStep order, which the loop relies on: index must equal the step's integer
    // value and total is fixed at 7, so adding a step needs a new row and a new total.
    const Case cases[] = {
        {IntroStep::welcome, "Hey - thanks for installing me.", "Sure, let's go", {}, false, E::greeting},
        {IntroStep::working, "This is where your agents show up.", "Got it", {}, false, E::working},
        {IntroStep::permission, "When one of them needs you, I'll ask.", "Allow it", {}, false, E::alert},
        {IntroStep::quiet, "I'll try not to be annoying.", "Good to know", {}, false, E::sleepy},
        {IntroStep::local, "I'm terrible at gossip.", "Makes sense", {}, false, E::greeting},
        {IntroStep::jump, "One thing this desktop can't give me.", "Got it", {}, true, E::asking},
        {IntroStep::ready, "That's everything.", "Let me at it", {}, false, E::delighted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The empty braces pass no found agents, and no desktop name is given, so the jump step
        // gets its default text here.
        const IntroStepContent content = IntroStepTexts::content(c.step, {});
        EXPECT_EQ(content.title, c.title);
        EXPECT_EQ(content.primary, c.primary);
        EXPECT_EQ(content.secondary, c.secondary);
        EXPECT_EQ(content.showsAccessibilityGuide, c.guide);
        EXPECT_EQ(content.expression, c.expression);
        EXPECT_EQ(content.index, int(c.step));
        EXPECT_EQ(content.total, 7);
        // isLast must be true only for the ready step, the seventh and last.
        EXPECT_EQ(content.isLast(), c.step == IntroStep::ready);
        EXPECT_FALSE(content.body.empty());
        // Every body is searched for the plain substring, so no step's text may contain it
        // anywhere, even inside a longer word.
        EXPECT_EQ(content.body.find("Mac"), std::string::npos) << "no other platform's names";
    }
    const std::string jump = IntroStepTexts::content(IntroStep::jump, {}).body;
    EXPECT_NE(jump.find("tab. I can"), std::string::npos);
    // Four newlines are three paragraphs with two blank lines between them, each blank line being
    // a pair of newlines.
    EXPECT_EQ(std::count(jump.begin(), jump.end(), '\n'), 4) << "three paragraphs, one blank line apart";

    // A desktop that keeps windows out of reach is named in one paragraph of its own; other steps
    // do not change.
    const std::string named = IntroStepTexts::content(IntroStep::jump, {}, "LXQt").body;
    // Naming a desktop adds one paragraph and so two more newlines: 4 becomes 6.
    EXPECT_EQ(std::count(named.begin(), named.end(), '\n'), 6);
    EXPECT_NE(named.find("\n\nLXQt on Wayland keeps them out of my reach, so for now I jump through your "
                         "terminal's own controls (kitty, WezTerm, tmux).\n\n"),
              std::string::npos);
    // GNOME and KDE Plasma each say once what reaches their windows and what happens until then,
    // in two short paragraphs, without the X11 session's guide.
    const IntroStepContent gnome = IntroStepTexts::content(IntroStep::jump, {}, "GNOME");
    // Two newlines here are two paragraphs with one blank line between them, fewer than the four
    // of the unnamed default.
    EXPECT_EQ(std::count(gnome.body.begin(), gnome.body.end(), '\n'), 2);
    EXPECT_NE(
        gnome.body.find("turn it on in Settings \u203a Integrations and log in again. Until then I jump"),
        std::string::npos);
    // The X11 text and the guide that the unnamed jump step shows are both dropped when the
    // desktop is named.
    EXPECT_EQ(gnome.body.find("X11"), std::string::npos);
    EXPECT_FALSE(gnome.showsAccessibilityGuide);
    // KWin runs our script: not reaching it is ours to say, with what to try.
    const IntroStepContent plasma = IntroStepTexts::content(IntroStep::jump, {}, "KDE Plasma");
    EXPECT_NE(plasma.body.find("I couldn't reach KWin to load my window script"), std::string::npos);
    EXPECT_NE(plasma.body.find("Quit me and open me again"), std::string::npos);
    // The out-of-reach paragraph used for the other named desktop must not appear for this one.
    EXPECT_EQ(plasma.body.find("keeps them out of my reach"), std::string::npos);
    EXPECT_FALSE(plasma.showsAccessibilityGuide);
    // Whole IntroStepContent values are compared, so a desktop name may change only the jump
    // step's content and nothing of any other step.
    EXPECT_EQ(IntroStepTexts::content(IntroStep::local, {}, "GNOME"),
              IntroStepTexts::content(IntroStep::local, {}));
}

// The sentence joins found names with commas and an "and" before the last one. When every agent is
// hooked it ends "hooked it up" or "hooked them up". When none is hooked that clause is left out.
// When only some are hooked, the sentence names just those after "hooked up".
TEST(IntroStepTexts, ReadyStepNamesTheAgentsItFoundAndSaysHookedOnlyWhenHooked)
{
    struct Case
    {
        const char* what;
        // Each FoundAgent is a name and a flag; the expected sentences read the flag as whether
        // that agent was hooked up.
        std::vector<FoundAgent> agents;
        std::string sentence;
    };
    // In the last row three names are joined with a comma and an "and"; the two with a true flag
    // are then named again after "hooked up", and the one with false is left out.
    const Case cases[] = {
        {"none", {}, "I couldn't find an agent CLI on this computer yet, but I'll be watching for one."},
        {"one hooked", {{"Codex", true}}, "I found Codex on this computer and hooked it up."},
        {"two hooked",
         {{"Claude Code", true}, {"Cursor", true}},
         "I found Claude Code and Cursor on this computer and hooked them up."},
        {"all six hooked",
         {{"Claude Code", true},
          {"Codex", true},
          {"Cursor", true},
          {"Gemini", true},
          {"Qwen", true},
          {"opencode", true}},
         "I found Claude Code, Codex, Cursor, Gemini, Qwen and opencode on this computer and hooked them "
         "up."},
        {"one not hooked", {{"Codex", false}}, "I found Codex on this computer."},
        {"two not hooked",
         {{"Codex", false}, {"Gemini", false}},
         "I found Codex and Gemini on this computer."},
        {"some hooked",
         {{"Claude Code", true}, {"Codex", false}, {"Gemini", true}},
         "I found Claude Code, Codex and Gemini on this computer and hooked up Claude Code and Gemini."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IntroStepTexts::sentence(c.agents), c.sentence);
        // The ready body is the same sentence followed by kTail, so sentence and content must
        // build it the same way.
        EXPECT_EQ(IntroStepTexts::content(IntroStep::ready, c.agents).body, c.sentence + kTail);
    }
}
