// The open list keeps rows only for the cards around its view: with thousands of cards, scrolling,
// new cards, moves and removals make, refresh and measure only what is in view or changed.

#include "Core/SessionCardList.h"
#include "Core/SessionStore.h"
#include "UI/ExpandedListView.h"
#include "UI/NotchMotion.h"
#include "support/ListedSessions.h"
#include "support/ManualScheduler.h"
#include "support/RecordingRowSource.h"

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace velquist;

namespace {

constexpr int kCards = 2000;
constexpr int kPitch = 60 + 7;

class ExpandedListRowsTest : public ::testing::Test, public test::ListedSessions
{
  protected:
    ExpandedListRowsTest()
    {
        for (int index = 0; index < kCards; ++index) {
            add(1);
            clock.advance(std::chrono::milliseconds(1));
        }
    }

    // The list as the panel makes it: changes applied on the frame clock.
    std::unique_ptr<ExpandedListView> makeList()
    {
        auto list = std::make_unique<ExpandedListView>(cards, rows, nullptr, &clock, &clock);
        // Shown, so the scrolling area follows the height of its content.
        list->setAttribute(Qt::WA_DontShowOnScreen);
        list->show();
        settle();
        return list;
    }
    // A refresh of the whole list, and as long again for measuring what it left.
    void settle() { clock.advance(ExpandedListView::refreshDelay(2000) * 2); }

    QScrollBar* bar(ExpandedListView& list) { return list.scrollArea()->verticalScrollBar(); }

    // Every row in use shows the card at its place, and the rows in use are those around the view
    // (and no others).
    void expectRowsAroundTheView(ExpandedListView& list)
    {
        const int top = bar(list)->value() - ExpandedListView::kRowMargin;
        const int bottom =
            bar(list)->value() + int(ExpandedListView::kListCap) + ExpandedListView::kRowMargin;
        std::size_t around = 0;
        for (const Session& session : store.displaySessions()) {
            const QRect place = list.cardPlace(session.id).value();
            const bool near = place.bottom() >= top && place.top() <= bottom;
            around += near ? 1 : 0;
            QWidget* row = list.row(session.id);
            EXPECT_EQ(row != nullptr, near) << session.id << " at " << place.top();
            if (!row)
                continue;
            EXPECT_EQ(row->geometry(), place) << session.id;
            EXPECT_EQ(rows.shows.at(row), session.id);
            EXPECT_FALSE(row->isHidden());
        }
        EXPECT_EQ(list.rows().size(), around);
        EXPECT_LE(around, std::size_t((520 + 2 * ExpandedListView::kRowMargin) / kPitch + 2));
        // Neighbouring rows overlap by their margins: each lies over the one before it, whichever
        // row it was handed.
        const std::vector<QWidget*> inOrder = list.rows();
        std::vector<QWidget*> stacked;
        if (!inOrder.empty()) {
            for (QObject* child : inOrder.front()->parentWidget()->children()) {
                if (std::find(inOrder.begin(), inOrder.end(), child) != inOrder.end())
                    stacked.push_back(static_cast<QWidget*>(child));
            }
        }
        EXPECT_EQ(stacked, inOrder) << "rows stacked in list order";
    }

    test::RecordingRowSource rows;
};

} // namespace

TEST_F(ExpandedListRowsTest, ScrollingThroughThousandsOfCardsReusesAFewRows)
{
    auto list = makeList();
    EXPECT_EQ(list->cardCount(), std::size_t(kCards));
    ASSERT_GT(bar(*list)->maximum(), 100000);
    EXPECT_EQ(list->unmeasuredCount(), 0u) << "the cards out of view are measured over the next frames";
    EXPECT_EQ(list->contentHeight(), 8 + kCards * 60 + (kCards - 1) * 7 + 16);
    const std::set<std::string> measured(rows.measured.begin(), rows.measured.end());
    EXPECT_EQ(measured.size(), rows.measured.size()) << "no card measured twice";
    expectRowsAroundTheView(*list);
    const std::size_t firstRows = rows.made.size();

    for (int value = 0; value <= bar(*list)->maximum(); value += 1733) {
        bar(*list)->setValue(value);
        SCOPED_TRACE(value);
        expectRowsAroundTheView(*list);
    }
    bar(*list)->setValue(bar(*list)->maximum());
    expectRowsAroundTheView(*list);
    EXPECT_LE(rows.made.size(), firstRows + ExpandedListView::kSpareRows + 2)
        << "rows leaving the view are handed to the cards coming into it";
    EXPECT_EQ(rows.measured.size(), measured.size()) << "scrolling measures nothing again";
}

