/*
 * Builds the Opening section's picker and switch, writes each user change straight to the stored
 * defaults and then redraws from storage. A DefaultsWatch on the same two keys calls showStored
 * when they change elsewhere. showStored is the only path that sets the controls, and it sets them
 * without their signals, so showing a value never writes it back.
 */
#include "Settings/OpeningSettingsSection.h"

#include "Core/DefaultsWatch.h"
#include "Core/StoredSettings.h"
#include "Platform/UserDefaults.h"
#include "Settings/SettingsPicker.h"
#include "Settings/SettingsSwitch.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

namespace velquist {

OpeningSettingsSection::OpeningSettingsSection(UserDefaults& defaults, QWidget* parent)
    : SettingsSection(QStringLiteral("Opening"), parent), m_defaults(defaults), m_trigger(new SettingsPicker),
      m_watch(new DefaultsWatch(defaults, {StoredSettings::expandTrigger, StoredSettings::opensOnAttention},
                                this))
{
    m_trigger->addItem(QStringLiteral("When I hover it"), QStringLiteral("hover"));
    m_trigger->addItem(QStringLiteral("When I click it"), QStringLiteral("click"));
    addRow(QStringLiteral("Open the panel"), m_trigger);
    m_clickNote = addNote(QStringLiteral("Opens on a click; closes when the pointer leaves."));
    m_attention = addSwitch(QStringLiteral("Open on its own when an agent needs you"));
    m_attentionNote = addNote(QStringLiteral("Sounds and bar signals still announce."));

    // `activated` is emitted only for a choice the user makes, not for `setCurrentIndex`, so this
    // write never runs while showStored fills the picker.
    connect(m_trigger, &QComboBox::activated, this, [this](int index) {
        StoredSettings::expandTrigger.write(m_defaults, m_trigger->itemData(index).toString().toStdString());
        showStored();
    });
    // showStored uses setCheckedQuietly, so this handler runs only for the user's own toggle.
    connect(m_attention, &QAbstractButton::toggled, this, [this](bool on) {
        StoredSettings::opensOnAttention.write(m_defaults, on);
        showStored();
    });
    connect(m_watch, &DefaultsWatch::changed, this, &OpeningSettingsSection::showStored);
    showStored();
}

void OpeningSettingsSection::showStored()
{
    const auto trigger = StoredSettings::expandTrigger.stored(m_defaults);
    // An unknown text selects no row; the panel reads it as hover.
    const QString raw = QString::fromStdString(trigger.value_or("hover"));
    {
        // The blocker silences the picker's own index-change signals while the stored value is
        // shown.
        const QSignalBlocker blocker(m_trigger);
        // `findData` gives -1 for text matching no item's data, and index -1 clears the picker.
        m_trigger->setCurrentIndex(m_trigger->findData(raw));
    }
    m_clickNote->setVisible(raw == QLatin1String("click"));
    const bool opens = StoredSettings::opensOnAttention.read(m_defaults);
    m_attention->setCheckedQuietly(opens);
    // The note shows only while the switch is off, e.g. stored false makes it visible.
    m_attentionNote->setVisible(!opens);
}

} // namespace velquist
