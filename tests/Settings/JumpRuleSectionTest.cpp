/*
 * Tests for the section that edits custom jump rules, shown over a store backed by in-memory
 * defaults, with a manual scheduler driving the typing pause. Text typed into a row reaches the
 * store only when typingPause elapses on the scheduler, when the field's editingFinished fires, or
 * when the section is destroyed; adding, switching, removing and menu picks take effect at once.
 * What was saved is checked by reading a snapshot of the defaults into a fresh store, and the last
 * test wires a full jump controller to show that a rule added through the section opens its URL.
 */
#include "Settings/JumpRuleSection.h"

#include "Core/CommandLookup.h"
#include "Settings/SettingsSwitch.h"
#include "Terminal/JumpController.h"
#include "Terminal/JumpRuleStore.h"
#include "Terminal/MultiplexerFocus.h"
#include "Terminal/TerminalBinder.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "support/ManualScheduler.h"
#include "support/MemoryDefaults.h"
#include "support/RecordingAppRegistry.h"
#include "support/RecordingProcessRunner.h"
#include "support/RecordingUrlOpener.h"
#include "support/RecordingWindowSystem.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>

namespace velquist {
namespace {

using namespace std::chrono_literals;

class JumpRuleSectionTest : public ::testing::Test
{
  protected:
    // Shown on construction so visibility checks against the section reflect a shown widget.
    JumpRuleSectionTest() { section.show(); }

    // Maps the store's order to the section's row by the rule's id, since rows are looked up by id
    // and not by position.
    JumpRuleSection::RuleRow& rowAt(std::size_t index)
    {
        JumpRuleSection::RuleRow* row = section.row(rules.rules().at(index).id);
        EXPECT_NE(row, nullptr);
        return *row;
    }
    // What is saved under the rules' key, read back as a fresh store would.
    std::vector<JumpRule> saved()
    {
        // Read from a copy so checking what was saved neither changes the fixture's defaults nor
        // adds to its save count.
        UserDefaults copy(defaults.snapshot());
        return JumpRuleStore(copy).rules();
    }

