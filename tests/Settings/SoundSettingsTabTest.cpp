/*
 * Tests the sounds tab against SoundSettings kept on in-memory defaults, a manual clock and an
 * output that records what it plays. The fixture writes three built-in .wav files and three theme
 * .oga files into a temporary folder. It then creates the settings, then the player that reads
 * them, then the tab that uses both, and shows the tab. Tests find controls by their label or
 * name, drive them, and check the settings, the defaults' save count and what the output recorded.
 * They also change the settings directly and check that the controls follow without writing
 * anything back.
 */
#include "Settings/SoundSettingsTab.h"
#include "Core/StoredSettings.h"
#include "Sound/SoundPlayer.h"
#include "Sound/SoundSettings.h"
#include "support/ManualScheduler.h"
#include "support/MemoryDefaults.h"
#include "support/RecordingSoundOutput.h"
#include "support/WidgetFinder.h"
#include "support/base/TemporaryFolder.h"

#include "Settings/SettingsSwitch.h"
#include "UI/Kit/SettingsStyle.h"
#include <QDateTime>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>
#include <fstream>
#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
namespace fs = std::filesystem;

namespace {

// A sound tab on in-memory defaults, with built-in and system sound folders of its own and a player
// that records what it plays.
class SoundSettingsTabTest : public ::testing::Test
{
  protected:
    SoundSettingsTabTest()
    {
        fs::create_directories(builtIns());
        fs::create_directories(systemSounds());
        // The file names become list rows. ask, done and tap show as Ask, Done and Tap, and
        // alarm-clock-elapsed shows as "Alarm clock elapsed".
        for (const char* name : {"ask", "done", "tap"})
            std::ofstream(builtIns() / (std::string(name) + ".wav")) << "RIFF";
        for (const char* name : {"bell", "message", "alarm-clock-elapsed"})
            std::ofstream(systemSounds() / (std::string(name) + ".oga")) << "OggS";
        // The theme is named "chosen" and its one folder is systemSounds, so theme sounds that are
        // played report the theme "chosen".
        settings = std::make_unique<SoundSettings>(defaults, clock, SoundTheme("chosen", {systemSounds()}));
        player = std::make_unique<SoundPlayer>(*settings, output, builtIns());
        tab = std::make_unique<SoundSettingsTab>(settings.get(), player.get());
        tab->resize(480, 600);
        tab->show();
    }

    fs::path builtIns() const { return folder.path() / "sounds"; }
    fs::path systemSounds() const { return folder.path() / "theme"; }
    QComboBox& picker(const char* title) { return *findNamed<QComboBox>(*tab, QString::fromUtf8(title)); }
    QToolButton& preview(const char* event)
    {
        // A preview button is found by its object name, "preview-" followed by the event's name.
        return *tab->findChild<QToolButton*>(QStringLiteral("preview-") + QString::fromUtf8(event));
    }
    SettingsSwitch& toggle(const char* text)
    {
        return *findNamed<SettingsSwitch>(*tab, QString::fromUtf8(text));
    }
    QComboBox& time(const char* label) { return *findNamed<QComboBox>(*tab, QString::fromUtf8(label)); }
    // Gives false for null. isVisibleTo is relative to the tab, so a control is shown if the tab
    // would display it.
    bool shown(const QWidget* widget) const { return widget && widget->isVisibleTo(tab.get()); }
    // The minute of the day the settings' clock reads, in local time as quiet hours count it.
    int minuteNow() const
    {
        // Converts the manual clock's time to milliseconds since the epoch and reads it as local
        // time. For example, 23:15 gives 23*60+15 = 1395.
        const QTime now =
            QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count())
                .time();
        return now.hour() * 60 + now.minute();
    }

    TemporaryFolder folder;
    ManualScheduler clock;
    MemoryDefaults defaults;
    RecordingSoundOutput output;
    std::unique_ptr<SoundSettings> settings;
    std::unique_ptr<SoundPlayer> player;
    // Members are destroyed in reverse order, so the tab goes first, then the player, then the
    // settings. The tab never outlives what it points at.
    std::unique_ptr<SoundSettingsTab> tab;
};

TEST(SoundSettingsTabNoticeTest, WithoutSettingsOnlyTheLaunchNoticeShows)
{
    // With null settings and a null player, only the launch notice is built: there are no switches
    // and no pickers.
    SoundSettingsTab tab(nullptr, nullptr);
    EXPECT_NE(
        findNamed<QLabel>(tab, QStringLiteral("Sounds are available once the app has finished launching.")),
        nullptr);
    EXPECT_TRUE(tab.findChildren<SettingsSwitch*>().isEmpty());
    EXPECT_TRUE(tab.findChildren<QComboBox*>().isEmpty());
}

