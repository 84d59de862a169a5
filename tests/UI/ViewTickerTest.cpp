/*
 * Tests `ViewTicker`, which hands out subscriptions to shared timers per period, and the widgets
 * that tick through it. A `ManualScheduler` serves as both the ticker's scheduler and its clock,
 * so time moves only when a test advances it, and `pendingCount()` shows how many timers are live.
 * Subscriptions are handles: dropping the last one for a period stops its timer. A slower pace
 * rides the step clock while that runs, and minute ticks align to the wall-clock minute.
 * `CardFrame`, `ElapsedText` and `SessionMark` subscribe only while shown and repaint only the
 * parts that move.
 */
#include "UI/Kit/ViewTicker.h"
#include "UI/CardFrame.h"
#include "UI/Kit/ElapsedText.h"
#include "UI/SessionMark.h"

#include "support/ManualScheduler.h"
#include "support/PaintRecorder.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono;

TEST(ViewTickerTest, OneTimerPerPeriodWhileSomeoneListens)
{
    test::ManualScheduler scheduler;
    // The same scheduler is passed for both of the ticker's time sources.
    ViewTicker ticker(scheduler, scheduler);
    int a = 0;
    int b = 0;
    EXPECT_FALSE(ticker.isRunning(ViewTicker::Period::frame));
    auto first = ticker.subscribe(ViewTicker::Period::frame, [&] { ++a; });
    auto second = ticker.subscribe(ViewTicker::Period::frame, [&] { ++b; });
    // Two listeners at one period share a single timer.
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    scheduler.advance(ViewTicker::kFrameInterval * 3);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 3);
    first.reset();
    scheduler.advance(ViewTicker::kFrameInterval);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    // Assigning an empty subscription ends it just as `reset()` does; with the last listener gone
    // the frame timer stops.
    second = ViewTicker::Subscription();
    EXPECT_FALSE(ticker.isRunning(ViewTicker::Period::frame));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(ViewTickerTest, ListenersAtOnePaceShareItsTimer)
{
    test::ManualScheduler scheduler;
    ViewTicker ticker(scheduler, scheduler);
    int a = 0;
    int b = 0;
    int frames = 0;
    auto first = ticker.subscribe(100ms, [&] { ++a; });
    auto second = ticker.subscribe(100ms, [&] { ++b; });
    auto frame = ticker.subscribe(ViewTicker::Period::frame, [&] { ++frames; });
    // Two timers: one for the 100 ms pace and one for the frame clock.
    EXPECT_EQ(scheduler.pendingCount(), 2u);
    EXPECT_TRUE(ticker.isRunning(100ms));
    scheduler.advance(300ms);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 3);
    // 300 ms at `kFrameInterval` each gives 18 frames here.
    EXPECT_EQ(frames, 18);
    first.reset();
    second.reset();
    EXPECT_FALSE(ticker.isRunning(100ms));
    EXPECT_EQ(scheduler.pendingCount(), 1u) << "the frame clock runs on alone";
}