// While the panel opens, only the cards in view are measured; the rest wait until the opening is
// over, then are measured over the next frames. A list opens when it is shown again, and when it is
// built shown (out of a peek).
TEST_F(ExpandedListRowsTest, CardsOutOfViewWaitForTheOpeningToBeMeasured)
{
    const auto frames = [&](std::chrono::milliseconds span) {
        for (auto passed = ExpandedListView::kFrame; passed <= span; passed += ExpandedListView::kFrame)
            clock.advance(ExpandedListView::kFrame);
    };
    // The panel opens over the motion's whole length.
    const auto opening = std::chrono::milliseconds(NotchMotion::kDurationMs) - ExpandedListView::kFrame;
    const auto expectWaitThenMeasured = [&](ExpandedListView& list, std::size_t waiting) {
        frames(opening);
        EXPECT_GE(list.unmeasuredCount(), waiting) << "only the cards in view are measured while it opens";
        EXPECT_TRUE(rows.measured.empty());
        expectRowsAroundTheView(list);
        frames(ExpandedListView::refreshDelay(kCards));
        EXPECT_EQ(list.unmeasuredCount(), 0u) << "then the others, over the next frames";
        const std::set<std::string> measured(rows.measured.begin(), rows.measured.end());
        EXPECT_EQ(measured.size(), rows.measured.size()) << "each measured once";
    };
    {
        SCOPED_TRACE("built shown");
        ExpandedListView list(cards, rows, nullptr, &clock, &clock);
        list.setAttribute(Qt::WA_DontShowOnScreen);
        list.show();
        expectWaitThenMeasured(list, kCards - 100);
    }
    {
        SCOPED_TRACE("shown again");
        auto list = makeList();
        list->setShown(false);
        for (int index = 0; index < 300; ++index) {
            add(1);
            clock.advance(std::chrono::milliseconds(1));
        }
        rows.measured.clear();
        list->setShown(true);
        expectWaitThenMeasured(*list, 200);
    }
}

