/*
 * Tests the application delegate's start-up and shutdown on the doubles of a DelegateWorld in a
 * temporary home. They check which saved and demonstration sessions the store holds after
 * applicationDidFinishLaunching, which agent adapters and hook intake come up, and what
 * applicationWillTerminate writes and stops. Each fixture builds one delegate from services(). A
 * test drives it by launching, then moving the shared clock or draining the worker pool, then
 * terminating. One test terminates without any launch.
 */
#include "App/AppDelegate.h"
#include "Adapters/HookGateway.h"
#include "Adapters/OpenCodeAdapter.h"
#include "Shared/AgentCatalog.h"
#include "Shared/FileUtil.h"
#include "Shared/Json.h"
#include "support/AgentOnTerminal.h"
#include "support/ChildProcess.h"
#include "support/DelegateWorld.h"
#include "support/WaitUntil.h"

#include <QThreadPool>
#include <future>
#include <gtest/gtest.h>
#include <latch>
#include <unistd.h>

using namespace velquist;
namespace fs = std::filesystem;

namespace {

// A delegate on doubles in a temporary home; the real hook client is the one installed.
struct Harness : test::DelegateWorld
{
    // Base classes are built before members, so the world's services exist when the delegate is
    // constructed from them.
    Harness() : delegate(services()) {}

    // Collects the keys of the gateway's adapter map in its iteration order; the engines test
    // compares against ordered vectors, so that order is part of what is checked.
    std::vector<std::string> adapterEngines() const
    {
        std::vector<std::string> engines;
        for (const auto& [engine, adapter] : delegate.gateway()->adapters())
            engines.push_back(engine);
        return engines;
    }

    AppDelegate delegate;
};

class AppDelegateTest : public ::testing::Test, protected Harness
{
  protected:
    // Uses this test process as the owner, a pid that stays alive for the whole test, and a
    // Working status so a resumed session visibly changes state.
    static Session liveSession(const std::string& id, const std::string& cwd)
    {
        Session session;
        session.id = id;
        session.cwd = cwd;
        session.status = SessionStatus::Working{"Reading"};
        session.terminal.ownerPID = ::getpid();
        return session;
    }

