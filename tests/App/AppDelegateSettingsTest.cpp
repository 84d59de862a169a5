/*
 * Tests the settings window that AppDelegate owns: it is a single window, opens on General, and
 * shows the integrations tab's jump-rule section only after start-up. collectUnnamed walks the
 * accessibility tree for elements a screen reader would meet without a name, while tabChain
 * follows the Tab key from a tab button and records each stop's role, name and state. The tests
 * then check names, roles, reading order, switch state, and arrow-key moves along the tab bar.
 * SettingsHarness builds the delegate without launching it, so each test chooses when start-up
 * happens.
 */
#include "App/AppDelegate.h"
#include "Settings/GeneralSettingsTab.h"
#include "Settings/IntegrationSettingsTab.h"
#include "Settings/SettingsTab.h"
#include "Settings/SettingsToolbar.h"
#include "Settings/SettingsWindow.h"
#include "support/DelegateWorld.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

using namespace velquist;

namespace {

struct SettingsHarness : test::DelegateWorld
{
    // The delegate is built from the world's services but not launched, so the window can be
    // checked before start-up.
    SettingsHarness() : delegate(services()) {}
    AppDelegate delegate;
};

TEST(AppDelegateSettings, OneWindowOnTheGeneralTabWithTheRulesOnceStartedUp)
{
    SettingsHarness world;
    SettingsWindow& window = world.delegate.settingsWindow();
    // Two calls return the same window object.
    EXPECT_EQ(&window, &world.delegate.settingsWindow());
    world.delegate.openSettings();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.selection(), SettingsTab::general);
    EXPECT_NE(qobject_cast<GeneralSettingsTab*>(window.page()), nullptr);

    // Before the start-up the rules are not published: the tab leaves their section out.
    window.setSelection(SettingsTab::integrations);
    auto* early = qobject_cast<IntegrationSettingsTab*>(window.page());
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(early->jumpRuleSection(), nullptr);

    // After start-up, the same tab is selected again before its page is read.
    world.delegate.applicationDidFinishLaunching({"velquist"});
    window.setSelection(SettingsTab::integrations);
    auto* later = qobject_cast<IntegrationSettingsTab*>(window.page());
    ASSERT_NE(later, nullptr);
    EXPECT_NE(later->jumpRuleSection(), nullptr);
    world.delegate.applicationWillTerminate();
}

// What a screen reader would meet in `node` and below without a name: every control that shows or
// takes focus, and every element that reads as a frame (a window's role) though it is none.
void collectUnnamed(QAccessibleInterface* node, const QString& path, QStringList& unnamed)
{
    // Container and decoration roles may go without a name; every other role needs one.
    static const std::set<QAccessible::Role> unnamedAllowed = {
        QAccessible::Client,     QAccessible::Pane,      QAccessible::Grouping, QAccessible::Separator,
        QAccessible::StaticText, QAccessible::ScrollBar, QAccessible::MenuBar};
    const QAccessible::State state = node->state();
    const QAccessible::Role role = node->role();
    const QString name = node->text(QAccessible::Name);
    // Each level adds the role in hex and the name, so a window named "Settings" at the root gives
    // "/9:Settings".
    const QString here =
        path + QStringLiteral("/") + QString::number(int(role), 16) + QStringLiteral(":") + name;
    // An element counts if it is shown, or if it is focusable while hidden; a Border role is
    // reported whatever its name.
    if ((!state.invisible || state.focusable) && role == QAccessible::Border)
        unnamed << here + QStringLiteral(" reads as a frame");
    else if ((!state.invisible || state.focusable) && name.trimmed().isEmpty() && !unnamedAllowed.count(role))
        unnamed << here;
    // Children are walked even under an element that was allowed to go unnamed, and null children
    // are skipped.
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* child = node->child(i))
            collectUnnamed(child, here, unnamed);
}

TEST(AppDelegateSettings, EveryControlOnEveryTabReadsByItsName)
{
    // As with a screen reader listening.
    QAccessible::setActive(true);
    SettingsHarness world;
    world.delegate.applicationDidFinishLaunching({"velquist"});
    SettingsWindow& window = world.delegate.settingsWindow();
    world.delegate.openSettings();
    // Each tab is checked on its own, with the tree read afresh from the window's root after the
    // selection.
    for (const SettingsTab tab : SettingsTabs::all) {
        SCOPED_TRACE(SettingsTabs::rawValue(tab).toStdString());
        window.setSelection(tab);
        EXPECT_NE(window.page(), nullptr) << "no page for this tab";
        QStringList unnamed;
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
        ASSERT_TRUE(root);
        collectUnnamed(root, QString(), unnamed);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral("\n")).toStdString();
    }
    world.delegate.applicationWillTerminate();
    // Turns accessibility off again, so later tests do not run with it on.
    QAccessible::setActive(false);
}

} // namespace

namespace {

// One Tab stop as a screen reader announces it.
struct Stop
{
    QWidget* widget = nullptr;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QAccessible::State state;
};

Stop readStop(QWidget* widget)
{
    // A widget with no accessible interface keeps NoRole and an empty name, which fails both the
    // name check and the role check later.
    Stop stop{widget, QAccessible::NoRole, {}, {}};
    if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget)) {
        stop.role = read->role();
        stop.name = read->text(QAccessible::Name);
        stop.state = read->state();
    }
    return stop;
}

