/*
 * Tests how ClaudeVersionProbe finds the installed executable below a home folder, answers whether
 * its bytes contain a hook event name, and caches each answer in a defaults store under
 * claudeHookSupport.<version>.<event>. Lookup prefers the versions folder and falls back to a
 * ~/.local/bin/claude link. Cached answers win over the file until forgetNegativeAnswers drops the
 * false ones. The background calls run on a QThreadPool and deliver their result through a context
 * object on the thread that asked. The version string itself comes from a login-shell lookup
 * followed by a --version run.
 */
#include "Ingestion/ClaudeVersionProbe.h"
#include "Core/CommandLookup.h"
#include "support/MemoryDefaults.h"
#include "support/RecordingProcessRunner.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace velquist;
namespace fs = std::filesystem;

// 2.0.10 beating 2.0.9 shows versions compare by number, since as strings "2.0.9" sorts later; the
// dot-prefixed lock file carries a higher number yet must not win.
TEST(ClaudeVersionProbeTest, PicksNewestVersionAndSkipsHiddenEntries)
{
    test::TemporaryFolder home;
    home.write(".local/share/claude/versions/2.0.9", "x");
    home.write(".local/share/claude/versions/2.0.10", "x");
    home.write(".local/share/claude/versions/.2.9.99.lock", "x");
    const auto installed = ClaudeVersionProbe::installedVersion(home.path());
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->version, "2.0.10");
    EXPECT_EQ(installed->executable, home.path() / ".local/share/claude/versions/2.0.10");
}

TEST(ClaudeVersionProbeTest, UnversionedInstallIsNamedBySizeOfLinkTarget)
{
    test::TemporaryFolder home;
    const fs::path real = home.write("npm/lib/cli.js", std::string(1234, 'c'));
    fs::create_directories(home.path() / ".local/bin");
    // With no versions folder, the link is resolved: the executable is the canonical target and
    // the version is "unversioned-" followed by the target's byte size, here 1234.
    fs::create_symlink(real, home.path() / ".local/bin/claude");
    const auto installed = ClaudeVersionProbe::installedVersion(home.path());
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->version, "unversioned-1234");
    EXPECT_EQ(installed->executable, fs::canonical(real));
}

TEST(ClaudeVersionProbeTest, AnswersAreCachedPerVersionAndNegativesForgotten)
{
    test::TemporaryFolder home;
    test::MemoryDefaults defaults;
    // The name must be found even where it straddles two read chunks.
    std::string binary(1 << 20, 'x');
    // The name begins 4 bytes before the 1,048,576-byte mark, so any reader whose chunk size
    // divides 2^20 sees it split across two reads.
    binary.replace(binary.size() - 4, 4, "Suba");
    binary += "gentStop and more";
    home.write(".local/share/claude/versions/2.0.14", binary);

    // cachedSupport only reads the store; it never probes the file.
    EXPECT_FALSE(ClaudeVersionProbe::cachedSupport(home.path(), "SubagentStop", defaults))
        << "unprobed counts as unsupported";
    EXPECT_TRUE(ClaudeVersionProbe::supportsHookEvent(home.path(), "SubagentStop", defaults));
    EXPECT_FALSE(ClaudeVersionProbe::supportsHookEvent(home.path(), "SubagentStart", defaults));
    // Both the positive and the negative probe results are stored, each keyed by version and
    // event.
    EXPECT_EQ(defaults.boolValue("claudeHookSupport.2.0.14.SubagentStop"), true);
    EXPECT_EQ(defaults.boolValue("claudeHookSupport.2.0.14.SubagentStart"), false);
    EXPECT_TRUE(ClaudeVersionProbe::cachedSupport(home.path(), "SubagentStop", defaults));

    // A cached answer wins over the file: it is never read again for this version.
    home.write(".local/share/claude/versions/2.0.14", "SubagentStart");
    // The file now holds the very name asked for, yet the stored false still answers.
    EXPECT_FALSE(ClaudeVersionProbe::supportsHookEvent(home.path(), "SubagentStart", defaults));

    defaults.setValue("claudeHookSupport.old.other", "false");
    defaults.setValue("unrelated", false);
    // Only boolean false entries under the prefix go: the string "false" under the prefix and the
    // false value outside it both survive.
    ClaudeVersionProbe::forgetNegativeAnswers(defaults);
    EXPECT_EQ(defaults.boolValue("claudeHookSupport.2.0.14.SubagentStop"), true);
    EXPECT_FALSE(defaults.value("claudeHookSupport.2.0.14.SubagentStart"));
    EXPECT_TRUE(defaults.value("claudeHookSupport.old.other"));
    EXPECT_TRUE(defaults.value("unrelated"));
    // With the negative entry gone, the rewritten file is probed and now contains the name.
    EXPECT_TRUE(ClaudeVersionProbe::supportsHookEvent(home.path(), "SubagentStart", defaults))
        << "probed afresh";
}

