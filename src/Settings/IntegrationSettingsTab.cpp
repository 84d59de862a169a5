/*
 * Shows and repairs what jumping to a terminal depends on: the agent hooks, window access, an
 * optional desktop extension, the terminal-title setting, gnome-terminal's search integration and,
 * when given, the jump rules. Every state is held in a member flag. refresh sets those flags,
 * reading files on this thread and running gsettings or D-Bus queries through runOnWorker.
 * showStates alone maps the flags onto visibility and text. Each action performs its change, reads
 * the state back and calls showStates; actions that run on a worker keep their button disabled
 * until the result arrives. refresh runs at construction and each time the application becomes
 * active.
 */
#include "Settings/IntegrationSettingsTab.h"

#include "Platform/AccessibilityTree.h"

#include "Ingestion/HookInstaller.h"
#include "Ingestion/TerminalTitleSetting.h"
#include "Platform/DesktopExtension.h"
#include "Platform/TerminalSetting.h"
#include "Platform/WindowSystem.h"
#include "Platform/WorkerTask.h"
#include "Settings/JumpRuleSection.h"
#include "Settings/SettingsSection.h"
#include "Shared/Log.h"
#include "UI/Kit/GlyphLabel.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/SettingsStyle.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace velquist {

namespace {

// A row's state on one line, in the secondary colour.
QLabel* secondaryLabel(const QString& text)
{
    // Word wrap is turned off so that a state stays on a single line.
    QLabel* label = SettingsSection::secondaryLabel(text);
    label->setWordWrap(false);
    return label;
}

// A row's value that is either a state ("Installed") or the button that brings it about.
QWidget* stateOrButton(QLabel* state, QPushButton* button)
{
    // Both widgets go into one row with no margins; showStates keeps only one of them visible.
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(state);
    layout->addWidget(button);
    return holder;
}

} // namespace

IntegrationSettingsTab::IntegrationSettingsTab(Services services, QWidget* parent)
    : SettingsForm(parent), m_services(std::move(services))
{
    addClaudeSection();
    addTitlesSection();
    // Without a search setting object there is no gnome-terminal section; refresh and showStates
    // test m_gnomeTerminal for that.
    if (m_services.gnomeTerminalSearch)
        addGnomeTerminalSection();
    if (m_services.jumpRules) {
        // The jump-rule section exists only when rules are supplied; it shares the scheduler and
        // terminal list passed in.
        m_jumpRules = new JumpRuleSection(*m_services.jumpRules, m_services.scheduler, m_services.terminals);
        addSection(m_jumpRules);
    }
    // Becoming active again re-reads every state, which picks up changes made outside the
    // application while its window was away.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refresh();
    });
    refresh();
}

void IntegrationSettingsTab::addClaudeSection()
{
    SettingsSection* section = addSection(QStringLiteral("Claude Code"));
    // The installed mark and the install button share one row; m_hooksInstalled decides which of
    // them shows.
    m_installed = new GlyphLabel(QStringLiteral("checkmark.circle.fill"), Palette::systemGreen(),
                                 QStringLiteral("Installed"));
    m_installed->setFont(SettingsStyle::bodyFont());
    m_install = new QPushButton(QStringLiteral("Install…"));
    section->addRow(QStringLiteral("Hooks"), stateOrButton(m_installed, m_install));
    m_install->setAccessibleName(QStringLiteral("Install…"));
    connect(m_install, &QPushButton::clicked, this, &IntegrationSettingsTab::installHooks);

    // The desktop's stand-in for an accessibility permission: X11 lets any client read and raise
    // other windows, so there is nothing to grant, only whether a window manager is there to ask.
    m_access = new GlyphLabel(QStringLiteral("checkmark.circle.fill"), Palette::systemGreen(),
                              QStringLiteral("Available"));
    m_access->setFont(SettingsStyle::bodyFont());
    m_accessUnavailable = secondaryLabel(QStringLiteral("Not available"));
    // The same pattern as stateOrButton, with two labels instead of a label and a button.
    auto* accessValue = new QWidget;
    auto* accessLayout = new QHBoxLayout(accessValue);
    accessLayout->setContentsMargins(0, 0, 0, 0);
    accessLayout->addWidget(m_access);
    accessLayout->addWidget(m_accessUnavailable);
    section->addRow(QStringLiteral("Window access"), accessValue);
    // The extension row exists only when an extension object is given and reports itself as
    // needed. Otherwise m_installExtension stays null, and refresh and showStates use that null as
    // the test.
    if (m_services.extension && m_services.extension->isNeeded())
        addExtensionRow(*section);
    section->addNote(QStringLiteral("Window access is used only to jump to the exact terminal window."));
    // Shown only while window access is missing; refresh may replace its text with a
    // desktop-specific reason.
    m_accessNote =
        section->addNote(QStringLiteral("Jumps need an X11 desktop with a window manager; without "
                                        "one, a click on a session cannot bring its terminal forward."));
}