// While the step clock runs, a slower pace is called on its steps and keeps no timer of its own, so
// the views of a panel wake together; when the steps stop, the pace takes up its own timer again.
TEST(ViewTickerTest, ASlowerPaceRidesTheStepClockWhileItRuns)
{
    test::ManualScheduler scheduler;
    ViewTicker ticker(scheduler, scheduler);
    int sprite = 0;
    int steps = 0;
    auto slow = ticker.subscribe(83ms, [&] { ++sprite; });
    {
        auto frame = ticker.subscribe(ViewTicker::Period::frame, [] {});
        // Two timers: the 83 ms pace keeps its own while only the frame clock runs.
        EXPECT_EQ(scheduler.pendingCount(), 2u) << "the frame clock carries no other pace";
    }
    auto step = ticker.subscribe(ViewTicker::Period::step, [&] { ++steps; });
    // Once the step clock starts, the 83 ms pace gives up its timer, leaving one.
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    EXPECT_TRUE(ticker.isRunning(83ms));
    scheduler.advance(ViewTicker::kStepInterval * 4);
    EXPECT_EQ(steps, 4);
    // The pace is counted per step, not per 83 ms that has passed.
    EXPECT_EQ(sprite, 4) << "called on every step";

    // A step listener that ends the steps from inside a step leaves the pace its own timer.
    step = ticker.subscribe(ViewTicker::Period::step, [&] { step.reset(); });
    scheduler.advance(ViewTicker::kStepInterval);
    EXPECT_FALSE(ticker.isRunning(ViewTicker::Period::step));
    // The one live timer is the 83 ms pace's own again.
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    sprite = 0;
    scheduler.advance(83ms * 3);
    // 3 × 83 ms gives exactly three ticks on its own timer.
    EXPECT_EQ(sprite, 3);
    slow.reset();
    EXPECT_FALSE(ticker.isRunning(83ms));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(ViewTickerTest, ListenersStillSubscribedHearOfTheTickersEnd)
{
    test::ManualScheduler scheduler;
    auto ticker = std::make_unique<ViewTicker>(scheduler, scheduler);
    int ended = 0;
    auto live = ticker->subscribe(
        ViewTicker::Period::frame, [] {}, [&] { ++ended; });
    auto gone = ticker->subscribe(
        250ms, [] {}, [&] { ended += 10; });
    // Ended before the ticker, so its +10 must never be added; `ended == 1` shows only the live
    // one heard.
    gone.reset();
    ticker.reset();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(live.isActive());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(ViewTickerTest, MinuteTicksFallOnTheWallClockMinute)
{
    test::ManualScheduler scheduler;
    // Dividing by 60 and multiplying back truncates to a whole minute, so adding 30 s puts the
    // clock at half past a minute.
    scheduler.setWallTime(Clock::WallTime(seconds(1'700'000'000 / 60 * 60 + 30))); // hh:mm:30
    ViewTicker ticker(scheduler, scheduler);
    int ticks = 0;
    auto subscription = ticker.subscribe(ViewTicker::Period::minute, [&] { ++ticks; });
    scheduler.advance(seconds(29));
    EXPECT_EQ(ticks, 0);
    // 29 s + 1 s reaches the minute boundary, giving the first tick; each later tick is 60 s on.
    scheduler.advance(seconds(1));
    EXPECT_EQ(ticks, 1);
    scheduler.advance(seconds(60));
    EXPECT_EQ(ticks, 2);
}

TEST(ViewTickerTest, AListenerMayEndSubscriptionsWhileTicking)
{
    test::ManualScheduler scheduler;
    ViewTicker ticker(scheduler, scheduler);
    ViewTicker::Subscription other;
    int otherTicks = 0;
    // `self` ends `other` from inside a tick; `other` must not be called afterwards, so its count
    // stays 0.
    auto self = ticker.subscribe(ViewTicker::Period::step, [&] { other.reset(); });
    other = ticker.subscribe(ViewTicker::Period::step, [&] { ++otherTicks; });
    scheduler.advance(ViewTicker::kFrameInterval * 2);
    EXPECT_EQ(otherTicks, 0);
    // A subscription that outlives its ticker ends quietly.
    auto ticker2 = std::make_unique<ViewTicker>(scheduler, scheduler);
    auto orphan = ticker2->subscribe(ViewTicker::Period::minute, [] {});
    ticker2.reset();
    // Resetting a subscription whose ticker is already destroyed must not touch that ticker.
    orphan.reset();
}

TEST(ViewTickerTest, TimeDrivenViewsTickOnlyWhileShown)
{
    test::ManualScheduler scheduler;
    ViewTicker ticker(scheduler, scheduler);
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* card = new CardFrame(ticker, &panel);
    auto* elapsed = new ElapsedText(scheduler.now(), ticker, &panel);
    layout->addWidget(card);
    layout->addWidget(elapsed);
    card->setAccent(CardAccent{QColor(Qt::green), true});
    // An animated accent alone does not start the card; it must also be shown.
    EXPECT_FALSE(card->isAnimating()) << "not on screen yet";
    EXPECT_FALSE(elapsed->isTicking());

    panel.show();
    EXPECT_TRUE(card->isAnimating());
    EXPECT_TRUE(elapsed->isTicking());
    EXPECT_TRUE(ticker.isRunning(ViewTicker::Period::step));

    // Collapsing the panel hides the list: every timer stops.
    panel.hide();
    EXPECT_FALSE(ticker.isRunning(ViewTicker::Period::step));
    EXPECT_FALSE(ticker.isRunning(ViewTicker::Period::minute));

    panel.show();
    EXPECT_TRUE(ticker.isRunning(ViewTicker::Period::step));
    card->setAccent(CardAccent{QColor(Qt::green), false});
    // Showing again restarts the steps, which stop once the accent stops animating.
    EXPECT_FALSE(ticker.isRunning(ViewTicker::Period::step)) << "a steady accent needs no steps";

    scheduler.advance(minutes(3));
    // After three minutes the elapsed text reads "3m".
    EXPECT_EQ(elapsed->text(), "3m");
}

TEST(ViewTickerTest, ATickRepaintsOnlyWhatMoves)
{
    test::ManualScheduler scheduler;
    ViewTicker ticker(scheduler, scheduler);
    QWidget panel;
    panel.resize(520, 200);
    auto* card = new CardFrame(ticker, &panel);
    card->setGeometry(10, 10, 420, 130);
    auto* content = new QWidget(card); // the card's texts and controls
    content->setGeometry(card->contentsRect());
    auto* mark = new SessionMark(AgentKind::claudeCode, QColor(Qt::yellow), true, &panel, &ticker);
    mark->setGeometry(QRect(QPoint(450, 20), mark->sizeHint()));
    card->setAccent(CardAccent{QColor(Qt::green), true});
    test::PaintRecorder cardPaints(card);
    test::PaintRecorder contentPaints(content);
    test::PaintRecorder markPaints(mark);
    panel.show();
    ASSERT_TRUE(
        test::waitUntil([&] { return panel.windowHandle()->isExposed() && !cardPaints.painted.isEmpty(); }));
    // Cleared after the first full paint, so only repaints caused by ticks are recorded.
    cardPaints.painted = contentPaints.painted = markPaints.painted = QRegion();

    // Two steps: the breath moves and the spinner turns (drawn over what lies under it, without a
    // paint of its own).
    scheduler.advance(ViewTicker::kStepInterval * 2);
    ASSERT_TRUE(test::waitUntil([&] { return !cardPaints.painted.isEmpty(); }));
    // Card repaints stay inside its accent region, and its centre is not repainted.
    EXPECT_TRUE(cardPaints.painted.subtracted(card->accentRegion()).isEmpty()) << "only the glow and outline";
    EXPECT_FALSE(cardPaints.painted.contains(card->rect().center()));
    // The content's paints are moved into card coordinates before being compared with the card's
    // accent region.
    EXPECT_TRUE(contentPaints.painted.translated(content->pos()).subtracted(card->accentRegion()).isEmpty());
    EXPECT_TRUE(markPaints.painted.subtracted(mark->turnRect()).isEmpty()) << "the turning mark, not its pip";
    // Step ticks alone drive these views, so no frame timer runs.
    EXPECT_FALSE(ticker.isRunning(ViewTicker::Period::frame)) << "neither needs every display frame";
}
