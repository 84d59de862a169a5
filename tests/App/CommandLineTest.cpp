/*
 * Runs CommandLine::parse over a table of argument lists and checks the action, the mock-data flag
 * and the error text for each. Qt's own options, with their values, pass through untouched. A
 * second test checks the exit status report gives for each action and the help and version texts.
 */
#include "App/CommandLine.h"

#include <gtest/gtest.h>

using namespace velquist;
using Action = CommandLine::Action;

namespace {

// Defaults let most rows give only arguments and an action.
struct Case
{
    std::vector<std::string_view> arguments;
    Action action;
    bool mockData = false;
    std::string error = {};
};

TEST(CommandLineTest, ReadsItsOwnOptionsAndLeavesQtItsOwn)
{
    const Case cases[] = {
        {{"velquist"}, Action::run},
        {{"velquist", "--mock-data"}, Action::run, true},
        {{"velquist", "--verbose", "--mock-data"}, Action::run, true},
        {{"velquist", "--help"}, Action::help},
        {{"velquist", "-h"}, Action::help},
        // Help wins over a mistake after it, as it does in the usual tools.
        {{"velquist", "--help", "--frobnicate"}, Action::help},
        {{"velquist", "--version"}, Action::version},
        {{"velquist", "-platform", "offscreen", "--mock-data"}, Action::run, true},
        {{"velquist", "--platform=xcb", "-display", ":1", "-reverse"}, Action::run},
        {{"velquist", "-session", "10abc"}, Action::run},
        {{"velquist", "--frobnicate"}, Action::error, false, "unrecognized option '--frobnicate'"},
        {{"velquist", "-x"}, Action::error, false, "unrecognized option '-x'"},
        {{"velquist", "--mock"}, Action::error, false, "unrecognized option '--mock'"},
        {{"velquist", "-platform"}, Action::error, false, "option '-platform' needs a value"},
        {{"velquist", "file.txt"}, Action::error, false, "unexpected argument 'file.txt'"},
    };
    for (const Case& c : cases) {
        const CommandLine line = CommandLine::parse(c.arguments);
        // Labels each failure with the first argument after the program name, or "(none)" when
        // there is none.
        const std::string shown = c.arguments.size() > 1 ? std::string(c.arguments[1]) : "(none)";
        EXPECT_EQ(line.action(), c.action) << shown;
        EXPECT_EQ(line.mockData(), c.mockData) << shown;
        EXPECT_EQ(line.error(), c.error) << shown;
    }
    // Checked apart from the table, which has no verbose column.
    EXPECT_TRUE(CommandLine::parse({"velquist", "--verbose"}).verbose());
}

TEST(CommandLineTest, ReportsWithTheStatusAToolGives)
{
    EXPECT_EQ(CommandLine::parse({"velquist", "--help"}).report("1.2.3"), 0);
    EXPECT_EQ(CommandLine::parse({"velquist", "--version"}).report("1.2.3"), 0);
    // An unrecognised option reports status 2, the same code the application process exits with.
    EXPECT_EQ(CommandLine::parse({"velquist", "--nope"}).report("1.2.3"), 2);
    EXPECT_EQ(CommandLine::versionText("1.2.3"), "velquist 1.2.3\n");
    EXPECT_NE(CommandLine::helpText().find("--mock-data"), std::string::npos);
}

} // namespace
