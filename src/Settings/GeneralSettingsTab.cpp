/*
 * Assembles the General tab from its sections in display order: login, display, opening, corner
 * character and removal. Each control acts when the user changes it and then shows what it reads
 * back: the login switch asks the login item, and the corner picker asks the defaults through a
 * DefaultsWatch. Removal goes through one confirmation dialog at a time, and only its destructive
 * button calls removeEverything.
 */
#include "Settings/GeneralSettingsTab.h"

#include "Characters/CharacterSettings.h"
#include "Core/DefaultsWatch.h"
#include "Core/StoredSettings.h"
#include "Platform/LoginItem.h"
#include "Platform/UserDefaults.h"
#include "Settings/DisplaySettingsSection.h"
#include "Settings/OpeningSettingsSection.h"
#include "Settings/SettingsPicker.h"
#include "Settings/SettingsSection.h"
#include "Settings/SettingsSwitch.h"
#include "UI/Kit/Palette.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

namespace velquist {

// m_services is moved in first; the sections below take references from it.
GeneralSettingsTab::GeneralSettingsTab(Services services, QWidget* parent)
    : SettingsForm(parent), m_services(std::move(services))
{
    addLoginSection();
    m_display = new DisplaySettingsSection(m_services.defaults, m_services.screens);
    addSection(m_display);
    m_opening = new OpeningSettingsSection(m_services.defaults);
    addSection(m_opening);
    addCornerSection();
    addRemovalSection();
}

void GeneralSettingsTab::addLoginSection()
{
    SettingsSection* section = addSection();
    m_login = section->addSwitch(QStringLiteral("Launch at login"));
    // The initial state comes from the login item itself and is set quietly, so building the tab
    // calls neither enable nor disable.
    m_login->setCheckedQuietly(m_services.loginItem.isEnabled());
    // The error note starts empty and hidden; loginSwitched fills it and decides whether it shows.
    m_loginError = section->addNote({});
    QPalette palette = m_loginError->palette();
    // Failure text is drawn in orange through the label's WindowText colour.
    palette.setColor(QPalette::WindowText, Palette::systemOrange());
    m_loginError->setPalette(palette);
    m_loginError->hide();
    connect(m_login, &QAbstractButton::toggled, this, &GeneralSettingsTab::loginSwitched);
}

void GeneralSettingsTab::loginSwitched(bool on)
{
    // Either call returns a FileResult whose error string carries the reason for a failure.
    const FileResult result = on ? m_services.loginItem.enable() : m_services.loginItem.disable();
    // The login item is the only record: the switch shows what it reports afterwards.
    m_login->setCheckedQuietly(m_services.loginItem.isEnabled());
    // The text is set on every switch, but it is shown only when the result failed, so a success
    // hides any earlier failure.
    m_loginError->setText(QStringLiteral("Could not change the start at login: ") +
                          QString::fromStdString(result.error));
    m_loginError->setVisible(!result.ok());
}

void GeneralSettingsTab::addCornerSection()
{
    SettingsSection* section = addSection(QStringLiteral("Notch corner"));
    m_character = new SettingsPicker;
    // The two fixed rows come first, then one row per pack tagged by its id, so findData on the
    // stored id finds the matching row.
    m_character->addItem(QStringLiteral("None"), QString::fromLatin1(CharacterSettings::kNone));
    m_character->addItem(QStringLiteral("Usage"), QString::fromLatin1(CharacterSettings::kUsage));
    for (const NotchCharacter& character : m_services.characters)
        m_character->addItem(QString::fromStdString(character.manifest.name),
                             QString::fromStdString(character.id));
    section->addRow(QStringLiteral("Show in the notch"), m_character);
    m_usageNote = section->addNote(QStringLiteral("Shows the session window's quota as a ring."));

    // showCharacter runs right after the write, so the selection and the usage note update at
    // once.
    connect(m_character, &QComboBox::activated, this, [this](int index) {
        StoredSettings::selectedCharacterId.write(m_services.defaults,
                                                  m_character->itemData(index).toString().toStdString());
        showCharacter();
    });
    // A first visit stores the first pack, so the picker never rests on an empty choice.
    if (CharacterSettings::selectedId(m_services.defaults).empty() && !m_services.characters.empty())
        StoredSettings::selectedCharacterId.write(m_services.defaults, m_services.characters.front().id);
    m_watch = new DefaultsWatch(m_services.defaults, {StoredSettings::selectedCharacterId}, this);
    connect(m_watch, &DefaultsWatch::changed, this, &GeneralSettingsTab::showCharacter);
    showCharacter();
}

void GeneralSettingsTab::showCharacter()
{
    // The stored choice as it is: a pack that is gone matches no option and the picker shows none,
    // with nothing rewritten until the user picks one.
    const std::string shown = CharacterSettings::selectedId(m_services.defaults);
    {
        const QSignalBlocker blocker(m_character);
        // A stored id that matches no row gives -1, and the picker shows no selection.
        m_character->setCurrentIndex(m_character->findData(QString::fromStdString(shown)));
    }
    // The quota note appears only while the usage ring is the chosen corner content.
    m_usageNote->setVisible(shown == CharacterSettings::kUsage);
}

void GeneralSettingsTab::addRemovalSection()
{
    SettingsSection* section = addSection();
    m_remove = new QPushButton(QStringLiteral("Remove Velquist…"));
    m_remove->setProperty("destructive", true);
    m_remove->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    section->addRow(m_remove);
    // The note follows the same packaging flag that chooses the dialog's wording and button label.
    section->addNote(m_services.programsArePackaged
                         ? QStringLiteral("Cleans up its hooks and settings; your package manager removes "
                                          "the programs.")
                         : QStringLiteral("Moves itself to the Trash and cleans up its hooks."));
    connect(m_remove, &QPushButton::clicked, this, &GeneralSettingsTab::confirmRemoval);
}

void GeneralSettingsTab::confirmRemoval()
{
    // A second click while a confirmation is visible opens no second dialog.
    if (confirmation())
        return;
    auto* dialog = new QMessageBox(this);
    // The object name lets confirmation() find this dialog among the tab's children.
    dialog->setObjectName(QStringLiteral("removalConfirmation"));
    // The dialog deletes itself when closed, which is why confirmation() also checks visibility.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setWindowTitle(QStringLiteral("Remove Velquist"));
    // Plain text, so the package command in the details is shown literally.
    dialog->setTextFormat(Qt::PlainText);
    dialog->setText(QStringLiteral("Remove Velquist from this computer?"));
    QString details = QStringLiteral("Velquist will remove its hooks from every agent's config and stop "
                                     "launching at login. Your agents and their settings are untouched.");
    if (m_services.programsArePackaged)
        details += QStringLiteral("\n\nVelquist was installed by your package manager: its programs stay "
                                  "until you remove the package with it (for example \"sudo apt remove "
                                  "velquist\").");
    dialog->setInformativeText(details);
    QPushButton* remove = dialog->addButton(m_services.programsArePackaged
                                                ? QStringLiteral("Remove Hooks and Settings and Quit")
                                                : QStringLiteral("Move to Trash and Quit"),
                                            QMessageBox::DestructiveRole);
    QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    remove->setProperty("destructive", true);
    // Cancel is both the default and the escape button, so neither Enter nor Escape removes
    // anything.
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    // remove is a button owned by the dialog, and the connection ends with the dialog or the tab.
    // An empty removeEverything is skipped.
    connect(dialog, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* clicked) {
        if (clicked == remove && m_services.removeEverything)
            m_services.removeEverything();
    });
    // open() shows the dialog window-modal and returns at once; the outcome arrives only through
    // buttonClicked.
    dialog->open();
}

QMessageBox* GeneralSettingsTab::confirmation() const
{
    // A closed one is deleted on the next turn of the event loop; until then it no longer counts.
    for (QMessageBox* dialog :
         findChildren<QMessageBox*>(QStringLiteral("removalConfirmation"), Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace velquist
