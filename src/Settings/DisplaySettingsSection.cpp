/*
 * Builds the display part of the settings: a placement picker and two switches, each bound to one
 * stored key. A user action writes straight to the defaults. The DefaultsWatch then calls
 * showStored, which moves the controls with their signals blocked or quietly, so a refresh never
 * writes a value back. The screen rows come from screenOptions and are rebuilt by reloadScreens
 * whenever a screen is added, removed or changes geometry. fillPicker must run before showStored
 * so that the stored tag can find its row.
 */
#include "Settings/DisplaySettingsSection.h"

#include "Core/DefaultsWatch.h"
#include "Core/StoredSettings.h"
#include "Platform/ScreenProvider.h"
#include "Platform/UserDefaults.h"
#include "Settings/SettingsPicker.h"
#include "Settings/SettingsSwitch.h"
#include "UI/Kit/SettingsStyle.h"
#include "Windows/DisplayIdentity.h"
#include "Windows/NotchPlacement.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <algorithm>

namespace velquist {

namespace {

// The stored tags of the two rows that name no screen; showStored falls back to kAllDisplays when
// nothing is stored.
constexpr const char* kAllDisplays = "allDisplays";
constexpr const char* kLastClicked = "lastClicked";

} // namespace

// m_fullScreen and m_idle start null and are created by addSwitch in the body before anything
// reads them. The watch covers all three keys, so a change made anywhere refreshes this section.
DisplaySettingsSection::DisplaySettingsSection(UserDefaults& defaults, const ScreenProvider& screens,
                                               QWidget* parent)
    : SettingsSection({}, parent), m_defaults(defaults), m_screenProvider(screens),
      m_picker(new SettingsPicker), m_fullScreen(nullptr), m_idle(nullptr),
      m_watch(new DefaultsWatch(
          defaults,
          {StoredSettings::displayMode, StoredSettings::hidesOverFullScreen, StoredSettings::hidesWhenIdle},
          this))
{
    m_picker->setMinimumWidth(180);
    addRow(QStringLiteral("Show notch on"), m_picker);
    m_fullScreen = addSwitch(QStringLiteral("Hide over full-screen apps"));
    addNote(QStringLiteral("Appears anyway when an agent needs you."));
    m_idle = addSwitch(QStringLiteral("Hide when nothing needs you"));
    addNote(QStringLiteral("Hover the notch area to bring it back."));

    // activated fires only for a user choice, not for setCurrentIndex. The separator row carries
    // no data, so its empty tag is ignored rather than stored.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QString tag = m_picker->itemData(index).toString();
        if (!tag.isEmpty())
            StoredSettings::displayMode.write(m_defaults, tag.toStdString());
    });
    connect(m_fullScreen, &QAbstractButton::toggled, this,
            [this](bool on) { StoredSettings::hidesOverFullScreen.write(m_defaults, on); });
    connect(m_idle, &QAbstractButton::toggled, this,
            [this](bool on) { StoredSettings::hidesWhenIdle.write(m_defaults, on); });
    connect(m_watch, &DefaultsWatch::changed, this, &DisplaySettingsSection::showStored);

    // Fills the rows and shows the stored values before any screen signal is connected.
    reloadScreens();
    watchScreens();
}

QString DisplaySettingsSection::screenName(const ScreenInfo& screen)
{
    // Maker and model are joined with a space and then trimmed. For example, maker "X" with an
    // empty model gives "X"; if both are empty, the result is empty and the connector name is
    // used.
    const QString described = QStringList{screen.manufacturer, screen.model}.join(QLatin1Char(' ')).trimmed();
    return described.isEmpty() ? screen.connector : described;
}

