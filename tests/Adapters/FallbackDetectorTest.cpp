/*
 * Checks how FallbackDetector finds coding agents from command lines alone and turns those
 * sightings into sessions in the SessionStore. The static functions are tested directly. brand()
 * maps an argument vector to an optional brand. scanProcesses() walks a ProcessTable built over a
 * FakeProcTree and keeps one DetectedProcess per terminal. describe() fills in the folder and
 * terminal application for terminals that have no session. The fixture tests give apply()
 * hand-made detections and watch the store, then drive start(), stop() and the scan interval
 * through the ManualScheduler while scans run on a QThreadPool. The last test runs a real child on
 * a terminal, from the live process table to the removal of its session.
 */
#include "Adapters/FallbackDetector.h"
#include "Adapters/FakeProcTree.h"
#include "Adapters/ProcessTable.h"
#include "Core/SessionStore.h"
#include "Terminal/TerminalBinder.h"
#include "support/AgentOnTerminal.h"
#include "support/ManualScheduler.h"
#include "support/RecordingAppRegistry.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QThreadPool>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velquist::test {
namespace {

using namespace std::chrono_literals;
using Detected = FallbackDetector::DetectedProcess;
using Details = FallbackDetector::Details;

// Each case pairs an argument vector with the expected brand, or nullopt. Some names count only as
// a script run by node: node /usr/bin/amp gives a brand, while amp notes.txt and a bare grok give
// none. Other names count as the program itself, as the first argument after an interpreter, or as
// a -m module or submodule. A name inside a -c script, after ssh or bash -c, with other letter
// case, or as part of a longer program name gives nothing.
TEST(FallbackDetectorBrand, RecognisesAgentsByTheirProgramNotByWordsInTheLine)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::optional<std::string> brand;
    };
    // The env case expects the program after a NAME=value assignment to decide the brand. The
    // empty vector must give nullopt rather than read past the end.
    const Case cases[] = {
        {{"node", "/usr/local/bin/aider", "--model", "x"}, "aider"},
        {{"/usr/bin/python3.11", "/home/u/.local/bin/aider"}, "aider"},
        {{"python3", "-m", "aider", "--yes"}, "aider"},
        {{"python3", "-m", "aider.main"}, "aider"},
        {{"aider"}, "aider"},
        {{"aider --model sonnet"}, "aider"}, // a title rewritten into the first argument
        {{"/opt/Antigravity/antigravity", "--no-sandbox"}, "Antigravity"},
        {{"deepseek"}, "DeepSeek"},
        {{"node", "/usr/lib/node_modules/@sourcegraph/amp/dist/main.js"}, "Amp"},
        {{"node", "/usr/bin/amp"}, "Amp"},
        {{"/home/u/.local/bin/kimi"}, "Kimi"},
        {{"mistral"}, "Mistral"},
        {{"grok-cli"}, "Grok"},
        {{"node", "--no-warnings", "/usr/local/bin/grok"}, "Grok"},
        {{"/usr/bin/env", "FORCE_COLOR=1", "kimi"}, "Kimi"},
        // Look-alikes: the agent's name is only an argument, or another program's name.
        {{"vim", "mistral.py"}, std::nullopt},
        {{"python3", "mistral.py"}, std::nullopt},
        {{"grep", "-r", "aider", "."}, std::nullopt},
        {{"less", "/home/u/kimi/notes.txt"}, std::nullopt},
        {{"ssh", "host", "aider"}, std::nullopt},
        {{"bash", "-c", "aider --yes"}, std::nullopt},
        {{"python3", "-c", "import aider"}, std::nullopt},
        {{"amp", "notes.txt"}, std::nullopt}, // the text editor of that name
        {{"grok"}, std::nullopt},
        {{"aider-helper"}, std::nullopt},
        {{"Kimi"}, std::nullopt},
        {{"/usr/bin/node"}, std::nullopt},
        {{"node", "/srv/node_modules/amp-lite/index.js"}, std::nullopt},
        {{"cat", "/usr/lib/node_modules/@sourcegraph/amp/dist/main.js"}, std::nullopt},
        {{}, std::nullopt},
    };
    // The joined line is used only as the failure message, so a failing case is named by its
    // arguments; brand() itself receives the vector.
    for (const auto& [arguments, brand] : cases) {
        std::string line;
        for (const auto& argument : arguments)
            line += argument + " ";
        EXPECT_EQ(FallbackDetector::brand(arguments), brand) << line;
    }
}

