#include "Core/StorageMigration.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>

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

class StorageMigrationTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const auto& [path, bytes] : kTodaysFiles)
            home.write(path, bytes);
    }
    void migrate(const HomePaths& paths)
    {
        StorageMigration::moveSettings(paths);
        StorageMigration::moveData(paths);
    }

    test::TemporaryFolder home;
};

TEST_F(StorageMigrationTest, WithDefaultFoldersOnlyTheSessionsMoveToTheStateFolder)
{
    const HomePaths paths(home.path());
    migrate(paths);
    migrate(paths);

    for (const auto& [path, bytes] : kTodaysFiles) {
        const std::string name(path);
        if (name.find("sessions.json") == std::string::npos) {
            EXPECT_EQ(home.read(name), bytes) << name;
        }
    }
    EXPECT_EQ(home.read(".local/state/Velquist/sessions.json"), R"([{"id":"claude:1"}])");
    EXPECT_EQ(home.read(".local/state/Velquist/sessions.json.corrupt"), "{broken");
    EXPECT_FALSE(fs::exists(paths.support() / "sessions.json"));
    EXPECT_EQ(fs::status(paths.stateFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(StorageMigrationTest, EveryFileFollowsTheXdgVariablesOnceAndTheOldSupportFolderLinksToTheNew)
{
    const fs::path xdg = home.path() / "xdg";
    const HomePaths paths(home.path(), {xdg / "config", xdg / "data", xdg / "state", xdg / "cache"});
    // The running application has taken its lock in the new folder already.
    home.write("xdg/data/Velquist/velquist.lock", "");

    migrate(paths);
    migrate(paths);

    EXPECT_EQ(home.read("xdg/config/Velquist/defaults.json"), kTodaysFiles[0].second);
    EXPECT_EQ(home.read("xdg/config/autostart/velquist.desktop"), "[Desktop Entry]\n");
    EXPECT_EQ(home.read("xdg/state/Velquist/sessions.json"), R"([{"id":"claude:1"}])");
    EXPECT_EQ(home.read("xdg/state/Velquist/sessions.json.corrupt"), "{broken");
    for (const char* name : {"silence-rules.json", "app-path", "bin/quorvel"})
        EXPECT_TRUE(fs::exists(paths.support() / name)) << name;
    // No second copy: the old folders are gone, the old support folder is a link that hooks
    // installed before still run their client through.
    EXPECT_FALSE(fs::exists(home.path() / ".config/Velquist"));
    EXPECT_FALSE(fs::exists(home.path() / ".config/autostart/velquist.desktop"));
    ASSERT_TRUE(fs::is_symlink(paths.formerSupport()));
    EXPECT_TRUE(fs::equivalent(paths.formerSupport(), paths.support()));
    EXPECT_EQ(home.read(".local/share/Velquist/bin/quorvel"), "helper");
}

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

} // namespace