std::vector<DisplaySettingsSection::ScreenOption>
DisplaySettingsSection::screenOptions(const std::vector<ScreenInfo>& screens,
                                      const std::optional<std::string>& displayMode)
{
    std::vector<ScreenOption> options;
    for (const ScreenInfo& screen : screens) {
        // A screen with no derivable identity gets no row, because there is no tag that could be
        // stored for it.
        const auto id = DisplayIdentity::id(ScreenDescription::from(screen));
        if (!id)
            continue;
        options.push_back(
            {QString::fromStdString(NotchPlacement::display(*id).stored()), screenName(screen), true});
    }
    const NotchPlacement placement(displayMode);
    // A stored builtInOnly value is kept as its own row, marked not attached, rather than being
    // mapped to a screen here.
    if (placement.kind == NotchPlacement::Kind::builtInOnly) {
        options.push_back({QStringLiteral("builtInOnly"), QStringLiteral("Built-in display"), false});
    } else if (placement.kind == NotchPlacement::Kind::display) {
        // If the stored display tag equals an attached screen's tag, that row already serves it.
        // Otherwise one unattached row named "Display" is added. All-displays, last-clicked and
        // unknown values add no row.
        const QString tag = QString::fromStdString(placement.stored());
        const bool attached = std::any_of(options.begin(), options.end(),
                                          [&tag](const ScreenOption& option) { return option.tag == tag; });
        if (!attached)
            options.push_back({tag, QStringLiteral("Display"), false});
    }
    return options;
}

void DisplaySettingsSection::reloadScreens()
{
    // Uses the raw stored value, which may be absent, so the extra row follows exactly what is
    // stored.
    m_screens = screenOptions(m_screenProvider.screens(), StoredSettings::displayMode.stored(m_defaults));
    fillPicker();
    showStored();
}

void DisplaySettingsSection::fillPicker()
{
    // Signals are blocked while the rows are cleared and refilled, so listeners see no
    // intermediate index changes.
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    m_picker->addItem(QStringLiteral("All displays"), QString::fromLatin1(kAllDisplays));
    m_picker->addItem(QStringLiteral("Wherever I last clicked"), QString::fromLatin1(kLastClicked));
    // The separator is added only when screen rows follow it; it sits at index 2, so the screen
    // rows start at index 3.
    if (!m_screens.empty())
        m_picker->insertSeparator(m_picker->count());
    for (const ScreenOption& screen : m_screens) {
        m_picker->addItem(screen.isAttached ? screen.name : screen.name + QLatin1String(notConnectedSuffix),
                          screen.tag);
        // count() - 1 is the row just added; an unattached row gets both the suffix and the
        // secondary colour.
        if (!screen.isAttached)
            m_picker->setItemData(m_picker->count() - 1, SettingsStyle::secondaryText(), Qt::ForegroundRole);
    }
}

void DisplaySettingsSection::showStored()
{
    // An unknown value selects no row; the panels read it as all displays.
    const auto stored = StoredSettings::displayMode.stored(m_defaults);
    // An absent value reads as all displays. A stored value with no matching row makes findData
    // return -1, which leaves no row selected.
    const QString placement = QString::fromStdString(stored.value_or(kAllDisplays));
    {
        const QSignalBlocker blocker(m_picker);
        m_picker->setCurrentIndex(m_picker->findData(placement));
    }
    // The switches are set through their quiet setter, so showing a stored value is not treated as
    // a user toggle.
    m_fullScreen->setCheckedQuietly(StoredSettings::hidesOverFullScreen.read(m_defaults));
    m_idle->setCheckedQuietly(StoredSettings::hidesWhenIdle.read(m_defaults));
}

void DisplaySettingsSection::watchScreens()
{
    // The connections use this as their context, so they end when the section is destroyed. The
    // lambda is copied into the screenAdded handler so that later screens get the same geometry
    // connection.
    const auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &DisplaySettingsSection::reloadScreens);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    // A newly added screen is already in the screen list when this is announced, so the rows are
    // rebuilt at once.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        reloadScreens();
    });
    // Queued: the screen list still holds the screen while this is announced.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &DisplaySettingsSection::reloadScreens,
            Qt::QueuedConnection);
}

} // namespace velquist