// Processes are added out of pid order, mixed with look-alikes, a daemon without a terminal and
// broken records. The result must list at most one agent per terminal, sorted by pid.
TEST(FallbackDetectorScan, FindsTheFirstAgentOfEachTerminalInProcessIdOrder)
{
    FakeProcTree proc;
    // Made out of order: the folder listing's order is not the scan's.
    proc.add({1000, {"node", "/usr/bin/amp"}, 3, "/work/b"});
    // This process shares pts/3 with pid 1000. As the lower pid it is the one kept for that
    // terminal, so pid 1000 produces no entry.
    proc.add({812, {"node", "/usr/local/bin/aider", "--model", "x"}, 3, "/work/a"});
    proc.add({99, {"kimi"}, 7, "/work/c"});
    proc.add({100, {"mistral"}, std::nullopt, "/"});      // no terminal: a daemon
    proc.add({101, {"vim", "mistral.py"}, 8, "/work/d"}); // a look-alike
    // A terminal number past two digits still comes out as its pts name, pts/300.
    proc.add({102, {"deepseek"}, 300, "/work/e"});
    // Unreadable records are skipped, never the end of the scan.
    std::filesystem::create_directories(proc.root() / "103");
    // A process folder that holds a stat file but no command line; it must be skipped without
    // stopping the walk.
    proc.write(proc.root() / "103" / "stat", "103 (kimi) S 1 1 1 34819");
    proc.add({104, {"kimi"}, 9, std::nullopt});
    // Overwrites the stat of a process that does have an agent command line with text that cannot
    // be parsed. The expected list has no entry for pid 104.
    proc.write(proc.root() / "104" / "stat", "garbage");
    std::filesystem::create_directories(proc.root() / "self");
    // A non-numeric folder that even holds an agent's command line, with its NUL terminator
    // written explicitly; the expected list has no entry for it.
    proc.write(proc.root() / "self" / "cmdline", std::string("kimi\0", 5));
    proc.write(proc.root() / "uptime", "1.0 1.0\n");

    // Only the scan runs here, with no describe() step.
    const auto found = FallbackDetector::scanProcesses(ProcessTable(proc.root()));

    // Details stay nullopt because scanning names only the pid, terminal and brand. Folder and
    // application come from describe().
    const std::vector<Detected> expected{{99, "pts/7", "Kimi", std::nullopt},
                                         {102, "pts/300", "DeepSeek", std::nullopt},
                                         {812, "pts/3", "aider", std::nullopt}};
    EXPECT_EQ(found, expected);
}

// A prompt or a file list given on the command line can run to megabytes; the program and its
// script come first, and they alone decide.
TEST(FallbackDetectorScan, RecognisesAnAgentWhateverTheLengthOfItsArguments)
{
    // Sixteen 64 KiB arguments make about 1 MiB after the program and its script, first through
    // the fake tree and then through a real process.
    const std::string chunk(64 * 1024, '0');
    FakeProcTree proc;
    std::vector<std::string> arguments{"python3", "/home/u/.local/bin/aider"};
    for (int i = 0; i < 16; ++i)
        arguments.push_back(chunk);
    proc.add({812, arguments, 3, "/work"});
    const std::vector<Detected> expected{{812, "pts/3", "aider", std::nullopt}};
    EXPECT_EQ(FallbackDetector::scanProcesses(ProcessTable(proc.root())), expected);

    // A real process named aider with a 1 MB argument list: sleep adds up its numbers, so each
    // 64 KiB run of zeros is an argument it accepts.
    std::vector<std::string> real{"aider", "60"};
    // argv[0] is the agent's name while the program executed is /bin/sleep, so the live process
    // table shows that name as the first argument.
    for (int i = 0; i < 16; ++i)
        real.push_back(chunk);
    std::vector<char*> argv;
    for (auto& argument : real)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The write end is close-on-exec, so the parent's read returns end of file once execv has
    // replaced the child image. Only after that does the command line belong to the exec'd
    // program.
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execv("/bin/sleep", argv.data());
        ::_exit(127);
    }
    ::close(ready[1]);
    // The pipe closes when exec replaces the child, so its command line is sleep's from then on.
    char byte = 0;
    // Retries only reads that a signal interrupted; a return of zero means the write end has
    // closed.
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    // A default-constructed ProcessTable reads the live process table, not a fake root. The child
    // is killed and reaped before the assertions, so a failing assertion leaves no stray process.
    const auto line = ProcessTable().commandLine(child);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The line must hold every argument, each one whole, even though it is about a megabyte long.
    ASSERT_TRUE(line.has_value());
    ASSERT_GE(line->size(), 2u);
    EXPECT_EQ(line->at(0), "aider");
    EXPECT_EQ(line->at(1), "60");
    // Only whole arguments are passed on.
    for (std::size_t i = 2; i < line->size(); ++i)
        EXPECT_EQ(line->at(i), chunk) << i;
    // The brand comes from the first argument alone, whatever follows it.
    EXPECT_EQ(FallbackDetector::brand(*line), "aider");
}

