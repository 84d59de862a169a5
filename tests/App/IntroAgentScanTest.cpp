/*
 * Tests for IntroAgentScan. find lists the known coding agents that exist under the home folder,
 * in a fixed order, each marked hooked according to a probe. recordFoldersBeforeFirstLaunch stores
 * once which agent folders existed before the first launch, so folders the application later
 * creates itself do not count. isOnPath looks for an executable program along a PATH string.
 */
#include "App/IntroAgentScan.h"

#include "Core/StoredSettings.h"
#include "support/MemoryDefaults.h"
#include "support/base/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace velquist;

TEST(IntroAgentScan, NamesWhatExistsInOrderAndHookedOnlyWhereHooked)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> folders; // under the home folder
        std::vector<std::string> files;
        std::vector<FoundAgent> found;
    };
    // Results come in a fixed order whatever the order of creation, as the cursor-before-claude
    // case shows. Only existence of the name matters, so a file named .gemini counts too.
    const Case cases[] = {
        {"nothing", {}, {}, {}},
        {"codex only", {".codex"}, {}, {{"Codex", true}}},
        {"claude and cursor", {".cursor", ".claude"}, {}, {{"Claude Code", true}, {"Cursor", true}}},
        {"a file named like the folder counts", {}, {".gemini"}, {{"Gemini", false}}},
        {"all six",
         {".claude", ".codex", ".cursor", ".gemini", ".qwen", ".config/opencode"},
         {},
         {{"Claude Code", true},
          {"Codex", true},
          {"Cursor", true},
          {"Gemini", false},
          {"Qwen", true},
          {"opencode", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder home;
        for (const auto& folder : c.folders)
            std::filesystem::create_directories(home.path() / folder);
        for (const auto& file : c.files)
            std::ofstream(home.path() / file) << "x";
        // Gemini's hooks are the ones missing here.
        IntroAgentScan::Probes probes;
        // Every agent except the one with namespace gemini reports hooked, so only Gemini's
        // entries show false.
        probes.hooked = [](const AgentEntry& agent) { return agent.idNamespace != "gemini"; };
        EXPECT_EQ(IntroAgentScan::find(HomePaths(home.path()), probes), c.found);
    }
}

TEST(IntroAgentScan, AFolderWeMadeOurselvesIsNoSignOfTheAgent)
{
    test::TemporaryFolder home;
    const HomePaths paths(home.path());
    std::filesystem::create_directories(home.path() / ".codex");
    test::MemoryDefaults defaults;
    IntroAgentScan::recordFoldersBeforeFirstLaunch(paths, defaults);
    // The record holds agent namespaces, here "codex", not the folder names.
    EXPECT_EQ(defaults.value(StoredSettings::agentFoldersBeforeFirstLaunch.key), nlohmann::json({"codex"}));
    // The launch then creates Claude Code's folder to install its hooks.
    std::filesystem::create_directories(home.path() / ".claude");
    std::ofstream(home.path() / ".claude/settings.json") << "{}";
    // The record is written only once; a later call leaves the first record unchanged.
    IntroAgentScan::recordFoldersBeforeFirstLaunch(paths, defaults); // a later launch keeps the record
    EXPECT_EQ(defaults.value(StoredSettings::agentFoldersBeforeFirstLaunch.key), nlohmann::json({"codex"}));

    std::vector<std::string> names;
    // .claude exists now but is absent from the record, so only Codex is found.
    for (const FoundAgent& agent : IntroAgentScan::find(paths, defaults))
        names.push_back(agent.name);
    EXPECT_EQ(names, std::vector<std::string>{"Codex"});

    // Its program on the PATH names an agent whatever its folder says.
    IntroAgentScan::Probes probes;
    // Probes replace the stored record and the PATH lookup. Claude Code and opencode come from the
    // PATH alone, Codex from the record, and the fixed order still holds.
    probes.foldersBefore = std::vector<std::string>{"codex"};
    probes.onPath = [](std::string_view program) { return program == "claude" || program == "opencode"; };
    names.clear();
    for (const FoundAgent& agent : IntroAgentScan::find(paths, probes))
        names.push_back(agent.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Claude Code", "Codex", "opencode"}));
}

TEST(IntroAgentScan, ThePathIsSearchedForAnExecutableFile)
{
    test::TemporaryFolder bin;
    std::filesystem::create_directories(bin.path() / "a" / "claude"); // a folder is no program
    std::filesystem::create_directories(bin.path() / "b");
    std::ofstream(bin.path() / "b/codex") << "#!/bin/sh\n";
    std::ofstream(bin.path() / "b/gemini") << "#!/bin/sh\n";
    // Only codex gets execute permission; gemini stays an ordinary file.
    std::filesystem::permissions(bin.path() / "b/codex", std::filesystem::perms::owner_all);
    // The leading and doubled colons make empty entries, and the search must still reach folder b.
    const std::string path = ":" + (bin.path() / "a").string() + "::" + (bin.path() / "b").string();
    EXPECT_FALSE(IntroAgentScan::isOnPath("claude", path.c_str()));
    EXPECT_TRUE(IntroAgentScan::isOnPath("codex", path.c_str()));
    EXPECT_FALSE(IntroAgentScan::isOnPath("gemini", path.c_str())) << "not executable";
    // Without a PATH nothing is found.
    EXPECT_FALSE(IntroAgentScan::isOnPath("codex", nullptr));
}
