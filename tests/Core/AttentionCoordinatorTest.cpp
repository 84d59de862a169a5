/*
 * Checks AttentionCoordinator, which decides when the panel opens, peeks or collapses and which
 * sound plays as sessions ask, finish or start. An alert sounds and opens for 8 s, then peeks for
 * 1.2 s at 60, 300 and 900 seconds after it, the schedule the tests call the ladder. A new alert
 * restarts the ladder, and an answer or the user looking at the panel ends it. Snooze, screen
 * lock, privacy mode and the session's own terminal tab being in front hold alerts back. The
 * fixture records each desired presentation as a string, and takeShown and takeSounds hand out
 * what was recorded since the last call and then clear it.
 */
#include "support/AttentionWorld.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;
using S = SessionStatus;
using Strings = std::vector<std::string>;

namespace {

// Shorthands for the terminal doubles of AttentionWorld. The other-tab test marks terminalOwner,
// the owner of the session that ask makes by default.
constexpr std::int64_t terminalOwner = test::AttentionWorld::terminalOwner;
constexpr pid_t terminalApp = test::AttentionWorld::terminalApp;
constexpr std::uint32_t terminalWindow = test::AttentionWorld::terminalWindow;

// Public, so the cases' tables can reach the doubles.
class AttentionCoordinatorTest : public ::testing::Test, public test::AttentionWorld
{
  public:
    AttentionCoordinatorTest()
    {
        // Every change of the desired presentation is recorded, so the lists show transitions in
        // order.
        QObject::connect(&coordinator, &AttentionCoordinator::desiredPresentationChanged,
                         [this] { shown.emplace_back(toString(coordinator.desiredPresentation())); });
    }

    void advance(std::chrono::milliseconds step) { clock.advance(step); }
    // What was shown and heard since the last look, then forgotten.
    Strings takeShown() { return std::exchange(shown, {}); }
    // Copies the played list before clearing the double, so the returned sounds survive the clear.
    Strings takeSounds()
    {
        Strings played = sound.played();
        sound.clear();
        return played;
    }

