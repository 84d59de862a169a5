/*
 * Tests for the integration settings tab, each building a tab with makeTab over a temporary home
 * folder, in-memory defaults, a recording window system, a manual scheduler and a worker pool,
 * then clicking its buttons and checking widget visibility and the settings JSON written under
 * that home. The jump rule store, desktop extension, terminal setting and accessibility tree are
 * optional; when one is null the tab builds no matching section and its accessor returns nullptr.
 * Some states are read on the worker pool and arrive later, so tests poll with waitUntil and wait
 * for the pool before locals the tab reads go out of scope. refresh() re-reads every state after
 * outside changes.
 */
#include "Settings/IntegrationSettingsTab.h"
#include "Ingestion/HookInstaller.h"
#include "Settings/JumpRuleSection.h"
#include "Settings/SettingsSection.h"
#include "Terminal/JumpRuleStore.h"
#include "support/FakeAccessibilityTree.h"
#include "support/ManualScheduler.h"
#include "support/MemoryDefaults.h"
#include "support/RecordingDesktopExtension.h"
#include "support/RecordingTerminalSetting.h"
#include "support/RecordingWindowSystem.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velquist {
namespace {

class IntegrationSettingsTabTest : public ::testing::Test
{
  protected:
    // Every tab shares the fixture's home, defaults, window system, scheduler and workers; the
    // null defaults leave the optional services out, and the bare {} leaves one member
    // value-initialised.
    std::unique_ptr<IntegrationSettingsTab> makeTab(JumpRuleStore* rules = nullptr,
                                                    DesktopExtension* extension = nullptr,
                                                    TerminalSetting* gnomeTerminalSearch = nullptr,
                                                    AccessibilityTree* accessibility = nullptr)
    {
        auto tab =
            std::make_unique<IntegrationSettingsTab>(IntegrationSettingsTab::Services{defaults,
                                                                                      HomePaths(home.path()),
                                                                                      windows,
                                                                                      rules,
                                                                                      scheduler,
                                                                                      workers,
                                                                                      {},
                                                                                      extension,
                                                                                      gnomeTerminalSearch,
                                                                                      accessibility});
        // Sized and shown like a settings window before any test reads or clicks it.
        tab->resize(480, 800);
        tab->show();
        return tab;
    }
    nlohmann::ordered_json settings() const
    {
        // Parsed afresh on each call, so every read sees what the tab last wrote; the call throws
        // if the file is not valid JSON.
        return nlohmann::ordered_json::parse(home.read(".claude/settings.json"));
    }