TEST_F(ExpandedListRowsTest, ChangesTouchOnlyTheRowsInView)
{
    auto list = makeList();
    bar(*list)->setValue(60000);
    settle();
    const auto inView = [&] {
        std::set<std::string> ids;
        for (QWidget* row : list->rows())
            ids.insert(rows.shows.at(row));
        return ids;
    };
    const auto clear = [&] {
        rows.made.clear();
        rows.updated.clear();
        rows.measured.clear();
    };
    const auto onlyInView = [&](const std::vector<std::string>& touched) {
        const std::set<std::string> live = inView();
        for (const std::string& id : touched)
            EXPECT_TRUE(live.contains(id)) << id;
    };
    const auto displayed = store.displaySessions();
    const std::string above = displayed[100].id;
    const std::string below = displayed[1900].id;

    struct Step
    {
        const char* name;
        std::function<void()> change;
        // The card measured without a row, if any: a new one. A card measured before is measured
        // again only when it comes near the view.
        std::vector<std::string> measured;
    };
    std::string added;
    const Step steps[] = {
        {"a card far above goes", [&] { store.remove(displayed[50].id); }, {}},
        // (The store holds at most 2,000 sessions: one went to make room.)
        {"a new card at the top", [&] { added = add(1); }, {}},
        {"a card far below rises to the top",
         [&] { store.update(below, [](Session& session) { session.lastActivity = "Reading"; }); },
         {}},
        {"a card in view goes",
         [&] {
             const std::vector<QWidget*> live = list->rows();
             store.remove(rows.shows.at(live[live.size() / 2]));
         },
         {}},
        {"a card far above changes in place",
         [&] { store.update(above, [](Session& session) { session.status = SessionStatus::Idle{}; }); },
         {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        clear();
        const int value = bar(*list)->value();
        step.change();
        settle();
        EXPECT_EQ(bar(*list)->value(), value) << "the list keeps its place in lines";
        onlyInView(rows.made);
        onlyInView(rows.updated);
        EXPECT_LE(rows.made.size() + rows.updated.size(), 2u);
        if (!added.empty() && std::string(step.name) == "a new card at the top")
            EXPECT_EQ(rows.measured, std::vector<std::string>{added});
        else
            EXPECT_EQ(rows.measured, step.measured);
        expectRowsAroundTheView(*list);
    }

    // A card in view that changes (and stays at the top) has its row told, and is measured from it.
    bar(*list)->setValue(0);
    settle();
    clear();
    const std::string top = store.displaySessions().front().id;
    store.update(top, [](Session& session) { session.lastActivity = "Writing"; });
    settle();
    EXPECT_TRUE(rows.made.empty());
    EXPECT_EQ(rows.updated, std::vector<std::string>{top});
    EXPECT_TRUE(rows.measured.empty()) << "measured from its row";
}

// Cards that only a row can measure are guessed until they come near the view; a guess found wrong
// above what the user sees moves the view with it, so what is seen stays.
TEST_F(ExpandedListRowsTest, AWrongGuessAboveTheViewDoesNotMoveWhatIsSeen)
{
    rows.measures = false;
    const auto displayed = store.displaySessions();
    for (int index = 48; index < 52; ++index)
        rows.heights[displayed[std::size_t(index)].id] = 100;
    auto list = makeList();
    const std::string target = displayed[52].id;
    const int guessed = list->cardPlace(target)->top();
    EXPECT_EQ(guessed, 8 + 52 * kPitch);
    bar(*list)->setValue(guessed);
    EXPECT_EQ(list->cardPlace(target)->top(), guessed + 4 * 40) << "measured as they came near";
    EXPECT_EQ(bar(*list)->value(), list->cardPlace(target)->top()) << "the card stays at the top of the view";
    expectRowsAroundTheView(*list);
}

// A card that changed far from the view keeps its height until it comes near; then it is measured,
// and if it stands above what the user sees, the view moves with it, so what is seen stays.
TEST_F(ExpandedListRowsTest, ACardThatChangedFarAwayIsMeasuredAsItComesNear)
{
    auto list = makeList();
    bar(*list)->setValue(list->cardPlace(store.displaySessions()[300].id)->top());
    settle();
    rows.measured.clear();
    const std::string changed = store.displaySessions()[100].id;
    rows.heights[changed] = 100;
    // It rises to the top, far above the view.
    store.update(changed, [](Session& session) { session.lastActivity = "Reading"; });
    settle();
    EXPECT_TRUE(rows.measured.empty()) << "nothing is measured while it is far from the view";
    EXPECT_EQ(list->cardPlace(changed)->height(), 60);
    EXPECT_EQ(list->row(changed), nullptr);

    const auto order = store.displaySessions();
    const auto at = std::find_if(order.begin(), order.end(),
                                 [&](const Session& session) { return session.id == changed; });
    ASSERT_NE(at + 1, order.end());
    const std::string next = (at + 1)->id;
    const int nextTop = list->cardPlace(next)->top();
    // Scrolled up until the card stands just above the viewport, inside the margin of rows.
    const int value = list->cardPlace(changed)->top() + 200;
    bar(*list)->setValue(value);
    EXPECT_EQ(list->cardPlace(changed)->height(), 100) << "measured as it came near";
    EXPECT_EQ(list->cardPlace(next)->top(), nextTop + 40);
    EXPECT_EQ(bar(*list)->value(), value + 40) << "the view moves with what it shows";
    expectRowsAroundTheView(*list);
}

// A card the user is working in (picks made, a text being typed) keeps its row out of view, so
// scrolling away and back finds it as it was left.
TEST_F(ExpandedListRowsTest, ARowHoldingInputIsKeptOutOfView)
{
    auto list = makeList();
    const std::string first = store.displaySessions().front().id;
    QWidget* row = list->row(first);
    ASSERT_NE(row, nullptr);
    rows.holding.insert(first);
    bar(*list)->setValue(bar(*list)->maximum());
    EXPECT_EQ(list->row(first), row);
    EXPECT_EQ(row->geometry(), *list->cardPlace(first));
    bar(*list)->setValue(0);
    EXPECT_EQ(list->row(first), row);

    rows.holding.clear();
    bar(*list)->setValue(bar(*list)->maximum());
    EXPECT_EQ(list->row(first), nullptr) << "let go once the user is done with it";
}

// When more new cards come to the top than the rows around the view hold, as under a flood of
// events, every card in view is another: each row takes the card that came to its place and stays
// where it stands, so only what changed in it is painted again.
TEST_F(ExpandedListRowsTest, RowsStayInPlaceWhenEveryCardInViewIsNew)
{
    auto list = makeList();
    // Cards in view that rise keep their rows: the rows no longer stand in the order they were made.
    for (const std::size_t index : {5, 2, 7, 4}) {
        store.update(store.displaySessions()[index].id,
                     [](Session& session) { session.lastActivity = "Writing"; });
        clock.advance(std::chrono::milliseconds(1));
        settle();
    }
    std::map<int, QWidget*> atPlace;
    for (QWidget* row : list->rows())
        atPlace[row->geometry().top()] = row;
    ASSERT_FALSE(atPlace.empty());
    const std::size_t made = rows.made.size();
    const auto displayed = store.displaySessions();
    std::set<std::string> risen;
    for (std::size_t index = 1000; index < 1000 + 3 * atPlace.size(); ++index) {
        risen.insert(displayed[index].id);
        store.update(displayed[index].id, [](Session& session) { session.lastActivity = "Reading"; });
        clock.advance(std::chrono::milliseconds(1));
    }
    settle();
    expectRowsAroundTheView(*list);
    EXPECT_EQ(rows.made.size(), made) << "no row made";
    for (QWidget* row : list->rows()) {
        EXPECT_TRUE(risen.contains(rows.shows.at(row))) << rows.shows.at(row);
        EXPECT_EQ(atPlace[row->geometry().top()], row) << "the row at " << row->geometry().top();
    }
}