    test::MemoryDefaults defaults;
    test::ManualScheduler scheduler;
    // Declared before section so the store exists when the section subscribes to it.
    JumpRuleStore rules{defaults};
    JumpRuleSection section{rules, scheduler};
};

TEST_F(JumpRuleSectionTest, AddRuleAddsBlankEnabledRowsAndHidesTheEmptyLine)
{
    EXPECT_EQ(section.header(), "Custom jump rules");
    EXPECT_TRUE(section.emptyLine().isVisibleTo(&section));
    EXPECT_EQ(section.emptyLine().text(), "No custom jump rules.");
    EXPECT_EQ(defaults.saveCount(), 0) << "showing the section writes nothing";

    // Two clicks give two rules with distinct ids, each enabled and blank, and both are saved
    // without waiting for any pause.
    QTest::mouseClick(&section.addButton(), Qt::LeftButton);
    QTest::mouseClick(&section.addButton(), Qt::LeftButton);
    ASSERT_EQ(rules.rules().size(), 2u);
    EXPECT_NE(rules.rules()[0].id, rules.rules()[1].id);
    EXPECT_FALSE(section.emptyLine().isVisibleTo(&section));
    for (std::size_t i = 0; i < 2; ++i) {
        JumpRuleSection::RuleRow& row = rowAt(i);
        EXPECT_TRUE(row.enabledSwitch().isChecked());
        EXPECT_EQ(row.bundleField().text(), "");
        EXPECT_EQ(row.bundleField().placeholderText(), "application id");
        // This section was given no terminals, so rows offer no menu.
        EXPECT_EQ(row.terminalsButton(), nullptr) << "no terminal found, no menu";
        EXPECT_EQ(row.templateField().placeholderText(), "myterm://focus?tty={tty}");
        EXPECT_EQ(row.removeButton().toolTip(), "Remove this rule");
    }
    EXPECT_EQ(saved().size(), 2u);
}

TEST_F(JumpRuleSectionTest, TheTerminalsFoundHereFillInTheApplicationId)
{
    // Terminals are offered as id and name pairs; the first id becomes each row's placeholder and
    // the menu lists "name (id)" in the given order.
    JumpRuleSection offering(rules, scheduler,
                             {{"debian-xterm", "XTerm"}, {"net.kovidgoyal.kitty", "kitty"}});
    // Added after the section exists, so the section must build the row from the store's change.
    rules.add(JumpRule::make("typed.by.hand", "x://{tty}", true));
    JumpRuleSection::RuleRow* row = offering.row(rules.rules().at(0).id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->bundleField().placeholderText(), "debian-xterm");
    ASSERT_NE(row->terminalsButton(), nullptr);
    QMenu* menu = row->terminalsButton()->menu();
    ASSERT_NE(menu, nullptr);
    QStringList choices;
    for (const QAction* action : menu->actions())
        choices << action->text();
    EXPECT_EQ(choices, (QStringList{"XTerm (debian-xterm)", "kitty (net.kovidgoyal.kitty)"}));

    // Picking from the menu fills the field and saves straight away, leaving the template as it
    // was.
    menu->actions().at(1)->trigger();
    EXPECT_EQ(row->bundleField().text(), "net.kovidgoyal.kitty");
    EXPECT_EQ(saved().at(0).bundleID, "net.kovidgoyal.kitty") << "saved at once";
    EXPECT_EQ(saved().at(0).urlTemplate, "x://{tty}");
}

TEST_F(JumpRuleSectionTest, TypingIsSavedAsTypedOnceItPausesOrTheFieldIsLeft)
{
    rules.add(JumpRule::make({}, {}));
    JumpRuleSection::RuleRow& row = rowAt(0);
    const int savesBefore = defaults.saveCount();

    // Leading and trailing spaces are typed on purpose: the stored value must keep them.
    QTest::keyClicks(&row.bundleField(), " org.example.Term ");
    QTest::keyClicks(&row.templateField(), "term://x?{tty}");
    EXPECT_EQ(rules.rules()[0].bundleID, "") << "not on every keystroke";
    EXPECT_EQ(defaults.saveCount(), savesBefore);

    // One pause flushes both fields together, so the save count rises by exactly one.
    scheduler.advance(JumpRuleSection::typingPause);
    EXPECT_EQ(rules.rules()[0].bundleID, " org.example.Term ") << "untrimmed";
    EXPECT_EQ(rules.rules()[0].urlTemplate, "term://x?{tty}");
    EXPECT_EQ(defaults.saveCount(), savesBefore + 1) << "both fields in one save";
    EXPECT_EQ(saved().at(0).bundleID, " org.example.Term ");

    // Leaving the field saves at once.
    QTest::keyClicks(&row.templateField(), "&p={pid}");
    // Leaving the field saves without the pause and cancels the pending timer, so nothing stays
    // queued.
    Q_EMIT row.templateField().editingFinished();
    EXPECT_EQ(rules.rules()[0].urlTemplate, "term://x?{tty}&p={pid}");
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(JumpRuleSectionTest, SwitchingOffKeepsTheRowAndRemovingKeepsTheOtherRowsTexts)
{
    rules.add(JumpRule::make("one.app", "one://{tty}"));
    rules.add(JumpRule::make("two.app", "two://{tty}"));
    const std::string second = rules.rules()[1].id;

    // Clicked near the switch's right end, at width minus 10 and half its height.
    QTest::mouseClick(&rowAt(0).enabledSwitch(), Qt::LeftButton, {},
                      QPoint(rowAt(0).enabledSwitch().width() - 10, rowAt(0).enabledSwitch().height() / 2));
    EXPECT_FALSE(rules.rules()[0].isEnabled);
    EXPECT_EQ(rowAt(0).bundleField().text(), "one.app");
    // Looking up by application id returns nothing for a switched-off rule.
    EXPECT_FALSE(rules.rule("one.app")) << "a rule switched off is not used";

    // Typing in the second row is left unsaved; removing the first row must rebuild nothing that
    // loses that text.
    QTest::keyClicks(&rowAt(1).bundleField(), ".x");
    QTest::mouseClick(&rowAt(0).removeButton(), Qt::LeftButton);
    ASSERT_EQ(rules.rules().size(), 1u);
    EXPECT_EQ(rules.rules()[0].id, second);
    EXPECT_EQ(section.row(second)->bundleField().text(), "two.app.x");
    EXPECT_EQ(section.row(second)->templateField().text(), "two://{tty}");
}

TEST_F(JumpRuleSectionTest, AChangeElsewhereLeavesTheFieldBeingTypedInAlone)
{
    rules.add(JumpRule::make("one.app", "one://{tty}"));
    // Activated so keyboard focus is real and the test can check that an outside change does not
    // move it.
    section.show();
    section.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&section));
    JumpRuleSection::RuleRow& row = rowAt(0);
    row.bundleField().setFocus();
    QTest::keyClicks(&row.bundleField(), "-typing");

