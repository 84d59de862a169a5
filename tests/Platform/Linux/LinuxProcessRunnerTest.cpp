/*
 * Tests the Linux process runner. It checks that argv reaches the program without a shell and that
 * only standard output is captured, with standard input read from the null device. It also checks
 * how exit codes, signals and failed starts show in ProcessResult, and that output past a limit is
 * cut while the child is still read to its end. A timeout must kill the child's whole process
 * group, and asynchronous runs on a thread pool must deliver to the context object's thread or not
 * at all. The helpers poll /proc to tell whether a pid has gone.
 */
#include "Platform/Linux/LinuxProcessRunner.h"

#include "Shared/FileUtil.h"
#include "Shared/ProcessTree.h"
#include "support/WaitUntil.h"

#include <QObject>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

using namespace velquist;
using namespace std::chrono_literals;
using Status = ProcessResult::Status;

namespace {

// Gone, or a zombie waiting for a parent that is not us.
bool isGoneOrDead(pid_t pid)
{
    // A process that ends while its file is read makes the read fail: that reads as empty too.
    const std::string text = FileUtil::read("/proc/" + std::to_string(pid) + "/stat").bytes;
    // /proc/<pid>/stat reads "pid (comm) state ...", and comm may itself hold ')' or spaces, so
    // the state letter is taken two characters after the last ')'. For "123 (sleep) Z 1", close is
    // 10 and substr(12,1) is "Z".
    const auto close = text.rfind(')');
    return text.empty() || (close != std::string::npos && text.substr(close + 2, 1) == "Z");
}

// Polls every 10 ms, up to 500 times (about five seconds), and returns at the first true.
bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        QThread::msleep(10);
    }
    return false;
}

} // namespace

TEST(LinuxProcessRunnerTest, RunsArgvAsGivenWithOutputOnlyFromStandardOutput)
{
    struct Case
    {
        const char* what;
        ProcessRequest request;
        Status status;
        int code;
        std::string output;
    };
    // The printf format repeats for each argument, so every argument shows up literally between
    // bars; this proves that nothing expanded $(id), the quotes, ';' or '*'. For a signal, code
    // holds the signal number, and a failed start gives code -1.
    const Case cases[] = {
        {"arguments reach the program untouched",
         {"/usr/bin/printf", {"%s|", "a b", "$(id)", "'q';rm", "*"}},
         Status::exited,
         0,
         "a b|$(id)|'q';rm|*|"},
        {"standard error is discarded",
         {"/bin/sh", {"-c", "echo out; echo err >&2"}},
         Status::exited,
         0,
         "out\n"},
        {"standard input is the null device", {"/bin/cat", {}}, Status::exited, 0, ""},
        {"exit status", {"/bin/sh", {"-c", "echo partial; exit 3"}}, Status::exited, 3, "partial\n"},
        {"killed by a signal", {"/bin/sh", {"-c", "kill -TERM $$"}}, Status::signalled, SIGTERM, ""},
        {"bare names are looked up on PATH", {"true", {}}, Status::exited, 0, ""},
        {"a missing program", {"/nonexistent/program", {}}, Status::failedToStart, -1, ""},
        {"an empty program", {"", {}}, Status::failedToStart, -1, ""},
    };
    // One runner serves every case in turn.
    LinuxProcessRunner runner;
    for (const auto& c : cases) {
        const auto result = runner.run(c.request);
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.code, c.code) << c.what;
        EXPECT_EQ(result.output, c.output) << c.what;
        // succeeded() holds exactly when the program exited with status 0.
        EXPECT_EQ(result.succeeded(), c.status == Status::exited && c.code == 0) << c.what;
    }
}

TEST(LinuxProcessRunnerTest, OutputPastTheLimitIsDrainedAndDropped)
{
    LinuxProcessRunner runner;
    // head writes 300000 zero bytes and can only exit 0 once all of them have been written. The
    // runner must therefore keep reading past the 1000 it keeps, and it must mark the result
    // truncated.
    ProcessRequest request{"/usr/bin/head", {"-c", "300000", "/dev/zero"}};
    request.outputLimit = 1000;
    const auto result = runner.run(request);
    EXPECT_TRUE(result.succeeded()) << int(result.status) << " " << result.code;
    EXPECT_EQ(result.output.size(), 1000u);
    EXPECT_TRUE(result.truncated);
}

TEST(LinuxProcessRunnerTest, TimeOutKillsTheWholeProcessGroup)
{
    LinuxProcessRunner runner;
    // The shell starts a child of its own, prints its pid, and hangs.
    const auto result = runner.run({"/bin/sh", {"-c", "sleep 60 & echo $!; sleep 60"}, 300ms});
    EXPECT_EQ(result.status, Status::timedOut);
    EXPECT_FALSE(result.succeeded());
    const pid_t grandchild = std::atoi(result.output.c_str());
    ASSERT_GT(grandchild, 1) << result.output;
    // The grandchild dies only if the kill reached the whole group. A zombie that has not yet been
    // reaped counts as dead.
    EXPECT_TRUE(eventually([&] { return isGoneOrDead(grandchild); }));
}

TEST(LinuxProcessRunnerTest, ABackgroundChildHoldingStandardOutputDoesNotHoldTheCaller)
{
    LinuxProcessRunner runner;
    // The shell exits at once, but its background sleep still holds standard output open. Only a
    // run that does not wait for that pipe to close can report exited rather than running into the
    // 60 s timeout.
    const auto result = runner.run({"/bin/sh", {"-c", "sleep 60 & echo $!"}, 60s});
    EXPECT_EQ(result.status, Status::exited);
    EXPECT_EQ(result.code, 0);
    // The leftover sleep is killed so that it does not outlive the test.
    if (const pid_t leftover = std::atoi(result.output.c_str()); leftover > 1)
        ::kill(leftover, SIGKILL);
}

TEST(LinuxProcessRunnerTest, AsyncRunDeliversOnTheCallersThread)
{
    LinuxProcessRunner runner;
    QThreadPool workers;
    QObject context;
    std::optional<ProcessResult> delivered;
    QThread* deliveredOn = nullptr;
    // The callback takes the result by value and must run on the thread that owns context, not on
    // a pool worker.
    runner.runAsync({"/bin/echo", {"hello"}}, workers, &context, [&](ProcessResult result) {
        delivered = std::move(result);
        deliveredOn = QThread::currentThread();
    });
    EXPECT_FALSE(delivered.has_value()); // never synchronously
    // qWaitFor spins this thread's event loop, which is what lets the delivery reach this thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.has_value(); }, 10000));
    EXPECT_EQ(delivered->output, "hello\n");
    EXPECT_EQ(deliveredOn, QThread::currentThread());
}

TEST(LinuxProcessRunnerTest, AsyncRunDropsTheResultWhenItsContextHasGone)
{
    LinuxProcessRunner runner;
    QThreadPool workers;
    auto context = std::make_unique<QObject>();
    bool called = false;
    runner.runAsync({"/bin/sh", {"-c", "sleep 0.2"}}, workers, context.get(),
                    [&](ProcessResult) { called = true; });
    // The context is destroyed while the 0.2 s sleep is still running. Draining the pool waits for
    // the job itself, so no callback may have run by then.
    context.reset();
    test::drain(workers);
    EXPECT_FALSE(called);
}
