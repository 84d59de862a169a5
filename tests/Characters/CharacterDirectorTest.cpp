/*
 * Checks how the character's mood follows the sessions in a SessionStore. The base moods resting,
 * active and alert come from the store's display summary, and a finished session adds a
 * three-second celebration. The fixture passes the store's alertRaised on to handleAlert and its
 * sessionsChanged on to setSummary and then recompute. Both relays do nothing while no director
 * exists, so start can make one at any point. Timers run on a ManualScheduler, so a celebration
 * ends only through clock.advance.
 */
#include "Characters/CharacterDirector.h"
#include "Characters/MoodResolver.h"
#include "Core/SessionStore.h"
#include "TestSession.h"
#include "support/ManualScheduler.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;
using S = SessionStatus;

namespace {

// A permission request for a shell command, the status that makes the base mood alert.
SessionStatus asking()
{
    return S::NeedsPermission{PermissionRequest{"Bash", "ls", std::nullopt, false}};
}

Session make(const std::string& id, SessionStatus status)
{
    return test::characterSession(id, std::move(status));
}

// Members are built in declaration order, so folder and clock exist before the two stores that
// take them. director, declared last, is destroyed before the store it listens to.
class CharacterDirectorTest : public ::testing::Test
{
  protected:
    CharacterDirectorTest()
        : silence(folder.path() / "rules.json"), store(clock, clock, folder.path() / "s.json", &silence)
    {
        // The store is the context object, so both connections go away with it even though the
        // lambdas capture this.
        QObject::connect(&store, &SessionStore::alertRaised, &store, [this] {
            if (director)
                director->handleAlert(store.alertRevision(), store.alertSignal());
        });
        QObject::connect(&store, &SessionStore::sessionsChanged, &store, [this] {
            if (!director)
                return;
            // The summary is handed over before recompute so the new mood is taken from the
            // sessions as they now are.
            director->setSummary(store.displaySummary());
            director->recompute();
        });
    }

    // Seeded with the current summary, a director made after sessions exist starts from them
    // without waiting for a change.
    void start() { director = std::make_unique<CharacterDirector>(store.displaySummary(), clock); }

    void setStatus(const std::string& id, SessionStatus status)
    {
        store.update(id, [&](Session& s) { s.status = status; });
    }

    test::TemporaryFolder folder;
    test::ManualScheduler clock;
    SilenceRuleStore silence;
    SessionStore store;
    std::unique_ptr<CharacterDirector> director;
};

} // namespace

// The mood the store's counts call for, over the same sessions in any order.
TEST_F(CharacterDirectorTest, AskingWinsOverWorkingWhateverTheOrder)
{
    const struct
    {
        std::vector<SessionStatus> statuses;
        CharacterMood mood;
    } cases[] = {
        {{}, CharacterMood::resting},
        {{S::Idle{}, S::Done{}, S::Ended{}}, CharacterMood::resting},
        {{S::Working{}}, CharacterMood::active},
        {{S::Idle{}, S::Working{"Thinking"}}, CharacterMood::active},
        {{S::Working{}, S::WaitingForInput{}}, CharacterMood::alert},
        {{asking(), S::Working{}}, CharacterMood::alert},
        {{S::Done{}, asking()}, CharacterMood::alert},
    };
    // Each case adds its sessions under ids claude:0, claude:1 and so on and removes them
    // afterwards, so the next case starts from an empty store. Only MoodResolver::baseMood is
    // asked; no director takes part.
    for (const auto& c : cases) {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < c.statuses.size(); ++i) {
            ids.push_back("claude:" + std::to_string(i));
            store.upsert(make(ids.back(), c.statuses[i]));
        }
        EXPECT_EQ(MoodResolver::baseMood(store.displaySummary()), c.mood) << c.statuses.size();
        for (const std::string& id : ids)
            store.remove(id);
    }
}

TEST_F(CharacterDirectorTest, StartsFromTheSessionsAndFollowsThem)
{
    start();
    EXPECT_EQ(director->mood(), CharacterMood::resting);
    store.upsert(make("claude:a", S::Working{}));
    EXPECT_EQ(director->mood(), CharacterMood::active);
    store.upsert(make("claude:b", S::Idle{}));
    setStatus("claude:b", S::WaitingForInput{});
    EXPECT_EQ(director->mood(), CharacterMood::alert);
    store.remove("claude:b");
    EXPECT_EQ(director->mood(), CharacterMood::active);

    director.reset();
    store.upsert(make("claude:c", asking()));
    start();
    EXPECT_EQ(director->mood(), CharacterMood::alert) << "a new director reads the store at once";
}

