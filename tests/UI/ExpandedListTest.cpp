/*
 * Tests ExpandedListView over the fixture's card list and a recording row source: empty and
 * hidden-only states, row order and in-place updates by id, refresh batching on a frame clock,
 * panel visibility passed to rows, card spacing, and painting inside NotchBody. Each test adds
 * sessions through the fixture, builds a list, changes the store and then checks the rows, counts
 * and geometry the list reports. Lists given the fixture clock apply changes only when that clock
 * advances. Lists built without one are checked right after each store change. The row source
 * records which rows were made, updated and told panel visibility, and the tests compare against
 * those records.
 */
#include "Core/MockData.h"
#include "Core/SessionCardList.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "UI/CollapsedBarView.h"
#include "UI/ExpandedListView.h"
#include "UI/HiddenSessionsRow.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/NotchBody.h"
#include "UI/NotchPanelMark.h"
#include "UI/SessionRowSource.h"
#include "UI/UsageStrip.h"
#include "support/ListedSessions.h"
#include "support/ManualScheduler.h"
#include "support/RecordingRowSource.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace velquist;

namespace {

// The store, cards, clock, silence, add and hide used unqualified below come from the
// ListedSessions base.
class ExpandedListTest : public ::testing::Test, public test::ListedSessions
{
  protected:
    // Shared by every list a test builds, so its records pile up across lists; tests clear them
    // before counting the effect of one change.
    test::RecordingRowSource rows;
};

} // namespace

TEST_F(ExpandedListTest, EmptyStateWithoutSessionsOrHiddenOnes)
{
    ExpandedListView list(cards, rows);
    // A usage reading is given even with no cards, to show that the usage strip still stays out
    // because the footer is hidden.
    list.setUsage(UsageReading{true, QuotaData{{{"session", "Session", 10, std::nullopt}}, {}, {}}, {}});
    EXPECT_TRUE(list.showsEmptyState());
    EXPECT_FALSE(list.footer()->isVisibleTo(&list)) << "no footer, so no usage strip";
    // Matches the card layout checked later: 24 left inset, a 712-wide card, and 24 on the right.
    EXPECT_EQ(list.sizeHint().width(), 760);
    EXPECT_GT(list.sizeHint().height(), 2 * 28 + 26);
}