// The same tree is read twice. Read for the current user, pids() lists 812. Read with a uid one
// above the effective uid, the scan returns nothing, so records owned by another uid are dropped
// before any brand is checked.
TEST(FallbackDetectorScan, SkipsAnotherUsersProcesses)
{
    FakeProcTree proc;
    proc.add({812, {"aider"}, 3, "/work"});
    EXPECT_EQ(ProcessTable(proc.root()).pids(), std::vector<pid_t>{812});
    EXPECT_TRUE(FallbackDetector::scanProcesses(ProcessTable(proc.root(), ::geteuid() + 1)).empty());
}

TEST(FallbackDetectorScan, MissingProcTreeGivesNothing)
{
    // A missing root gives an empty result rather than a failure.
    EXPECT_TRUE(FallbackDetector::scanProcesses(ProcessTable("/nonexistent/proc")).empty());
}

// describe() takes the terminals that already have a session, here pts/5, and leaves that
// detection's details as nullopt. Every other detection gets a Details entry: 812 gets its folder
// and the application the binder finds for its pid; 813 has no readable folder and gets the text
// unknown with no application.
TEST(FallbackDetectorScan, DescribesOnlyTerminalsWithoutASession)
{
    FakeProcTree proc;
    proc.add({812, {"aider"}, 3, "/work/app"});
    proc.add({813, {"kimi"}, 4, std::nullopt});
    proc.add({814, {"mistral"}, 5, "/work/other"});
    RecordingAppRegistry registry;
    registry.add({812, "org.example.Terminal", "Example Terminal", true});
    const TerminalBinder binder(registry);

    auto found = FallbackDetector::scanProcesses(ProcessTable(proc.root()));
    // The detector is given the binder's address here. A null binder, as in the fixture, leaves
    // the application empty.
    FallbackDetector::describe(found, {"pts/5"}, ProcessTable(proc.root()), &binder);

    // describe() changes detections in place and keeps their order and count.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].details,
              (Details{"/work/app", RunningApp{812, "org.example.Terminal", "Example Terminal", true}}));
    EXPECT_EQ(found[1].details, (Details{"unknown", std::nullopt}));
    EXPECT_EQ(found[2].details, std::nullopt);
}

class FallbackDetectorTest : public ::testing::Test
{
  protected:
    // Makes a detection with finished details by default, because apply() creates nothing for a
    // process whose details are nullopt.
    Detected process(pid_t pid, std::string tty, std::string brand,
                     std::optional<Details> details = Details{"/work/app", std::nullopt})
    {
        return Detected{pid, std::move(tty), std::move(brand), std::move(details)};
    }

    // Makes a session of a hook-driven agent kind on the given tty. Such a session is what keeps
    // the detector off that terminal.
    Session hookSession(const std::string& id, const std::string& tty)
    {
        Session session;
        session.id = id;
        session.agent = AgentKind::claudeCode;
        session.cwd = "/work/hooked";
        session.terminal.tty = tty;
        return session;
    }

    // Lists the store's ids in the order sessions() yields them; the tests compare that order
    // directly.
    std::vector<std::string> ids() const
    {
        std::vector<std::string> result;
        for (const auto& [id, session] : store.sessions())
            result.push_back(id);
        return result;
    }

    // The scheduler serves as both clocks of the store and the detector, so time and timers move
    // only when a test advances it.
    ManualScheduler clock;
    TemporaryFolder folder;
    SilenceRuleStore silence{folder.path() / "silence-rules.json"};
    SessionStore store{clock, clock, folder.path() / "sessions.json", &silence};
    FakeProcTree proc;
    QThreadPool workers;
    // Declared after everything it uses, so it is built last and destroyed first. The services
    // carry no binder and scan the fake tree's root.
    FallbackDetector detector{store, {clock, clock, workers, nullptr, proc.root()}};
};

