#include "App/AppDelegate.h"
#include "Settings/GeneralSettingsTab.h"
#include "Settings/IntegrationSettingsTab.h"
#include "Settings/SettingsTab.h"
#include "Settings/SettingsToolbar.h"
#include "Settings/SettingsWindow.h"
#include "support/DelegateWorld.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <iostream>
#include <gtest/gtest.h>
#include <set>

using namespace velquist;

namespace {

struct SettingsHarness : test::DelegateWorld
{
    SettingsHarness() : delegate(services()) {}
    AppDelegate delegate;
};

TEST(AppDelegateSettings, OneWindowOnTheGeneralTabWithTheRulesOnceStartedUp)
{
    SettingsHarness world;
    SettingsWindow& window = world.delegate.settingsWindow();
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
    static const std::set<QAccessible::Role> unnamedAllowed = {
        QAccessible::Client,     QAccessible::Pane,      QAccessible::Grouping, QAccessible::Separator,
        QAccessible::StaticText, QAccessible::ScrollBar, QAccessible::MenuBar};
    const QAccessible::State state = node->state();
    const QAccessible::Role role = node->role();
    const QString name = node->text(QAccessible::Name);
    const QString here =
        path + QStringLiteral("/") + QString::number(int(role), 16) + QStringLiteral(":") + name;
    if ((!state.invisible || state.focusable) && role == QAccessible::Border)
        unnamed << here + QStringLiteral(" reads as a frame");
    else if ((!state.invisible || state.focusable) && name.trimmed().isEmpty() && !unnamedAllowed.count(role))
        unnamed << here;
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
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < limit; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused || (i > 0 && focused == start))
            break;
        stops.push_back(readStop(focused));
        QTest::keyClick(focused, Qt::Key_Tab);
        if (!window.isAncestorOf(QApplication::focusWidget()))
            break;
    }
    return stops;
}

} // namespace

TEST(AppDelegateSettings, DiagnoseChain)
{
    QAccessible::setActive(true);
    SettingsHarness world;
    world.delegate.applicationDidFinishLaunching({"velquist"});
    SettingsWindow& window = world.delegate.settingsWindow();
    world.delegate.openSettings();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const SettingsTab tab : SettingsTabs::all) {
        window.setSelection(tab);
        std::cout << "== " << SettingsTabs::rawValue(tab).toStdString() << "\n";
        for (const Stop& stop : tabChain(window, window.toolbar().button(tab))) {
            const QPoint at = stop.widget->mapTo(&window, QPoint(0, 0));
            std::cout << "  " << stop.widget->metaObject()->className() << " role=" << std::hex << int(stop.role)
                      << std::dec << " name='" << stop.name.toStdString() << "' checkable=" << stop.state.checkable
                      << " checked=" << stop.state.checked << " at " << at.x() << "," << at.y() << "\n";
        }
    }
    world.delegate.applicationWillTerminate();
    QAccessible::setActive(false);
}