// The finish at 0 s starts the celebration, which holds at 1 s and at 2.999 s even though the
// sessions now call for resting, and ends at exactly 3 s. seen holds just two entries, so the
// changes made meanwhile emit no moodChanged of their own.
TEST_F(CharacterDirectorTest, AFinishedSessionCelebratesForThreeSeconds)
{
    store.upsert(make("claude:a", S::Working{}));
    store.upsert(make("claude:b", S::Working{}));
    start();
    std::vector<CharacterMood> seen;
    QObject::connect(director.get(), &CharacterDirector::moodChanged,
                     [&](CharacterMood m) { seen.push_back(m); });

    setStatus("claude:a", S::Done{});
    EXPECT_EQ(director->mood(), CharacterMood::celebrating);
    clock.advance(1s);
    store.upsert(make("claude:c", S::Idle{}));
    setStatus("claude:b", S::Idle{});
    EXPECT_EQ(director->mood(), CharacterMood::celebrating) << "changes wait for the end";
    clock.advance(1999ms);
    EXPECT_EQ(director->mood(), CharacterMood::celebrating);
    clock.advance(1ms);
    EXPECT_EQ(director->mood(), CharacterMood::resting) << "the end catches up";
    EXPECT_EQ(seen, (std::vector<CharacterMood>{CharacterMood::celebrating, CharacterMood::resting}));
}

// An asking session ends the celebration at once. The 5 s advance passes the old 3 s end and shows
// that the cancelled timer no longer sets the mood.
TEST_F(CharacterDirectorTest, AskingEndsACelebrationAtOnce)
{
    store.upsert(make("claude:a", S::Working{}));
    store.upsert(make("claude:b", S::Working{}));
    start();
    setStatus("claude:a", S::Done{});
    clock.advance(1s);
    setStatus("claude:b", asking());
    EXPECT_EQ(director->mood(), CharacterMood::alert);
    EXPECT_FALSE(director->isCelebrating());
    setStatus("claude:b", S::Working{});
    EXPECT_EQ(director->mood(), CharacterMood::active);
    clock.advance(5s);
    EXPECT_EQ(director->mood(), CharacterMood::active) << "the old timer changes nothing";
}

// The second finish at 2 s moves the end to 5 s, so the mood still celebrates at 4.5 s and rests
// at 5 s.
TEST_F(CharacterDirectorTest, ASecondFinishRestartsTheThreeSeconds)
{
    store.upsert(make("claude:a", S::Working{}));
    store.upsert(make("claude:b", S::Working{}));
    start();
    setStatus("claude:a", S::Done{});
    clock.advance(2s);
    setStatus("claude:b", S::Done{});
    clock.advance(2500ms);
    EXPECT_EQ(director->mood(), CharacterMood::celebrating);
    clock.advance(500ms);
    EXPECT_EQ(director->mood(), CharacterMood::resting);
    EXPECT_FALSE(director->isCelebrating());
}

// Alerts are handled by revision: 7 starts a celebration and a repeat of 7 with another signal is
// ignored. Revisions 8 to 10, carrying no signal, cleared or sessionStarted, leave it running. The
// 3 s counted from revision 7 end it, and the session that is still working gives active.
TEST_F(CharacterDirectorTest, EachRevisionIsHandledOnce)
{
    store.upsert(make("claude:a", S::Working{}));
    start();
    director->handleAlert(7, AlertSignal::doneFlash);
    EXPECT_EQ(director->mood(), CharacterMood::celebrating);
    director->handleAlert(7, AlertSignal::attention);
    EXPECT_EQ(director->mood(), CharacterMood::celebrating) << "same revision, other signal";
    director->handleAlert(8, std::nullopt);
    EXPECT_EQ(director->mood(), CharacterMood::celebrating) << "no signal keeps a celebration";
    director->handleAlert(9, AlertSignal::cleared);
    director->handleAlert(10, AlertSignal::sessionStarted);
    EXPECT_EQ(director->mood(), CharacterMood::celebrating);
    clock.advance(3s);
    EXPECT_EQ(director->mood(), CharacterMood::active);
}

// Destroying the director in mid-celebration must cancel its timer, so nothing is pending once the
// store's save has run.
TEST_F(CharacterDirectorTest, ADiscardedDirectorLeavesNoTimer)
{
    store.upsert(make("claude:a", S::Working{}));
    start();
    clock.advance(2s); // let the store's save go
    setStatus("claude:a", S::Done{});
    director.reset();
    clock.advance(2s);
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(5s);
}
