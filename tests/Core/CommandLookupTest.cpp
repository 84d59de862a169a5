/*
 * Tests CommandLookup, which turns a command name into an executable path. It first checks the
 * given candidate paths on disk. Otherwise it runs the login shell as "-lc command -v <name>"
 * through a process runner, and RecordingProcessRunner records each request so tests can count and
 * inspect them. Found paths are cached. A plain "not found" exit is kept for missKept on the
 * injected ManualScheduler clock, while any other failure is asked again on the next call. Names
 * that are not plain are refused before anything runs.
 */
#include "Core/CommandLookup.h"

#include "support/ManualScheduler.h"
#include "support/RecordingProcessRunner.h"
#include "support/base/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace velquist;
using velquist::test::RecordingProcessRunner;
namespace fs = std::filesystem;

namespace {

// Writes a tiny shell script so tests can make executable and non-executable candidates alike. The
// path comes back as a string so it compares directly with what find returns.
std::string makeFile(const fs::path& path, fs::perms mode)
{
    std::ofstream(path) << "#!/bin/sh\n";
    // The default option replaces the permission bits, so owner_read leaves the file readable but
    // without any execute bit.
    fs::permissions(path, mode);
    return path.string();
}

using Lines = std::vector<std::vector<std::string>>;

} // namespace

TEST(CommandLookupTest, AWellKnownPathNeedsNoShell)
{
    test::TemporaryFolder folder;
    const auto tool = makeFile(folder.path() / "tmux", fs::perms::owner_all);
    const auto notExecutable = makeFile(folder.path() / "plain", fs::perms::owner_read);
    RecordingProcessRunner runner;
    CommandLookup lookup(runner, "/bin/zsh");
    // Each earlier candidate is rejected: the first does not exist, the second lacks the execute
    // bit and the third is a directory. So the fourth, tool, is the answer.
    EXPECT_EQ(lookup.find("tmux", {"/nonexistent/tmux", notExecutable, folder.path().string(), tool}), tool);
    // No request means the shell was never started, because a candidate already matched.
    EXPECT_TRUE(runner.requests().empty());
}

TEST(CommandLookupTest, TheLoginShellRunsOnceThenThePathIsCached)
{
    test::TemporaryFolder folder;
    const auto tool = makeFile(folder.path() / "tmux", fs::perms::owner_all);
    RecordingProcessRunner runner;
    // A login profile may print before the answer.
    runner.respond([&](const ProcessRequest&) {
        // Blank lines also follow the path, so the answer must be the last non-empty line, not
        // simply the last line.
        return RecordingProcessRunner::exited(0, "Welcome!\n" + tool + "\n\n");
    });
    // The third argument is the timeout that the shell request carries, checked below.
    CommandLookup lookup(runner, "/bin/zsh", std::chrono::milliseconds(1234));
    EXPECT_EQ(lookup.find("tmux", {"/nonexistent/tmux"}), tool);
    EXPECT_EQ(lookup.find("tmux", {"/nonexistent/tmux"}), tool);
    // Only one command line is recorded for two finds, so the second answer came from the cache.
    EXPECT_EQ(runner.commandLines(), (Lines{{"/bin/zsh", "-lc", "command -v tmux"}}));
    EXPECT_EQ(runner.requests().front().timeout, std::chrono::milliseconds(1234));
}

