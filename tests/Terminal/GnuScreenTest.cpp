/*
 * Tests how GnuScreen reads a screen window from a session's environment and how a jump through
 * MultiplexerFocus selects it. The first test checks that only an STY and WINDOW pair shaped like
 * screen's own names a window, and how numberIn reads a leading window number. The second test
 * drives a RecordingProcessRunner that plays screen with windows 0 to 3. It checks that each jump
 * sends exactly one `-S <session> -Q select <window>` command and succeeds only on what that fake
 * screen answers.
 */
#include "Terminal/GnuScreen.h"

#include "Core/CommandLookup.h"
#include "Core/Session.h"
#include "Terminal/MultiplexerFocus.h"
#include "support/RecordingProcessRunner.h"
#include "support/WaitUntil.h"

#include <QObject>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace velquist;

TEST(GnuScreenTest, OnlyWhatScreenSetsNamesAWindow)
{
    using Window = GnuScreen::Window;
    // WINDOW must be a non-empty number and STY must be present and non-empty; an STY starting
    // with "-" or holding ".." is refused as well.
    const std::pair<TerminalEnvironment, std::optional<Window>> cases[] = {
        {{{"STY", "812.pts-3.host"}, {"WINDOW", "2"}}, Window{"812.pts-3.host", "2"}},
        {{{"STY", "812.work"}}, std::nullopt},
        {{{"WINDOW", "2"}}, std::nullopt},
        {{{"STY", "812.work"}, {"WINDOW", "two"}}, std::nullopt},
        {{{"STY", "812.work"}, {"WINDOW", ""}}, std::nullopt},
        {{{"STY", "-X"}, {"WINDOW", "2"}}, std::nullopt},
        {{{"STY", "../812.work"}, {"WINDOW", "2"}}, std::nullopt},
        {{{"STY", ""}, {"WINDOW", "2"}}, std::nullopt},
    };
    for (const auto& [env, window] : cases)
        EXPECT_EQ(GnuScreen::window(env), window) << (env.count("STY") ? env.at("STY") : "no STY");
    // numberIn keeps the leading digits of a window listing and gives nothing when the text does
    // not start with a digit.
    EXPECT_EQ(GnuScreen::numberIn("2 (bash)"), "2");
    EXPECT_EQ(GnuScreen::numberIn("13"), "13");
    EXPECT_FALSE(GnuScreen::numberIn("(bash)"));
    EXPECT_FALSE(GnuScreen::numberIn(""));
}

TEST(GnuScreenTest, TheJumpSelectsTheWindowAndTrustsOnlyWhatScreenAnswers)
{
    test::RecordingProcessRunner runner;
    CommandLookup lookup{runner, "/bin/false"};
    GnuScreen screen(runner, lookup);
    Tmux tmux(runner, lookup);
    MultiplexerFocus focus(tmux, &screen);
    // Windows 0 to 3, as screen answers a query that selects one.
    std::string shown = "0";
    bool fails = false;
    // A select of the window already shown answers "This IS window N"; a select of another window
    // from 0 to 3 switches silently with empty output; any other window gets the window list. When
    // `fails` is set, screen exits with 1 and says nothing.
    runner.respond([&](const ProcessRequest& request) {
        ProcessResult result;
        result.status = ProcessResult::Status::exited;
        result.code = fails ? 1 : 0;
        const auto& a = request.arguments;
        // a[0] is "-S" and a[1] the session, so a[2] and a[3] are the query and its command.
        if (!fails && a.size() == 5 && a[2] == "-Q" && a[3] == "select") {
            if (a[4] == shown)
                result.output = "This IS window " + shown + " (bash).";
            else if (a[4].size() == 1 && a[4] >= "0" && a[4] <= "3")
                shown = a[4];
            else
                result.output = "0- bash  1 bash  2* bash  3 bash";
        }
        return result;
    });
    // Each jump gets a fresh session naming screen session 812.work, and its own pool and context,
    // then blocks until focusMultiplexers reports.
    const auto jump = [&](const std::string& window) {
        Session session;
        session.terminal.env = {{"STY", "812.work"}, {"WINDOW", window}};
        std::optional<bool> selected;
        QThreadPool workers;
        QObject context;
        focus.focusMultiplexers(session, workers, &context, [&selected](bool done) { selected = done; });
        test::waitUntil([&] { return selected.has_value(); });
        return selected;
    };
    // The jump needs a real screen binary to be found, so the test stops here when lookup finds
    // none.
    if (!lookup.find("screen", {"/usr/local/bin/screen", "/usr/bin/screen"}))
        GTEST_SKIP() << "screen is not installed";
    // Each jump is one command: screen would hold a second one after the first one's answer.
    struct Case
    {
        const char* what;
        std::string window;
        bool fails;
        bool reached;
        std::string shownAfter;
    };
    // Traced from window 0 shown: selecting 2 switches silently and still counts as reached.
    // Selecting 2 again gets screen's "This IS window 2" and succeeds. Selecting 9 gets the window
    // list, fails, and leaves 2 shown. A refusal with exit code 1 fails and also leaves 2 shown.
    for (const Case& step :
         {Case{"another window shown", "2", false, true, "2"},
          Case{"its own window shown", "2", false, true, "2"}, Case{"no such window", "9", false, false, "2"},
          Case{"screen refuses", "1", true, false, "2"}}) {
        SCOPED_TRACE(step.what);
        fails = step.fails;
        const auto before = runner.commandLines().size();
        EXPECT_EQ(jump(step.window), step.reached);
        EXPECT_EQ(shown, step.shownAfter);
        const auto after = runner.commandLines();
        // Exactly one new command per jump: a second select would be held by screen after the
        // first one's answer.
        ASSERT_EQ(after.size(), before + 1);
        // The first recorded element is the program path, so the comparison skips it.
        EXPECT_EQ(std::vector<std::string>(after.back().begin() + 1, after.back().end()),
                  (std::vector<std::string>{"-S", "812.work", "-Q", "select", step.window}));
    }
}
