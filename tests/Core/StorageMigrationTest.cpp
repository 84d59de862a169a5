/*
 * Exercises the startup move of settings and data from the folders an earlier release used into
 * the folders HomePaths names, including explicit XDG-style bases. Each fixture test seeds a
 * temporary HOME with kTodaysFiles, then calls moveSettings before moveData, usually twice to show
 * that a repeat run changes nothing. The checks cover where each item ends up and that an item
 * already at the new place wins. They also check that the old support folder becomes a link to the
 * new one once it is empty, and the state folder's permissions. A forked child is stopped at each
 * MoveStep in turn to show that the next start completes the move with nothing lost and no
 * temporary names left.
 */
#include "Core/StorageMigration.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velquist;
namespace fs = std::filesystem;

namespace {

// What an earlier release leaves below HOME, by path relative to it.
const std::pair<const char*, const char*> kTodaysFiles[] = {
    {".config/Velquist/defaults.json", R"({"IntroMoviePlayed": true, "soundVolume": 0.25})"},
    {".config/autostart/velquist.desktop", "[Desktop Entry]\n"},
    {".local/share/Velquist/sessions.json", R"([{"id":"claude:1"}])"},
    {".local/share/Velquist/sessions.json.corrupt", "{broken"},
    {".local/share/Velquist/silence-rules.json", "[]"},
    {".local/share/Velquist/app-path", "/opt/velquist/bin/velquist"},
    {".local/share/Velquist/bin/quorvel", "helper"},
    {".local/share/Velquist/hooks.lock", ""},
    {".local/share/Velquist/velquist.lock", ""},
};

// home is a fresh folder for each test, so every test starts from the same old layout.
class StorageMigrationTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const auto& [path, bytes] : kTodaysFiles)
            home.write(path, bytes);
    }
    // Settings first, then data: the same order crashesAt and the restart in the crash test use.
    void migrate(const HomePaths& paths)
    {
        StorageMigration::moveSettings(paths);
        StorageMigration::moveData(paths);
    }

    test::TemporaryFolder home;
};