TEST_F(SoundSettingsTabTest, AFreshInstallShowsTheDefaultsAndShowingWritesNothing)
{
    EXPECT_TRUE(toggle("Play sounds").isChecked());
    // The slider runs at 1000 steps per unit of volume, so a volume of 0.7 reads 700 and 0.25
    // reads 250.
    EXPECT_EQ(findNamed<QSlider>(*tab, QStringLiteral("Volume"))->value(), 700);
    EXPECT_EQ(picker("Permission needed").currentText(), "Ask");
    EXPECT_EQ(picker("Question asked").currentText(), "Ask");
    EXPECT_EQ(picker("Turn finished").currentText(), "Done");
    EXPECT_EQ(picker("Session started").currentText(), "Off");
    EXPECT_FALSE(preview("start").isEnabled());
    EXPECT_TRUE(preview("permission").isEnabled());
    // Built-in and theme sounds alike, named as people read them.
    EXPECT_EQ(rowsOf(picker("Permission needed")),
              QStringList({"Off", "-", "Ask", "Done", "Tap", "-", "Alarm clock elapsed", "Bell", "Message"}));
    EXPECT_FALSE(toggle("Silence during quiet hours").isChecked());
    EXPECT_FALSE(shown(&time("From hour")));
    // Only showing the tab must not save anything: the save count is zero and no sound settings
    // key is stored.
    EXPECT_EQ(defaults.saveCount(), 0);
    EXPECT_FALSE(defaults.value(StoredSettings::soundSettings.key).has_value());

    // Turning quiet hours on reveals the time pickers at the default 23:00 to 08:00. Minutes are
    // offered only in quarter hours.
    toggle("Silence during quiet hours").click();
    EXPECT_TRUE(settings->quietHoursEnabled());
    EXPECT_TRUE(shown(&time("From hour")));
    EXPECT_EQ(time("From hour").currentText(), "23");
    EXPECT_EQ(time("From minute").currentText(), "00");
    EXPECT_EQ(time("Until hour").currentText(), "08");
    EXPECT_EQ(time("Until minute").currentText(), "00");
    EXPECT_EQ(rowsOf(time("Until minute")), QStringList({"00", "15", "30", "45"}));
}

TEST_F(SoundSettingsTabTest, TurningSoundsOffDisablesOnlyTheVolumeAndPreviewStillSounds)
{
    QSlider& volume = *findNamed<QSlider>(*tab, QStringLiteral("Volume"));
    volume.setFocus();
    // End moves the slider to its maximum of 1000, which is a volume of 1.0.
    QTest::keyClick(&volume, Qt::Key_End);
    EXPECT_DOUBLE_EQ(settings->volume(), 1.0);
    EXPECT_TRUE(output.played().empty()) << "moving the volume plays nothing";

    // With sounds off, only the volume slider is disabled. Pickers and previews stay usable, and a
    // preview still plays at the stored volume.
    toggle("Play sounds").click();
    EXPECT_FALSE(settings->isEnabled());
    EXPECT_FALSE(volume.isEnabled());
    EXPECT_TRUE(picker("Turn finished").isEnabled());
    ASSERT_TRUE(preview("done").isEnabled());

    QTest::mouseClick(&preview("done"), Qt::LeftButton);
    ASSERT_EQ(output.played().size(), 1u);
    EXPECT_EQ(output.played()[0].file, builtIns() / "done.wav");
    EXPECT_DOUBLE_EQ(output.played()[0].volume, 1.0);
}

TEST_F(SoundSettingsTabTest, ChoosingASoundStoresItAndPreviewPlaysIt)
{
    // Choosing Off also disables that event's preview.
    choose(picker("Permission needed"), QStringLiteral("Off"));
    EXPECT_EQ(settings->choice(SoundEvent::permission), SoundChoice::off());
    EXPECT_FALSE(preview("permission").isEnabled());

    choose(picker("Permission needed"), QStringLiteral("Bell"));
    EXPECT_EQ(settings->choice(SoundEvent::permission), SoundChoice::system("bell"));
    ASSERT_TRUE(preview("permission").isEnabled());
    QTest::mouseClick(&preview("permission"), Qt::LeftButton);
    ASSERT_EQ(output.played().size(), 1u);
    // A theme sound is played by its event name within the theme, not by a file path.
    EXPECT_EQ(output.played()[0].event, "bell");
    EXPECT_EQ(output.played()[0].theme, "chosen");

    // Choosing the default still stores it, as an explicit entry.
    choose(picker("Turn finished"), QStringLiteral("Done"));
    // Choosing a sound that equals the default still adds an entry to choices().
    EXPECT_EQ(settings->choices().count(SoundEvent::done), 1u);
}

TEST_F(SoundSettingsTabTest, AChoiceTheListCannotOfferSelectsNoRowAndIsKept)
{
    // A stored choice with no matching row selects index -1. Previewing it plays nothing, and the
    // stored choice stays as it is.
    settings->setChoice(SoundChoice::system("removed"), SoundEvent::question);
    EXPECT_EQ(picker("Question asked").currentIndex(), -1);
    QTest::mouseClick(&preview("question"), Qt::LeftButton);
    EXPECT_TRUE(output.played().empty());
    EXPECT_EQ(settings->choice(SoundEvent::question), SoundChoice::system("removed"));
}