void IntegrationSettingsTab::addExtensionRow(SettingsSection& section)
{
    m_extensionState = secondaryLabel(QStringLiteral("Turned on"));
    m_installExtension = new QPushButton(QStringLiteral("Install…"));
    m_installExtension->setAccessibleName(QStringLiteral("Install GNOME Shell extension"));
    section.addRow(QStringLiteral("GNOME Shell extension"),
                   stateOrButton(m_extensionState, m_installExtension));
    section.addNote(QStringLiteral(
        "Velquist reaches your windows on GNOME through this extension, which does nothing else. "
        "Install turns it on; GNOME loads it when you next log in."));
    connect(m_installExtension, &QPushButton::clicked, this, &IntegrationSettingsTab::installExtension);
}

SettingsSection* IntegrationSettingsTab::addWarningSection(const QString& title)
{
    SettingsSection* section = addSection();
    auto* header = new GlyphLabel(QStringLiteral("exclamationmark.triangle"), Palette::systemOrange(), title);
    header->setFont(SettingsStyle::headerFont());
    // Adds 4 pixels on the left of the header glyph, on top of its existing margins.
    header->setContentsMargins(header->contentsMargins() + QMargins(4, 0, 0, 0));
    section->setHeaderWidget(header);
    return section;
}

void IntegrationSettingsTab::addTitlesSection()
{
    // This whole section shows only while titles are disabled, as showStates decides.
    m_titles = addWarningSection(QStringLiteral("Tab-precise jumping is off"));
    m_turnOn = new QPushButton(QStringLiteral("Turn back on"));
    m_titles->addRow(QStringLiteral("Tab titles"), m_turnOn);
    m_turnOn->setAccessibleName(QStringLiteral("Turn back on"));
    m_titles->setFooter(QStringLiteral(
        "Something set CLAUDE_CODE_DISABLE_TERMINAL_TITLE in ~/.claude/settings.json, which stops Claude "
        "Code "
        "naming its terminal tab. That name is what lets the notch jump to the exact tab when several "
        "sessions "
        "share a folder, so in Ghostty and other tabbed terminals every jump is currently falling back to "
        "guessing by working directory. Turning it back on affects only this one setting."));
    connect(m_turnOn, &QPushButton::clicked, this, &IntegrationSettingsTab::turnTitlesOn);
}

