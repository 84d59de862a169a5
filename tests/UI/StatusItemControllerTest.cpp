/*
 * Tests the controller behind the app's status icon and menu: how it picks the icon's ink by
 * grabbing the screen around the tray, fades the icon under privacy mode, and lays out and runs
 * its menu. They also cover the fallbacks when there is no tray (a menu bar in the settings
 * window, or the shell's status item), and the alerts for installing hooks and for window access.
 * Every test builds its controller through the fixture's `make()`, which wires each service to a
 * counter or to the shared `AttentionWorld`. It also answers each alert with the button named in
 * `answer` and records it as "text | informative text".
 */
#include "UI/StatusItemController.h"
#include "support/AttentionWorld.h"
#include "support/RecordingScreenGrabber.h"
#include "support/RecordingShellStatusItem.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"
#include "support/base/TemporaryFolder.h"

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <fstream>
#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
namespace fs = std::filesystem;

namespace {

// A solid 22×22 square, so the middle pixel of the tray icon reads back this exact colour. White
// is the normal ink, and black is passed for the light-tray picture.
QIcon plainIcon(const QColor& colour = Qt::white)
{
    QPixmap pixmap(22, 22);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// The icon the tray shows, as one pixel of its middle.
QColor shownColour(StatusItemController& controller)
{
    // Pixel (11, 11) is the centre of a 22×22 render. A privacy fade shows in its alpha while its
    // rgb stays the ink.
    return controller.trayIcon().icon().pixmap(QSize(22, 22)).toImage().pixelColor(11, 11);
}

// The menu's items as the user reads them: "-" for a separator, a leading "!" when disabled and a
// trailing " [x]" when checked.
QStringList itemsOf(const QMenu& menu)
{
    // For example, the disabled version line reads "!Velquist dev" and a checked privacy item
    // reads "Privacy Mode [x]".
    QStringList items;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            items << "-";
            continue;
        }
        items << (action->isEnabled() ? "" : "!") + action->text() + (action->isChecked() ? " [x]" : "");
    }
    return items;
}

// Fixture shared by the controller tests: the service lambdas capture `this` and bump or read
// these fields, so a test steers the controller by setting fields and checks it by reading
// counters.
class StatusItemControllerTest : public ::testing::Test
{
  protected:
    StatusItemControllerTest()
    {
        // The hook target is derived from home paths under the temporary folder, and its config
        // and backup are then pointed into a "claude" folder there, so install tests read and
        // write files beneath the world's folder.
        target = HookInstaller::claudeTarget(HomePaths(world.folder.path()), world.defaults);
        target.configURL = world.folder.path() / "claude" / "settings.json";
        target.backupURL = world.folder.path() / "claude" / "settings.json.velquist.bak";
    }