    // Writes the sessions file the way a previous run would have left it; an ASSERT failing here
    // only returns from this helper, not from the calling test.
    void save(const std::vector<Session>& sessions) const
    {
        auto array = nlohmann::ordered_json::array();
        for (const auto& session : sessions)
            array.push_back(session.toJson());
        ASSERT_TRUE(FileUtil::ensurePrivateDirectory(paths.stateFolder()));
        ASSERT_TRUE(FileUtil::writeAtomically(paths.sessionsFile(), Json::dump(array)));
    }
};

TEST_F(AppDelegateTest, DemonstrationSessionsComeFirstAndSavedOnesReplaceThem)
{
    save({liveSession("mock-mobile", "/home/u/real"), liveSession("claude:abc", "/home/u/other")});

    delegate.applicationDidFinishLaunching({"velquist", "--mock-data"});

    // The failed-socket test counts seven demonstration sessions, so 8 is 7 plus "claude:abc": the
    // saved "mock-mobile" replaced its demonstration namesake instead of adding one.
    EXPECT_EQ(delegate.store().sessions().size(), 8u);
    EXPECT_EQ(delegate.store().session("mock-mobile")->cwd, "/home/u/real");
    // Its adapter resumed it: a session working when the application quit is idle now.
    EXPECT_TRUE(delegate.store().session("claude:abc")->status.is<SessionStatus::Idle>());
}

TEST_F(AppDelegateTest, WithoutTheArgumentNoDemonstrationIsShown)
{
    // An argument that merely begins with the flag's text is not taken as the flag.
    delegate.applicationDidFinishLaunching({"velquist", "--mock-data-please"});
    EXPECT_TRUE(delegate.store().sessions().empty());
}

TEST_F(AppDelegateTest, QuittingBeforeTheDebouncedSaveStillWritesTheLatestSessions)
{
    delegate.applicationDidFinishLaunching({"velquist"});
    delegate.store().upsert(liveSession("claude:new", "/home/u/new"));
    // The upsert alone writes nothing yet: the save waits on the test clock, which has not moved.
    ASSERT_FALSE(fs::exists(paths.sessionsFile()));

    delegate.applicationWillTerminate();

    EXPECT_NE(FileUtil::read(paths.sessionsFile()).bytes.find("claude:new"), std::string::npos);
    EXPECT_EQ(clock.pendingCount(), 0u) << "no save is left to fire after the shutdown";
}

// The store saves on the workers; a save queued behind busy workers when the application quits is
// written, and the shutdown does not wait for the workers to get to it.
TEST_F(AppDelegateTest, QuittingWithASaveQueuedBehindBusyWorkersWritesItAndReturns)
{
    delegate.applicationDidFinishLaunching({"velquist"});
    // Start-up work is finished first, so every thread blocked below is a test task.
    test::drain(workers);
    const int threads = workers.maxThreadCount();
    std::latch started(threads);
    std::promise<void> gate;
    const std::shared_future<void> released = gate.get_future().share();
    for (int i = 0; i < threads; ++i) {
        // Each task reports it has started and then holds its thread until the gate opens; the
        // latch wait below guarantees all threads are occupied before the save is queued.
        workers.start([&started, released] {
            started.count_down();
            released.wait();
        });
    }
    started.wait();
    delegate.store().upsert(liveSession("claude:queued", "/home/u/queued"));
    // Moving the clock lets the store's save come due, and it can only queue behind the blocked
    // tasks.
    clock.advance(std::chrono::seconds(2));

    delegate.applicationWillTerminate();

    // The file already holds the session while every worker is still blocked, so the shutdown
    // wrote it without waiting for the pool.
    EXPECT_NE(FileUtil::read(paths.sessionsFile()).bytes.find("claude:queued"), std::string::npos);
    // Once released, the queued save runs late; the second check shows that late write still
    // leaves the session in the file.
    gate.set_value();
    workers.waitForDone();
    EXPECT_NE(FileUtil::read(paths.sessionsFile()).bytes.find("claude:queued"), std::string::npos);
}

TEST_F(AppDelegateTest, AShutdownWithoutAStartUpLeavesTheSavedSessionsAlone)
{
    save({liveSession("claude:abc", "/home/u/project")});
    const std::string before = FileUtil::read(paths.sessionsFile()).bytes;

    // Nothing was loaded, so a save here would replace the saved file with an empty store.
    delegate.applicationWillTerminate();

    EXPECT_EQ(FileUtil::read(paths.sessionsFile()).bytes, before);
}

TEST_F(AppDelegateTest, StartsItsHookIntakeAndStopsItAtShutdown)
{
    delegate.applicationDidFinishLaunching({"velquist"});

    // Start-up records the application's path, installs the helper, adds its hook entry to Claude
    // Code's settings, listens on the socket and registers a Claude Code resolver.
    EXPECT_EQ(FileUtil::read(paths.appPathFile()).bytes, appFile.string());
    EXPECT_TRUE(fs::exists(paths.installedHelper()));
    EXPECT_NE(home.read(".claude/settings.json").find("quorvel"), std::string::npos);
    ASSERT_NE(delegate.gateway(), nullptr);
    EXPECT_TRUE(delegate.gateway()->isListening());
    EXPECT_TRUE(fs::exists(paths.socketPath()));
    EXPECT_NE(delegate.dispatcher().resolver(AgentKind::claudeCode), nullptr);

    delegate.applicationWillTerminate();

    // Shutdown removes the socket file and unregisters the resolver.
    EXPECT_FALSE(fs::exists(paths.socketPath()));
    EXPECT_EQ(delegate.dispatcher().resolver(AgentKind::claudeCode), nullptr);
}

TEST_F(AppDelegateTest, RestoredSessionsOfAnAgentWithoutAnAdapterAreSweptOnceTheirOwnerIsGone)
{
    // Codex was followed in an earlier run; this run finds no configuration folder of it.
    auto owner = std::make_unique<test::ChildProcess>(std::vector<std::string>{"/bin/sleep", "600"});
    // The owner is a child process, so resetting the pointer below is what ends the owner.
    Session restored = liveSession("codex:c1", "/home/dev/app");
    restored.agent = AgentKind::codex;
    restored.terminal.ownerPID = owner->pid();
    restored.updatedAt = clock.now();
    save({restored, liveSession("claude:c2", "/home/dev/other")});
    delegate.applicationDidFinishLaunching({"velquist"});
    // No Codex folder exists in this home, so only the Claude adapter is made and nothing resumes
    // the Codex session.
    ASSERT_EQ(adapterEngines(), std::vector<std::string>{"claude"});
    ASSERT_TRUE(delegate.store().session("codex:c1"));

    // A minute with the owner alive keeps the session; the second minute after the owner is gone
    // sweeps it, while "claude:c2", owned by this process, stays.
    clock.advance(std::chrono::seconds(60));
    EXPECT_TRUE(delegate.store().session("codex:c1"));
    owner.reset();
    clock.advance(std::chrono::seconds(60));
    EXPECT_FALSE(delegate.store().session("codex:c1"));
    EXPECT_TRUE(delegate.store().session("claude:c2"));
    delegate.applicationWillTerminate();
}

TEST(AppDelegateEnginesTest, OnlyTheAgentsFoundGetAnAdapter)
{
    struct Case
    {
        std::vector<std::string> folders;
        std::vector<std::string> files;
        std::vector<std::string> engines;
    };
    // Every agent's folder: every agent of the catalog, in its order.
    Case every;
    // The last case has one folder per catalog entry and expects the engines in catalog order.
    for (const AgentEntry& agent : AgentCatalog::all()) {
        every.folders.emplace_back(agent.configFolder);
        every.engines.emplace_back(agent.idNamespace);
    }
    const Case cases[] = {
        {{}, {}, {"claude"}},
        {{".codex", ".qwen"}, {}, {"claude", "codex", "qwen"}},
        {{}, {".gemini"}, {"claude", "gemini"}},
        every,
    };
    // Each case gets a fresh harness and home. Folders are made as directories, while a plain file
    // at a folder's name does not count as the agent being there. Claude is expected in every
    // case.
    for (const auto& c : cases) {
        Harness harness;
        for (const auto& folder : c.folders)
            fs::create_directories(harness.home.path() / folder);
        for (const auto& file : c.files)
            harness.home.write(file, "not a folder");
        harness.delegate.applicationDidFinishLaunching({"velquist"});
        EXPECT_EQ(harness.adapterEngines(), c.engines);
    }
}

TEST(AppDelegateEnginesTest, OpenCodeIsFollowedOnlyWhenItsConfigurationFolderExists)
{
    {
        Harness harness;
        harness.delegate.applicationDidFinishLaunching({"velquist"});
        // Without the folder there is neither an adapter nor a resolver for OpenCode.
        EXPECT_EQ(harness.delegate.openCodeAdapter(), nullptr);
        EXPECT_EQ(harness.delegate.dispatcher().resolver(AgentKind::opencode), nullptr);
    }
    Harness harness;
    fs::create_directories(harness.home.path() / ".config/opencode");
    harness.delegate.applicationDidFinishLaunching({"velquist"});
    OpenCodeAdapter* adapter = harness.delegate.openCodeAdapter();
    ASSERT_NE(adapter, nullptr);
    EXPECT_EQ(harness.delegate.dispatcher().resolver(AgentKind::opencode), adapter);
    EXPECT_FALSE(adapter->isStopped());

    harness.delegate.applicationWillTerminate();
    EXPECT_TRUE(adapter->isStopped());
    // Waits until the stopped adapter's discovery has ended before the harness goes out of scope.
    test::waitUntil([&] { return !adapter->isDiscovering(); });
}

TEST_F(AppDelegateTest, ASocketThatCannotStartStopsNothingElse)
{
    // The socket's folder cannot be made where a file stands.
    home.write(".local/share/Velquist", "a file where the folder should be");

    delegate.applicationDidFinishLaunching({"velquist", "--mock-data"});

    // The gateway exists but is not listening, while the resolver and the seven demonstration
    // sessions still come up.
    ASSERT_NE(delegate.gateway(), nullptr);
    EXPECT_FALSE(delegate.gateway()->isListening());
    EXPECT_NE(delegate.dispatcher().resolver(AgentKind::claudeCode), nullptr);
    EXPECT_EQ(delegate.store().sessions().size(), 7u);
}

TEST_F(AppDelegateTest, UninstallingLeavesEachAgentWithOnlyTheUsersOwnEntries)
{
    // The user's own hooks and settings, in every agent the start-up installs into.
    const std::vector<std::pair<std::string, std::string>> usersOwn = {
        {".claude/settings.json",
         R"({"model":"opus","hooks":{"Stop":[{"hooks":[{"type":"command","command":"notify-send done"}]}]}})"},
        {".codex/hooks.json",
         R"({"hooks":{"PreToolUse":[{"matcher":"Bash","hooks":[{"type":"command","command":"audit"}]}]}})"},
        {".cursor/hooks.json", R"({"version":1,"hooks":{"stop":[{"command":"say hi"}]}})"},
        {".gemini/settings.json", R"({"theme":"dark"})"},
        {".qwen/settings.json", R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"bell"}]}]}})"},
    };
    // The user's files exist before the start, so start-up must add its hook entries alongside
    // them.
    for (const auto& [file, text] : usersOwn)
        home.write(file, text);
    delegate.applicationDidFinishLaunching({"velquist"});
    for (const auto& [file, text] : usersOwn)
        ASSERT_NE(home.read(file).find("quorvel"), std::string::npos) << file;

    delegate.uninstaller().removeEverything();
    // Removal ends by asking the application to quit once; the test then performs that shutdown
    // itself.
    ASSERT_TRUE(test::waitUntil([&] { return quitRequests == 1; }));
    delegate.applicationWillTerminate();

    // The files are compared as parsed JSON, so only content counts and formatting does not.
    for (const auto& [file, text] : usersOwn)
        EXPECT_EQ(Json::parse(home.read(file)), Json::parse(text)) << file;
    EXPECT_FALSE(fs::exists(paths.support())) << "the shutdown's save brings nothing back";
    // Only the application file goes to the trash, and the login item is disabled exactly once.
    EXPECT_EQ(trash.trashed, std::vector<fs::path>{appFile});
    EXPECT_EQ(loginItem.calls, std::vector<std::string>{"disable"});
    EXPECT_FALSE(delegate.gateway()->isListening());
}