TEST_F(StorageMigrationTest, WithDefaultFoldersOnlyTheSessionsMoveToTheStateFolder)
{
    // Built from home alone, HomePaths uses its default folders, and under them only sessions.json
    // and its .corrupt copy change place.
    const HomePaths paths(home.path());
    migrate(paths);
    // The second run must find nothing left to move and must not duplicate or overwrite anything.
    migrate(paths);

    for (const auto& [path, bytes] : kTodaysFiles) {
        const std::string name(path);
        // Every other item keeps both its old path and its bytes.
        if (name.find("sessions.json") == std::string::npos) {
            EXPECT_EQ(home.read(name), bytes) << name;
        }
    }
    EXPECT_EQ(home.read(".local/state/Velquist/sessions.json"), R"([{"id":"claude:1"}])");
    EXPECT_EQ(home.read(".local/state/Velquist/sessions.json.corrupt"), "{broken");
    EXPECT_FALSE(fs::exists(paths.support() / "sessions.json"));
    // Only the owner may read, write or enter the new state folder.
    EXPECT_EQ(fs::status(paths.stateFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

// With four explicit bases for config, data, state and cache, every item moves, the autostart
// entry included.
TEST_F(StorageMigrationTest, EveryFileFollowsTheXdgVariablesOnceAndTheOldSupportFolderLinksToTheNew)
{
    const fs::path xdg = home.path() / "xdg";
    const HomePaths paths(home.path(), {xdg / "config", xdg / "data", xdg / "state", xdg / "cache"});
    // The running application has taken its lock in the new folder already.
    home.write("xdg/data/Velquist/velquist.lock", "");

    // A lock file already in the new data folder does not block the move.
    migrate(paths);
    migrate(paths);

    EXPECT_EQ(home.read("xdg/config/Velquist/defaults.json"), kTodaysFiles[0].second);
    EXPECT_EQ(home.read("xdg/config/autostart/velquist.desktop"), "[Desktop Entry]\n");
    EXPECT_EQ(home.read("xdg/state/Velquist/sessions.json"), R"([{"id":"claude:1"}])");
    EXPECT_EQ(home.read("xdg/state/Velquist/sessions.json.corrupt"), "{broken");
    // The support items land in the XDG data folder, which paths.support() names.
    for (const char* name : {"silence-rules.json", "app-path", "bin/quorvel"})
        EXPECT_TRUE(fs::exists(paths.support() / name)) << name;
    // No second copy: the old folders are gone, the old support folder is a link that hooks
    // installed before still run their client through.
    EXPECT_FALSE(fs::exists(home.path() / ".config/Velquist"));
    EXPECT_FALSE(fs::exists(home.path() / ".config/autostart/velquist.desktop"));
    // ASSERT stops here so the equivalence check below only runs on an actual link.
    ASSERT_TRUE(fs::is_symlink(paths.formerSupport()));
    EXPECT_TRUE(fs::equivalent(paths.formerSupport(), paths.support()));
    // Reading through the link still reaches the moved helper.
    EXPECT_EQ(home.read(".local/share/Velquist/bin/quorvel"), "helper");
}

// An item present at both places is not overwritten: the new copy is kept and the old one is left
// alone, so the old support folder stays a real folder. Items without a conflict, such as
// sessions.json, still move.
TEST_F(StorageMigrationTest, WhatTheNewPlaceHoldsWinsAndTheOldItemStays)
{
    const fs::path xdg = home.path() / "xdg";
    const HomePaths paths(home.path(), {xdg / "config", xdg / "data", xdg / "state", xdg / "cache"});
    home.write("xdg/config/Velquist/defaults.json", "{}");
    home.write("xdg/data/Velquist/silence-rules.json", "[1]");

    migrate(paths);

    EXPECT_EQ(home.read("xdg/config/Velquist/defaults.json"), "{}");
    EXPECT_EQ(home.read(".config/Velquist/defaults.json"), kTodaysFiles[0].second);
    EXPECT_EQ(home.read("xdg/data/Velquist/silence-rules.json"), "[1]");
    EXPECT_EQ(home.read(".local/share/Velquist/silence-rules.json"), "[]");
    EXPECT_FALSE(fs::is_symlink(paths.formerSupport())) << "a folder still holding an item is no link";
    EXPECT_EQ(home.read("xdg/state/Velquist/sessions.json"), R"([{"id":"claude:1"}])");
}

// Runs both moves in a child that ends on the spot at their `stop`-th step, as a SIGKILL there
// would; true when the child got that far.
bool crashesAt(const HomePaths& paths, int stop)
{
    // The moves run in a child so that _exit can end them mid-step without unwinding, leaving the
    // files as a kill would; the parent then checks the state and resumes.
    const pid_t child = ::fork();
    if (child == 0) {
        int steps = 0;
        // The hook is called once for each MoveStep across both moves; stop counts from 1, so stop
        // 1 ends the child at the first step reported.
        const auto hook = [&](FileUtil::MoveStep) {
            if (++steps == stop)
                ::_exit(3);
        };
        StorageMigration::moveSettings(paths, hook);
        StorageMigration::moveData(paths, hook);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit code 3 means the child stopped at the chosen step. When stop is past the last step, the
    // child exits 0 and this returns false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 3;
}

// Every name a move leaves while it works.
std::vector<fs::path> leftovers(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code ec;
    // The error_code overloads end the walk on an unreadable or missing entry instead of throwing.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end; !ec && it != end;
         it.increment(ec)) {
        // Names containing ".velquist-" are the ones a move leaves while it works.
        if (it->path().filename().string().find(".velquist-") != std::string::npos)
            found.push_back(it->path());
    }
    return found;
}

// A crash at any step of the move, on one file system or across two, from a real old folder or a
// link the user made in its place: the next start finishes the move, nothing is lost, and the hook
// client of the old folder stays reachable the whole time.
TEST(StorageMigrationCrashTest, AStartAfterACrashAtAnyStepFinishesTheMove)
{
    // Builds a 300-entry array, [{"id":"claude:0"},{"id":"claude:1"},…], that must come through
    // the move byte for byte.
    std::string sessions = "[";
    for (int i = 0; i < 300; ++i)
        sessions += (i ? "," : "") + std::string(R"({"id":"claude:)") + std::to_string(i) + R"("})";
    sessions += "]";
    // /dev/shm serves as the second file system; the cross-file-system runs are skipped where it
    // is missing.
    const bool haveShm = fs::is_directory("/dev/shm");
    for (const bool otherFileSystem : {false, true}) {
        for (const bool linkedOldFolder : {false, true}) {
            if (otherFileSystem && !haveShm)
                continue;
            // No upper bound: the loop ends at the first stop the child never reaches, so every
            // step gets crashed at once.
            for (int stop = 1;; ++stop) {
                SCOPED_TRACE(std::string(otherFileSystem ? "across file systems" : "on one file system") +
                             (linkedOldFolder ? ", linked old folder" : "") + ", crash at step " +
                             std::to_string(stop));
                // A fresh home for each stop keeps one run's remains from affecting the next.
                test::TemporaryFolder home;
                std::string shm;
                if (otherFileSystem) {
                    shm = "/dev/shm/velquist-migration-XXXXXX";
                    // mkdtemp rewrites the XXXXXX in place, so shm then holds the created folder's
                    // path.
                    ASSERT_NE(::mkdtemp(shm.data()), nullptr);
                }
                const fs::path dataBase = otherFileSystem ? fs::path(shm) : home.path() / "xdg-data";
                const HomePaths paths(home.path(), {home.path() / ".config", dataBase,
                                                    home.path() / "xdg-state", home.path() / ".cache"});
                // With a link, the files live under elsewhere/Velquist and .local/share/Velquist
                // is a link the user made to it.
                const std::string old = linkedOldFolder ? "elsewhere/Velquist/" : ".local/share/Velquist/";
                home.write(old + "sessions.json", sessions);
                home.write(old + "silence-rules.json", R"([{"tool":"Bash"}])");
                home.write(old + "bin/quorvel", "helper");
                home.write(old + "velquist.lock", "");
                if (linkedOldFolder) {
                    fs::create_directories(home.path() / ".local/share");
                    fs::create_directory_symlink(home.path() / "elsewhere/Velquist", paths.formerSupport());
                }

                // Checked after the crash and before resuming, so the old path must reach the
                // helper at whatever step the move stopped.
                const bool crashed = crashesAt(paths, stop);
                EXPECT_EQ(home.read(".local/share/Velquist/bin/quorvel"), "helper")
                    << "the old hook command names a hook client at every moment";
                // A plain restart with no hook has to finish the work the killed child began.
                StorageMigration::moveSettings(paths);
                StorageMigration::moveData(paths);

                EXPECT_EQ(test::readFile(paths.sessionsFile()), sessions);
                EXPECT_EQ(test::readFile(paths.silenceRulesFile()), R"([{"tool":"Bash"}])");
                EXPECT_EQ(test::readFile(paths.installedHelper()), "helper");
                EXPECT_TRUE(fs::is_symlink(paths.formerSupport()));
                EXPECT_TRUE(fs::equivalent(paths.formerSupport(), paths.support()));
                if (linkedOldFolder) {
                    EXPECT_EQ(home.read("elsewhere/Velquist/silence-rules.json"), R"([{"tool":"Bash"}])")
                        << "the folder the user's link named is kept";
                }
                // No temporary name may remain anywhere under home.
                EXPECT_EQ(leftovers(home.path()), std::vector<fs::path>{});
                if (otherFileSystem) {
                    EXPECT_EQ(leftovers(shm), std::vector<fs::path>{});
                    // The /dev/shm folder lies outside home, so it is removed by hand.
                    fs::remove_all(shm);
                }
                // Stop once a stop exceeds the step count, or after a fatal failure, which would
                // repeat at every later stop.
                if (!crashed || HasFatalFailure())
                    break;
            }
        }
    }
}

} // namespace