    // Stands as the user's home; every settings path in these tests is relative to it.
    test::TemporaryFolder home;
    test::MemoryDefaults defaults;
    test::RecordingWindowSystem windows;
    test::ManualScheduler scheduler;
    // Runs the tab's background readings; tests wait on it so no reading outlives a local service
    // such as the extension or terminal setting.
    QThreadPool workers;
};

TEST_F(IntegrationSettingsTabTest, InstallButtonInstallsClaudeCodesHooksAndTurnsIntoTheState)
{
    // The existing "model" key and the empty "hooks" object let the test check that installing
    // keeps unrelated keys and fills in hooks.
    home.write(".claude/settings.json", R"({"model": "opus", "hooks": {}})");
    const auto tab = makeTab();
    EXPECT_FALSE(tab->hooksInstalled());
    EXPECT_TRUE(tab->installButton().isVisibleTo(tab.get()));
    EXPECT_FALSE(tab->installedLabel().isVisibleTo(tab.get()));

    QTest::mouseClick(&tab->installButton(), Qt::LeftButton);
    EXPECT_TRUE(tab->hooksInstalled());
    // Checked through HookInstaller as well, so the file itself holds the hooks and not only the
    // tab's own state.
    EXPECT_TRUE(HookInstaller::hooksInstalled(HookInstaller::claudeTarget(HomePaths(home.path()), defaults)));
    EXPECT_EQ(settings()["model"], "opus");
    EXPECT_TRUE(settings()["hooks"].contains("PermissionRequest"));
    EXPECT_FALSE(tab->installButton().isVisibleTo(tab.get()));
    EXPECT_TRUE(tab->installedLabel().isVisibleTo(tab.get()));
    EXPECT_EQ(tab->installedLabel().text(), "Installed");
}

TEST_F(IntegrationSettingsTabTest, AFailedInstallLeavesTheFileAndTheButton)
{
    // Valid JSON but an array rather than an object, so installing must fail; the file is then
    // expected unchanged byte for byte and the button still offered.
    home.write(".claude/settings.json", "[1, 2]");
    const auto tab = makeTab();
    QTest::mouseClick(&tab->installButton(), Qt::LeftButton);
    EXPECT_FALSE(tab->hooksInstalled());
    EXPECT_TRUE(tab->installButton().isVisibleTo(tab.get()));
    EXPECT_EQ(home.read(".claude/settings.json"), "[1, 2]");
}

TEST_F(IntegrationSettingsTabTest, TitleWarningShowsForEveryWayOfTurningTitlesOff)
{
    struct Case
    {
        const char* env; // nullptr: no file
        bool warns;
    };
    // Quoted "1", "true", "YES", bare true and the number 2 all count as turning titles off; "0",
    // "false", false, 0 and a missing file do not.
    const Case cases[] = {
        {R"("1")", true},  {R"("true")", true},   {R"("YES")", true}, {"true", true}, {"2", true},
        {R"("0")", false}, {R"("false")", false}, {"false", false},   {"0", false},   {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env ? c.env : "no file");
        // Removed on each pass so the no-file case does not read the previous case's file.
        std::filesystem::remove(home.path() / ".claude/settings.json");
        // c.env is spliced in unquoted, so the entries written with inner quotes become JSON
        // strings and the rest become JSON numbers or booleans.
        if (c.env)
            home.write(".claude/settings.json",
                       std::string(R"({"env": {"CLAUDE_CODE_DISABLE_TERMINAL_TITLE": )") + c.env + "}}");
        const auto tab = makeTab();
        EXPECT_EQ(tab->titlesDisabled(), c.warns);
        EXPECT_EQ(tab->titlesSection().isVisibleTo(tab.get()), c.warns);
    }
}

TEST_F(IntegrationSettingsTabTest, TurnBackOnRemovesOnlyThatSettingAndTheWarning)
{
    // The extra "theme" key and the "A" entry in env must survive; only the title key may be
    // removed.
    home.write(".claude/settings.json",
               R"({"theme": "dark", "env": {"A": "1", "CLAUDE_CODE_DISABLE_TERMINAL_TITLE": "1"}})");
    const auto tab = makeTab();
    ASSERT_TRUE(tab->titlesSection().isVisibleTo(tab.get()));
    QTest::mouseClick(&tab->turnTitlesOnButton(), Qt::LeftButton);
    EXPECT_EQ(settings()["theme"], "dark");
    // env keeps its other entry rather than being dropped, even though one key went.
    EXPECT_EQ(settings()["env"], nlohmann::ordered_json({{"A", "1"}}));
    EXPECT_FALSE(tab->titlesDisabled());
    EXPECT_FALSE(tab->titlesSection().isVisibleTo(tab.get()));
}

TEST_F(IntegrationSettingsTabTest, ComingBackReadsTheStatesAgain)
{
    // Built with no settings file, so every state starts off.
    const auto tab = makeTab();
    EXPECT_FALSE(tab->titlesDisabled());
    home.write(".claude/settings.json", R"({"env": {"CLAUDE_CODE_DISABLE_TERMINAL_TITLE": "1"}})");
    // Hooks are installed and window access withdrawn behind the tab's back; only refresh() should
    // bring the tab's states up to date.
    ASSERT_TRUE(
        HookInstaller::installHooks(HookInstaller::claudeTarget(HomePaths(home.path()), defaults)).ok());
    windows.setAvailable(false, false, false);
    tab->refresh();
    EXPECT_TRUE(tab->titlesDisabled());
    EXPECT_TRUE(tab->hooksInstalled());
    EXPECT_FALSE(tab->windowAccess());
}

TEST_F(IntegrationSettingsTabTest, WindowAccessIsWhatTheDesktopAllows)
{
    struct Case
    {
        bool list, activate, available;
    };
    // Window access needs both listing and activating; listing alone, the second case, is not
    // enough.
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.list << c.activate);
        windows.setAvailable(c.list, c.activate, false);
        const auto tab = makeTab();
        EXPECT_EQ(tab->windowAccess(), c.available);
        EXPECT_EQ(tab->windowAccessLabel().isVisibleTo(tab.get()), c.available);
    }
}

