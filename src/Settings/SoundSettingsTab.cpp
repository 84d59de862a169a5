/*
 * Builds the sound settings page from a SoundSettings object and keeps the two in step both ways.
 * Each control writes straight to the settings when the user moves it; the settings' changed
 * signal then calls refresh, which pushes every stored value back into the controls with their
 * signals blocked, so no write echoes back. Rows made of several widgets register a closure in
 * m_rowRefreshers, and refresh runs each of them. Without settings the page shows one line and
 * wires nothing; the player is optional and only the previews use it.
 */
#include "Settings/SoundSettingsTab.h"

#include "Settings/SettingsForm.h"
#include "Settings/SettingsPicker.h"
#include "Settings/SettingsSection.h"
#include "Settings/SettingsSwitch.h"
#include "Sound/SoundPlayer.h"
#include "Sound/SoundSettings.h"
#include "UI/Kit/GlyphButton.h"
#include "UI/Kit/GlyphLabel.h"
#include "UI/Kit/SettingsStyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velquist {

namespace {

// Rows a sound list shows before it scrolls, so it stays on a small screen.
constexpr int kVisibleSounds = 12;

// The fixed texts of an event row: the title labels the row and also names its picker and its
// preview for screen readers, and the subtitle sits beneath it.
struct EventTexts
{
    const char* title;
    const char* subtitle;
};

EventTexts textsFor(SoundEvent event)
{
    switch (event) {
    case SoundEvent::permission:
        return {"Permission needed", "An agent is blocked on your approval."};
    case SoundEvent::question:
        return {"Question asked", "An agent is waiting for an answer."};
    case SoundEvent::done:
        return {"Turn finished", "An agent finished its turn."};
    case SoundEvent::start:
        return {"Session started", "A new session appeared."};
    }
    // A value outside the four cases falls past the switch and gets empty texts.
    return {"", ""};
}

// A picker row's key for a choice; system names are kept verbatim after the prefix.
QString keyOf(const SoundChoice& choice)
{
    // Each kind of sound has its own prefix, so a built-in and a system sound of the same name
    // stay apart; anything that is neither becomes the "off" key.
    if (const auto* builtIn = std::get_if<SoundChoice::BuiltIn>(&choice.value))
        return QStringLiteral("builtIn:") + QString::fromStdString(builtIn->name);
    if (const auto* system = std::get_if<SoundChoice::System>(&choice.value))
        return QStringLiteral("system:") + QString::fromStdString(system->name);
    return QStringLiteral("off");
}

SoundChoice choiceOf(const QString& key)
{
    // The prefix lengths drive the cut: "builtIn:" is 8 characters and "system:" is 7, so
    // "system:chime" gives back the name "chime". Any other key, "off" included, decodes to off.
    if (key.startsWith(QStringLiteral("builtIn:")))
        return SoundChoice::builtIn(key.mid(8).toStdString());
    if (key.startsWith(QStringLiteral("system:")))
        return SoundChoice::system(key.mid(7).toStdString());
    return SoundChoice::off();
}

// The system names the user has chosen for some event, kept on offer whatever the theme holds.
std::vector<std::string> chosenSystemSounds(const SoundSettings& settings)
{
    // One entry per event whose choice is a system sound, in allSoundEvents order; two events
    // sharing a name add it twice.
    std::vector<std::string> chosen;
    for (const SoundEvent event : allSoundEvents) {
        const SoundChoice choice = settings.choice(event);
        if (const auto* system = std::get_if<SoundChoice::System>(&choice.value))
            chosen.push_back(system->name);
    }
    return chosen;
}

// One event's picker: Off, then the built-in sounds, then the system names that eventSounds gives
// from the theme's list and the chosen ones, each group behind a separator. Every item's data is
// its keyOf key, which the activation handler decodes and the row refresher looks up.
QComboBox* soundPicker(const SoundSettings& settings, const QString& accessibleName)
{
    auto* picker = new SettingsPicker;
    picker->setAccessibleName(accessibleName);
    picker->setMaxVisibleItems(kVisibleSounds);
    picker->addItem(QStringLiteral("Off"), keyOf(SoundChoice::off()));
    // Inserting at count() appends the separator after the last item.
    picker->insertSeparator(picker->count());
    for (const std::string& name : SoundCatalog::builtIn())
        picker->addItem(QString::fromStdString(SoundCatalog::readableName(name)),
                        keyOf(SoundChoice::builtIn(name)));
    picker->insertSeparator(picker->count());
    const auto names = SoundCatalog::system(settings.theme());
    for (const std::string& name : SoundCatalog::eventSounds(names, chosenSystemSounds(settings)))
        picker->addItem(QString::fromStdString(SoundCatalog::readableName(name)),
                        keyOf(SoundChoice::system(name)));
    // Every event's picker holds the same names, so all take the width of the longest.
    picker->setFixedWidth(std::max(140, picker->sizeHint().width()));
    return picker;
}

QLabel* bodyText(const QString& text)
{
    return SettingsSection::rowLabel(text);
}

constexpr int kTimePickerWidth = 64;

// Zero-pads to two places, so 5 becomes "05" and both pickers read like a clock.
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// "From" / "Until": an hour and a quarter-hour picker that split one count of minutes after midnight.
QWidget* timePicker(const QString& label, std::function<int()> read, std::function<void(int)> write,
                    std::vector<std::function<void()>>& refreshers)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* text = bodyText(label);
    layout->addWidget(text);
    layout->addStretch(1);
    auto* hours = new SettingsPicker;
    text->setBuddy(hours);
    hours->setAccessibleName(label + QStringLiteral(" hour"));
    // Item data is the number itself, so the handlers and findData work in hours and minutes
    // rather than in row indexes.
    for (int hour = 0; hour < 24; ++hour)
        hours->addItem(twoDigits(hour), hour);
    auto* minutes = new SettingsPicker;
    minutes->setAccessibleName(label + QStringLiteral(" minute"));
    for (const int minute : {0, 15, 30, 45})
        minutes->addItem(twoDigits(minute), minute);
    // 64 wide, or wider where the two digits, the window's padding and the chevron need more (a
    // larger font, a scaled screen): a cut digit reads as another. The row's stretch holds them at
    // the width they ask for, which follows the style the window gives them.
    hours->setMinimumWidth(kTimePickerWidth);
    minutes->setMinimumWidth(kTimePickerWidth);
    layout->addWidget(hours);
    layout->addWidget(bodyText(QStringLiteral(":")));
    layout->addWidget(minutes);