    // The store changes the focused rule's id text and switches it off; the field being typed in
    // keeps its own text while the switch follows the store.
    rules.update(rules.rules()[0].id, "changed.elsewhere", std::nullopt, false);
    // A rule added elsewhere gets its own row with the store's text.
    rules.add(JumpRule::make("other.app", ""));
    EXPECT_EQ(row.bundleField().text(), "one.app-typing");
    EXPECT_FALSE(row.enabledSwitch().isChecked()) << "the switch follows the store";
    EXPECT_EQ(QApplication::focusWidget(), &row.bundleField());
    EXPECT_EQ(section.row(rules.rules()[1].id)->bundleField().text(), "other.app");
}

TEST_F(JumpRuleSectionTest, ClosingWithUnsavedTypingSavesIt)
{
    rules.add(JumpRule::make({}, {}));
    {
        // The section is destroyed with typing still inside the pause; destruction must flush it
        // and leave no timer pending.
        JumpRuleSection other(rules, scheduler);
        QTest::keyClicks(&other.row(rules.rules()[0].id)->templateField(), "a://b");
    }
    EXPECT_EQ(rules.rules()[0].urlTemplate, "a://b");
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// A rule added and filled in through the section is what the jump controller opens.
TEST_F(JumpRuleSectionTest, ARuleAddedHereIsUsedByTheJumpController)
{
    test::RecordingAppRegistry registry;
    test::RecordingProcessRunner runner;
    CommandLookup lookup{runner};
    Tmux tmux{runner, lookup};
    TerminalBinder binder{registry, &tmux};
    MultiplexerFocus multiplexer{tmux};
    test::RecordingWindowSystem windows;
    test::RecordingUrlOpener urls;
    TerminalFocusRegistry strategies{{}};
    QThreadPool workers;
    JumpController controller({binder, windows, multiplexer, strategies, urls, scheduler, workers});
    const test::WorkersDone workersDone{workers};
    controller.setRules(&rules);
    // Process 777 is registered under a mixed-case id and owns the active window 11; the rule
    // below is typed in lower case and the jump is still expected to succeed.
    registry.add({777, "org.example.Term", "term", true});
    windows.setWindows({test::RecordingWindowSystem::makeWindow(11, 777, "shell")});
    windows.setActive(11);

    QTest::mouseClick(&section.addButton(), Qt::LeftButton);
    QTest::keyClicks(&rowAt(0).bundleField(), "org.example.term");
    QTest::keyClicks(&rowAt(0).templateField(), "term://focus?tty={tty}");
    // Flushes the typing at once, so the scheduler need not be advanced.
    Q_EMIT rowAt(0).templateField().editingFinished();

    Session session;
    session.id = "claude:1";
    session.cwd = "/home/me/p";
    session.terminal.ownerPID = 777;
    // pts/3 fills the template's {tty}, giving the one URL expected to be opened.
    session.terminal.tty = "pts/3";
    std::optional<bool> focused;
    controller.focus(session, [&](bool result) { focused = result; });
    ASSERT_TRUE(test::waitUntil([&] { return focused.has_value(); }));
    EXPECT_EQ(focused, true);
    EXPECT_EQ(urls.opened(), (std::vector<std::string>{"term://focus?tty=pts/3"}));
}

} // namespace
} // namespace velquist
