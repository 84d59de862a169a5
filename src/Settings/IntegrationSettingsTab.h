#pragma once

#include "Settings/SettingsForm.h"

#include "Platform/AppRegistry.h"
#include "Shared/HomePaths.h"

#include <QPointer>
#include <filesystem>
#include <vector>

class QLabel;
class QPushButton;
class QThreadPool;

namespace velquist {

class AccessibilityTree;
class DesktopExtension;
class JumpRuleSection;
class JumpRuleStore;
class Scheduler;
class SettingsSection;
class TerminalSetting;
class UserDefaults;
class WindowSystem;

// The Integrations tab: whether Claude Code's hooks are installed (and installing them), whether
// the desktop lets us reach other windows for exact terminal jumps, a warning with its remedy when
// Claude Code was told not to name its terminal tabs, and the user's jump rules; on a desktop that
// needs an extension for window access (GNOME), whether it is turned on, and installing it. The tab
// writes no setting of ours; its only writes are to Claude Code's settings file and the desktop's
// extensions, and only on a button.
class IntegrationSettingsTab final : public SettingsForm
{
    Q_OBJECT

  public:
    struct Services
    {
        // For Claude Code's hook target, which depends on the version probe's cached answers.
        UserDefaults& defaults;
        // The user's files: Claude Code's settings and its hook target.
        HomePaths paths;
        const WindowSystem& windows;
        // None before start-up has made it; the jump rules section is then left out.
        JumpRuleStore* jumpRules = nullptr;
        Scheduler& scheduler;
        // Where the desktop's extension is read and installed.
        QThreadPool& workers;
        // The terminal applications a jump rule can name, offered beside the rules.
        std::vector<InstalledApp> terminals = {};
        // What the desktop needs installed for window access (GNOME Shell's extension); none, or
        // one not needed here, leaves its row out.
        DesktopExtension* extension = nullptr;
        // gnome-terminal's search integration, offered while off; none leaves its section out.
        TerminalSetting* gnomeTerminalSearch = nullptr;
        // Where gnome-terminal's tabs are found without that setting: while the desktop has it, the
        // setting is not offered.
        AccessibilityTree* accessibility = nullptr;
    };

    explicit IntegrationSettingsTab(Services services, QWidget* parent = nullptr);

    // Reads the three states again: done whenever the application becomes active, so changes made
    // elsewhere show when the user comes back.
    void refresh();

    bool hooksInstalled() const { return m_hooksInstalled; }
    bool windowAccess() const { return m_windowAccess; }
    bool titlesDisabled() const { return m_titlesDisabled; }
    // Whether the desktop's extension is installed and turned on (read on a worker after each refresh).
    bool extensionInstalled() const { return m_extensionInstalled; }

    QPushButton& installButton() const { return *m_install; }
    QLabel& installedLabel() const { return *m_installed; }
    QLabel& windowAccessLabel() const { return *m_access; }
    SettingsSection& titlesSection() const { return *m_titles; }
    QPushButton& turnTitlesOnButton() const { return *m_turnOn; }
    // None when the desktop needs no extension.
    QPushButton* installExtensionButton() const { return m_installExtension; }
    QLabel* extensionStateLabel() const { return m_extensionState; }
    // Whether gnome-terminal's search integration is off (read on a worker after each refresh).
    bool gnomeTerminalSearchOff() const { return m_gnomeTerminalSearchOff; }
    // None without gnome-terminal's setting.
    SettingsSection* gnomeTerminalSection() const { return m_gnomeTerminal; }
    QPushButton* turnGnomeTerminalSearchOnButton() const { return m_turnGnomeTerminalSearchOn; }
    QLabel* gnomeTerminalSearchStateLabel() const { return m_gnomeTerminalSearchState; }
    // None without a rule store.
    JumpRuleSection* jumpRuleSection() const { return m_jumpRules; }
    // What the window access note says when `desktop`'s windows are out of reach; `offersExtension`
    // when the extension's row above says how to reach them.
    static QString unreachableNote(const QString& desktop, bool offersExtension);

  private:
    void addClaudeSection();
    // A section whose header warns, with the warning sign, that something is off.
    SettingsSection* addWarningSection(const QString& title);
    void addTitlesSection();
    void addExtensionRow(SettingsSection& section);
    void addGnomeTerminalSection();
    void turnGnomeTerminalSearchOn();
    void installHooks();
    void installExtension();
    void turnTitlesOn();
    void showStates();

    Services m_services;
    bool m_hooksInstalled = false;
    bool m_windowAccess = false;
    bool m_titlesDisabled = false;
    bool m_extensionInstalled = false;
    QLabel* m_extensionState = nullptr;
    QPushButton* m_installExtension = nullptr;
    QLabel* m_installed = nullptr;
    QPushButton* m_install = nullptr;
    QLabel* m_access = nullptr;
    QLabel* m_accessUnavailable = nullptr;
    QLabel* m_accessNote = nullptr;
    SettingsSection* m_titles = nullptr;
    QPushButton* m_turnOn = nullptr;
    JumpRuleSection* m_jumpRules = nullptr;
    bool m_gnomeTerminalSearchOff = false;
    // Turned on from this tab: it takes effect once gnome-terminal starts again, which the row says.
    bool m_gnomeTerminalSearchTurnedOn = false;
    SettingsSection* m_gnomeTerminal = nullptr;
    QPushButton* m_turnGnomeTerminalSearchOn = nullptr;
    QLabel* m_gnomeTerminalSearchState = nullptr;
};

} // namespace velquist