// The stops Tab goes through from the tab bar until it comes back to it, at most `limit`.
std::vector<Stop> tabChain(QWidget& window, QWidget* start, int limit = 200)
{
    std::vector<Stop> stops;
    // Focus with TabFocusReason starts the chain as if Tab had reached start.
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < limit; ++i) {
        QWidget* focused = QApplication::focusWidget();
        // The walk ends when focus is lost or comes back to start; at most limit stops are read,
        // so a chain that never comes back still ends.
        if (!focused || (i > 0 && focused == start))
            break;
        stops.push_back(readStop(focused));
        QTest::keyClick(focused, Qt::Key_Tab);
        // Leaving the window also ends the walk, and a null focus widget counts as leaving.
        if (!window.isAncestorOf(QApplication::focusWidget()))
            break;
    }
    return stops;
}

} // namespace

// Tab goes from the tab bar (one stop, the selected tab) through every control of the page in
// reading order and back; each stop reads with a name and a control's role, and a switch as a
// check box with its state.
TEST(AppDelegateSettings, TabWalksEachPageInReadingOrderAndEveryStopIsNamed)
{
    QAccessible::setActive(true);
    SettingsHarness world;
    world.delegate.applicationDidFinishLaunching({"velquist"});
    SettingsWindow& window = world.delegate.settingsWindow();
    world.delegate.openSettings();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Roles that read as a container or a window, not as a control a Tab stop should be.
    static const std::set<QAccessible::Role> noControl = {QAccessible::NoRole, QAccessible::Client,
                                                          QAccessible::Pane,   QAccessible::Grouping,
                                                          QAccessible::Border, QAccessible::Window};
    for (const SettingsTab tab : SettingsTabs::all) {
        SCOPED_TRACE(SettingsTabs::rawValue(tab).toStdString());
        window.setSelection(tab);
        QAbstractButton* tabButton = window.toolbar().button(tab);
        // The chain starts at the selected tab's own button, which has to be the first stop.
        const std::vector<Stop> stops = tabChain(window, tabButton);
        ASSERT_FALSE(stops.empty());
        EXPECT_EQ(stops.front().widget, tabButton);
        EXPECT_EQ(stops.front().role, QAccessible::PageTab);
        EXPECT_TRUE(stops.front().state.selected);
        // The walk stopped because focus came back to the tab button, not because of the limit or
        // leaving the window.
        EXPECT_EQ(QApplication::focusWidget(), tabButton) << "Tab does not come back to the tab bar";

        // The tab button itself gives no reading-order point, and (-1,-1) lets the first page
        // control pass, since its centre lies below y = -1.
        QPoint previous(-1, -1);
        for (std::size_t i = 0; i < stops.size(); ++i) {
            const Stop& stop = stops[i];
            const std::string what =
                stop.widget->metaObject()->className() + std::string(" '") + stop.name.toStdString() + "'";
            EXPECT_FALSE(stop.name.trimmed().isEmpty()) << what << " has no name";
            EXPECT_FALSE(noControl.count(stop.role)) << what << " reads as no control: " << int(stop.role);
            if (i > 0) {
                // Other buttons beside the tab button are the other tabs; the tab bar must be a
                // single stop.
                EXPECT_FALSE(qobject_cast<QAbstractButton*>(stop.widget) &&
                             stop.widget->parentWidget() == tabButton->parentWidget())
                    << "a second tab is a Tab stop: " << what;
                // Reading order: down the page, and left to right along a row.
                const QPoint at = stop.widget->mapTo(&window, stop.widget->rect().center());
                // Centres closer than half the widget's height count as one row; with height 20,
                // centres at y 100 and 108 are one row, so x must then grow.
                const bool sameRow = std::abs(at.y() - previous.y()) < stop.widget->height() / 2;
                EXPECT_TRUE(sameRow ? at.x() > previous.x() : at.y() > previous.y())
                    << what << " at " << at.x() << "," << at.y() << " after " << previous.x() << ","
                    << previous.y();
                previous = at;
            }
            // A checkable button after the tab bar is a switch and must read as a check box whose
            // checked state matches the button.
            if (auto* toggle = qobject_cast<QAbstractButton*>(stop.widget);
                toggle && toggle->isCheckable() && i > 0) {
                EXPECT_EQ(stop.role, QAccessible::CheckBox) << what;
                EXPECT_TRUE(stop.state.checkable) << what;
                EXPECT_EQ(bool(stop.state.checked), toggle->isChecked()) << what;
            }
        }
    }

    // A switch's state follows it as it is flipped with the keyboard.
    window.setSelection(SettingsTab::privacy);
    const std::vector<Stop> privacy = tabChain(window, window.toolbar().button(SettingsTab::privacy));
    // privacy[1] is the first control after the tab button, so at least two stops are needed.
    ASSERT_GE(privacy.size(), 2u);
    QWidget* toggle = privacy[1].widget;
    toggle->setFocus(Qt::TabFocusReason);
    const bool before = readStop(toggle).state.checked;
    // Space flips the switch, and the accessible state has to follow both flips.
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_NE(bool(readStop(toggle).state.checked), before);
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_EQ(bool(readStop(toggle).state.checked), before);

    // The arrow keys move along the tab bar, choosing each tab; Home and End go to either end.
    window.setSelection(SettingsTab::general);
    window.toolbar().button(SettingsTab::general)->setFocus(Qt::TabFocusReason);
    // Right from General chooses the next tab, Sounds, and moves focus with it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(window.selection(), SettingsTab::sounds);
    EXPECT_EQ(QApplication::focusWidget(), window.toolbar().button(SettingsTab::sounds));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(window.selection(), SettingsTabs::all.back());
    // Right on the last tab does not wrap round to the first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(window.selection(), SettingsTabs::all.back()) << "the last tab stays chosen";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(window.selection(), SettingsTab::general);
    EXPECT_EQ(QApplication::focusWidget(), window.toolbar().button(SettingsTab::general));

    world.delegate.applicationWillTerminate();
    QAccessible::setActive(false);
}