// A Claude Code whose executable knows the subagent events, where the version probe looks.
void installClaudeWithSubagentEvents(const test::TemporaryFolder& home)
{
    // The version file's text holds both subagent event names.
    home.write(".local/share/claude/versions/2.1.0", "...SubagentStart...SubagentStop...");
}

TEST_F(AppDelegateTest, SubagentHooksFollowOnceTheProbeHasAnswered)
{
    installClaudeWithSubagentEvents(home);

    delegate.applicationDidFinishLaunching({"velquist"});

    // The probe answers after start-up, so the hook shows up later and is waited for.
    EXPECT_TRUE(test::waitUntil(
        [&] { return home.read(".claude/settings.json").find("SubagentStop") != std::string::npos; }));
}

TEST_F(AppDelegateTest, UninstallingRightAfterTheStartCancelsTheProbesLateInstall)
{
    installClaudeWithSubagentEvents(home);
    delegate.applicationDidFinishLaunching({"velquist"});

    delegate.uninstaller().removeEverything();
    // Draining the workers lets the probe finish, so any late install it would make has already
    // run before the check.
    test::drain(workers);

    EXPECT_EQ(home.read(".claude/settings.json").find("quorvel"), std::string::npos);
}

TEST_F(AppDelegateTest, AgentsWithoutHooksAreFoundFromTheStartUntilTheShutdown)
{
    test::AgentOnTerminal agent("kimi", home.path());
    ASSERT_GT(agent.pid(), 0);
    // A session found without hooks is keyed by the agent's terminal device.
    const std::string id = "detected:" + agent.tty();

    delegate.applicationDidFinishLaunching({"velquist"});
    // The child may still be on its way to exec at the first scan.
    for (int tick = 0; tick < 50 && !delegate.store().session(id); ++tick) {
        test::settle(std::chrono::milliseconds(20));
        clock.advance(std::chrono::seconds(5));
    }
    ASSERT_NE(delegate.store().session(id), nullptr);
    EXPECT_EQ(delegate.store().session(id)->detectedName, "Kimi");

    delegate.applicationWillTerminate();
    // Shutdown must leave no timer pending on the clock.
    EXPECT_EQ(clock.pendingCount(), 0u) << "the scan timer stops with the application";
}

} // namespace

TEST_F(AppDelegateTest, SilenceRulesOfTheFormerSupportFolderApplyFromTheFirstStart)
{
    // Rules stored under the older support folder's name are read on the first start.
    home.write(".local/share/Tarrowin/silence-rules.json",
               R"([{"id":"11111111-1111-1111-1111-111111111111","field":"prompt","match":"prefix",)"
               R"("pattern":"warmup","isEnabled":true}])");
    delegate.applicationDidFinishLaunching({"velquist"});
    const auto rules = delegate.store().silence().customRules();
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules.front().pattern, "warmup");
}