void IntegrationSettingsTab::addGnomeTerminalSection()
{
    m_gnomeTerminal = addWarningSection(QStringLiteral("gnome-terminal cannot choose tabs"));
    m_turnGnomeTerminalSearchOn = new QPushButton(QStringLiteral("Turn on"));
    m_turnGnomeTerminalSearchOn->setAccessibleName(
        QStringLiteral("Turn on gnome-terminal's search integration"));
    m_gnomeTerminal->addRow(QStringLiteral("Search integration"), m_turnGnomeTerminalSearchOn);
    m_gnomeTerminalSearchState = m_gnomeTerminal->addNote(
        QStringLiteral("Turned on. It takes effect once gnome-terminal starts again."));
    m_gnomeTerminal->setFooter(QStringLiteral(
        "gnome-terminal's windows and tabs are found through the desktop's accessibility bus, which is not "
        "running here, or through gnome-terminal's search integration, which is off. Until one of them is "
        "on, a jump brings gnome-terminal forward but cannot choose the session's window or tab. Turning "
        "the search integration on changes only this one gnome-terminal setting and takes effect once every "
        "gnome-terminal window has been closed."));
    connect(m_turnGnomeTerminalSearchOn, &QPushButton::clicked, this,
            &IntegrationSettingsTab::turnGnomeTerminalSearchOn);
    // Shown once the setting has been read off.
    m_gnomeTerminal->setVisible(false);
}

void IntegrationSettingsTab::turnGnomeTerminalSearchOn()
{
    // The button stays disabled until the worker answers, so overlapping runs cannot start.
    m_turnGnomeTerminalSearchOn->setEnabled(false);
    runOnWorker<bool>(
        m_services.workers, this,
        [setting = m_services.gnomeTerminalSearch] {
            setting->turnOn();
            return setting->isOff();
        },
        [this](bool off) {
            m_turnGnomeTerminalSearchOn->setEnabled(true);
            // TurnedOn becomes true only when the integration was off before and now reads on. For
            // example, going from off to on keeps the section visible with its "Turned on" note.
            // If it was already on, TurnedOn stays false and the section hides.
            m_gnomeTerminalSearchTurnedOn = m_gnomeTerminalSearchOff && !off;
            m_gnomeTerminalSearchOff = off;
            showStates();
        });
}

void IntegrationSettingsTab::refresh()
{
    // Access needs both listing and activating windows; either one alone counts as unavailable.
    m_windowAccess = m_services.windows.canListWindows() && m_services.windows.canActivateWindows();
    // The note is rewritten only when the window system names a desktop it cannot reach; otherwise
    // the default text stays.
    if (const std::string desktop = m_services.windows.unreachableDesktop(); !desktop.empty())
        m_accessNote->setText(
            unreachableNote(QString::fromStdString(desktop), m_installExtension != nullptr));
    // The hook and title checks read files on this thread; only the gsettings and D-Bus checks
    // below go to a worker.
    m_hooksInstalled =
        HookInstaller::hooksInstalled(HookInstaller::claudeTarget(m_services.paths, m_services.defaults));
    m_titlesDisabled = TerminalTitleSetting::isDisabled(m_services.paths.claudeSettings());
    showStates();
    // Reading gnome-terminal's setting runs gsettings too, and the accessibility bus is asked over D-Bus.
    if (m_gnomeTerminal) {
        runOnWorker<bool>(
            m_services.workers, this,
            [setting = m_services.gnomeTerminalSearch, tree = m_services.accessibility] {
                // "Off" here means the section is worth showing: the search integration is off and
                // there is no available accessibility bus. With the bus available, the section
                // stays hidden even while search is off.
                return setting->isOff() && !(tree && tree->isAvailable());
            },
            [this](bool off) {
                m_gnomeTerminalSearchOff = off;
                showStates();
            });
    }
    // Reading whether it is turned on runs gsettings: not on this thread.
    if (m_installExtension) {
        runOnWorker<bool>(
            m_services.workers, this, [extension = m_services.extension] { return extension->isInstalled(); },
            [this](bool installed) {
                m_extensionInstalled = installed;
                showStates();
            });
    }
}

