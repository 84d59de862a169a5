/*
 * Tests that removing everything strips only the application's hooks from each agent's settings
 * file, keeps a backup of each file as it stood, disables the login item, and deletes the support
 * folder, the state folder and the defaults. The application file is trashed, or revealed when
 * trashing fails, and kept when the install counts as packaged. The fixture writes every agent
 * file with our entries and gives the uninstaller two callbacks: one records whether hooks were
 * still present when the hook writers stopped, the other counts quit requests. Each test ends by
 * waiting for the single quit, which arrives through the event loop rather than during the call.
 */
#include "App/Uninstaller.h"

#include "Core/SessionStore.h"
#include "Platform/PackageOwnership.h"
#include "Shared/HookCleanup.h"
#include "Shared/Json.h"
#include "support/ManualScheduler.h"
#include "support/MemoryDefaults.h"
#include "support/RecordingLoginItem.h"
#include "support/RecordingTrash.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Each agent's file holding the user's own hooks and settings, before and after ours are added.
struct AgentFile
{
    std::string relative;
    std::string usersOwn;
    std::string withOurs;
};

// Each agent pairs the user's own JSON with the same content plus our entries, so a strip is right
// only when it gives back exactly the first. Codex's own file is {}, so the whole hooks key must
// go, while Cursor's entries are bare commands with no type or timeout.
std::vector<AgentFile> agentFiles(const HomePaths& paths)
{
    const std::string user = R"({"type":"command","command":"notify-send done"})";
    auto ourCommand = [&paths](const std::string& engine) {
        // Our command is the quoted installed-helper path followed by --engine and the agent's
        // name, which is what the strip has to recognise.
        return "'" + paths.installedHelper().string() + "' --engine " + engine;
    };
    auto ours = [&](const std::string& engine) {
        return R"({"type":"command","command":")" + ourCommand(engine) + R"(","timeout":86400})";
    };
    return {
        {".claude/settings.json", R"({"model":"opus","hooks":{"Stop":[{"hooks":[)" + user + R"(]}]}})",
         R"({"model":"opus","hooks":{"Stop":[{"hooks":[)" + user + "," + ours("claude") +
             R"(]}],"PermissionRequest":[{"matcher":"*","hooks":[)" + ours("claude") + "]}]}}"},
        {".codex/hooks.json", R"({})", R"({"hooks":{"PreToolUse":[{"hooks":[)" + ours("codex") + "]}]}}"},
        {".cursor/hooks.json", R"({"version":1,"hooks":{"stop":[{"command":"say hi"}]}})",
         R"({"version":1,"hooks":{"stop":[{"command":"say hi"},{"command":")" + ourCommand("cursor") +
             R"("}]}})"},
        {".gemini/settings.json", R"({"theme":"dark"})",
         R"({"theme":"dark","hooks":{"BeforeTool":[{"hooks":[)" + ours("gemini") + "]}]}}"},
        {".qwen/settings.json", R"({"hooks":{"Stop":[{"hooks":[)" + user + R"(]}]}})",
         R"({"hooks":{"Stop":[{"hooks":[)" + user + R"(]}],"PreToolUse":[{"hooks":[)" + ours("qwen") +
             "]}]}}"},
    };
}

// The package manager's records, as a list of the files it installed.
struct ListedPackages final : PackageOwnership
{
    // Matches by exact path equality, so an empty list means nothing is packaged.
    bool isPackaged(const fs::path& file) const override
    {
        return std::find(files.begin(), files.end(), file) != files.end();
    }
    std::vector<fs::path> files;
};

class UninstallerTest : public ::testing::Test
{
  protected:
    // The uninstaller is the last member declared, so the paths, store, fakes and packages it is
    // given are all built before it.
    UninstallerTest()
        : store(clock, clock, paths.sessionsFile()),
          uninstaller(
              paths, store, defaults, loginItem, trash, packages, {appFile}, [this] { stopHookWriters(); },
              [this] { ++quitRequests; })
    {
        // Every kind of trace is seeded, so each test can check that it is gone: the agent files,
        // the client, the app path, the sessions file, a default and an enabled login item.
        for (const auto& file : agentFiles(paths))
            home.write(file.relative, file.withOurs);
        home.write(".local/share/Velquist/bin/quorvel", "client");
        home.write(".local/share/Velquist/app-path", appFile.string());
        home.write(".local/share/Velquist/sessions.json", "[]");
        defaults.setValue("opensOnAttention", false);
        loginItem.setEnabled(true);
    }

    // Stands for stopping the probe and the adapters: the hooks must still be there at that point.
    void stopHookWriters()
    {
        // Claude's file still holding the helper name at this moment proves that the writers were
        // stopped before the strip.
        events.push_back(home.read(".claude/settings.json").find("quorvel") != std::string::npos
                             ? "stopped while hooks installed"
                             : "stopped after the strip");
    }