TEST_F(SoundSettingsTabTest, TheTimePickersKeepTheOtherHalfOfTheTime)
{
    toggle("Silence during quiet hours").click();
    struct Case
    {
        const char* picker;
        int storedStart;
        int storedEnd;
        QString choice;
        int expectedStart;
        int expectedEnd;
        const char* minutePicker;
        QString shownMinute; // empty: no minute row selected
    };
    // Times are minutes after midnight. Case one: the end is 510 (08:30), and choosing hour 07
    // gives 7*60+30 = 450 with the minute still 30. Case two: the start is 1380 (23:00), and
    // minute 45 gives 1425. Case three: the start is 1385 (23:05), and hour 22 gives 22*60+5 =
    // 1325. The minute picker shows no row because 05 is not a quarter hour. Each case sets both
    // stored times first.
    const Case cases[] = {
        {"Until hour", 1380, 510, "07", 1380, 450, "Until minute", "30"},
        {"From minute", 1380, 480, "45", 1425, 480, "From minute", "45"},
        // A time off the quarter hours shows no minute and keeps it when the hour changes.
        {"From hour", 1385, 480, "22", 1325, 480, "From minute", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picker);
        settings->setQuietStartMinutes(c.storedStart);
        settings->setQuietEndMinutes(c.storedEnd);
        choose(time(c.picker), c.choice);
        EXPECT_EQ(settings->quietStartMinutes(), c.expectedStart);
        EXPECT_EQ(settings->quietEndMinutes(), c.expectedEnd);
        EXPECT_EQ(time(c.minutePicker).currentText(), c.shownMinute);
    }
}

TEST_F(SoundSettingsTabTest, TheMoonLineShowsOnlyInsideTheQuietPeriod)
{
    const QString moon = QStringLiteral("Quiet hours are active - sounds are muted");
    toggle("Silence during quiet hours").click();
    const int now = minuteNow();
    // A period from an hour before now to an hour after, wrapped into 0–1439. For example, now =
    // 30 gives a start of 1410 and an end of 90, crossing midnight.
    settings->setQuietStartMinutes((now + 1440 - 60) % 1440);
    settings->setQuietEndMinutes((now + 60) % 1440);
    EXPECT_TRUE(shown(findNamed<QWidget>(*tab, moon)));

    // A start equal to the end leaves an empty period.
    settings->setQuietEndMinutes(settings->quietStartMinutes());
    EXPECT_FALSE(shown(findNamed<QWidget>(*tab, moon))) << "an empty period is never quiet";

    settings->setQuietEndMinutes((now + 60) % 1440);
    // Turning quiet hours off hides the muted line and the time pickers.
    toggle("Silence during quiet hours").click();
    EXPECT_FALSE(shown(findNamed<QWidget>(*tab, moon)));
    EXPECT_FALSE(shown(&time("From hour")));
}

TEST_F(SoundSettingsTabTest, AnOutsideChangeMovesTheControlsWithoutWritingBack)
{
    settings->setVolume(0.25);
    settings->setEnabled(false);
    // The baseline is taken after the direct setters, so only a write-back by the tab would raise
    // the count.
    const int saves = defaults.saveCount();
    EXPECT_EQ(findNamed<QSlider>(*tab, QStringLiteral("Volume"))->value(), 250);
    EXPECT_FALSE(toggle("Play sounds").isChecked());
    EXPECT_EQ(defaults.saveCount(), saves);
}

} // namespace

TEST_F(SoundSettingsTabTest, TimePickersShowTheirTwoDigitsWholeClearOfTheChevron)
{
    // Styled as the settings window styles it, padding and all.
    SettingsStyle::apply(*tab);
    toggle("Silence during quiet hours").click();
    // Lets the pickers be laid out under the new style before they are measured.
    QCoreApplication::processEvents();
    for (const char* name : {"From hour", "From minute", "Until hour", "Until minute"}) {
        SCOPED_TRACE(name);
        QComboBox& picker = time(name);
        EXPECT_GE(picker.width(), 64);
        QStyleOptionComboBox option;
        option.initFrom(&picker);
        const QRect field = picker.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, &picker);
        // The widest two digits, and where the drawn chevron begins (8 wide, 9 from the right).
        const int digits = picker.fontMetrics().horizontalAdvance(QStringLiteral("00"));
        EXPECT_GE(field.width(), digits);
        // The end of the digits must fall before the chevron. For example, at a width of 64 the
        // digits must end by x = 47.
        EXPECT_LE(field.left() + digits, picker.width() - 9 - 8);
    }
}

TEST_F(SoundSettingsTabTest, EachPreviewIsNamedForItsEvent)
{
    const std::pair<const char*, const char*> previews[] = {{"permission", "Preview Permission needed"},
                                                            {"question", "Preview Question asked"},
                                                            {"done", "Preview Turn finished"},
                                                            {"start", "Preview Session started"}};
    for (const auto& [event, name] : previews) {
        // The accessible name is "Preview " followed by the row's title, while the tooltip is only
        // "Preview".
        EXPECT_EQ(preview(event).accessibleName(), QString::fromUtf8(name));
        EXPECT_EQ(preview(event).toolTip(), "Preview");
    }
}