// A first sighting makes a session whose id is detected: plus the tty. Its status and activity
// read "<brand> session", its owner pid is the detected process, and its application fields come
// from the details.
TEST_F(FallbackDetectorTest, NewSessionCarriesTheAgentTerminalAndFolder)
{
    const auto now = clock.now();
    detector.apply({process(812, "pts/3", "Kimi",
                            Details{"/work/app", RunningApp{700, "org.gnome.Terminal", "Terminal", true}})});

    const Session* session = store.session("detected:pts/3");
    ASSERT_NE(session, nullptr);
    Session expected;
    expected.id = "detected:pts/3";
    expected.agent = AgentKind::detected;
    expected.cwd = "/work/app";
    expected.status = SessionStatus::Working{"Kimi session"};
    expected.lastActivity = "Kimi session";
    expected.startedAt = expected.updatedAt = now;
    expected.terminal.tty = "pts/3";
    expected.terminal.ownerPID = 812;
    expected.terminal.appName = "Terminal";
    expected.terminal.bundleID = "org.gnome.Terminal";
    expected.detectedName = "Kimi";
    EXPECT_EQ(*session, expected);
}

// A second sighting with the same brand sends no change signal. A new brand updates only
// detectedName. Folder, start time, owner pid and even the status text keep the values of the
// first sighting.
TEST_F(FallbackDetectorTest, SessionSeenAgainKeepsItsFolderAndStartAndOnlyTakesANewBrand)
{
    const auto created = clock.now();
    detector.apply({process(812, "pts/3", "aider")});
    clock.advance(5s);
    int changes = 0;
    QObject::connect(&store, &SessionStore::sessionsChanged, [&] { ++changes; });

    // Different pid and folder but the same brand: the test expects no store write at all.
    detector.apply({process(900, "pts/3", "aider", Details{"/elsewhere", std::nullopt})});
    EXPECT_EQ(changes, 0) << "an unchanged agent stirs nothing";

    detector.apply({process(901, "pts/3", "Mistral", Details{"/elsewhere", std::nullopt})});
    const Session* session = store.session("detected:pts/3");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(session->detectedName, "Mistral");
    EXPECT_EQ(session->cwd, "/work/app");
    EXPECT_EQ(session->startedAt, created);
    EXPECT_EQ(session->terminal.ownerPID, 812);
    // The status text still names the first brand, although detectedName now holds the new one.
    EXPECT_EQ(session->status, (SessionStatus::Working{"aider session"}));
}

// A terminal that already has a hook session gets no detected session. A detected session made
// before a hook session appeared stays unchanged, brand included, while its agent runs.
TEST_F(FallbackDetectorTest, ATerminalWithAHookSessionGetsNoDetectedSession)
{
    store.upsert(hookSession("claude:abc", "pts/3"));
    detector.apply({process(812, "pts/3", "aider"), process(813, "pts/4", "Kimi")});
    EXPECT_EQ(ids(), (std::vector<std::string>{"claude:abc", "detected:pts/4"}));

    // The hook session came after the detected one: the detected one stays as it was while its
    // agent runs, and goes when it ends.
    const Session before = *store.session("detected:pts/4");
    clock.advance(5s);
    store.upsert(hookSession("claude:def", "pts/4"));
    detector.apply({process(812, "pts/3", "aider"), process(813, "pts/4", "Mistral")});
    // The brand change to Mistral is ignored here, unlike the terminal without a hook session in
    // the earlier test.
    EXPECT_EQ(*store.session("detected:pts/4"), before);
    detector.apply({process(812, "pts/3", "aider")});
    // Once its process no longer shows up in a scan, the detected session goes even though the
    // hook session remains.
    EXPECT_EQ(store.session("detected:pts/4"), nullptr);

    // Once the hook session has gone, the agent still running there is detected.
    store.remove("claude:abc");
    detector.apply({process(812, "pts/3", "aider")});
    EXPECT_NE(store.session("detected:pts/3"), nullptr);
}

// Removal covers only sessions the detector made. A session of the detected kind but with another
// id is still in the store after apply({}).
TEST_F(FallbackDetectorTest, EndedAgentsAreRemovedAndOthersLeftAlone)
{
    Session demonstration = hookSession("mock-detected", "pts/9");
    demonstration.agent = AgentKind::detected;
    store.upsert(demonstration);
    detector.apply({process(812, "pts/3", "aider"), process(813, "pts/4", "Kimi")});
    // The pts/3 agent is missing from this scan, so its session is removed at once, with no grace
    // period.
    detector.apply({process(813, "pts/4", "Kimi")});
    EXPECT_EQ(ids(), (std::vector<std::string>{"detected:pts/4", "mock-detected"}));
    detector.apply({});
    EXPECT_EQ(ids(), std::vector<std::string>{"mock-detected"});
}

