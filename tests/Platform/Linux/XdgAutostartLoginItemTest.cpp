/*
 * Checks the XDG autostart login item in a temporary home. enable writes a desktop entry naming
 * the program, disable removes it, and isEnabled says whether the session would start the entry.
 * execArgument quotes a path for the Exec key, and enable refuses a path that cannot go on one
 * line. bringUpToDate rewrites an existing entry to start the current program and to carry the
 * keys enable writes, keeping the user's own lines. It leaves alone entries the user switched off,
 * files that are not entries, and a missing file.
 */
#include "Platform/Linux/XdgAutostartLoginItem.h"
#include "Shared/HomePaths.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace velquist;

TEST(XdgAutostartLoginItemTest, EnableWritesAnEntryThatDisableRemoves)
{
    test::TemporaryFolder home;
    const std::filesystem::path entry = HomePaths(home.path()).autostartEntry();
    XdgAutostartLoginItem item("/opt/velquist/bin/velquist", entry);
    // HomePaths places the entry under .config/autostart in the given home.
    EXPECT_EQ(entry, home.path() / ".config/autostart/velquist.desktop");
    EXPECT_FALSE(item.isEnabled());

    ASSERT_TRUE(item.enable());
    EXPECT_TRUE(item.isEnabled());
    const std::string text = home.read(".config/autostart/velquist.desktop");
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\nName=Velquist\n")) << text;
    // Exec names the program quoted by execArgument, while TryExec takes the bare path.
    EXPECT_NE(text.find("\nExec=\"/opt/velquist/bin/velquist\"\nTryExec=/opt/velquist/bin/velquist\n"),
              std::string::npos)
        << text;
    struct stat info
    {
    };
    ASSERT_EQ(::stat(entry.c_str(), &info), 0);
    // Only the permission bits are compared: the written entry is 0644.
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    ASSERT_TRUE(item.disable());
    EXPECT_FALSE(item.isEnabled());
    // Disabling twice still succeeds.
    EXPECT_TRUE(item.disable()) << "an entry that is not there counts as removed";
}

TEST(XdgAutostartLoginItemTest, AnEntryTheSessionSkipsIsNotEnabled)
{
    test::TemporaryFolder home;
    const std::filesystem::path entry = HomePaths(home.path()).autostartEntry();
    XdgAutostartLoginItem item("/usr/bin/velquist", entry);
    // Hidden=true or X-GNOME-Autostart-enabled=false in the [Desktop Entry] group switches the
    // entry off, even without an Exec key. The same key in another group, such as an action, does
    // not.
    const struct
    {
        const char* text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nExec=velquist\n", true},
        {"[Desktop Entry]\nExec=velquist\nHidden=true\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=velquist\n[Desktop Action x]\nHidden=true\n", true},
    };
    for (const auto& c : cases) {
        home.write(".config/autostart/velquist.desktop", c.text);
        EXPECT_EQ(item.isEnabled(), c.enabled) << c.text;
    }
}