TEST(ClaudeVersionProbeTest, NothingInstalledLeavesNoKey)
{
    test::TemporaryFolder home;
    test::MemoryDefaults defaults;
    // The test needs no install anywhere, so it skips when installedVersion finds one outside the
    // temporary home.
    if (ClaudeVersionProbe::installedVersion(home.path()))
        GTEST_SKIP() << "a system-wide claude is installed";
    EXPECT_FALSE(ClaudeVersionProbe::supportsHookEvent(home.path(), "SubagentStart", defaults));
    EXPECT_TRUE(defaults.snapshot().empty());
}

TEST(ClaudeVersionProbeTest, UnreadableExecutableCachesNothing)
{
    test::TemporaryFolder home;
    test::MemoryDefaults defaults;
    // The version entry exists but cannot be read as a file, and the failure is not stored as a
    // negative answer.
    fs::create_directories(home.path() / ".local/share/claude/versions/2.0.1"); // a folder, not a file
    EXPECT_FALSE(ClaudeVersionProbe::supportsHookEvent(home.path(), "SubagentStart", defaults));
    EXPECT_TRUE(defaults.snapshot().empty());
}

TEST(ClaudeVersionProbeTest, BackgroundRefreshAnswersOnMainThread)
{
    test::TemporaryFolder home;
    test::MemoryDefaults defaults;
    home.write(".local/share/claude/versions/3.0.0", "...SubagentStart...");
    // The stored false is not taken as final: the refresh probes again and the file yields true.
    defaults.setValue("claudeHookSupport.3.0.0.SubagentStart", false);

    QThreadPool workers;
    QObject context;
    std::optional<bool> answer;
    bool onMainThread = false;
    ClaudeVersionProbe::refreshInBackground(home.path(), defaults, workers, &context, [&](bool supported) {
        answer = supported;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(defaults.boolValue("claudeHookSupport.3.0.0.SubagentStart"), true);
    // The refresh also stores SubagentStop, false because the file lacks it, so the callback's
    // true answers SubagentStart.
    EXPECT_EQ(defaults.boolValue("claudeHookSupport.3.0.0.SubagentStop"), false);
}

// The probe first runs the login shell with -lc "command -v claude", then runs the path printed
// with --version and takes the first word of nonblank output; a failing exit or blank output at
// either step gives no version.
TEST(ClaudeVersionProbeTest, VersionAsksClaudeFoundByLoginShell)
{
    struct Case
    {
        const char* name;
        ProcessResult lookup;
        ProcessResult answer;
        std::optional<std::string> version;
    };
    using Runner = test::RecordingProcessRunner;
    const Case cases[] = {
        {"first word", Runner::exited(0, "/opt/claude\n"), Runner::exited(0, "2.0.14 (Claude Code)\n"),
         "2.0.14"},
        {"bare line", Runner::exited(0, "/opt/claude\n"), Runner::exited(0, "2.0.14\n"), "2.0.14"},
        {"failing", Runner::exited(0, "/opt/claude\n"), Runner::exited(1, "2.0.14"), std::nullopt},
        {"silent", Runner::exited(0, "/opt/claude\n"), Runner::exited(0, " \n"), std::nullopt},
        {"not found", Runner::exited(1), Runner::exited(0, "2.0.14"), std::nullopt},
    };
    test::TemporaryFolder home;
    const fs::path claude = home.write("opt/claude", "#!/bin/sh\n");
    // Mode 0755 makes the path the lookup reports an existing executable file.
    fs::permissions(claude, fs::perms(0755));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runner runner;
        runner.respond([&](const ProcessRequest& request) {
            if (request.executable == "/bin/login-shell") {
                ProcessResult found = c.lookup;
                // A successful lookup always reports the real script's path; the case's own output
                // only decides the exit status.
                if (found.succeeded())
                    found.output = claude.string() + "\n";
                return found;
            }
            return c.answer;
        });
        CommandLookup lookup(runner, "/bin/login-shell");
        EXPECT_EQ(ClaudeVersionProbe::version(runner, lookup), c.version);
        const auto lines = runner.commandLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], (std::vector<std::string>{"/bin/login-shell", "-lc", "command -v claude"}));
        // A second command exists only when the lookup succeeded; the "not found" case stops after
        // one.
        if (lines.size() > 1) {
            EXPECT_EQ(lines[1], (std::vector<std::string>{claude.string(), "--version"}));
            // The --version run must carry a positive timeout.
            EXPECT_GT(runner.requests()[1].timeout.count(), 0);
        }
    }
}

// Every command fails, so the answer is empty, and it must arrive on the thread that called,
// compared by thread id.
TEST(ClaudeVersionProbeTest, VersionInBackgroundAnswersOnCallingThread)
{
    test::RecordingProcessRunner runner;
    runner.respond([](const ProcessRequest&) { return test::RecordingProcessRunner::exited(1); });
    CommandLookup lookup(runner, "/bin/login-shell");
    QThreadPool workers;
    QObject context;
    bool answered = false;
    Qt::HANDLE answeredOn = nullptr;
    ClaudeVersionProbe::versionInBackground(runner, lookup, workers, &context,
                                            [&](std::optional<std::string> found) {
                                                answered = true;
                                                answeredOn = QThread::currentThreadId();
                                                EXPECT_FALSE(found);
                                            });
    ASSERT_TRUE(test::waitUntil([&] { return answered; }));
    EXPECT_EQ(answeredOn, QThread::currentThreadId());
}
