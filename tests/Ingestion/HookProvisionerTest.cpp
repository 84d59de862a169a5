/*
 * Tests for which agents get hooks and what applying hooks does to a temporary home folder.
 * installedTargets takes an existence check and asks it about the config folder of each agent that
 * is not always hooked. apply installs the hook client from the given helper path, writes each
 * installed agent's hook config and returns failure messages rather than stopping at the first
 * one. The last test checks that apply also deletes leftover temporaries of the settings file
 * while sparing look-alike user files.
 */
#include "Ingestion/HookProvisioner.h"
#include "support/MemoryDefaults.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace velquist;
namespace fs = std::filesystem;

class HookProvisionerTest : public ::testing::Test
{
  protected:
    // Each test starts with an executable shell script at build/quorvel in the temporary home,
    // which helper() passes to apply as the hook client to install.
    HookProvisionerTest() { fs::permissions(home.write("build/quorvel", "#!/bin/sh\n"), fs::perms(0755)); }
    fs::path helper() const { return home.path() / "build/quorvel"; }
    // The names come back in installedTargets' own order, and the tests compare them with
    // EXPECT_EQ, so order matters as much as membership.
    std::vector<std::string> engines() const
    {
        std::vector<std::string> names;
        for (const HookInstallTarget& target : HookProvisioner::installedTargets(paths, defaults))
            names.push_back(target.engineNamespace);
        return names;
    }

    test::TemporaryFolder home;
    const HomePaths paths{home.path()};
    test::MemoryDefaults defaults;
};

TEST_F(HookProvisionerTest, AgentsCountAsInstalledByTheirFolder)
{
    // The catalog's order, always-hooked agents whatever is installed, the others by their folder.
    std::vector<std::string> always;
    std::vector<std::string> every;
    std::vector<fs::path> folders;
    for (const AgentEntry& agent : AgentCatalog::all()) {
        every.emplace_back(agent.idNamespace);
        if (agent.alwaysHooked)
            always.emplace_back(agent.idNamespace);
        else
            folders.push_back(agent.configDirectory(home.path()));
    }
    ASSERT_FALSE(always.empty());
    // At least two folders are needed: the first is covered by a plain file, the rest by real
    // directories.
    ASSERT_GE(folders.size(), 2u);

    EXPECT_EQ(engines(), always);
    // A file where the folder would be is enough.
    home.write(folders.front().filename().string(), "a file is enough");
    for (std::size_t index = 1; index < folders.size(); ++index)
        fs::create_directories(folders[index]);
    EXPECT_EQ(engines(), every);

    std::vector<fs::path> asked;
    // Answering false to everything shows which paths get asked: only non-always-hooked agents'
    // folders, in catalog order.
    HookProvisioner::installedTargets(paths, defaults, [&](const fs::path& path) {
        asked.push_back(path);
        return false;
    });
    EXPECT_EQ(asked, folders);
}

TEST_F(HookProvisionerTest, CreatesFilesOfInstalledAgents)
{
    fs::create_directories(home.path() / ".gemini");
    EXPECT_TRUE(HookProvisioner::apply(paths, defaults, HookProvisioner::pathExists, helper()).empty());
    EXPECT_TRUE(fs::is_regular_file(paths.installedHelper()));
    EXPECT_TRUE(HookInstaller::hooksInstalled(HookInstaller::claudeTarget(paths, defaults)));
    EXPECT_TRUE(
        HookInstaller::hooksInstalled(HookInstaller::target(paths, *AgentCatalog::find(AgentKind::gemini))));
    // No codex folder exists here, so no codex config file may be created.
    EXPECT_FALSE(fs::exists(HookInstaller::target(paths, *AgentCatalog::find(AgentKind::codex)).configURL));
}

TEST_F(HookProvisionerTest, FailingAgentDoesNotStopTheOthers)
{
    for (const AgentEntry& agent : AgentCatalog::all())
        fs::create_directories(agent.configDirectory(home.path()));
    // Both configs are malformed: the codex failure comes first, and both files must stay
    // byte-for-byte as written.
    home.write(".codex/hooks.json", "[\"not an object\"]");
    home.write(".gemini/settings.json", "{broken");

    const std::vector<std::string> failures =
        HookProvisioner::apply(paths, defaults, HookProvisioner::pathExists, helper());
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0],
              (home.path() / ".codex/hooks.json").string() + " is not a JSON object; refusing to modify it.");
    EXPECT_EQ(home.read(".codex/hooks.json"), "[\"not an object\"]");
    EXPECT_EQ(home.read(".gemini/settings.json"), "{broken");
    for (const AgentEntry& agent : AgentCatalog::all()) {
        if (agent.kind != AgentKind::codex && agent.kind != AgentKind::gemini) {
            EXPECT_TRUE(
                HookInstaller::hooksInstalled(HookInstaller::target(paths, agent.idNamespace, defaults)))
                << agent.idNamespace;
        }
    }
}

TEST_F(HookProvisionerTest, NoHooksWithoutTheHookClient)
{
    // A file where the client's folder belongs makes installing the hook client fail, and then no
    // agent config, not even .claude, is created.
    home.write(".local/share/Velquist/bin", "a file where the folder should be");
    const std::vector<std::string> failures =
        HookProvisioner::apply(paths, defaults, HookProvisioner::pathExists, helper());
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_FALSE(fs::exists(home.path() / ".claude"));
}

TEST_F(HookProvisionerTest, LaunchRemovesTemporariesOfKilledWritersAndNothingElse)
{
    const fs::path ours[] = {
        home.write(".claude/.settings.json.velquist.bak.tmp-Q1w2E3", "half a backup"),
        home.write(".claude/.settings.json.tmp-Zz9Yy8", "half a settings file"),
    };
    // These differ from the temporaries above only in the suffix after tmp- or in the file they
    // name, so launch must leave them alone.
    const fs::path users[] = {
        home.write(".claude/.settings.json.velquist.bak.tmp-mine.txt", "mine"),
        home.write(".claude/.settings.json.tmp-notes", "mine too"),
        home.write(".claude/.other.json.tmp-Q1w2E3", "another file's"),
    };
    EXPECT_TRUE(HookProvisioner::apply(paths, defaults, HookProvisioner::pathExists, helper()).empty());
    for (const fs::path& path : ours)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const fs::path& path : users)
        EXPECT_TRUE(fs::exists(path)) << path;
}