    void expectOnlyTheUsersOwnEntries()
    {
        for (const auto& file : agentFiles(paths)) {
            // Both sides are compared as parsed JSON, so key order and spacing do not matter. The
            // .velquist.bak sibling must hold the file as it was before the strip.
            EXPECT_EQ(Json::parse(home.read(file.relative)), Json::parse(file.usersOwn)) << file.relative;
            EXPECT_EQ(Json::parse(home.read(file.relative + ".velquist.bak")), Json::parse(file.withOurs))
                << file.relative;
        }
    }

    test::TemporaryFolder home;
    const HomePaths paths{home.path()};
    const fs::path appFile = home.path() / "opt/velquist/bin/velquist";
    test::ManualScheduler clock;
    test::MemoryDefaults defaults;
    test::RecordingLoginItem loginItem;
    test::RecordingTrash trash;
    SessionStore store;
    std::vector<std::string> events;
    int quitRequests = 0;
    ListedPackages packages;
    Uninstaller uninstaller;
};

TEST_F(UninstallerTest, RemovesEveryTraceAndQuits)
{
    Session session;
    session.id = "claude:abc";
    session.terminal.ownerPID = ::getpid();
    store.upsert(session);
    // The state folder is created here so that its removal can be checked.
    home.write(".local/state/Velquist/sessions.json", "[]");

    uninstaller.removeEverything();

    EXPECT_EQ(events, std::vector<std::string>{"stopped while hooks installed"});
    expectOnlyTheUsersOwnEntries();
    EXPECT_EQ(loginItem.calls, std::vector<std::string>{"disable"});
    EXPECT_FALSE(fs::exists(paths.support()));
    EXPECT_FALSE(fs::exists(paths.stateFolder())) << "the saved sessions go too";
    EXPECT_EQ(defaults.snapshot(), nlohmann::json::object());
    EXPECT_EQ(trash.trashed, std::vector<fs::path>{appFile});
    EXPECT_TRUE(trash.revealed.empty());
    EXPECT_FALSE(uninstaller.programsArePackaged());

    // The quit comes from the event loop, and the shutdown's save then writes nothing.
    EXPECT_EQ(quitRequests, 0);
    ASSERT_TRUE(test::waitUntil([&] { return quitRequests == 1; }));
    // A late save, after the clock moves on, must not bring the removed folders back.
    clock.advance(5s);
    store.saveNow();
    EXPECT_FALSE(fs::exists(paths.support()));
    EXPECT_FALSE(fs::exists(paths.stateFolder()));
}

TEST_F(UninstallerTest, FailuresOnTheWayStillEndInAQuit)
{
    // The login item and the trash both fail, and the support folder is already gone, yet the
    // removal still reaches its quit.
    loginItem.failure = "never registered";
    trash.failure = "read-only file system";
    fs::remove_all(paths.support());

    uninstaller.removeEverything();

    expectOnlyTheUsersOwnEntries();
    // When the trash refuses the file, the file is revealed to the user instead.
    EXPECT_EQ(trash.revealed, std::vector<fs::path>{appFile});
    ASSERT_TRUE(test::waitUntil([&] { return quitRequests == 1; }));
}

// Programs the package manager installed stay, even where the user (root) may write them: only
// what the application made for the user goes, and the quit follows at once.
TEST_F(UninstallerTest, APackagedOrSystemWideInstallKeepsItsProgramsForThePackageManager)
{
    const std::vector<std::pair<const char*, std::function<void()>>> installs = {
        {"listed by the package manager", [this] { packages.files = {appFile}; }},
        {"in a folder the user cannot write",
         [this] {
             // Every folder is writable except the application file's own folder.
             uninstaller.setFolderWritable(
                 [this](const fs::path& folder) { return folder != appFile.parent_path(); });
         }},
    };
    for (const auto& [what, install] : installs) {
        // Each pass rewrites the traces that the previous pass removed and resets the counts. The
        // trash records are never cleared, so they must stay empty across both passes.
        for (const auto& file : agentFiles(paths))
            home.write(file.relative, file.withOurs);
        home.write(".local/share/Velquist/sessions.json", "[]");
        loginItem.calls.clear();
        quitRequests = 0;
        install();
        EXPECT_TRUE(uninstaller.programsArePackaged()) << what;

        uninstaller.removeEverything();

        // The user's own traces go as always.
        expectOnlyTheUsersOwnEntries();
        EXPECT_EQ(loginItem.calls, std::vector<std::string>{"disable"}) << what;
        EXPECT_FALSE(fs::exists(paths.support())) << what;
        // The programs are not touched.
        EXPECT_TRUE(trash.trashed.empty()) << what;
        EXPECT_TRUE(trash.revealed.empty()) << what;
        ASSERT_TRUE(test::waitUntil([&] { return quitRequests == 1; })) << what;
    }
}

TEST_F(UninstallerTest, HooksGoEvenWhenTheLockCannotBeHad)
{
    // Another holder keeps the hooks lock past the wait.
    HookLock other(paths, 0ms);
    ASSERT_TRUE(other.held());

    uninstaller.removeEverything();

    expectOnlyTheUsersOwnEntries();
}

} // namespace