TEST_F(ExpandedListTest, OnlyHiddenSessionsShowTheSwitchWithTheirCount)
{
    add(2, "/work/secret");
    hide("/work/secret");
    ExpandedListView list(cards, rows);
    EXPECT_FALSE(list.showsEmptyState());
    EXPECT_TRUE(list.rows().empty());
    // With no visible cards only the 8 top padding and 16 bottom padding remain (8 + 16 = 24); the
    // count is shown in the hidden row outside this height.
    EXPECT_EQ(list.contentHeight(), 8 + 16);
    EXPECT_TRUE(list.hiddenRow()->isVisibleTo(&list));
    // label is static: the count is pluralised, and once hidden sessions are revealed the count is
    // ignored.
    EXPECT_EQ(HiddenSessionsRow::label(2, false), "2 hidden sessions");
    EXPECT_EQ(HiddenSessionsRow::label(1, false), "1 hidden session");
    EXPECT_EQ(HiddenSessionsRow::label(0, true), "Showing hidden sessions");
    EXPECT_EQ(HiddenSessionsRow::glyph(false), "eye.slash");
    // Assistive technology reads the switch by what it shows.
    const auto readName = [&list] {
        // Falls back to an empty QString when no interface is found, so the comparison fails
        // instead of dereferencing null.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(list.hiddenRow());
        return read ? read->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(readName(), "2 hidden sessions");

    // The switch reveals them; pressing it again hides them and the row stays for the count.
    QTest::mouseClick(list.hiddenRow(), Qt::LeftButton);
    // The list has no clock, so it follows the silence store's reveal flag right away.
    EXPECT_TRUE(silence.revealsHidden());
    EXPECT_EQ(list.rows().size(), 2u);
    EXPECT_EQ(readName(), "Showing hidden sessions");
    QTest::mouseClick(list.hiddenRow(), Qt::LeftButton);
    EXPECT_FALSE(silence.revealsHidden());
    EXPECT_TRUE(list.rows().empty());
}

TEST_F(ExpandedListTest, RowsInPanelOrderForTheDemonstrationSessions)
{
    MockData::populate(store, clock.now());
    ExpandedListView list(cards, rows);
    const auto displayed = store.displaySessions();
    ASSERT_EQ(list.rows().size(), displayed.size());
    for (std::size_t index = 0; index < displayed.size(); ++index)
        EXPECT_EQ(list.rows()[index], list.row(displayed[index].id)) << index;
    // Seven demonstration cards: 8 + 16 + 420 + 42 = 486, under the 520 cap, so nothing fades and
    // the list is as tall as its content.
    EXPECT_EQ(list.contentHeight(), 8 + 16 + 7 * 60 + 6 * 7);
    EXPECT_FALSE(list.fades());
    EXPECT_EQ(list.listHeight(), list.contentHeight());
}

TEST_F(ExpandedListTest, RowsAreUpdatedInPlaceById)
{
    add(3);
    ExpandedListView list(cards, rows);
    const std::vector<QWidget*> before = list.rows();
    rows.made.clear();
    const std::string id = store.displaySessions()[1].id;
    const std::string other = store.displaySessions()[2].id;
    store.update(id, [](Session& session) { session.lastActivity = "Reading files"; });
    // Without a clock the change lands at once, and only the changed card's row is touched.
    EXPECT_TRUE(rows.made.empty()) << "no row is rebuilt";
    EXPECT_EQ(rows.updated, std::vector<std::string>{id});
    // Every row pointer from before is still in use, so the rows were kept rather than rebuilt.
    for (QWidget* row : before)
        EXPECT_NE(std::find(list.rows().begin(), list.rows().end(), row), list.rows().end());

    store.remove(id);
    EXPECT_EQ(list.rows().size(), 2u);
    // Removal drops the row with the card, and lookups by that id return null.
    EXPECT_EQ(list.row(id), nullptr);
}

// The panel swaps its list for a peek and back, and a replaced list is deleted later: until then it
// must not take the changes its successor is owed.
TEST_F(ExpandedListTest, AReplacedListLeavesTheCardsToItsSuccessor)
{
    add(2);
    // The old list is built first and stays alive beside the current one, like a replaced list
    // waiting for deletion.
    auto old = std::make_unique<ExpandedListView>(cards, rows);
    ExpandedListView current(cards, rows);
    EXPECT_EQ(current.rows().size(), 2u) << "the new list starts with every card";
    const std::string id = store.displaySessions()[0].id;
    rows.updated.clear();
    store.update(id, [](Session& session) { session.lastActivity = "Reading files"; });
    // Even a forced refresh of the old list must not update the row, so the one recorded update
    // comes from the current list.
    old->refresh();
    EXPECT_EQ(rows.updated, std::vector<std::string>{id}) << "only the current list updated its row";
    add(1);
    EXPECT_EQ(current.rows().size(), 3u);
    // The old list still holds its two cards: it no longer follows the store.
    EXPECT_EQ(old->rows().size(), 2u);
}

TEST_F(ExpandedListTest, ManyRowsScrollAndFadeAndTheFooterStaysInsideThePanel)
{
    add(200);
    add(3, "/work/secret");
    hide("/work/secret");
    ExpandedListView list(cards, rows);
    list.setUsage(UsageReading{true, QuotaData{{{"session", "Session", 10, std::nullopt}}, {}, {}}, {}});
    // The three hidden cards do not count: only the 200 visible ones are listed.
    EXPECT_EQ(list.cardCount(), 200u);
    EXPECT_TRUE(list.fades());
    EXPECT_EQ(list.listHeight(), 520) << "with room to spare the cap is 520";

    // Inside a panel 560 tall with a 32-point bar, the list gives way to the footer.
    list.setAvailableHeight(560 - 32);
    // With 528 available, the list shrinks below its 520 cap so that the hidden row and usage
    // strip still fit; it still fades because content overflows.
    EXPECT_LE(list.sizeHint().height(), 560 - 32);
    EXPECT_TRUE(list.hiddenRow()->isVisibleTo(&list));
    EXPECT_TRUE(list.usageStrip()->isVisibleTo(&list));
    EXPECT_TRUE(list.fades());
}

TEST_F(ExpandedListTest, TheSheetShowsBehindTheRowsInsideTheBody)
{
    MockData::populate(store, clock.now());
    NotchGeometry geometry;
    geometry.barHeight = 32;
    ViewTicker ticker(clock, clock);
    // The body takes the collapsed bar; the ticker is driven by the fixture clock.
    NotchBody body(geometry, new CollapsedBarView(geometry), ticker);
    // Not animated, so setOpen takes effect at once rather than over the motion.
    body.setAnimated(false);
    // The body applies the height its sheet asks for; without this connection the sheet would not
    // grow behind the rows.
    QObject::connect(&body, &NotchBody::sheetHeightChanged, &body, &NotchBody::setSheetHeight);
    body.setOpen(true);
    body.setSheetContent(new ExpandedListView(cards, rows));
    body.setAttribute(Qt::WA_DontShowOnScreen);
    body.show();
    body.resize(840, 600);
    QImage image(body.size(), QImage::Format_ARGB32_Premultiplied);
    // Red marks any pixel that nothing painted, so an uncovered spot fails the colour check.
    image.fill(Qt::red);
    QPainter painter(&image);
    body.render(&painter, {}, {}, QWidget::DrawChildren);
    painter.end();
    // Just under the bar, beside the rows, and in the padding between two rows.
    for (const QPoint at : {QPoint(420, 36), QPoint(60, 100), QPoint(420, 32 + 8 + 60 + 3)})
        EXPECT_EQ(image.pixelColor(at).rgb(), Palette::sheet().rgb()) << at.x() << "," << at.y();
}

TEST_F(ExpandedListTest, RowsLearnWhetherThePanelIsOnScreen)
{
    add(2);
    QWidget panel;
    markAsNotchPanel(&panel);
    panel.resize(800, 400);
    auto* list = new ExpandedListView(cards, rows, &panel);
    const auto told = [&](const std::vector<QWidget*>& of) {
        std::vector<bool> result;
        for (QWidget* row : of)
            result.push_back(rows.panelVisible.at(row));
        return result;
    };
    // Before the panel reports anything the list assumes it is visible, and each row is told so.
    EXPECT_TRUE(list->isPanelVisible()) << "visible until the panel says otherwise";
    EXPECT_EQ(told(list->rows()), (std::vector<bool>{true, true}));

    panel.show();
    // Exposure arrives through the window system's events, so the test polls instead of checking
    // straight away.
    ASSERT_TRUE(test::waitUntil([&] { return panel.windowHandle()->isExposed(); }));
    EXPECT_EQ(told(list->rows()), (std::vector<bool>{true, true}));

    panel.hide();
    // Hiding reaches the list asynchronously, and each row is then told the panel is gone.
    ASSERT_TRUE(test::waitUntil([&] { return !list->isPanelVisible(); }));
    EXPECT_EQ(told(list->rows()), (std::vector<bool>{false, false}));
    add(1);
    // The new card gets no row while the panel is hidden: the list still holds two rows.
    EXPECT_EQ(told(list->rows()), (std::vector<bool>{false, false}))
        << "a hidden panel's list does no list work";

    panel.show();
    ASSERT_TRUE(test::waitUntil([&] { return list->isPanelVisible(); }));
    // On showing again the pending card is added and all three rows are told the panel is visible.
    EXPECT_EQ(told(list->rows()), (std::vector<bool>{true, true, true})) << "shown again, it catches up";

    // Showing an already shown panel must leave the state as it was.
    panel.show();
    ASSERT_TRUE(test::waitUntil([&] { return list->isPanelVisible(); }));
    EXPECT_EQ(told(list->rows()), (std::vector<bool>{true, true, true}));
}

TEST_F(ExpandedListTest, CardsSitSevenApartAndEightBelowTheBarWhatEverTheirGlowMargin)
{
    add(3);
    for (const int margin : {0, 13}) {
        SCOPED_TRACE(margin);
        test::RecordingRowSource glowing;
        glowing.margin = margin;
        // The row is the 60-point card plus a glow margin on each side, so the card inside is
        // always 60 tall.
        glowing.height = 60 + 2 * margin;
        ExpandedListView list(cards, glowing);
        ASSERT_EQ(list.rows().size(), 3u);
        for (std::size_t index = 0; index < 3; ++index) {
            // Removing the margin from the row's geometry gives the card: for index 2, top is 8 +
            // 2 * 67 = 142.
            const QRect card = list.rows()[index]->geometry().adjusted(margin, margin, -margin, -margin);
            EXPECT_EQ(card.top(), 8 + int(index) * (60 + 7)) << index;
            EXPECT_EQ(card.left(), 24);
        }
        // 8 + 180 + 14 + 16 = 218 whatever the margin, so glow never changes the spacing.
        EXPECT_EQ(list.contentHeight(), 8 + 3 * 60 + 2 * 7 + 16);
    }
}

TEST_F(ExpandedListTest, ManyChangesInOneFrameMakeOneRefresh)
{
    add(3);
    // The clock is passed only as the last argument, so changes wait for its frames.
    ExpandedListView list(cards, rows, nullptr, nullptr, &clock);
    const int before = list.refreshCount();
    add(20);
    store.update(store.displaySessions()[5].id, [](Session& session) { session.lastActivity = "Editing"; });
    EXPECT_EQ(list.refreshCount(), before) << "nothing before the frame";
    clock.advance(ExpandedListView::kFrame);
    // One frame gathers the 20 additions and the update into a single refresh.
    EXPECT_EQ(list.refreshCount(), before + 1);
    EXPECT_EQ(list.cardCount(), 23u);
    clock.advance(ExpandedListView::kFrame * 4);
    EXPECT_EQ(list.refreshCount(), before + 1) << "no change, no refresh";
}

// A long list refreshes less often, so the rows it walks per second stay about the same.
TEST_F(ExpandedListTest, ALongListGathersChangesForLonger)
{
    struct Case
    {
        std::size_t rows;
        int frames;
    };
    // The cases fit one frame for every 50 rows started: 51 rows take 2 frames, 250 take 5, 2000
    // take 40.
    for (const Case c : {Case{1, 1}, Case{50, 1}, Case{51, 2}, Case{250, 5}, Case{2000, 40}})
        EXPECT_EQ(ExpandedListView::refreshDelay(c.rows), ExpandedListView::kFrame * c.frames) << c.rows;

    add(250);
    ExpandedListView list(cards, rows, nullptr, nullptr, &clock);
    const int before = list.refreshCount();
    store.update(store.displaySessions()[5].id, [](Session& session) { session.lastActivity = "Editing"; });
    // 250 cards wait 5 frames, so after 4 frames nothing has been refreshed and the fifth brings
    // the refresh.
    clock.advance(ExpandedListView::kFrame * 4);
    EXPECT_EQ(list.refreshCount(), before);
    clock.advance(ExpandedListView::kFrame);
    EXPECT_EQ(list.refreshCount(), before + 1);
}

TEST_F(ExpandedListTest, AListThatIsNotShownDoesNoListWorkAndCatchesUpWhenShown)
{
    add(2);
    ExpandedListView list(cards, rows, nullptr, nullptr, &clock);
    list.setShown(false);
    const int before = list.refreshCount();
    rows.made.clear();
    add(5);
    store.update(store.displaySessions().back().id,
                 [](Session& session) { session.lastActivity = "Thinking"; });
    // Ten frames pass with the list not shown: no refresh, no rows made, still the two old rows.
    clock.advance(ExpandedListView::kFrame * 10);
    EXPECT_EQ(list.refreshCount(), before);
    EXPECT_TRUE(rows.made.empty());
    EXPECT_EQ(list.rows().size(), 2u);

    list.setShown(true);
    // Showing refreshes synchronously, making rows only for the five new cards.
    EXPECT_EQ(list.refreshCount(), before + 1) << "at once, before the sheet measures it";
    EXPECT_EQ(rows.made.size(), 5u);
    ASSERT_EQ(list.rows().size(), 7u);
    for (std::size_t index = 0; index < 7; ++index)
        EXPECT_EQ(list.rows()[index], list.row(store.displaySessions()[index].id)) << index;
}

TEST_F(ExpandedListTest, ASessionRisingToTheTopKeepsEveryRow)
{
    for (int index = 0; index < 6; ++index) {
        add(1);
        // A second between additions gives each session a distinct time, so the display order is
        // fixed.
        clock.advance(std::chrono::seconds(1));
    }
    ExpandedListView list(cards, rows);
    const std::vector<QWidget*> before = list.rows();
    rows.made.clear();
    rows.updated.clear();

    const std::string bottom = store.displaySessions().back().id;
    store.update(bottom, [](Session& session) { session.lastActivity = "Reading"; });

    // The bottom row moves to the front and the others shift down by one, with no row rebuilt.
    std::vector<QWidget*> expected{before.back()};
    expected.insert(expected.end(), before.begin(), before.end() - 1);
    EXPECT_EQ(list.rows(), expected);
    EXPECT_TRUE(rows.made.empty());
    EXPECT_EQ(rows.updated, std::vector<std::string>{bottom}) << "only the changed card's row is told";

    // Sinking from the top to the bottom moves rows too, and several moves at once land in order.
    store.update(store.displaySessions().front().id,
                 [](Session& session) { session.status = SessionStatus::Idle{}; });
    // Both ids are read into the initializer list before either update, so they index the same
    // order, taken after the idle change.
    for (const std::string& id : {store.displaySessions()[4].id, store.displaySessions()[2].id})
        store.update(id, [](Session& session) { session.lastActivity = "Writing"; });
    const auto displayed = store.displaySessions();
    for (std::size_t index = 0; index < displayed.size(); ++index) {
        QWidget* row = list.row(displayed[index].id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(list.rows()[index], row) << index;
        // Each row's top also follows its new index: 8 + index * 67.
        EXPECT_EQ(row->geometry().top(), 8 + int(index) * (60 + 7)) << index;
    }
}

TEST_F(ExpandedListTest, AFilterHidesASessionAtOnce)
{
    add(2);
    add(1, "/work/secret");
    ExpandedListView list(cards, rows, nullptr, nullptr, &clock);
    ASSERT_EQ(list.rows().size(), 3u);
    hide("/work/secret");
    // One frame is enough to drop the filtered card's row, and the hidden row then shows the
    // count.
    clock.advance(ExpandedListView::kFrame);
    EXPECT_EQ(list.rows().size(), 2u) << "no other session had to change";
    EXPECT_TRUE(list.hiddenRow()->isVisibleTo(&list));

    silence.setRevealsHidden(true);
    clock.advance(ExpandedListView::kFrame);
    EXPECT_EQ(list.rows().size(), 3u);
}

TEST_F(ExpandedListTest, RowsScrolledOutOfTheListAreToldTheyAreNotSeen)
{
    // 30 cards take 30 * 67 - 7 + 24 = 2027 points, so most of them lie below the 520 cap.
    add(30); // 30 rows of 60 in a list at most 520 tall
    QWidget panel;
    markAsNotchPanel(&panel);
    panel.resize(800, 600);
    auto* list = new ExpandedListView(cards, rows, &panel);
    panel.show();
    ASSERT_TRUE(test::waitUntil([&] { return panel.windowHandle()->isExposed() && list->isPanelVisible(); }));
    // Posted layout requests are flushed so that row positions are final before visibility is
    // read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const auto seen = [&] {
        std::vector<bool> result;
        for (QWidget* row : list->rows())
            result.push_back(rows.panelVisible.at(row));
        return result;
    };
    EXPECT_TRUE(seen().front());
    EXPECT_FALSE(seen().back()) << "far below the fold";

    QScrollBar* bar = list->scrollArea()->verticalScrollBar();
    // At the bottom the first row is scrolled out and the last one comes into view.
    bar->setValue(bar->maximum());
    EXPECT_FALSE(seen().front()) << "scrolled out at the top";
    EXPECT_TRUE(seen().back());

    panel.hide();
    ASSERT_TRUE(test::waitUntil([&] { return !list->isPanelVisible(); }));
    // The last row stays in view, but hiding the panel makes it unseen.
    EXPECT_FALSE(seen().back()) << "in view, but the panel is gone";
}

namespace {

// Rows with content of their own to lay out, as session cards have.
class LaidOutRowSource final : public SessionRowSource
{
  public:
    // Builds a row with 10-point margins around a word-wrapped label of the working directory, so
    // the row's height depends on its text.
    QWidget* makeRow(const SessionCard& card) override
    {
        auto* row = new QWidget;
        auto* layout = new QVBoxLayout(row);
        layout->setContentsMargins(10, 10, 10, 10);
        auto* label = new QLabel(QString::fromStdString(card.session.cwd), row);
        label->setWordWrap(true);
        layout->addWidget(label);
        return row;
    }
    void updateRow(QWidget* row, const SessionCard& card) override
    {
        // The label made in makeRow is the row's only QLabel, so findChild returns it.
        row->findChild<QLabel*>()->setText(QString::fromStdString(card.session.cwd));
    }
};

} // namespace

// A list built while its panel is closed has its rows placed and their content laid out before
// it is first shown, so the first frame of the opening only shows them; a row whose text grows
// makes the list taller once laid out again.
TEST_F(ExpandedListTest, AListOffScreenLaysOutItsRowsAheadAndFollowsTheirChanges)
{
    add(3);
    LaidOutRowSource laidOut;
    ExpandedListView list(cards, laidOut);
    // No parent and never shown, so anything laid out below was done off screen.
    ASSERT_FALSE(list.isVisible());
    for (QWidget* row : list.rows()) {
        // Rows are made as wide as the 712 card plus the source's margin on each side before any
        // showing.
        EXPECT_EQ(row->width(), 712 + 2 * laidOut.rowMargin());
        // The row's own layout has already run: the label fills the row inside its 10-point
        // margins.
        EXPECT_EQ(row->findChild<QLabel*>()->geometry(), row->rect().adjusted(10, 10, -10, -10));
    }

    const qreal before = list.contentHeight();
    const std::string id = store.displaySessions()[1].id;
    const std::string other = store.displaySessions()[2].id;
    store.update(id,
                 [](Session& session) { session.cwd = std::string(400, 'x') + " " + std::string(400, 'y'); });
    // Flushing layout requests lets the grown label enlarge its row and the list's content height.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_GT(list.contentHeight(), before);
    EXPECT_GT(list.row(id)->height(), list.row(other)->height());
}
