/*
 * Checks that GnomeTerminalSearchSetting runs exactly one gsettings command per call. isOff runs a
 * get of org.gnome.Terminal.Legacy.Settings shell-integration-enabled; turnOn sets that key to
 * true. isOff holds only when the command exits 0 printing "false". A failing command or a result
 * from a program that did not run counts as not off, so nothing is offered.
 */
#include "Platform/Linux/GnomeTerminalSearchSetting.h"

#include "support/RecordingProcessRunner.h"

#include <gtest/gtest.h>

using namespace velquist;

namespace {

// Builds a result for a command that exited with code and printed output.
ProcessResult exited(int code, std::string output)
{
    ProcessResult result;
    result.status = ProcessResult::Status::exited;
    result.code = code;
    result.output = std::move(output);
    return result;
}

} // namespace

TEST(GnomeTerminalSearchSettingTest, OffersTheSettingOnlyWhereGnomeTerminalHasItOff)
{
    struct Case
    {
        const char* what;
        ProcessResult answer;
        bool off;
    };
    const Case cases[] = {
        {"off, as Debian ships it", exited(0, "false\n"), true},
        {"on", exited(0, "true\n"), false},
        {"no gnome-terminal schema", exited(1, ""), false},
        {"no gsettings", ProcessResult{}, false},
    };
    for (const auto& c : cases) {
        test::RecordingProcessRunner runner;
        // Every request gets the case's answer; the recorded request then shows which command was
        // run.
        runner.respond([&](const ProcessRequest&) { return c.answer; });
        EXPECT_EQ(GnomeTerminalSearchSetting(runner).isOff(), c.off) << c.what;
        ASSERT_EQ(runner.requests().size(), 1u);
        EXPECT_EQ(runner.requests()[0].executable, "gsettings");
        EXPECT_EQ(runner.requests()[0].arguments,
                  (std::vector<std::string>{"get", "org.gnome.Terminal.Legacy.Settings",
                                            "shell-integration-enabled"}));
    }
}

TEST(GnomeTerminalSearchSettingTest, TurningItOnSetsThatOneKey)
{
    for (const bool works : {true, false}) {
        test::RecordingProcessRunner runner;
        runner.respond([&](const ProcessRequest&) { return exited(works ? 0 : 1, ""); });
        // turnOn reports success only when the set exits with 0.
        EXPECT_EQ(GnomeTerminalSearchSetting(runner).turnOn(), works);
        ASSERT_EQ(runner.requests().size(), 1u);
        EXPECT_EQ(runner.requests()[0].arguments,
                  (std::vector<std::string>{"set", "org.gnome.Terminal.Legacy.Settings",
                                            "shell-integration-enabled", "true"}));
    }
}
