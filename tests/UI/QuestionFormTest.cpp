/*
 * Checks QuestionForm, built from an AgentInquiry whose questions come from test::question with a
 * text, an option count, a multi-select flag and an optional header. Form records each
 * ControlAction the form sends and counts its jump calls. click() presses an option by question
 * index and option index. An answer is a list of picked option indices per question, so {{1}, {0,
 * 1}} means option 1 of the first question and options 0 and 1 of the second. The cases cover when
 * an answer goes out, the four-option cap, section labels, the keyboard and what a screen reader
 * is told.
 */
#include "UI/QuestionForm.h"
#include "UI/Kit/OptionRowButton.h"
#include "support/Prompts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace velquist;
using test::question;

namespace {

struct Form
{
    explicit Form(AgentInquiry inquiry)
        : widget(
              std::move(inquiry), Qt::green, [this](const ControlAction& action) { sent.push_back(action); },
              [this] { ++jumps; })
    {
        widget.resize(400, widget.sizeHint().height());
        widget.show();
    }
    // A fatal assertion here returns only from click(), not from the calling test, which goes on
    // to its next step.
    void click(int q, int o)
    {
        OptionRowButton* button = widget.optionButton(q, o);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    std::vector<ControlAction> sent;
    int jumps = 0;
    QuestionForm widget;
};

} // namespace

TEST(QuestionFormTest, ALoneSingleChoiceQuestionIsAnsweredByOneClick)
{
    // A lone single-choice question needs no Submit, because the first click is the whole answer.
    Form form(AgentInquiry{{question("Pick", 3, false)}});
    EXPECT_EQ(form.widget.submitButton(), nullptr) << "only Jump is shown";
    form.click(0, 1);
    ASSERT_EQ(form.sent.size(), 1u);
    EXPECT_EQ(form.sent[0], ControlAction::answer({{1}}));
    EXPECT_TRUE(form.widget.optionButton(0, 1)->isSelected());

    QTest::mouseClick(form.widget.jumpButton(), Qt::LeftButton);
    EXPECT_EQ(form.jumps, 1);
    // Jump sends nothing, so the count stays at the one answer.
    EXPECT_EQ(form.sent.size(), 1u);
}

TEST(QuestionFormTest, MultipleChoiceCollectsPicksUntilSubmit)
{
    Form form(AgentInquiry{{question("Pick many", 4, true)}});
    EXPECT_FALSE(form.widget.submitButton()->isEnabled());
    form.click(0, 2);
    // Picks made as 2 then 0 go out in index order as {0, 2}.
    form.click(0, 0);
    EXPECT_TRUE(form.sent.empty());
    ASSERT_TRUE(form.widget.submitButton()->isEnabled());
    EXPECT_EQ(form.widget.submitButton()->text(), "Submit");
    QTest::mouseClick(form.widget.submitButton(), Qt::LeftButton);
    ASSERT_EQ(form.sent.size(), 1u);
    EXPECT_EQ(form.sent[0], ControlAction::answer({{0, 2}}));

    // Clicking a pick again removes it; with nothing picked Submit is disabled again.
    form.click(0, 0);
    form.click(0, 2);
    EXPECT_FALSE(form.widget.submitButton()->isEnabled());
    // A click on the disabled Submit sends nothing.
    QTest::mouseClick(form.widget.submitButton(), Qt::LeftButton);
    EXPECT_EQ(form.sent.size(), 1u);
}

TEST(QuestionFormTest, EveryQuestionNeedsAPickBeforeSubmit)
{
    Form form(AgentInquiry{{question("First", 2, false), question("Second", 2, true)}});
    form.click(0, 1);
    EXPECT_FALSE(form.widget.submitButton()->isEnabled());
    // Calling submit() directly, with the second question still unanswered, also sends nothing. So
    // the rule is kept by submit itself and not only by the button's enabled state.
    form.widget.submit();
    EXPECT_TRUE(form.sent.empty());
    form.click(1, 0);
    form.click(1, 1);
    QTest::mouseClick(form.widget.submitButton(), Qt::LeftButton);
    ASSERT_EQ(form.sent.size(), 1u);
    EXPECT_EQ(form.sent[0], ControlAction::answer({{1}, {0, 1}}));
}

TEST(QuestionFormTest, OnlyTheFirstFourOptionsCanBePicked)
{
    // With six options, buttons exist only for indices 0 to 3.
    Form form(AgentInquiry{{question("Six", 6, true)}});
    EXPECT_NE(form.widget.optionButton(0, 3), nullptr);
    EXPECT_EQ(form.widget.optionButton(0, 4), nullptr);
    EXPECT_EQ(form.widget.optionButton(0, 3)->text(), "option 3");
    form.widget.select(5, 0, true); // out of range: nothing happens
    EXPECT_FALSE(form.widget.selections()[0].contains(0));
}

TEST(QuestionFormTest, AQuestionWithMoreOptionsSaysHowManyMoreAndWhere)
{
    const auto notes = [](const Form& form) {
        QStringList texts;
        for (const QLabel* label : form.widget.findChildren<QLabel*>())
            if (label->text().contains("more"))
                texts << label->text();
        return texts;
    };
    // Six options leave 6 - 4 = 2 unshown, and five leave 1, in singular wording. Four leave none,
    // so that question has no note.
    Form form(
        AgentInquiry{{question("Six", 6, true), question("Five", 5, false), question("Four", 4, false)}});
    EXPECT_EQ(notes(form), QStringList({"2 more options in the terminal: Jump to see them",
                                        "1 more option in the terminal: Jump to see it"}));
}

TEST(QuestionFormTest, SectionLabels)
{
    const AgentInquiry one{{question("Only", 2, false)}};
    const AgentInquiry two{{question("First?", 2, false), question("Second?", 2, false, "")}};
    const AgentInquiry headed{{question("First?", 2, false, "Database")}};
    // A lone question without a header gets no label.
    EXPECT_EQ(QuestionForm::sectionLabel(one, 0), std::nullopt);
    EXPECT_EQ(QuestionForm::sectionLabel(two, 0), "First?");
    EXPECT_EQ(QuestionForm::sectionLabel(two, 1), "Second?") << "an empty header counts as none";
    // A header is used even on a lone question.
    EXPECT_EQ(QuestionForm::sectionLabel(headed, 0), "Database");
    // An index past the last question gives no label rather than failing.
    EXPECT_EQ(QuestionForm::sectionLabel(one, 3), std::nullopt);
}

TEST(QuestionFormTest, OptionsTakeTheKeyboardLikeAnyButton)
{
    Form form(AgentInquiry{{question("Pick", 2, false)}});
    OptionRowButton* second = form.widget.optionButton(0, 1);
    second->setFocus();
    // Space on a focused option answers just as a click does.
    QTest::keyClick(second, Qt::Key_Space);
    ASSERT_EQ(form.sent.size(), 1u);
    EXPECT_EQ(form.sent[0], ControlAction::answer({{1}}));
}

// A screen reader meets each option as a radio button (one answer) or a check box (several),
// named by its label, described by its detail, and checked once picked.
TEST(QuestionFormTest, OptionsReadAsChoicesThatAreCheckedWhenPicked)
{
    // Accessibility interfaces are only answered while QAccessible is active. It is turned off
    // again at the end so that other cases are not affected.
    QAccessible::setActive(true);
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "several answers" : "one answer");
        AgentQuestion asked = question("Pick", 3, multi);
        asked.options[1].detail = "The usual one";
        Form form(AgentInquiry{{asked}});
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(form.widget.optionButton(0, 1));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->role(), multi ? QAccessible::CheckBox : QAccessible::RadioButton);
        EXPECT_EQ(read->text(QAccessible::Name), "option 1");
        EXPECT_EQ(read->text(QAccessible::Description), "The usual one");
        EXPECT_TRUE(read->state().checkable);
        EXPECT_FALSE(read->state().checked);
        form.click(0, 1);
        EXPECT_TRUE(read->state().checked);
        // An option without a detail reads an empty description.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(form.widget.optionButton(0, 0))
                      ->text(QAccessible::Description),
                  "");
    }
    QAccessible::setActive(false);
}