    std::unique_ptr<StatusItemController> make(bool tray = true)
    {
        StatusItemController::Services services;
        services.icon = plainIcon();
        services.lightTrayIcon = plainIcon(Qt::black);
        services.iconName = QStringLiteral("velquist-status-symbolic");
        services.privacy = &world.privacy;
        services.coordinator = &world.coordinator;
        // These services read the fields when called, not when wired. So a change made after
        // `make()`, such as `windowAccess = false`, is seen by the next menu action.
        services.claudeTarget = [this] { return target; };
        services.windowAccess = [this] { return windowAccess; };
        services.replayIntro = [this] { ++introStarts; };
        services.openSettings = [this] { ++settingsOpened; };
        services.quit = [this] { ++quits; };
        // `tray` is captured by value; false sends the controller down the no-tray paths (menu bar
        // and shell item).
        services.trayAvailable = [tray] { return tray; };
        services.shellItem = &shellItem;
        auto controller = std::make_unique<StatusItemController>(std::move(services), world.clock, screen);
        // Every alert is noted and answered with the button the test chose.
        QObject::connect(controller.get(), &StatusItemController::alertShown, controller.get(),
                         [this](QMessageBox* alert) {
                             alerts << alert->text() + " | " + alert->informativeText();
                             alertsOnTop.push_back(alert->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
                             // Queued with zero delay so the click happens once the alert is
                             // running rather than inside `alertShown`. A lone button is clicked
                             // whatever `answer` says. If no button matches, the failure is
                             // recorded and the alert rejected so the test does not wait on it.
                             QTimer::singleShot(0, alert, [this, alert] {
                                 for (QAbstractButton* button : alert->buttons()) {
                                     // `remove('&')` drops mnemonic markers, so "&Install" matches
                                     // an answer of "Install".
                                     if (button->text().remove('&') == answer ||
                                         alert->buttons().size() == 1) {
                                         button->click();
                                         return;
                                     }
                                 }
                                 ADD_FAILURE() << "no button " << answer.toStdString();
                                 alert->reject();
                             });
                         });
        // Brings the menu item and icon in line with the guard's current state before the test
        // looks at them.
        controller->refreshPrivacyItem();
        return controller;
    }

    // Finds a menu action by its exact text and throws when none matches, so a misspelled title
    // fails the test.
    QAction& item(StatusItemController& controller, const QString& title)
    {
        for (QAction* action : controller.menu().actions()) {
            if (action->text() == title)
                return *action;
        }
        throw std::runtime_error("no menu item " + title.toStdString());
    }

    AttentionWorld world;
    HookInstallTarget target;
    bool windowAccess = true;
    int introStarts = 0;
    int settingsOpened = 0;
    int quits = 0;
    QString answer;
    QStringList alerts;
    // Parallel to `alerts`: entry i tells whether alert i carried the stay-on-top flag.
    std::vector<bool> alertsOnTop;
    RecordingScreenGrabber screen;
    RecordingShellStatusItem shellItem;
};

// The shell's menu as the user reads it, as `itemsOf` reads ours.
QStringList itemsOf(const std::vector<ShellStatusItem::Entry>& entries)
{
    // An entry with no checked value counts as unchecked, so the strings match those
    // `itemsOf(QMenu)` gives for the same menu.
    QStringList items;
    for (const auto& entry : entries)
        items << (entry.separator ? QStringLiteral("-")
                                  : (entry.enabled ? "" : "!") + entry.label +
                                        (entry.checked.value_or(false) ? " [x]" : ""));
    return items;
}

TEST_F(StatusItemControllerTest, TheIconSuitsItsTrayAndFadesVisiblyUnderPrivacy)
{
    struct Case
    {
        const char* name;
        std::optional<QColor> background;
        QColor ink;
    };
    const Case cases[] = {
        {"unknown tray", std::nullopt, Qt::white},
        {"dark panel", QColor(0x2b, 0x2b, 0x2b), Qt::white},
        {"light tray", QColor(0xdc, 0xda, 0xd5), Qt::black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null image stands for a tray whose background cannot be read; only the other cases
        // fill it with a colour.
        screen.shown = QImage();
        if (c.background)
            screen.fill(*c.background);
        auto controller = make();
        controller->refreshTrayColours();
        const QColor normal = shownColour(*controller);
        EXPECT_EQ(normal.rgb(), c.ink.rgb());
        EXPECT_EQ(normal.alpha(), 255);
        // The last grabbed area must be exactly the icon's geometry, so the ink is judged against
        // the tray and not elsewhere on screen.
        EXPECT_EQ(screen.areas.back(), controller->trayIcon().geometry()) << "the screen around the icon";

        world.privacy.setActive(true);
        controller->refreshPrivacyItem();
        const QColor dimmed = shownColour(*controller);
        EXPECT_EQ(dimmed.rgb(), c.ink.rgb()) << "the same ink, faded";
        // 255 × 0.4 = 102, so the faded alpha must be 102 or less.
        EXPECT_LE(dimmed.alpha(), 255 * 0.4);
        world.privacy.setActive(false);
        controller->refreshPrivacyItem();
        EXPECT_EQ(shownColour(*controller).alpha(), 255);
    }
}

TEST_F(StatusItemControllerTest, LooksAtTheTrayWheneverItAppearsOrChanges)
{
    using namespace std::chrono_literals;
    auto controller = make();
    // The first look comes only after a short delay (250 ms here), so none is taken at
    // construction.
    EXPECT_TRUE(screen.areas.empty()) << "nothing is painted around the icon before the tray embeds it";
    world.clock.advance(250ms);
    EXPECT_EQ(screen.areas.size(), 1u);
    EXPECT_EQ(shownColour(*controller).rgb(), QColor(Qt::white).rgb())
        << "an unreadable tray keeps the white ink";

    // A tray that starts long after us (autostart at login) with a light background.
    world.clock.advance(1h);
    screen.fill(QColor(0xdc, 0xda, 0xd5));
    // Each later look comes one `kTrayLookInterval` apart, so a tray that changes is caught at the
    // next look.
    world.clock.advance(StatusItemController::kTrayLookInterval);
    EXPECT_EQ(shownColour(*controller).rgb(), QColor(Qt::black).rgb());
    // The desktop turns dark.
    screen.fill(QColor(0x2b, 0x2b, 0x2b));
    world.clock.advance(StatusItemController::kTrayLookInterval);
    EXPECT_EQ(shownColour(*controller).rgb(), QColor(Qt::white).rgb());

    // A controller that goes, or stops looking, leaves no look behind.
    const std::size_t looks = screen.areas.size();
    // Replaces the old controller and then destroys the new one before its first look.
    controller = make();
    controller.reset();
    world.clock.advance(1h);
    controller = make();
    controller->stopTrayLooks();
    world.clock.advance(1h);
    EXPECT_EQ(screen.areas.size(), looks);
}

// The icon carries its theme name as well as its pictures. Under privacy the name is dropped, so
// nothing can show the undimmed symbolic icon in its place.
TEST_F(StatusItemControllerTest, OffersTheSymbolicIconByNameBesideItsPictures)
{
    screen.fill(QColor(0xdc, 0xda, 0xd5));
    auto controller = make();
    controller->refreshTrayColours();
    EXPECT_EQ(controller->trayIcon().icon().name(), "velquist-status-symbolic");
    EXPECT_EQ(shownColour(*controller).rgb(), QColor(Qt::black).rgb()) << "the pictures for its tray";
    world.privacy.setActive(true);
    controller->refreshPrivacyItem();
    EXPECT_TRUE(controller->trayIcon().icon().name().isEmpty())
        << "faded under privacy, only the pictures can say so";
}

TEST(StatusItemVersionTest, VersionLine)
{
    // An empty version string falls back to "dev".
    EXPECT_EQ(StatusItemController::versionLine(QString()), "Velquist dev");
    EXPECT_EQ(StatusItemController::versionLine(QStringLiteral("1.4.2")), "Velquist 1.4.2");
}

TEST_F(StatusItemControllerTest, TheMenuListsItsItemsInOrder)
{
    auto controller = make();
    // Separators count as items, so "Privacy Mode" sits at index 7, the index the privacy test
    // reads.
    EXPECT_EQ(itemsOf(controller->menu()),
              QStringList({"!Velquist dev", "!Check for Updates…", "-", "Install Claude Code Hooks…",
                           "Grant Window Access…", "Replay Intro", "-", "Privacy Mode", "-", "Settings…",
                           "Quit Velquist"}));
    // In the tray the menu belongs to no window: no key would reach it, so none is shown.
    EXPECT_TRUE(item(*controller, "Settings…").shortcut().isEmpty());
    EXPECT_TRUE(item(*controller, "Quit Velquist").shortcut().isEmpty());
    item(*controller, "Quit Velquist").trigger();
    item(*controller, "Replay Intro").trigger();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(introStarts, 1);
}

TEST_F(StatusItemControllerTest, WithATrayTheMenuStaysThere)
{
    auto controller = make();
    EXPECT_TRUE(controller->hasTray());
    item(*controller, "Settings…").trigger();
    EXPECT_EQ(settingsOpened, 1);
    QWidget window;
    new QVBoxLayout(&window);
    // With a tray available, attaching adds no menu bar to the window.
    controller->attachMenu(window);
    EXPECT_EQ(window.findChild<QMenuBar*>(), nullptr);
}

TEST_F(StatusItemControllerTest, WithoutATrayTheSettingsWindowCarriesTheMenu)
{
    auto controller = make(false);
    EXPECT_FALSE(controller->hasTray());
    QWidget window;
    new QVBoxLayout(&window);
    controller->attachMenu(window);
    // Attached twice on purpose: the second call must not add a second bar.
    controller->attachMenu(window);
    ASSERT_EQ(window.findChildren<QMenuBar*>().size(), 1) << "once per window";
    auto* bar = window.findChild<QMenuBar*>();
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "Velquist");
    EXPECT_EQ(bar->actions()[0]->menu(), &controller->menu());
    bar->resize(bar->sizeHint());
    const QImage shown = bar->grab().toImage();
    // Samples two pixels in from the right edge at mid-height, where the bar shows only its
    // background; lightness below 60 of 255 means dark.
    EXPECT_LT(shown.pixelColor(shown.width() - 2, shown.height() / 2).lightness(), 60)
        << "dark, as the window it sits on";
    item(*controller, "Quit Velquist").trigger();
    EXPECT_EQ(quits, 1);

    // In the window's menu bar the keys work, so the menu shows them.
    EXPECT_EQ(item(*controller, "Settings…").shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(item(*controller, "Quit Velquist").shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Keys are sent only once the window is active, so they reach its menu bar's shortcuts.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 2) << "the key shown is a key that works";
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(StatusItemControllerTest, WithoutATrayTheShellsStatusItemCarriesTheMenuAndItsChoices)
{
    auto controller = make(false);
    EXPECT_EQ(shellItem.iconName, "velquist-status-symbolic");
    EXPECT_EQ(itemsOf(shellItem.entries), itemsOf(controller->menu()));
    const auto settings =
        std::ranges::find(shellItem.entries, QStringLiteral("Settings…"), &ShellStatusItem::Entry::label);
    ASSERT_NE(settings, shellItem.entries.end());
    shellItem.choose(settings->id);
    // The chosen entry is acted on later, so the test polls until the settings service has run.
    ASSERT_TRUE(waitUntil([&] { return settingsOpened == 1; }));

    // The check mark follows privacy mode; a disabled entry, a separator's place and an unknown id do
    // nothing.
    world.privacy.setActive(true);
    controller->refreshPrivacyItem();
    EXPECT_TRUE(itemsOf(shellItem.entries).contains("Privacy Mode [x]"));
    for (const char* id : {"0", "2", "99", "x"})
        shellItem.choose(QString::fromLatin1(id));
    settle();
    // Only the earlier Settings choice may have counted, so the three counters sum to exactly 1.
    EXPECT_EQ(settingsOpened + quits + introStarts, 1);
}

TEST_F(StatusItemControllerTest, WithATrayOrNoShellItemTheShellShowsNothing)
{
    auto withTray = make(true);
    // `shows` counts requests to show the shell item; neither a tray controller nor an unavailable
    // shell item may make one.
    shellItem.available = false;
    auto withoutShell = make(false);
    EXPECT_EQ(shellItem.shows, 0);
}

TEST_F(StatusItemControllerTest, InstallingHooksAsksFirstAndWritesOnlyWhenAsked)
{
    auto controller = make();
    answer = "Cancel";
    item(*controller, "Install Claude Code Hooks…").trigger();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith("Install Claude Code hooks? | Velquist adds observation hooks"));
    // The config file must not even exist after a cancelled install.
    EXPECT_FALSE(fs::exists(target.configURL)) << "cancel writes nothing";

    answer = "Install";
    item(*controller, "Install Claude Code Hooks…").trigger();
    EXPECT_TRUE(HookInstaller::hooksInstalled(target));
    // A successful install adds no alert, so only the two confirmations have been recorded.
    EXPECT_EQ(alerts.size(), 2) << "success shows nothing further";

    // Snapshot of the installed config, so the third trigger can be shown to leave it byte for
    // byte unchanged.
    const std::string installed = readFile(target.configURL);
    item(*controller, "Install Claude Code Hooks…").trigger();
    ASSERT_EQ(alerts.size(), 3);
    EXPECT_EQ(alerts[2],
              "Hooks already installed | Claude Code is already reporting sessions to Velquist. New "
              "sessions appear in the notch automatically.");
    EXPECT_EQ(readFile(target.configURL), installed);
    EXPECT_EQ(alertsOnTop, std::vector<bool>(3, true)) << "alerts open above other windows";
}

TEST_F(StatusItemControllerTest, AFailedInstallShowsTheInstallersError)
{
    fs::create_directories(target.configURL.parent_path());
    // A JSON array rather than an object, which the installer refuses to modify.
    std::ofstream(target.configURL) << "[1, 2]";
    auto controller = make();
    answer = "Install";
    item(*controller, "Install Claude Code Hooks…").trigger();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_EQ(alerts[1], QString::fromStdString(target.configURL.string()) +
                             " is not a JSON object; refusing to modify it. | ");
    // The refused file keeps its original contents.
    EXPECT_EQ(readFile(target.configURL), "[1, 2]");
}

TEST_F(StatusItemControllerTest, WindowAccessIsReportedAsItIs)
{
    auto controller = make();
    // `windowAccess` starts true, giving the "already granted" alert; it is then turned off to get
    // the other alert.
    item(*controller, "Grant Window Access…").trigger();
    windowAccess = false;
    item(*controller, "Grant Window Access…").trigger();
    ASSERT_EQ(alerts.size(), 2);
    EXPECT_TRUE(alerts[0].startsWith("Window access already granted | Velquist can jump"));
    EXPECT_TRUE(alerts[1].startsWith("Window access is not available | "));
}

TEST_F(StatusItemControllerTest, ThePrivacyItemFollowsTheGuardAndTogglesIt)
{
    auto controller = make();
    // Guard changes now refresh the menu by themselves, so mirroring the screen updates the item
    // without a manual refresh.
    QObject::connect(&world.privacy, &PrivacyGuard::changed, controller.get(),
                     &StatusItemController::refreshPrivacyItem);
    // The cache key identifies the undimmed icon, so "dimmed" and "restored" can be told apart.
    const qint64 normalIcon = controller->trayIcon().icon().cacheKey();
    // Leaves a request waiting, and clears the sounds so that only sounds played from here on are
    // recorded.
    world.ask("claude:a");
    world.sound.clear();
    world.mirroring.setMirrored(true);
    world.mirroring.displaysChanged();
    EXPECT_EQ(itemsOf(controller->menu())[7], "Privacy Mode (screen is mirrored) [x]");
    EXPECT_NE(controller->trayIcon().icon().cacheKey(), normalIcon) << "dimmed";

    item(*controller, "Privacy Mode (screen is mirrored)").trigger();
    EXPECT_FALSE(world.privacy.isActive());
    EXPECT_EQ(itemsOf(controller->menu())[7], "Privacy Mode (screen is mirrored)");
    EXPECT_EQ(controller->trayIcon().icon().cacheKey(), normalIcon);
    // Leaving privacy mode replays the sound of the request still waiting.
    EXPECT_EQ(world.sound.played(), std::vector<std::string>{"permission"}) << "the waiting request again";

    item(*controller, "Privacy Mode (screen is mirrored)").trigger();
    EXPECT_TRUE(world.privacy.isActive());
    // Turning privacy back on by hand drops the "(screen is mirrored)" note.
    EXPECT_EQ(itemsOf(controller->menu())[7], "Privacy Mode [x]");
}

} // namespace