// GNOME without the extension: the row offers to install it; once installed the user is told, once,
// that it takes effect at the next login, and the row says so until the extension answers.
TEST_F(IntegrationSettingsTabTest, TheDesktopsExtensionIsOfferedInstalledAndItsLoginNamed)
{
    // With windows unreachable the extension has not answered, so the row starts by offering the
    // install.
    windows.setAvailable(false, false, false);
    test::RecordingDesktopExtension extension;
    // No extension service and an extension that reports it is not needed both yield no button.
    EXPECT_EQ(makeTab(nullptr, nullptr)->installExtensionButton(), nullptr);
    extension.needed = false;
    EXPECT_EQ(makeTab(nullptr, &extension)->installExtensionButton(), nullptr) << "not on this desktop";
    extension.needed = true;

    const auto tab = makeTab(nullptr, &extension);
    // The button appears only after the extension's state is read, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return tab->installExtensionButton()->isVisibleTo(tab.get()); }));
    EXPECT_FALSE(tab->extensionStateLabel()->isVisibleTo(tab.get()));

    // First attempt fails: a message box names the failure and the button stays for another try.
    extension.installWorks = false;
    QTest::mouseClick(tab->installExtensionButton(), Qt::LeftButton);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (box = tab->findChild<QMessageBox*>()) != nullptr; }));
    EXPECT_EQ(box->text(), "Velquist could not install its GNOME Shell extension.");
    EXPECT_TRUE(tab->installExtensionButton()->isVisibleTo(tab.get()));
    // The box is closed and pending events processed before the next attempt, which expects to
    // find a box of its own.
    box->close();
    test::settle();

    extension.installWorks = true;
    QTest::mouseClick(tab->installExtensionButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return (box = tab->findChild<QMessageBox*>()) != nullptr; }));
    EXPECT_EQ(
        box->text(),
        "The extension is installed and turned on. It takes effect after you log out and log in again.");
    // Counts both attempts, the failed one included.
    EXPECT_EQ(extension.installs, 2);
    EXPECT_FALSE(tab->installExtensionButton()->isVisibleTo(tab.get()));
    // Until the extension answers, the row names the login it needs.
    EXPECT_EQ(tab->extensionStateLabel()->text(), "Turned on; takes effect after you log in again");
    box->close();
    test::settle();

    // After the next login the extension answers: the row says only that it is on.
    windows.setAvailable(true, true, true);
    // Once the window system is available, refresh lets the extension answer and the label drops
    // the login wording.
    tab->refresh();
    ASSERT_TRUE(test::waitUntil([&] { return tab->extensionStateLabel()->text() == "Turned on"; }));
    EXPECT_TRUE(tab->windowAccess());
    // A reading the application's activation started must not outlive the extension.
    workers.waitForDone();
}