// For example, with the extension offered the note is "Until the extension runs, …". For "KDE
// Plasma" it is the KWin message followed by the restart advice. For any other desktop, say
// "GNOME", it is "GNOME on Wayland keeps …" followed by the fallback.
QString IntegrationSettingsTab::unreachableNote(const QString& desktop, bool offersExtension)
{
    const QString fallback =
        QStringLiteral("jumps go through the terminal's own controls (kitty, WezTerm, tmux).");
    // The row above says what the extension does; here only what happens until it runs.
    if (offersExtension)
        return QStringLiteral("Until the extension runs, ") + fallback;
    // KWin runs Velquist's script whenever it is asked: failing to ask is Velquist's doing.
    if (desktop == QLatin1String("KDE Plasma"))
        return QStringLiteral("Velquist could not reach KWin to load its window script, so ") + fallback +
               QStringLiteral(" Quit Velquist and open it again once Plasma has finished starting.");
    return desktop + QStringLiteral(" on Wayland keeps other applications' windows out of reach; ") +
           fallback;
}

void IntegrationSettingsTab::installExtension()
{
    // Disabled until the worker's answer re-enables it.
    m_installExtension->setEnabled(false);
    runOnWorker<bool>(
        m_services.workers, this,
        [extension = m_services.extension] { return extension->install() && extension->isInstalled(); },
        [this](bool installed) {
            m_installExtension->setEnabled(true);
            m_extensionInstalled = installed;
            showStates();
            // Said once, here: the row shows it is turned on from then on.
            if (installed && m_windowAccess)
                return;
            auto* box =
                new QMessageBox(installed ? QMessageBox::Information : QMessageBox::Warning,
                                QStringLiteral("GNOME Shell extension"),
                                installed ? QStringLiteral("The extension is installed and turned on. It "
                                                           "takes effect after you log out and log in again.")
                                          : QStringLiteral("Velquist could not install its GNOME Shell "
                                                           "extension."),
                                QMessageBox::Ok, this);
            // The box deletes itself on close; open() does not block the callback.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
        });
}

void IntegrationSettingsTab::installHooks()
{
    // A failure shows as the button staying; the reason goes to the trace.
    if (const ConfigChange change =
            HookInstaller::installHooks(HookInstaller::claudeTarget(m_services.paths, m_services.defaults));
        !change.ok())
        Log::debug("hooks", "install from settings failed: " + change.error);
    m_hooksInstalled =
        HookInstaller::hooksInstalled(HookInstaller::claudeTarget(m_services.paths, m_services.defaults));
    showStates();
}

void IntegrationSettingsTab::turnTitlesOn()
{
    // Same pattern as installHooks: a failure is logged, and the flag is then re-read from the
    // settings file.
    if (const ConfigChange change = TerminalTitleSetting::enableTitles(m_services.paths.claudeSettings());
        !change.ok())
        Log::debug("hooks", "turning terminal titles back on failed: " + change.error);
    m_titlesDisabled = TerminalTitleSetting::isDisabled(m_services.paths.claudeSettings());
    showStates();
}

void IntegrationSettingsTab::showStates()
{
    // Derives every visible state from the member flags alone, so it can be called after any
    // single flag changes.
    m_installed->setVisible(m_hooksInstalled);
    m_install->setVisible(!m_hooksInstalled);
    m_access->setVisible(m_windowAccess);
    m_accessUnavailable->setVisible(!m_windowAccess);
    m_accessNote->setVisible(!m_windowAccess);
    m_titles->setVisible(m_titlesDisabled);
    if (m_gnomeTerminal) {
        // The section shows while search is off, and also after it was turned on from here, so
        // that the "Turned on" note can appear. The button shows only while search is off.
        m_gnomeTerminal->setVisible(m_gnomeTerminalSearchOff || m_gnomeTerminalSearchTurnedOn);
        m_turnGnomeTerminalSearchOn->setVisible(m_gnomeTerminalSearchOff);
        m_gnomeTerminalSearchState->setVisible(!m_gnomeTerminalSearchOff);
    }
    if (m_installExtension) {
        // An installed extension without working access means it is waiting for the next login,
        // and the text says so.
        m_extensionState->setText(m_windowAccess
                                      ? QStringLiteral("Turned on")
                                      : QStringLiteral("Turned on; takes effect after you log in again"));
        m_extensionState->setVisible(m_extensionInstalled);
        m_installExtension->setVisible(!m_extensionInstalled);
    }
}

} // namespace velquist
