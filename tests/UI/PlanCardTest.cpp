/*
 * Drives a PlanCard through its public accessors with QTest clicks and keys, then checks what it
 * sends and how it lays out the plan. Card builds the widget from a plan string parsed by
 * PlanMarkdown::blocks. It keeps each ControlAction the widget sends, counts its jump calls, and
 * sizes and shows the widget so that visibility and geometry checks mean something. The cases
 * cover Approve and its menu, the request-changes field, the well's height cap, plan text that
 * must stay text, and the code and table frames in the well's document.
 */
#include "UI/PlanCard.h"
#include "UI/Kit/SplitCapsule.h"
#include "UI/NotchTextField.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <gtest/gtest.h>

using namespace velquist;

namespace {

// sent and jumps are declared before widget, so both exist before the widget's callbacks can fire.
// They are also destroyed only after the widget is.
struct Card
{
    explicit Card(const std::string& plan)
        : widget(
              PlanMarkdown::blocks(plan), Qt::green,
              [this](const ControlAction& action) { sent.push_back(action); }, [this] { ++jumps; })
    {
        // The card is 420 wide, at the height it asks for at that width. show() is needed because
        // isVisible() is false for a widget that was never shown.
        widget.resize(420, widget.sizeHint().height());
        widget.show();
    }
    std::vector<ControlAction> sent;
    int jumps = 0;
    PlanCard widget;
};

} // namespace

TEST(PlanCardTest, ApproveAndItsMenu)
{
    Card card("# Plan\n- one\n- two");
    QTest::mouseClick(card.widget.approveControl()->mainButton(), Qt::LeftButton);
    ASSERT_EQ(card.sent.size(), 1u);
    // The main half of the capsule approves with no mode.
    EXPECT_EQ(card.sent[0], ControlAction::approvePlan(std::nullopt));

    QMenu* menu = card.widget.approveControl()->menu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Approve and auto-accept edits");
    // Clicking the arrow half opens the menu. The action is then triggered directly rather than
    // clicked inside the popup.
    QTest::mouseClick(card.widget.approveControl()->menuButton(), Qt::LeftButton);
    EXPECT_TRUE(menu->isVisible());
    menu->actions()[0]->trigger();
    ASSERT_EQ(card.sent.size(), 2u);
    EXPECT_EQ(card.sent[1], ControlAction::approvePlan(std::string("acceptEdits")));

    QTest::mouseClick(card.widget.jumpButton(), Qt::LeftButton);
    EXPECT_EQ(card.jumps, 1);
}

TEST(PlanCardTest, FeedbackIsSentTrimmedAndEmptyFeedbackIsNot)
{
    Card card("Do the thing");
    QTest::mouseClick(card.widget.requestChangesButton(), Qt::LeftButton);
    ASSERT_TRUE(card.widget.isWritingFeedback());
    ASSERT_NE(card.widget.feedbackField(), nullptr);
    EXPECT_TRUE(card.widget.feedbackField()->isVisible());
    EXPECT_EQ(card.widget.feedbackField()->placeholderText(), "What should change?");
    EXPECT_FALSE(card.widget.requestChangesButton()->isVisible());

    // Whitespace-only text counts as empty: Send sends nothing and the card keeps writing.
    QTest::keyClicks(card.widget.feedbackField(), "   ");
    QTest::mouseClick(card.widget.sendButton(), Qt::LeftButton);
    EXPECT_TRUE(card.sent.empty());
    EXPECT_TRUE(card.widget.isWritingFeedback());

    // A QPointer clears itself when the field is deleted, so it can watch the field after the card
    // lets go of it.
    QPointer<NotchTextField> field = card.widget.feedbackField();
    // Return sends the text trimmed of the spaces and newlines at both ends, so the padded text
    // goes out as "use tabs".
    field->setText("  \n use tabs \n ");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(card.sent.size(), 1u);
    EXPECT_EQ(card.sent[0], ControlAction::denyWithMessage("use tabs"));
    EXPECT_FALSE(card.widget.isWritingFeedback());
    // The field goes with the row: it gives the keyboard and text entry back as it goes.
    EXPECT_EQ(card.widget.feedbackField(), nullptr);
    // The field goes through deferred deletion. The QPointer turns null only once deferred deletes
    // run, which shows the field was deleted and not just hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(field.isNull());
}