// gnome-terminal as Debian ships it: its search integration is off, and the section offers to turn
// it on; once on, the row says it takes effect when gnome-terminal starts again.
TEST_F(IntegrationSettingsTabTest, GnomeTerminalsSearchIntegrationIsOfferedWhileItIsOff)
{
    // Without a terminal setting the tab builds no gnome-terminal section.
    EXPECT_EQ(makeTab()->gnomeTerminalSection(), nullptr) << "no gnome-terminal setting to offer";
    test::RecordingTerminalSetting setting;
    // off false means search is already on, so the section should end up hidden.
    setting.off = false;
    {
        const auto tab = makeTab(nullptr, nullptr, &setting);
        ASSERT_NE(tab->gnomeTerminalSection(), nullptr);
        // The setting is read on the pool; the hidden state is polled after the pool finishes.
        workers.waitForDone();
        EXPECT_TRUE(test::waitUntil([&] { return !tab->gnomeTerminalSection()->isVisibleTo(tab.get()); }));
        EXPECT_FALSE(tab->gnomeTerminalSearchOff());
    }

    // Off, where the desktop's accessibility bus lets the jump find gnome-terminal's tabs without it.
    setting.off = true;
    {
        // A reachable accessibility tree hides the section even while search is off; making it
        // unreachable and refreshing brings the section back.
        test::FakeAccessibilityTree tree;
        const auto tab = makeTab(nullptr, nullptr, &setting, &tree);
        workers.waitForDone();
        EXPECT_TRUE(test::waitUntil([&] { return !tab->gnomeTerminalSection()->isVisibleTo(tab.get()); }));
        EXPECT_FALSE(tab->gnomeTerminalSearchOff());
        tree.setAvailable(false);
        tab->refresh();
        ASSERT_TRUE(test::waitUntil([&] { return tab->gnomeTerminalSection()->isVisibleTo(tab.get()); }));
    }

    // Off with no accessibility tree: the section offers the button and not yet the state label.
    const auto tab = makeTab(nullptr, nullptr, &setting);
    ASSERT_TRUE(test::waitUntil([&] { return tab->gnomeTerminalSection()->isVisibleTo(tab.get()); }));
    EXPECT_TRUE(tab->turnGnomeTerminalSearchOnButton()->isVisibleTo(tab.get()));
    EXPECT_FALSE(tab->gnomeTerminalSearchStateLabel()->isVisibleTo(tab.get()));

    // The failed attempt is counted in turnedOn, and the button is usable again once it ends,
    // still visible.
    setting.turnOnWorks = false;
    QTest::mouseClick(tab->turnGnomeTerminalSearchOnButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil(
        [&] { return setting.turnedOn == 1 && tab->turnGnomeTerminalSearchOnButton()->isEnabled(); }));
    EXPECT_TRUE(tab->turnGnomeTerminalSearchOnButton()->isVisibleTo(tab.get()))
        << "a failure leaves the button";

    // A successful attempt keeps the section, swaps the button for the state label and writes
    // nothing to the application's own defaults.
    setting.turnOnWorks = true;
    QTest::mouseClick(tab->turnGnomeTerminalSearchOnButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !tab->gnomeTerminalSearchOff(); }));
    EXPECT_TRUE(tab->gnomeTerminalSection()->isVisibleTo(tab.get()));
    EXPECT_FALSE(tab->turnGnomeTerminalSearchOnButton()->isVisibleTo(tab.get()));
    ASSERT_TRUE(tab->gnomeTerminalSearchStateLabel()->isVisibleTo(tab.get()));
    EXPECT_EQ(tab->gnomeTerminalSearchStateLabel()->text(),
              "Turned on. It takes effect once gnome-terminal starts again.");
    EXPECT_EQ(defaults.saveCount(), 0) << "the tab writes no setting of ours";
    workers.waitForDone();
}

// The section exists only with a store, and merely showing it saves nothing.
TEST_F(IntegrationSettingsTabTest, JumpRulesAppearOnlyWithTheirStore)
{
    EXPECT_EQ(makeTab()->jumpRuleSection(), nullptr);
    JumpRuleStore rules(defaults);
    const auto tab = makeTab(&rules);
    ASSERT_NE(tab->jumpRuleSection(), nullptr);
    EXPECT_TRUE(tab->jumpRuleSection()->isVisibleTo(tab.get()));
    EXPECT_EQ(defaults.saveCount(), 0) << "the tab writes no setting of ours";
}

} // namespace
} // namespace velquist

// unreachableNote is static; for each desktop the note must contain one phrase and lack another,
// and every note lists the same terminals. The GNOME note, shown beside the extension's row, must
// not name GNOME again; the KDE note names KWin but not the generic Wayland wording, and the LXQt
// note must not name KWin.
TEST(IntegrationSettingsTabNoteTest, AnUnreachableDesktopIsExplainedOnceAndKWinsSilenceIsOurs)
{
    struct Case
    {
        const char* desktop;
        bool offersExtension;
        const char* says;
        const char* never;
    };
    const Case cases[] = {
        // The extension's row says what it does; the note says only what happens until it runs.
        {"GNOME", true, "Until the extension runs, jumps go through", "GNOME"},
        {"KDE Plasma", false, "Velquist could not reach KWin to load its window script", "keeps other"},
        {"LXQt", false, "LXQt on Wayland keeps other applications' windows out of reach", "KWin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        const QString note = velquist::IntegrationSettingsTab::unreachableNote(QString::fromLatin1(c.desktop),
                                                                               c.offersExtension);
        EXPECT_TRUE(note.contains(QString::fromLatin1(c.says))) << note.toStdString();
        EXPECT_FALSE(note.contains(QString::fromLatin1(c.never))) << note.toStdString();
        EXPECT_TRUE(note.contains(QStringLiteral("(kitty, WezTerm, tmux)")));
    }
}
