/*
 * Checks GnomeShellExtension's parsing and formatting of gsettings lists of extension names, and
 * its install into a temporary home. A RecordingProcessRunner answers the commands: gnome-shell
 * gets shellVersion, a gsettings get returns enabled, and a set stores its value back into
 * enabled. Tests can therefore read the resulting list from the fixture field and count the
 * command lines run.
 */
#include "Platform/Linux/GnomeShellExtension.h"

#include "support/RecordingProcessRunner.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace velquist;

TEST(GnomeShellExtensionTest, ReadsOnlyListsOfPlainNames)
{
    using List = std::vector<std::string>;
    // Accepted: an empty list with or without the "@as" prefix, and single-quoted plain names.
    // Rejected: a name with a space, double quotes, an unclosed bracket, empty text, and an error
    // message.
    const std::pair<const char*, std::optional<List>> cases[] = {
        {"@as []\n", List{}},
        {"[]", List{}},
        {"['a@b.org']\n", List{"a@b.org"}},
        {"['dash-to-dock@micxgx.gmail.com', 'ding@rastersoft.com']\n",
         List{"dash-to-dock@micxgx.gmail.com", "ding@rastersoft.com"}},
        {"['odd name']", std::nullopt},
        {"['a', \"b\"]", std::nullopt},
        {"['a'", std::nullopt},
        {"", std::nullopt},
        {"No such schema “org.gnome.shell”", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(GnomeShellExtension::parseList(text), expected) << text;
    // Formatting uses single quotes and ", " and gives no "@as" prefix, even for an empty list.
    EXPECT_EQ(GnomeShellExtension::formatList({}), "[]");
    EXPECT_EQ(GnomeShellExtension::formatList({"a@b", "c@d"}), "['a@b', 'c@d']");
}

namespace {

class GnomeShellExtensionInstallTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Two forms of the extension, "43" and "45", each with a metadata.json naming its form, so
        // a test can tell which one was copied.
        for (const char* form : {"43", "45"}) {
            folder.write(std::string("resources/gnome-shell/") + form + "/windows@velquist.org/metadata.json",
                         std::string("{\"form\": ") + form + "}");
            folder.write(std::string("resources/gnome-shell/") + form + "/windows@velquist.org/extension.js",
                         "// " + std::string(form));
        }
        runner.respond([this](const ProcessRequest& request) {
            ProcessResult result;
            result.status = ProcessResult::Status::exited;
            result.code = 0;
            // Every command exits with 0. Only the output varies, and a set also changes enabled.
            if (request.executable == "gnome-shell")
                result.output = shellVersion;
            else if (request.arguments.at(0) == "get")
                result.output = enabled;
            else if (request.arguments.at(0) == "set")
                enabled = request.arguments.at(3);
            return result;
        });
    }
    GnomeShellExtension extension(bool needed = true)
    {
        // Resources folder, user data folder, and the list of system data folders searched for
        // copies.
        return GnomeShellExtension(needed, runner,
                                   {folder.path() / "resources",
                                    folder.path() / "home/.local/share",
                                    {folder.path() / "usr/share"}});
    }
    std::filesystem::path installed() const
    {
        return folder.path() / "home/.local/share/gnome-shell/extensions/windows@velquist.org";
    }

    test::TemporaryFolder folder;
    test::RecordingProcessRunner runner;
    std::string shellVersion = "GNOME Shell 43.9\n";
    std::string enabled = "['ding@rastersoft.com']\n";
};

} // namespace

TEST_F(GnomeShellExtensionInstallTest, InstallsTheFormTheShellReadsAndTurnsItOnBesideTheOthers)
{
    // Shell 43.9 takes form 43; shell 46.0 takes form 45.
    for (const auto& [version, form] :
         {std::pair{"GNOME Shell 43.9\n", "43"}, std::pair{"GNOME Shell 46.0\n", "45"}}) {
        SCOPED_TRACE(version);
        shellVersion = version;
        enabled = "['ding@rastersoft.com']\n";
        auto gnome = extension();
        EXPECT_FALSE(gnome.isInstalled());
        ASSERT_TRUE(gnome.install());
        EXPECT_EQ(test::readFile(installed() / "metadata.json"), std::string("{\"form\": ") + form + "}");
        // The new name is appended after the existing one, formatted without a trailing newline.
        EXPECT_EQ(enabled, "['ding@rastersoft.com', 'windows@velquist.org']");
        EXPECT_TRUE(gnome.isInstalled());
        // Again: nothing more is written to the user's settings.
        const auto sets = runner.commandLines().size();
        ASSERT_TRUE(gnome.install());
        // A second install only reads the version and the list, so exactly two more commands are
        // run.
        EXPECT_EQ(runner.commandLines().size(), sets + 2) << "the version and the list read, nothing set";
    }
}

TEST_F(GnomeShellExtensionInstallTest, AListItCannotReadIsLeftAsItIs)
{
    enabled = "['odd name']\n";
    EXPECT_FALSE(extension().install());
    // An unreadable list makes install fail without any set command, so the user's value stays as
    // it was.
    EXPECT_EQ(enabled, "['odd name']\n");
    for (const auto& line : runner.commandLines())
        EXPECT_NE(line.at(1), "set");
}

TEST_F(GnomeShellExtensionInstallTest, ASystemWideCopyTurnedOnCountsAndAnotherDesktopNeedsNone)
{
    // A system-wide copy exists but is not in the enabled list, so it counts as not installed
    // until the list names it.
    folder.write("usr/share/gnome-shell/extensions/windows@velquist.org/metadata.json", "{}");
    EXPECT_FALSE(extension().isInstalled()) << "installed by the package, not yet turned on";
    enabled = "['windows@velquist.org']";
    EXPECT_TRUE(extension().isInstalled());

    // An extension built with needed false answers false to every query and runs no command at
    // all.
    const auto asked = runner.commandLines().size();
    EXPECT_FALSE(extension(false).isNeeded());
    EXPECT_FALSE(extension(false).isInstalled());
    EXPECT_FALSE(extension(false).install());
    EXPECT_EQ(runner.commandLines().size(), asked);
}
