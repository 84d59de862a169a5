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
    EXPECT_EQ(GnuScreen::numberIn("2 (bash)"), "2");
    EXPECT_EQ(GnuScreen::numberIn("13"), "13");
    EXPECT_FALSE(GnuScreen::numberIn("(bash)"));
    EXPECT_FALSE(GnuScreen::numberIn(""));
}

TEST(GnuScreenTest, TheJumpSelectsTheWindowAndTrustsOnlyWhatScreenShowsAfterwards)
{
    test::RecordingProcessRunner runner;
    CommandLookup lookup{runner, "/bin/false"};
    GnuScreen screen(runner, lookup);
    Tmux tmux(runner, lookup);
    MultiplexerFocus focus(tmux, &screen);
    std::string shown = "0";
    runner.respond([&](const ProcessRequest& request) {
        ProcessResult result;
        result.status = ProcessResult::Status::exited;
        result.code = 0;
        const auto& a = request.arguments;
        if (a.size() == 5 && a[2] == "-X" && a[3] == "select" && a[4] != "9")
            shown = a[4];
        if (a.size() == 4 && a[2] == "-Q")
            result.output = shown + " (bash)";
        return result;
    });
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
    if (!lookup.find("screen", {"/usr/local/bin/screen", "/usr/bin/screen"}))
        GTEST_SKIP() << "screen is not installed";
    EXPECT_EQ(jump("2"), true);
    EXPECT_EQ(shown, "2");
    const auto lines = runner.commandLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines[lines.size() - 2].begin() + 1, lines[lines.size() - 2].end()),
              (std::vector<std::string>{"-S", "812.work", "-X", "select", "2"}));
    EXPECT_EQ(std::vector<std::string>(lines.back().begin() + 1, lines.back().end()),
              (std::vector<std::string>{"-S", "812.work", "-Q", "number"}));
    // A window screen does not have: the command is taken, but another window stays.
    EXPECT_EQ(jump("9"), false);
    // The window already shown is not selected again: screen would hold its next command for the
    // message it prints then.
    const auto before = runner.commandLines().size();
    EXPECT_EQ(jump("2"), true);
    const auto after = runner.commandLines();
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(std::vector<std::string>(after.back().begin() + 1, after.back().end()),
              (std::vector<std::string>{"-S", "812.work", "-Q", "number"}));
}