// A detection without details makes nothing; the next scan, once describe() has run, can create
// the session.
TEST_F(FallbackDetectorTest, ProcessWithoutDetailsWaitsForTheNextScan)
{
    detector.apply({process(812, "pts/3", "aider", std::nullopt)});
    EXPECT_TRUE(store.sessions().empty());
}

// start() begins a scan at once on the worker pool. A tick that arrives while that scan is still
// in flight must not start another, so scansStarted stays at 1.
TEST_F(FallbackDetectorTest, ScansOnTheWorkerOneAtATimeEveryFiveSeconds)
{
    proc.add({812, {"aider"}, 3, "/work/app"});
    detector.start();
    EXPECT_TRUE(detector.isScanning());
    // The result has not come back: a tick now must not start a second walk.
    clock.advance(FallbackDetector::kScanInterval);
    EXPECT_EQ(detector.scansStarted(), 1);
    // The scan's result is applied only after the worker finishes, so the test waits on isScanning
    // rather than on the clock.
    ASSERT_TRUE(waitUntil([&] { return !detector.isScanning(); }));
    ASSERT_NE(store.session("detected:pts/3"), nullptr);
    EXPECT_EQ(store.session("detected:pts/3")->cwd, "/work/app");

    proc.remove(812);
    // With the process gone, the next interval's scan removes its session.
    clock.advance(FallbackDetector::kScanInterval);
    EXPECT_EQ(detector.scansStarted(), 2);
    ASSERT_TRUE(waitUntil([&] { return !detector.isScanning(); }));
    EXPECT_TRUE(store.sessions().empty());
}

// stop() right after start() must throw away the answer of the scan already running. Later
// interval ticks must start no new scan.
TEST_F(FallbackDetectorTest, StoppedDetectorDropsTheScanInFlightAndTicksNoMore)
{
    proc.add({812, {"aider"}, 3, "/work/app"});
    detector.start();
    detector.stop();
    // settle gives the dropped scan time to finish, so an applied result would show up in the
    // store before the assertion.
    settle(200ms);
    clock.advance(FallbackDetector::kScanInterval * 3);
    settle(50ms);
    EXPECT_TRUE(store.sessions().empty());
    EXPECT_EQ(detector.scansStarted(), 1);
    EXPECT_FALSE(detector.isStarted());

    // A restart scans again, and the dropped scan's late answer does not count as this one's.
    detector.start();
    EXPECT_EQ(detector.scansStarted(), 2);
    ASSERT_TRUE(waitUntil([&] { return store.session("detected:pts/3") != nullptr; }));
}

// Runs a real agent process on a terminal and binds it through a registry keyed by the child's
// pid.
TEST(FallbackDetectorProcess, RealAgentIsDetectedAndEndsWithItsProcess)
{
    ManualScheduler clock;
    TemporaryFolder folder;
    SilenceRuleStore silence{folder.path() / "silence-rules.json"};
    SessionStore store{clock, clock, folder.path() / "sessions.json", &silence};
    RecordingAppRegistry registry;
    const TerminalBinder binder(registry);
    QThreadPool workers;
    // No root is passed in the services, so the detector reads the real process table where the
    // child runs.
    FallbackDetector detector{store, {clock, clock, workers, &binder}};

    AgentOnTerminal child("/opt/agents/aider", folder.path());
    ASSERT_GT(child.pid(), 0);
    registry.add({child.pid(), "org.example.Terminal", "Example Terminal", true});
    // The session id is detected: followed by the child's terminal name.
    const std::string id = "detected:" + child.tty();

    // The child may not have reached exec when the first scan reads it.
    detector.start();
    // Tries up to 50 scans, advancing the clock only once a scan has finished without finding the
    // session. This covers the child being read before exec has given it the agent's command line.
    for (int tick = 0; tick < 50 && !store.session(id); ++tick) {
        waitUntil([&] { return !detector.isScanning(); });
        if (!store.session(id))
            clock.advance(FallbackDetector::kScanInterval);
    }
    const Session* session = store.session(id);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->detectedName, "aider");
    EXPECT_EQ(session->terminal.ownerPID, child.pid());
    EXPECT_EQ(session->terminal.bundleID, "org.example.Terminal");
    // The expected folder is canonicalised, so a temporary folder reached through a symlink still
    // matches what the process reports.
    EXPECT_EQ(session->cwd, std::filesystem::canonical(folder.path()).string());

    child.end();
    // After the child ends, one more scan must remove its session.
    clock.advance(FallbackDetector::kScanInterval);
    ASSERT_TRUE(waitUntil([&] { return !detector.isScanning(); }));
    EXPECT_EQ(store.session(id), nullptr);
}

} // namespace
} // namespace velquist::test