TEST(PlanCardTest, CancelDiscardsTheText)
{
    Card card("Plan");
    QTest::mouseClick(card.widget.requestChangesButton(), Qt::LeftButton);
    QTest::keyClicks(card.widget.feedbackField(), "draft");
    QTest::mouseClick(card.widget.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(card.widget.isWritingFeedback());
    QTest::mouseClick(card.widget.requestChangesButton(), Qt::LeftButton);
    // Reopening gives an empty field, so the cancelled draft is not kept.
    EXPECT_TRUE(card.widget.feedbackField()->text().isEmpty());
    EXPECT_TRUE(card.sent.empty());
}

TEST(PlanCardTest, WellIsAsTallAsThePlanUpToItsCap)
{
    Card shortPlan("One line");
    // A one-line plan stays far under the cap, because the well shrinks to its content.
    EXPECT_LT(shortPlan.widget.planWell()->height(), 60);
    // Long plans of many blocks, and of a block of many lines, past the start the card measures.
    std::string steps;
    std::string lines;
    std::string code = "```\n";
    for (int i = 0; i < 2000; ++i) {
        steps += "- step " + std::to_string(i) + "\n";
        lines += "line " + std::to_string(i) + "\n";
        code += "call(" + std::to_string(i) + ")\n";
    }
    // Three long shapes are tried: 2000 list items, 2000 plain lines, and one fenced code block of
    // 2000 lines closed by its fence. Each must stop exactly at kMaxWellHeight.
    for (const std::string& plan : {steps, lines, code + "```\n"}) {
        Card longPlan(plan);
        // The first 12 characters of the plan name the failing shape in the message.
        EXPECT_EQ(longPlan.widget.planWell()->height(), PlanCard::kMaxWellHeight) << plan.substr(0, 12);
    }
}

TEST(PlanCardTest, PlanTextIsShownAsTextNeverAsMarkup)
{
    // Tags and the ampersand must appear as typed. The stars outside the fence are read as
    // emphasis and dropped, while the stars inside the code fence are kept.
    Card card("Run <b>this</b> & **bold**\n```\n**kept**\n```");
    const QString shown = card.widget.planWell()->toPlainText();
    EXPECT_TRUE(shown.contains("Run <b>this</b> & bold")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("**kept**")) << shown.toStdString();
}

TEST(PlanCardTest, AnOpenFieldGoesWhenTheCardIsDismissed)
{
    Card card("Plan");
    QTest::mouseClick(card.widget.requestChangesButton(), Qt::LeftButton);
    QPointer<NotchTextField> field = card.widget.feedbackField();
    card.widget.dismiss();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(field.isNull());
    EXPECT_FALSE(card.widget.isWritingFeedback());
}

TEST(PlanCardTest, CodeAndTablesSpanTheWellAndATableIsDrawnAsOne)
{
    // A single-character code block comes first, then a table: a header, a separator, a row with
    // emphasis and a row with one cell. The separator's second column "--:" asks for right
    // alignment.
    Card card("Short code:\n```\nx\n```\n| File | Change |\n|---|--:|\n| a.cpp | **add** |\n| b.h |");
    QTextDocument* document = card.widget.planWell()->document();
    // This is the inner width of the well: the text width less the document margin on each side.
    const qreal inner = document->textWidth() - 2 * document->documentMargin();
    QTextTable* table = nullptr;
    QTextFrame* code = nullptr;
    // Any child frame that is not a table is taken as the code block's frame.
    for (QTextFrame* frame : document->rootFrame()->childFrames()) {
        if (auto* asTable = qobject_cast<QTextTable*>(frame))
            table = asTable;
        else
            code = frame;
    }
    ASSERT_NE(code, nullptr);
    EXPECT_NEAR(document->documentLayout()->frameBoundingRect(code).width(), inner, 1)
        << "a short line's well is as wide as the card";
    ASSERT_NE(table, nullptr) << "the pipe lines are a table, not text";
    // The header plus two body rows gives 3 rows, because the separator line makes no row.
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 2);
    EXPECT_NEAR(document->documentLayout()->frameBoundingRect(table).width(), inner, 1);
    // Selects a cell's text from its first cursor position to its last.
    const auto cellText = [&](int row, int column) {
        QTextCursor cursor = table->cellAt(row, column).firstCursorPosition();
        cursor.setPosition(table->cellAt(row, column).lastCursorPosition().position(),
                           QTextCursor::KeepAnchor);
        return cursor.selectedText();
    };
    EXPECT_EQ(cellText(0, 1), "Change");
    EXPECT_EQ(cellText(1, 1), "add") << "cells keep their inline styling, not their marks";
    // The short row "| b.h |" is padded with an empty second cell.
    EXPECT_EQ(cellText(2, 1), "");
    // Only the horizontal alignment bits are compared, so a vertical alignment on the block does
    // not change the result.
    EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_FALSE(card.widget.planWell()->toPlainText().contains("|---"));
}