    // Replaces the hour and keeps the stored minute: with 22:30 stored (1350), picking 07 writes 7
    // * 60 + 1350 % 60 = 450. The value is read at activation, so it is the latest stored one.
    QObject::connect(hours, &QComboBox::activated, row, [hours, read, write](int index) {
        write(hours->itemData(index).toInt() * 60 + read() % 60);
    });
    // Keeps the hour and replaces the minute: 1350 / 60 * 60 = 1320, so picking 15 writes 1335
    // (22:15).
    QObject::connect(minutes, &QComboBox::activated, row, [minutes, read, write](int index) {
        write(read() / 60 * 60 + minutes->itemData(index).toInt());
    });
    // The refresher goes into the caller's list, so the tab's refresh also sets these pickers; it
    // holds the two widgets and its own copy of read.
    refreshers.push_back([hours, minutes, read] {
        const int value = read();
        // Blocking keeps these programmatic index changes away from anything listening on the
        // pickers' change signals; activated fires only on a user's choice anyway.
        const QSignalBlocker blockHours(hours), blockMinutes(minutes);
        // A stored minute off the quarter hours selects no row and stays as it is.
        hours->setCurrentIndex(hours->findData(value / 60));
        // Splits the stored count the same way the handlers join it: 1335 shows hour 22 and minute
        // 15.
        minutes->setCurrentIndex(minutes->findData(value % 60));
    });
    return row;
}

} // namespace

