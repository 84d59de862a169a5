/*
 * Tests for how BaseDirectories derives the four XDG base folders from HOME and the environment,
 * and how HomePaths places each file under one of them. Environment lookups go through an injected
 * function, so the tests need no real variables.
 */
#include "Shared/HomePaths.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

using namespace velquist;
namespace fs = std::filesystem;

// A variable counts only when it is set, non-empty and absolute; otherwise the usual folder under
// HOME is used.
TEST(HomePathsTest, EachBaseDirectoryFollowsItsVariableOnlyWhenAbsolute)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> environment;
        BaseDirectories expected;
    };
    const Case cases[] = {
        {"nothing set", {}, {"/h/.config", "/h/.local/share", "/h/.local/state", "/h/.cache"}},
        {"all set",
         {{"XDG_CONFIG_HOME", "/c"},
          {"XDG_DATA_HOME", "/d"},
          {"XDG_STATE_HOME", "/s"},
          {"XDG_CACHE_HOME", "/k"}},
         {"/c", "/d", "/s", "/k"}},
        {"empty and relative values count as unset",
         {{"XDG_CONFIG_HOME", ""},
          {"XDG_DATA_HOME", "data"},
          {"XDG_STATE_HOME", "./s"},
          {"XDG_CACHE_HOME", "/k"}},
         {"/h/.config", "/h/.local/share", "/h/.local/state", "/k"}},
    };
    for (const Case& c : cases) {
        // Stands in for getenv: a name missing from the table reads as nullptr, which means unset.
        const BaseDirectories base = BaseDirectories::read("/h", [&c](const char* name) -> const char* {
            const auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(base.config, c.expected.config) << c.name;
        EXPECT_EQ(base.data, c.expected.data) << c.name;
        EXPECT_EQ(base.state, c.expected.state) << c.name;
        EXPECT_EQ(base.cache, c.expected.cache) << c.name;
    }
}

TEST(HomePathsTest, FilesLandInTheirBaseDirectories)
{
    // Base folders are given in the order config, data, state, cache.
    const HomePaths paths("/h", {"/c", "/d", "/s", "/k"});
    EXPECT_EQ(paths.defaultsFile(), "/c/Velquist/defaults.json");
    EXPECT_EQ(paths.autostartEntry(), "/c/autostart/velquist.desktop");
    EXPECT_EQ(paths.socketPath(), "/d/Velquist/notch.sock");
    EXPECT_EQ(paths.installedHelper(), "/d/Velquist/bin/quorvel");
    EXPECT_EQ(paths.silenceRulesFile(), "/d/Velquist/silence-rules.json");
    EXPECT_EQ(paths.sessionsFile(), "/s/Velquist/sessions.json");
    EXPECT_EQ(paths.cacheFolder(), "/k/Velquist");
    // The agents' files stay where the agents keep them, and the former places stay below HOME.
    EXPECT_EQ(paths.claudeSettings(), "/h/.claude/settings.json");
    EXPECT_EQ(paths.formerSupport(), "/h/.local/share/Velquist");
    EXPECT_EQ(paths.formerConfigFolder(), "/h/.config/Velquist");
    // withSupport moves only files under the support folder; the sessions file stays in the state
    // folder.
    EXPECT_EQ(paths.withSupport("/elsewhere/Velquist").socketPath(), "/elsewhere/Velquist/notch.sock");
    EXPECT_EQ(paths.withSupport("/elsewhere/Velquist").sessionsFile(), "/s/Velquist/sessions.json");
}

TEST(HomePathsTest, AnInstalledHookClientKnowsItsSupportFolder)
{
    // Only a path ending exactly in Velquist/bin/quorvel gives a support folder, which is two
    // levels up; every other path gives an empty path.
    const std::pair<fs::path, fs::path> cases[] = {
        {"/h/.local/share/Velquist/bin/quorvel", "/h/.local/share/Velquist"},
        {"/data/Velquist/bin/quorvel", "/data/Velquist"},
        {"/usr/bin/quorvel", ""},
        {"/build/src/quorvel", ""},
        {"/h/Velquist/bin/quorvel.tmp", ""},
        {"/h/Other/bin/quorvel", ""},
    };
    for (const auto& [helper, support] : cases)
        EXPECT_EQ(HomePaths::supportOfInstalledHelper(helper), support) << helper;
}