    Strings shown;
};

// A peek shows as peeking followed by collapsed once its 1.2 s pass.
const Strings peek{"peeking", "collapsed"};

// Traced: expanded at 0 s and collapsed at 8 s, a peek at 60 s that collapses at 61.2 s, then
// whole peeks inside the steps ending at 301.2 s and 901.2 s. After that nothing follows.
TEST_F(AttentionCoordinatorTest, AnAlertSoundsOpensForEightSecondsThenPeeksAtOneFiveAndFifteenMinutes)
{
    ask("claude:a");
    EXPECT_EQ(takeSounds(), Strings{"permission"});
    EXPECT_EQ(takeShown(), Strings{"expanded"});
    advance(7999ms);
    EXPECT_TRUE(takeShown().empty());
    advance(1ms);
    EXPECT_EQ(takeShown(), Strings{"collapsed"});
    advance(60s - 8s);
    EXPECT_EQ(takeShown(), Strings{"peeking"});
    advance(1200ms);
    EXPECT_EQ(takeShown(), Strings{"collapsed"});
    advance(240s);
    EXPECT_EQ(takeShown(), peek);
    advance(600s);
    EXPECT_EQ(takeShown(), peek);
    advance(3600s);
    EXPECT_TRUE(takeShown().empty());
    // A peek makes no sound.
    EXPECT_TRUE(takeSounds().empty());
}

TEST_F(AttentionCoordinatorTest, AQuestionPlaysTheQuestionSound)
{
    ask("claude:a", true);
    EXPECT_EQ(takeSounds(), Strings{"question"});
}

// The second ask at 30 s sounds again and opens. Its collapse comes 8 s later, at 38 s, and its
// peek comes at 60 s after it, at 90 s, so the clock stops at 91.2 s.
TEST_F(AttentionCoordinatorTest, ANewAlertReplacesTheLadderAndCountsFromItself)
{
    ask("claude:a");
    advance(30s);
    ask("claude:b");
    EXPECT_EQ(takeSounds(), (Strings{"permission", "permission"}));
    EXPECT_EQ(takeShown(), (Strings{"expanded", "collapsed", "expanded"}));
    advance(40s); // 70 s after the first alert, 40 after the second
    EXPECT_EQ(takeShown(), Strings{"collapsed"});
    advance(20s + 1200ms);
    EXPECT_EQ(takeShown(), peek);
}

// The ladder has already collapsed at 8 s. The answer at 10 s cancels every later step, leaving no
// timer pending.
TEST_F(AttentionCoordinatorTest, AnAnsweredRequestSettlesAndNeverPeeks)
{
    ask("claude:a");
    advance(10s);
    setStatus("claude:a", S::Working{});
    advance(1h);
    EXPECT_EQ(takeShown(), (Strings{"expanded", "collapsed"}));
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// Answered at 2 s while open, the panel collapses 1.5 s later, at 3.5 s, before the usual 8 s.
TEST_F(AttentionCoordinatorTest, AnAnswerWhileOpenCollapsesAfterTheSettleDelay)
{
    ask("claude:a");
    advance(2s);
    setStatus("claude:a", S::Working{});
    advance(1499ms);
    EXPECT_EQ(takeShown(), Strings{"expanded"});
    advance(1ms);
    EXPECT_EQ(takeShown(), Strings{"collapsed"});
}

TEST_F(AttentionCoordinatorTest, SuppressedFirstAlertsStaySilentAndCollapsed)
{
    struct Case
    {
        const char* name;
        std::function<void(AttentionCoordinatorTest&)> suppress;
    };
    const Case cases[] = {
        {"terminal in front", [](auto& t) { t.frontmost.setFrontmostPid(terminalApp, terminalWindow); }},
        {"screen locked", [](auto& t) { t.screenLock.setLocked(true); }},
        {"privacy", [](auto& t) { t.privacy.setActive(true); }},
        {"snoozed", [](auto& t) { t.coordinator.snooze(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first clears every hold and removes the session, and the hour-long advance
        // drains any leftover timers so cases do not leak into each other.
        AttentionCoordinatorTest& t = *this;
        frontmost.setFrontmostPid(std::nullopt);
        screenLock.setLocked(false);
        privacy.setActive(false);
        coordinator.cancelSnooze();
        store.remove("claude:a");
        advance(1h);
        takeShown();
        takeSounds();

        c.suppress(t);
        ask("claude:a");
        advance(59s);
        EXPECT_TRUE(takeSounds().empty());
        Strings shownNow = takeShown();
        EXPECT_TRUE(std::ranges::find(shownNow, "expanded") == shownNow.end());
        advance(800s); // the snooze's own end would announce the request again
        shownNow = takeShown();
        EXPECT_TRUE(std::ranges::find(shownNow, "peeking") == shownNow.end());
    }
}

// A new owner id per case keeps each terminal lookup fresh. The request is held back only when the
// front process and window both match the session's and no other tab is shown there.
TEST_F(AttentionCoordinatorTest, OnlyTheSessionsOwnWindowAndTabInFrontHoldTheRequestBack)
{
    // gnome-terminal runs all its windows in one process: another of its windows in front shows
    // other sessions, and so does another tab of the session's own window.
    struct Case
    {
        const char* what;
        std::optional<std::uint32_t> sessionWindow;
        std::optional<pid_t> frontPid;
        std::optional<std::uint32_t> frontWindow;
        bool opens;
        bool otherTab = false;
    };
    const Case cases[] = {
        {"its own window", terminalWindow, terminalApp, terminalWindow, false},
        {"its own window, showing another tab", terminalWindow, terminalApp, terminalWindow, true, true},
        {"another window of its terminal", terminalWindow, terminalApp, 71, true},
        {"its terminal, the window not told", terminalWindow, terminalApp, std::nullopt, true},
        {"its terminal, which named none of several windows", std::nullopt, terminalApp, terminalWindow,
         true},
        {"another application", terminalWindow, 1, 90, true},
    };
    std::int64_t owner = 6000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.remove("claude:a");
        advance(1h);
        takeShown();
        takeSounds();
        terminals.add(++owner, RunningApp{terminalApp, "org.gnome.Terminal", "Terminal", true},
                      c.sessionWindow);
        terminals.setOtherTab(owner, c.otherTab);
        frontmost.setFrontmostPid(c.frontPid, c.frontWindow);
        ask("claude:a", false, owner);
        const Strings shownNow = takeShown();
        EXPECT_EQ(std::ranges::find(shownNow, "expanded") != shownNow.end(), c.opens);
        EXPECT_EQ(takeSounds().empty(), !c.opens);
    }
}

// The 60 s peek is skipped while the terminal is in front. Once another process is in front, the
// 300 s step shows its peek, and 241.2 s more reach 301.2 s.
TEST_F(AttentionCoordinatorTest, PeeksResumeOnceTheTerminalLeavesTheFront)
{
    frontmost.setFrontmostPid(terminalApp, terminalWindow);
    ask("claude:a");
    advance(60s);
    EXPECT_TRUE(takeShown().empty());
    frontmost.setFrontmostPid(1);
    advance(241200ms);
    EXPECT_EQ(takeShown(), peek);
}

// The tab in front changes while the window stays: each step of the ladder asks again.
TEST_F(AttentionCoordinatorTest, PeeksResumeOnceTheSessionsWindowShowsAnotherTab)
{
    // Here the window stays in front but shows another tab, which frees the same 300 s step.
    frontmost.setFrontmostPid(terminalApp, terminalWindow);
    ask("claude:a");
    advance(60s);
    EXPECT_TRUE(takeShown().empty());
    terminals.setOtherTab(terminalOwner, true);
    advance(241200ms);
    EXPECT_EQ(takeShown(), peek);
}

// With no owner no lookup is made, and owner 31337 is looked up but unowned. Both alerts sound
// with the terminal in front, and asked shows only the one lookup.
TEST_F(AttentionCoordinatorTest, ASessionWithoutAKnownTerminalIsNeverSuppressed)
{
    frontmost.setFrontmostPid(terminalApp, terminalWindow);
    ask("claude:a", false, std::nullopt);
    EXPECT_EQ(takeSounds(), Strings{"permission"});
    advance(1s);                   // b becomes the newest request
    ask("claude:b", false, 31337); // looked up, but no application owns it
    EXPECT_EQ(takeSounds(), Strings{"permission"});
    EXPECT_EQ(terminals.asked(), (std::vector<std::int64_t>{31337}));
}

// While the lookup is held no sound plays. A snooze drops the waiting ladder, so the answer that
// arrives afterwards does nothing.
TEST_F(AttentionCoordinatorTest, TheLadderWaitsForTheTerminalLookupAndACancelledOneStaysQuiet)
{
    terminals.add(5000, RunningApp{terminalApp, "org.gnome.Terminal", "Terminal", true}, terminalWindow);
    terminals.setHolding(true);
    frontmost.setFrontmostPid(terminalApp, terminalWindow);
    ask("claude:a", false, 5000);
    EXPECT_TRUE(takeSounds().empty());
    coordinator.snooze(); // cancels the ladder that waits
    terminals.answerHeld();
    EXPECT_TRUE(takeSounds().empty());
    EXPECT_EQ(takeShown(), Strings{});

    coordinator.cancelSnooze(); // looked up now: the terminal is in front, so the alert is silent
    EXPECT_TRUE(takeSounds().empty());
    // With another process in front, the cancel that follows sounds the request.
    frontmost.setFrontmostPid(1);
    coordinator.cancelSnooze();
    coordinator.snooze();
    coordinator.cancelSnooze();
    EXPECT_EQ(takeSounds(), Strings{"permission"});
}

// Idle at 1300 s from 10 s, the peeks due at 60 s and 300 s are held back while the idle time
// keeps being re-read. Within 5 s of the user returning a single peek shows, and its collapse is
// the last step.
TEST_F(AttentionCoordinatorTest, AUserAwayForTwentyMinutesGetsOnePeekWithinFiveSecondsOfReturning)
{
    ask("claude:a");
    advance(10s);
    idle.setSeconds(1300);
    takeShown();
    advance(1200s - 10s);
    EXPECT_TRUE(takeShown().empty());
    EXPECT_GT(idle.refreshes(), 1);
    idle.setSeconds(0);
    advance(5s);
    EXPECT_EQ(takeShown(), Strings{"peeking"});
    advance(1h);
    // The 300- and 900-second steps were already due and fall inside the peek spacing.
    EXPECT_EQ(takeShown(), Strings{"collapsed"});
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// With opensOnAttention false the sound still plays but the panel never changes.
TEST_F(AttentionCoordinatorTest, WithOpeningOffTheAlertOnlySounds)
{
    defaults.setValue("opensOnAttention", false);
    ask("claude:a");
    EXPECT_EQ(takeSounds(), Strings{"permission"});
    advance(1h);
    EXPECT_TRUE(takeShown().empty());
}

// A snooze started at 2 s lasts until 902 s. Alerts during it stay silent, and its end neither
// replays them nor clears snoozedUntil.
TEST_F(AttentionCoordinatorTest, ALapsedSnoozeStaysQuietUntilTheNextAlert)
{
    ask("claude:a");
    advance(2s);
    coordinator.snooze();
    EXPECT_TRUE(coordinator.isSnoozed());
    const auto until = coordinator.snoozedUntil();
    takeShown();
    takeSounds();
    ask("claude:b", true); // an alert while snoozed neither sounds nor opens
    advance(60s);
    EXPECT_TRUE(takeSounds().empty());
    EXPECT_TRUE(takeShown().empty());

    int marks = 0;
    QObject::connect(&coordinator, &AttentionCoordinator::snoozedUntilChanged, [&] { ++marks; });
    advance(900s - 60s);
    EXPECT_FALSE(coordinator.isSnoozed());
    EXPECT_EQ(coordinator.snoozedUntil(), until); // kept, it no longer counts
    EXPECT_EQ(marks, 1);                          // the bar is told to stop showing it
    advance(1h);
    EXPECT_TRUE(takeSounds().empty());
    EXPECT_TRUE(takeShown().empty());

    ask("claude:c"); // a new signal alerts as usual
    EXPECT_EQ(takeSounds(), Strings{"permission"});
    EXPECT_EQ(takeShown(), Strings{"expanded"});
    coordinator.cancelSnooze(); // a lapsed snooze has nothing to cancel
    EXPECT_EQ(marks, 1);
}

TEST_F(AttentionCoordinatorTest, CancellingASnoozeStartsTheLadderAtOnce)
{
    ask("claude:a");
    coordinator.snooze();
    takeSounds();
    int marks = 0;
    QObject::connect(&coordinator, &AttentionCoordinator::snoozedUntilChanged, [&] { ++marks; });
    coordinator.cancelSnooze();
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(takeSounds(), Strings{"permission"});
    EXPECT_EQ(coordinator.desiredPresentation(), PanelPresentation::expanded);
    coordinator.cancelSnooze(); // nothing to cancel
    EXPECT_EQ(marks, 1);
}

// The second snooze at 100 s pushes the end to 1000 s. Setting the wall clock back a day leaves
// that end unchanged, so the snooze still ends 900 s after the second call.
TEST_F(AttentionCoordinatorTest, ASecondSnoozeExtendsTheFirstAndAClockChangeDoesNotStretchIt)
{
    coordinator.snooze();
    advance(100s);
    coordinator.snooze();
    clock.setWallTime(clock.now() - 24h);
    advance(850s);
    EXPECT_TRUE(coordinator.isSnoozed());
    advance(50s);
    EXPECT_FALSE(coordinator.isSnoozed());
}

// Turning privacy off announces the request that waited. The second call under a snooze stays
// quiet.
TEST_F(AttentionCoordinatorTest, SwitchingPrivacyOffAnnouncesAWaitingRequest)
{
    privacy.setActive(true);
    ask("claude:a");
    EXPECT_TRUE(takeSounds().empty());
    privacy.setActive(false);
    coordinator.privacyModeDidTurnOff();
    EXPECT_EQ(takeSounds(), Strings{"permission"});
    EXPECT_EQ(takeShown(), Strings{"expanded"});

    coordinator.snooze();
    coordinator.privacyModeDidTurnOff();
    EXPECT_TRUE(takeSounds().empty());
}

// Each hold makes announceUsageWarning return false with no sound or change. Without one it plays
// the done sound and peeks.
TEST_F(AttentionCoordinatorTest, UsageWarningsAreDeliveredOnlyWhenNothingHoldsThemBack)
{
    struct Case
    {
        const char* name;
        std::function<void(AttentionCoordinatorTest&)> holdBack;
    };
    const Case cases[] = {
        {"snoozed", [](auto& t) { t.coordinator.snooze(); }},
        {"locked", [](auto& t) { t.screenLock.setLocked(true); }},
        {"private", [](auto& t) { t.privacy.setActive(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.holdBack(*this);
        takeShown();
        EXPECT_FALSE(coordinator.announceUsageWarning("weekly"));
        EXPECT_TRUE(takeSounds().empty());
        EXPECT_TRUE(takeShown().empty());
        coordinator.cancelSnooze();
        screenLock.setLocked(false);
        privacy.setActive(false);
    }
    EXPECT_TRUE(coordinator.announceUsageWarning("weekly"));
    EXPECT_EQ(takeSounds(), Strings{"done"});
    advance(2s);
    EXPECT_EQ(takeShown(), peek);
}

// A warning while an alert is open sounds but leaves the panel expanded.
TEST_F(AttentionCoordinatorTest, AUsageWarningWhileTheFirstAlertIsOpenOnlySounds)
{
    ask("claude:a");
    takeSounds();
    EXPECT_TRUE(coordinator.announceUsageWarning("session"));
    EXPECT_EQ(takeSounds(), Strings{"done"});
    EXPECT_EQ(coordinator.desiredPresentation(), PanelPresentation::expanded);
}

// A finish with nobody waiting sounds done and opens for 6 s. A finish while a request waits is
// silent, and the request's ladder keeps going to its 60 s peek.
TEST_F(AttentionCoordinatorTest, AFinishedSessionFlashesUnlessSomeoneStillWaits)
{
    Session working;
    working.id = "claude:w";
    working.status = S::Working{};
    startQuietly(working);
    setStatus("claude:w", S::Done{});
    EXPECT_EQ(takeSounds(), Strings{"done"});
    advance(5999ms);
    EXPECT_EQ(takeShown(), Strings{"expanded"});
    advance(1ms);
    EXPECT_EQ(takeShown(), Strings{"collapsed"});

    ask("claude:a");
    advance(10s);
    takeSounds();
    takeShown();
    setStatus("claude:w", S::Working{});
    setStatus("claude:w", S::Done{});
    EXPECT_TRUE(takeSounds().empty());
    advance(50s);
    EXPECT_EQ(takeShown(), Strings{"peeking"}); // the ladder went on
}

// A session made with only an id sounds start even while snoozed, but not while locked or private.
TEST_F(AttentionCoordinatorTest, ANewSessionSoundsWhileSnoozedButNotWhileLockedOrPrivate)
{
    auto start = [this](const std::string& id) {
        Session session;
        session.id = id;
        store.upsert(session);
        return takeSounds();
    };
    coordinator.snooze();
    EXPECT_EQ(start("claude:1"), Strings{"start"});
    screenLock.setLocked(true);
    EXPECT_TRUE(start("claude:2").empty());
    screenLock.setLocked(false);
    privacy.setActive(true);
    EXPECT_TRUE(start("claude:3").empty());
}

// Text entry is counted: two opens need two closes. The last close collapses after the 1.5 s
// settle delay, and extra closes keep the count at zero.
TEST_F(AttentionCoordinatorTest, TextEntryKeepsThePanelOpenUntilItsLastFieldCloses)
{
    coordinator.setTextEntryActive(true);
    coordinator.setTextEntryActive(true);
    EXPECT_EQ(takeShown(), Strings{"expanded"});
    coordinator.noteUserLooked(); // no task is running: the field keeps the panel open
    coordinator.setTextEntryActive(false);
    EXPECT_TRUE(coordinator.isTextEntryActive());
    advance(10s);
    EXPECT_TRUE(takeShown().empty());
    coordinator.setTextEntryActive(false);
    EXPECT_FALSE(coordinator.isTextEntryActive());
    advance(1500ms);
    EXPECT_EQ(takeShown(), Strings{"collapsed"});
    coordinator.setTextEntryActive(false); // more closes than opens change nothing
    EXPECT_FALSE(coordinator.isTextEntryActive());
}

// Entry closed at 20 s while a request still waits leaves the panel expanded for good.
TEST_F(AttentionCoordinatorTest, TextEntryEndingWhileARequestWaitsLeavesThePanelOpen)
{
    ask("claude:a");
    coordinator.setTextEntryActive(true);
    advance(20s);
    coordinator.setTextEntryActive(false);
    advance(1h);
    EXPECT_EQ(coordinator.desiredPresentation(), PanelPresentation::expanded);
}

// Looking collapses the panel at once and cancels the remaining peeks.
TEST_F(AttentionCoordinatorTest, LookingAtThePanelStopsTheLadder)
{
    ask("claude:a");
    advance(1s);
    coordinator.noteUserLooked();
    EXPECT_EQ(takeShown(), (Strings{"expanded", "collapsed"}));
    advance(1h);
    EXPECT_TRUE(takeShown().empty());
}

// At scale 0.001 the first peek comes at 60 ms, but it is held for at least 50 ms instead of a
// scaled 1.2 ms.
TEST_F(AttentionCoordinatorTest, TimeScaleShortensTheLadderButNotBelowItsFloors)
{
    coordinator.setTimeScale(0.001);
    ask("claude:a");
    advance(50ms);
    advance(10ms); // 60 ms: the first peek, held for at least 50 ms
    EXPECT_EQ(takeShown(), (Strings{"expanded", "collapsed", "peeking"}));
    advance(50ms);
    EXPECT_EQ(takeShown(), Strings{"collapsed"});
}

} // namespace