SoundSettingsTab::SoundSettingsTab(SoundSettings* settings, SoundPlayer* player, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    layout->addWidget(form);
    // Without settings nothing below is built; m_settings stays null, and refresh returns at once
    // for such a tab.
    if (!settings) {
        form->addLine(QStringLiteral("Sounds are available once the app has finished launching."));
        return;
    }

    SettingsSection* main = form->addSection();
    m_enabled = main->addSwitch(QStringLiteral("Play sounds"));
    auto* volumeRow = new QWidget;
    auto* volumeLayout = new QHBoxLayout(volumeRow);
    volumeLayout->setContentsMargins(0, 0, 0, 0);
    volumeLayout->setSpacing(10);
    volumeLayout->addWidget(bodyText(QStringLiteral("Volume")));
    m_volume = new QSlider(Qt::Horizontal);
    m_volume->setAccessibleName(QStringLiteral("Volume"));
    // The slider counts whole steps from 0 to kVolumeSteps; its handler divides them back into a
    // fraction from 0 to 1.
    m_volume->setRange(0, kVolumeSteps);
    volumeLayout->addWidget(m_volume, 1);
    main->addRow(volumeRow);
    main->setFooter(QStringLiteral(
        "Nothing plays while that terminal is in front, the screen is locked, or the notch is snoozed."));
    // A toggle writes the setting; the changed signal that follows refreshes the whole tab, which
    // is also what enables or disables the volume slider.
    connect(m_enabled, &SettingsSwitch::toggled, this, [this](bool on) { m_settings->setEnabled(on); });
    // valueChanged fires on every step while dragging and on key presses, so the setting follows
    // the slider live; refresh blocks this signal when it moves the slider itself.
    connect(m_volume, &QSlider::valueChanged, this,
            [this](int value) { m_settings->setVolume(double(value) / kVolumeSteps); });

    SettingsSection* events = form->addSection(QStringLiteral("Events"));
    // One row per event, in allSoundEvents order; each row gets its own picker, preview button and
    // refresher closure.
    for (const SoundEvent event : allSoundEvents) {
        const EventTexts texts = textsFor(event);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        rowLayout->setSpacing(10);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        QLabel* title = bodyText(QString::fromUtf8(texts.title));
        column->addWidget(title);
        column->addWidget(SettingsSection::calloutLabel(QString::fromUtf8(texts.subtitle)));
        rowLayout->addLayout(column, 1);
        rowLayout->addSpacing(8);
        QComboBox* picker = soundPicker(*settings, QString::fromUtf8(texts.title));
        title->setBuddy(picker);
        rowLayout->addWidget(picker);
        QToolButton* preview = new GlyphButton(QStringLiteral("play.circle"), QStringLiteral("Preview"));
        // A distinct object name per event, built from the event's string form, so each preview
        // can be found by name.
        preview->setObjectName(QStringLiteral("preview-") + QString::fromUtf8(toString(event).data()));
        // Four alike would be read alike: each says whose sound it plays.
        preview->setAccessibleName(QStringLiteral("Preview ") + QString::fromUtf8(texts.title));
        rowLayout->addWidget(preview);
        events->addRow(row);

        // The chosen item's key is decoded and stored for this event alone.
        connect(picker, &QComboBox::activated, this, [this, picker, event](int index) {
            m_settings->setChoice(choiceOf(picker->itemData(index).toString()), event);
        });
        // Read at the press, so the preview plays what is chosen now, whatever the switches say.
        connect(preview, &QToolButton::clicked, this, [this, player, event] {
            if (player)
                player->preview(m_settings->choice(event));
        });
        // Selects the stored choice's item by its key and greys out the preview while the choice
        // is off, as there is nothing to play.
        m_rowRefreshers.push_back([this, picker, preview, event] {
            const SoundChoice choice = m_settings->choice(event);
            const QSignalBlocker block(picker);
            picker->setCurrentIndex(picker->findData(keyOf(choice)));
            preview->setEnabled(choice != SoundChoice::off());
        });
    }

    SettingsSection* quiet = form->addSection(QStringLiteral("Quiet hours"));
    m_quietHours = quiet->addSwitch(QStringLiteral("Silence during quiet hours"));
    // Each time picker adds its refresher to m_rowRefreshers and its row to m_quietRows, so
    // refresh both sets its values and hides it while quiet hours are off.
    m_quietRows.push_back(quiet->addRow(timePicker(
        QStringLiteral("From"), [this] { return m_settings->quietStartMinutes(); },
        [this](int minutes) { m_settings->setQuietStartMinutes(minutes); }, m_rowRefreshers)));
    m_quietRows.push_back(quiet->addRow(timePicker(
        QStringLiteral("Until"), [this] { return m_settings->quietEndMinutes(); },
        [this](int minutes) { m_settings->setQuietEndMinutes(minutes); }, m_rowRefreshers)));
    // Shown only while quiet hours are on and isQuietNow says the present time falls inside them;
    // refresh decides this each time it runs.
    m_quietNow = quiet->addRow(SettingsSection::calloutGlyphLabel(
        QStringLiteral("moon.fill"), QStringLiteral("Quiet hours are active - sounds are muted")));
    quiet->setFooter(QStringLiteral("Mutes every sound between these times."));
    connect(m_quietHours, &SettingsSwitch::toggled, this,
            [this](bool on) { m_settings->setQuietHoursEnabled(on); });

    // Connected last, once every widget exists, so refresh never meets an unbuilt control; the
    // direct call then fills the controls before the page is first shown.
    connect(settings, &SoundSettings::changed, this, &SoundSettingsTab::refresh);
    refresh();
}

// Runs on every changed signal, including the ones this tab's own edits cause, and rewrites every
// control from the stored values.
void SoundSettingsTab::refresh()
{
    if (!m_settings)
        return;
    m_enabled->setCheckedQuietly(m_settings->isEnabled());
    {
        const QSignalBlocker block(m_volume);
        // The slider shows the stored value within its range; the value itself is never rewritten.
        m_volume->setValue(int(std::lround(std::clamp(m_settings->volume(), 0.0, 1.0) * kVolumeSteps)));
    }
    // Volume can be edited only while sounds are enabled at all.
    m_volume->setEnabled(m_settings->isEnabled());
    m_quietHours->setCheckedQuietly(m_settings->quietHoursEnabled());
    // The event rows and the two time pickers, in the order they were built.
    for (const auto& refreshRow : m_rowRefreshers)
        refreshRow();
    for (QWidget* row : m_quietRows)
        row->setVisible(m_settings->quietHoursEnabled());
    m_quietNow->setVisible(m_settings->quietHoursEnabled() && m_settings->isQuietNow());
}

} // namespace velquist