TEST(XdgAutostartLoginItemTest, ExecArgumentSurvivesTheEntrysQuotingRules)
{
    const struct
    {
        const char* path;
        const char* value;
    } cases[] = {
        {"/usr/bin/velquist", R"("/usr/bin/velquist")"},
        {"/home/a b/velquist", R"("/home/a b/velquist")"},
        {"/home/$USER/`x`/velquist", R"("/home/\\$USER/\\`x\\`/velquist")"},
        {R"(/home/"q"/velquist)", R"("/home/\\"q\\"/velquist")"},
        {R"(/home/back\slash/velquist)", R"("/home/back\\\\slash/velquist")"},
        {"/home/100%/velquist", R"("/home/100%%/velquist")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgAutostartLoginItem::execArgument(c.path), c.value) << c.path;
}

TEST(XdgAutostartLoginItemTest, RefusesAPathThatCannotBeWrittenOnOneLine)
{
    test::TemporaryFolder home;
    const std::filesystem::path entry = HomePaths(home.path()).autostartEntry();
    // The newline would end the Exec line and start a new key, so enable fails and leaves no file.
    XdgAutostartLoginItem item("/home/u/odd\nExec=rm -rf ~/velquist", entry);
    EXPECT_FALSE(item.enable());
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST(XdgAutostartLoginItemTest, AnEarlierEntryIsBroughtUpToDateAndKeepsEveryLineOfTheUsers)
{
    test::TemporaryFolder home;
    const std::filesystem::path entry = HomePaths(home.path()).autostartEntry();
    XdgAutostartLoginItem item("/usr/bin/velquist", entry);
    const std::string earlier = "[Desktop Entry]\nType=Application\nName=Velquist\n"
                                "Exec=\"/usr/local/bin/velquist\"\nTerminal=false\n"
                                "X-GNOME-Autostart-enabled=true\n";
    // The current entry differs from the earlier one only in the Exec path and the added TryExec
    // line.
    const std::string current = "[Desktop Entry]\nType=Application\nName=Velquist\n"
                                "Exec=\"/usr/bin/velquist\"\nTerminal=false\n"
                                "X-GNOME-Autostart-enabled=true\nTryExec=/usr/bin/velquist\n";
    // The Exec program is replaced only when it is the first word, bare or quoted, and the
    // arguments after it stay as written. Missing keys follow the group's last key, before any
    // blank line and later group. "Exec = velquist" loses its spaces when rewritten, while "Type =
    // Application" keeps them, and a final newline is added. With a wrapper or an unclosed quote,
    // only TryExec is added. Entries switched off, without a [Desktop Entry] group, or empty are
    // left as they are.
    const struct
    {
        std::string before;
        std::string after;
    } cases[] = {
        {earlier, current},
        {current, current},
        // What the user added stays where it is; missing keys come after the group's last one.
        {"# mine\n[Desktop Entry]\nExec=/opt/velquist/bin/velquist --verbose\nName[de]=V\n"
         "X-KDE-autostart-phase=2\n\n[Desktop Action quiet]\nExec=velquist --quiet\n",
         "# mine\n[Desktop Entry]\nExec=\"/usr/bin/velquist\" "
         "--verbose\nName[de]=V\nX-KDE-autostart-phase=2\n"
         "Type=Application\nName=Velquist\nTryExec=/usr/bin/velquist\nTerminal=false\n\n"
         "[Desktop Action quiet]\nExec=velquist --quiet\n"},
        // A quoted program with escapes and spaces: the arguments after it are kept as written.
        {R"([Desktop Entry]
Type=Application
Name=Velquist
Exec="/home/a b/\\"q\\"/velquist" --mock-data "x\\\\y"
TryExec=/home/a b/"q"/velquist
Terminal=false
)",
         R"([Desktop Entry]
Type=Application
Name=Velquist
Exec="/usr/bin/velquist" --mock-data "x\\\\y"
TryExec=/usr/bin/velquist
Terminal=false
)"},
        {"[Desktop Entry]\nType = Application\nName=Velquist\nExec = velquist\nTerminal=false",
         "[Desktop Entry]\nType = Application\nName=Velquist\nExec=\"/usr/bin/velquist\"\nTerminal=false\n"
         "TryExec=/usr/bin/velquist\n"},
        // A wrapper of the user's, or an Exec the session cannot read, keeps its program.
        {"[Desktop Entry]\nType=Application\nName=Velquist\nExec=env QT_SCALE_FACTOR=2 "
         "velquist\nTerminal=false\n",
         "[Desktop Entry]\nType=Application\nName=Velquist\nExec=env QT_SCALE_FACTOR=2 "
         "velquist\nTerminal=false\n"
         "TryExec=/usr/bin/velquist\n"},
        {"[Desktop Entry]\nType=Application\nName=Velquist\nExec=\"/old/velquist\nTerminal=false\n",
         "[Desktop Entry]\nType=Application\nName=Velquist\nExec=\"/old/velquist\nTerminal=false\n"
         "TryExec=/usr/bin/velquist\n"},
        // An entry the user switched off, or one that is no entry, is not touched at all.
        {earlier + "Hidden=true\n", earlier + "Hidden=true\n"},
        {"[Desktop Entry]\nExec=\"/usr/local/bin/velquist\"\nX-GNOME-Autostart-enabled=false\n",
         "[Desktop Entry]\nExec=\"/usr/local/bin/velquist\"\nX-GNOME-Autostart-enabled=false\n"},
        {"Exec=velquist\n", "Exec=velquist\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        home.write(".config/autostart/velquist.desktop", c.before);
        // bringUpToDate returns true also when there is nothing to write.
        ASSERT_TRUE(item.bringUpToDate());
        EXPECT_EQ(home.read(".config/autostart/velquist.desktop"), c.after);
        // A second start finds nothing left to do.
        ASSERT_TRUE(item.bringUpToDate());
        // The second run gives the same text, so an update settles after one pass.
        EXPECT_EQ(home.read(".config/autostart/velquist.desktop"), c.after);
    }
}

TEST(XdgAutostartLoginItemTest, BringingUpToDateWritesOnlyAnEntryThatNeedsIt)
{
    test::TemporaryFolder home;
    const std::filesystem::path entry = HomePaths(home.path()).autostartEntry();
    XdgAutostartLoginItem item("/usr/bin/velquist", entry);
    // No entry: the user did not ask to start at login.
    ASSERT_TRUE(item.bringUpToDate());
    // With no entry, nothing is created.
    EXPECT_FALSE(std::filesystem::exists(entry));

    // One that is current is left alone, not rewritten.
    ASSERT_TRUE(item.enable());
    struct stat before
    {
    };
    ASSERT_EQ(::stat(entry.c_str(), &before), 0);
    ASSERT_TRUE(item.bringUpToDate());
    struct stat after
    {
    };
    ASSERT_EQ(::stat(entry.c_str(), &after), 0);
    // The same inode shows the current entry was not replaced by a new file.
    EXPECT_EQ(after.st_ino, before.st_ino);

    // An entry kept in a dotfiles folder through a link is updated there, with its own mode.
    const std::filesystem::path kept =
        home.write("dotfiles/velquist.desktop", "[Desktop Entry]\nExec=velquist\n");
    ::chmod(kept.c_str(), 0600);
    std::filesystem::remove(entry);
    // The entry becomes a link to a 0600 file in another folder.
    std::filesystem::create_symlink(kept, entry);
    ASSERT_TRUE(item.bringUpToDate());
    // The link is kept, its target gains TryExec, and the target keeps its 0600 mode.
    EXPECT_TRUE(std::filesystem::is_symlink(entry));
    EXPECT_NE(home.read("dotfiles/velquist.desktop").find("TryExec=/usr/bin/velquist\n"), std::string::npos);
    ASSERT_EQ(::stat(kept.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 0777, 0600u);

    // One that cannot be read is reported and kept.
    std::filesystem::remove(entry);
    // An entry of over 70 KiB is one bringUpToDate declines to read: it returns false, and the
    // file keeps every byte.
    const std::string large = "[Desktop Entry]\nExec=velquist\n# " + std::string(70 * 1024, 'x') + "\n";
    home.write(".config/autostart/velquist.desktop", large);
    EXPECT_FALSE(item.bringUpToDate());
    EXPECT_EQ(home.read(".config/autostart/velquist.desktop"), large);
}