// A tool the shell does not know is not looked for on every call (a jump asks each time), yet one
// installed later is found; a search that failed for another reason is tried again at once.
TEST(CommandLookupTest, AMissingToolIsRememberedForAWhileAndOtherFailuresNot)
{
    test::TemporaryFolder folder;
    const auto notExecutable = makeFile(folder.path() / "tmux", fs::perms::owner_read);
    const auto installed = makeFile(folder.path() / "tmux-later", fs::perms::owner_all);
    struct Case
    {
        const char* what;
        ProcessResult result;
        bool remembered;
    };
    // Only a clean exit status of 1 counts as "not found". Alias output, a path without the
    // execute bit, a timeout and a default ProcessResult with no shell all count as other
    // failures.
    const Case cases[] = {
        {"not found", RecordingProcessRunner::exited(1), true},
        {"an alias, not a path", RecordingProcessRunner::exited(0, "alias tmux='tmux -2'\n"), false},
        {"a path that is not executable", RecordingProcessRunner::exited(0, notExecutable + "\n"), false},
        {"a hung profile", ProcessResult{ProcessResult::Status::timedOut, -1, "", false}, false},
        {"no shell", ProcessResult{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingProcessRunner runner;
        bool isInstalled = false;
        runner.respond([&](const ProcessRequest&) {
            // Once isInstalled is set, the runner answers with a real executable, so a later find
            // shows whether the runner was asked again.
            return isInstalled ? RecordingProcessRunner::exited(0, installed + "\n") : c.result;
        });
        test::ManualScheduler clock;
        CommandLookup lookup(runner, "/bin/sh", std::chrono::seconds(5), clock);
        EXPECT_EQ(lookup.find("tmux"), std::nullopt);
        EXPECT_EQ(lookup.find("tmux"), std::nullopt);
        // A remembered miss answers the second find without a request, and every other failure
        // asks again.
        EXPECT_EQ(runner.requests().size(), c.remembered ? 1u : 2u);

        isInstalled = true;
        // One second short of missKept, the remembered miss still answers from memory and finds
        // nothing. The others ask again and find the installed tool.
        clock.advance(CommandLookup::missKept - std::chrono::seconds(1));
        EXPECT_EQ(lookup.find("tmux").has_value(), !c.remembered);
        clock.advance(std::chrono::seconds(1));
        // Once a full missKept has passed since the miss, it is dropped and the shell is asked
        // again.
        EXPECT_EQ(lookup.find("tmux"), installed) << "installed since";
    }

    RecordingProcessRunner runner;
    runner.respond([&](const ProcessRequest&) { return RecordingProcessRunner::exited(1); });
    CommandLookup lookup(runner, "/bin/sh");
    EXPECT_EQ(lookup.find("kitten"), std::nullopt);
    // forget drops the remembered miss at once, without waiting for missKept.
    lookup.forget("kitten");
    EXPECT_EQ(lookup.find("kitten"), std::nullopt);
    EXPECT_EQ(runner.requests().size(), 2u) << "a forgotten miss is looked for again";
}

TEST(CommandLookupTest, NamesThatAreNotPlainAreRefusedWithoutRunningAnything)
{
    RecordingProcessRunner runner;
    CommandLookup lookup(runner, "/bin/sh");
    // The names are an empty one, shell metacharacters, a leading dash, a space, a path separator
    // and a trailing newline.
    for (const char* name : {"", "tmux; rm -rf ~", "$(id)", "-v", "a b", "../tmux", "tmux\n"})
        EXPECT_EQ(lookup.find(name), std::nullopt) << name;
    EXPECT_TRUE(runner.requests().empty());
}

TEST(CommandLookupTest, PathIsTheLastNonEmptyLine)
{
    // A path is taken only when it is the last non-empty line once surrounding blanks and CR are
    // trimmed. Noise after the path, output that is not a path, and empty or blank output all give
    // nullopt.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/usr/bin/tmux\n", "/usr/bin/tmux"},
        {"  /usr/bin/tmux  \r\n\n", "/usr/bin/tmux"},
        {"motd line\n/opt/bin/claude", "/opt/bin/claude"},
        {"/usr/bin/tmux\nnoise after\n", std::nullopt},
        {"tmux: aliased to tmux -2\n", std::nullopt},
        {"", std::nullopt},
        {"\n\n", std::nullopt},
    };
    for (const auto& [output, expected] : cases)
        EXPECT_EQ(CommandLookup::pathFromOutput(output), expected) << output;
}
