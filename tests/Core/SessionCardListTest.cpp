#include "support/ListedSessions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

using namespace velquist;

namespace {

class SessionCardListTest : public ::testing::Test, public test::ListedSessions
{
  protected:
    SessionCardListTest() { cards.attach(this); }

    void setActivity(const std::string& id, const std::string& activity)
    {
        store.update(id, [&](Session& session) { session.status = SessionStatus::Working{activity}; });
    }

    // The ids of the cards of `keys`, as the list names them.
    std::vector<std::string> ids(const std::vector<SessionCardList::Key>& keys) const
    {
        std::vector<std::string> result;
        for (const SessionCardList::Key key : keys)
            result.push_back(cards.id(key));
        return result;
    }

    std::vector<std::string> displayedIds() const
    {
        std::vector<std::string> ids;
        for (const Session* session : store.displayOrder())
            ids.push_back(session->id);
        return ids;
    }
};

} // namespace

TEST_F(SessionCardListTest, AnUpdateTellsOnlyTheCardsWhoseValueChanged)
{
    const std::string a = add(1, "/work/alpha");
    const std::string b = add(1, "/work/beta");
    const std::string c = add(1, "/work/gamma");

    SessionCardList::Update first = cards.update();
    EXPECT_EQ(ids(first.changed), displayedIds());
    EXPECT_TRUE(first.reordered);
    EXPECT_FALSE(cards.hasPending());
    ASSERT_NE(cards.card(b), nullptr);
    EXPECT_EQ(cards.card(b)->title, "beta");

    // Touched but equal: nothing to redraw.
    store.upsert(Session(*store.session(b)));
    EXPECT_TRUE(cards.hasPending());
    EXPECT_TRUE(cards.update().changed.empty());

    setActivity(b, "Reading files");
    const SessionCardList::Update second = cards.update();
    EXPECT_EQ(ids(second.changed), std::vector<std::string>{b});
    EXPECT_EQ(cards.card(b)->status.text, "Reading files");
    EXPECT_EQ(cards.card(a)->status.text, QString::fromUtf8("Working\u2026"));

    store.remove(c);
    const SessionCardList::Update third = cards.update();
    EXPECT_EQ(ids(third.removed), std::vector<std::string>{c});
    EXPECT_TRUE(third.reordered);
    EXPECT_EQ(cards.card(c), nullptr);
    EXPECT_EQ(ids(cards.order()), displayedIds());

    // One goes as another comes: as many cards as before, and still one removed.
    store.remove(a);
    const std::string d = add(1, "/work/delta");
    const SessionCardList::Update fourth = cards.update();
    EXPECT_EQ(ids(fourth.removed), std::vector<std::string>{a});
    EXPECT_EQ(ids(fourth.changed), std::vector<std::string>{d});
    EXPECT_EQ(cards.card(a), nullptr);
    EXPECT_EQ(ids(cards.order()), displayedIds());
}

// The store lets a session go and takes it in again (elsewhere in its table): the card stays the
// same card, with the session's new value, and the one that comes as another goes is its own.
TEST_F(SessionCardListTest, ASessionTakenInAgainKeepsItsCard)
{
    const std::string a = add(1, "/work/alpha");
    const std::string b = add(1, "/work/beta");
    cards.update();
    const auto key = cards.keyOf(a);
    ASSERT_TRUE(key);

    Session again = *store.session(a);
    store.remove(a);
    const std::string c = add(1, "/work/gamma");
    again.status = SessionStatus::Working{"Back again"};
    store.upsert(again);
    const SessionCardList::Update update = cards.update();
    EXPECT_TRUE(update.removed.empty());
    EXPECT_EQ(cards.keyOf(a), key);
    ASSERT_NE(cards.card(a), nullptr);
    EXPECT_EQ(cards.card(a)->status.text, "Back again");
    ASSERT_NE(cards.card(c), nullptr);
    EXPECT_EQ(cards.card(c)->title, "gamma");
    EXPECT_EQ(cards.card(b)->title, "beta");
    EXPECT_EQ(ids(cards.order()), displayedIds());
}

// Writes that give their sessions new dates are seen by those dates, with no note of the sessions;
// a session that goes is still noted, so one written where it stood in the store gets a card of
// its own.
TEST_F(SessionCardListTest, WritesWithNewDatesReachTheCards)
{
    const std::string a = add(1, "/work/alpha");
    const std::string b = add(1, "/work/beta");
    add(1, "/work/gamma");
    cards.update();

    clock.advance(std::chrono::seconds(1));
    setActivity(b, "Reading files");
    const SessionCardList::Update first = cards.update();
    EXPECT_EQ(ids(first.changed), std::vector<std::string>{b});
    EXPECT_EQ(cards.card(b)->status.text, "Reading files");

    store.remove(a);
    clock.advance(std::chrono::seconds(1));
    Session fresh;
    fresh.id = "claude:/work/delta";
    fresh.cwd = "/work/delta";
    store.updateOrAdd(fresh, [](Session& session) { session.status = SessionStatus::Working{"Starting"}; });
    const SessionCardList::Update second = cards.update();
    EXPECT_EQ(ids(second.removed), std::vector<std::string>{a});
    EXPECT_EQ(ids(second.changed), std::vector<std::string>{fresh.id});
    ASSERT_NE(cards.card(fresh.id), nullptr);
    EXPECT_EQ(cards.card(fresh.id)->status.text, "Starting");
    EXPECT_EQ(cards.card(a), nullptr);
    EXPECT_EQ(ids(cards.order()), displayedIds());

    // The clock goes back to the date the last update saw, between two writes: the second brings
    // the session back to that date, with another value.
    const auto seen = store.session(b)->updatedAt;
    clock.advance(std::chrono::seconds(1));
    setActivity(b, "Editing");
    clock.setWallTime(seen);
    setActivity(b, "Testing");
    const SessionCardList::Update third = cards.update();
    EXPECT_EQ(ids(third.changed), std::vector<std::string>{b});
    EXPECT_EQ(cards.card(b)->status.text, "Testing");
}

TEST_F(SessionCardListTest, ChangesPastWhatItNotesStillReachTheCards)
{
    std::vector<std::string> ids;
    for (int index = 0; index < 300; ++index)
        ids.push_back(add(1, "/work/p" + std::to_string(index)));
    cards.update();
    for (const std::string& id : ids)
        setActivity(id, "Editing");
    const SessionCardList::Update update = cards.update();
    EXPECT_EQ(update.changed.size(), ids.size());
    for (const std::string& id : ids)
        EXPECT_EQ(cards.card(id)->status.text, "Editing") << id;
}

// A changed card is made when it is read, from its session as the store holds it then; a card not
// read between changes is told as changed each time; a session the store let go keeps its card.
TEST_F(SessionCardListTest, AChangedCardIsMadeWhenItIsRead)
{
    const std::string a = add(1, "/work/alpha");
    const std::string b = add(1, "/work/beta");
    cards.update();
    setActivity(a, "Reading files");
    EXPECT_EQ(ids(cards.update().changed), std::vector<std::string>{a});
    setActivity(a, "Editing");
    EXPECT_EQ(ids(cards.update().changed), std::vector<std::string>{a}) << "still not read";
    setActivity(a, "Testing");
    EXPECT_EQ(cards.card(a)->status.text, "Testing") << "as the store holds it when read";
    EXPECT_EQ(cards.card(a)->session, *store.session(a));

    setActivity(b, "Planning");
    cards.update();
    const SessionCard before = *cards.card(b);
    setActivity(b, "Writing");
    cards.update();
    store.remove(b);
    ASSERT_NE(cards.card(b), nullptr) << "listed until the next update";
    EXPECT_EQ(cards.card(b)->status.text, before.status.text);
}

TEST_F(SessionCardListTest, ANewReaderIsToldEveryCardAnew)
{
    add(1, "/work/alpha");
    add(1, "/work/beta");
    cards.update();
    int other = 0;
    cards.attach(&other);
    EXPECT_TRUE(cards.isReader(&other));
    EXPECT_FALSE(cards.isReader(this));
    EXPECT_TRUE(cards.hasPending());
    const SessionCardList::Update update = cards.update();
    EXPECT_EQ(ids(update.changed), displayedIds());
    EXPECT_TRUE(update.removed.empty());
}

TEST_F(SessionCardListTest, HiddenSessionsLeaveTheListButNotItsFooter)
{
    add(1, "/work/secret");
    cards.update();
    hide("/work/secret");

    cards.update();
    EXPECT_TRUE(cards.order().empty());
    EXPECT_EQ(cards.hiddenCount(), 1);
    EXPECT_FALSE(cards.isEmpty());

    cards.setRevealsHidden(true);
    EXPECT_TRUE(cards.revealsHidden());
    cards.update();
    EXPECT_EQ(cards.order().size(), 1u);
}

TEST_F(SessionCardListTest, AChangeWithoutANewWriteTimeOrAnnouncementStillReachesTheCards)
{
    const std::string done = add(1, "/work/alpha");
    store.update(done, [](Session& session) { session.status = SessionStatus::Done{}; });
    add(3, "/work/beta");
    cards.update();

    // Reading a finished session changes its card but not the time of its last write.
    clock.advance(std::chrono::seconds(5));
    store.markDoneRead(done);
    EXPECT_EQ(ids(cards.update().changed), std::vector<std::string>{done});
    ASSERT_NE(cards.card(done), nullptr);
    EXPECT_TRUE(cards.card(done)->session.doneSeenAt);

    // A session listed without a word to the list is found all the same.
    QObject::disconnect(&store, &SessionStore::sessionsTouched, &cards, nullptr);
    const std::string silent = add(1, "/work/gamma");
    const SessionCardList::Update update = cards.update();
    EXPECT_EQ(ids(update.changed), std::vector<std::string>{silent});
    ASSERT_NE(cards.card(silent), nullptr);
    EXPECT_EQ(ids(cards.order()), displayedIds());
}

namespace {

// Each update checked against the store: the cards in its display order, each as its session
// stands; told as changed exactly the sessions that came or whose value differs from the last
// update's, in display order; told as removed exactly the ones no longer shown.
class SessionCardListChangesTest : public SessionCardListTest
{
  protected:
    void SetUp() override
    {
        for (int index = 0; index < 12; ++index) {
            clock.advance(std::chrono::seconds(1));
            listed.push_back(add(1, "/work/s"));
        }
        check("first update");
    }

    void check(const std::string& what)
    {
        SCOPED_TRACE(what);
        const std::vector<std::string> before = ids(cards.order());
        const SessionCardList::Update update = cards.update();
        const std::vector<std::string> now = displayedIds();
        ASSERT_EQ(ids(cards.order()), now);
        EXPECT_EQ(update.reordered, now != before);
        std::vector<std::string> changed;
        std::map<std::string, Session> shown;
        for (const std::string& id : now) {
            const Session& session = *store.session(id);
            const auto last = seen.find(id);
            if (last == seen.end() || !(last->second == session))
                changed.push_back(id);
            shown.emplace(id, session);
            ASSERT_NE(cards.card(id), nullptr) << id;
            EXPECT_EQ(cards.card(id)->session, session) << id;
        }
        EXPECT_EQ(ids(update.changed), changed);
        std::vector<std::string> removed;
        for (const std::string& id : before)
            if (!shown.contains(id))
                removed.push_back(id);
        std::vector<std::string> told = ids(update.removed);
        std::sort(told.begin(), told.end());
        std::sort(removed.begin(), removed.end());
        EXPECT_EQ(told, removed);
        seen = std::move(shown);
    }

    void setStatus(const std::string& id, SessionStatus status)
    {
        store.update(id, [&](Session& session) { session.status = std::move(status); });
    }

    std::vector<std::string> listed;
    std::map<std::string, Session> seen;
};

} // namespace

TEST_F(SessionCardListChangesTest, EachKindOfChangeBetweenTwoUpdates)
{
    const struct
    {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"a session written later goes first of its rank",
         [&] {
             clock.advance(std::chrono::seconds(1));
             setActivity(listed[3], "Reading files");
         }},
        {"a session written at the same time keeps its place", [&] { setActivity(listed[5], "Editing"); }},
        {"a session comes",
         [&] {
             clock.advance(std::chrono::seconds(1));
             listed.push_back(add(1, "/work/new"));
         }},
        {"a session comes with an old date, behind the others",
         [&] { listed.push_back(add(1, "/work/old")); }},
        {"a session goes", [&] { store.remove(listed[7]); }},
        {"a session asks and goes first",
         [&] {
             clock.advance(std::chrono::seconds(1));
             setStatus(listed[9], SessionStatus::WaitingForInput{});
         }},
        {"a session finishes and goes down", [&] { setStatus(listed[0], SessionStatus::Done{}); }},
        {"a finished session is read, its date kept", [&] { store.markDoneRead(listed[0]); }},
        {"a session idles", [&] { setStatus(listed[1], SessionStatus::Idle{}); }},
        {"a session ends and leaves the list", [&] { setStatus(listed[2], SessionStatus::Ended{}); }},
        {"one goes as another comes",
         [&] {
             store.remove(listed[4]);
             listed.push_back(add(1, "/work/other"));
         }},
        {"a session goes and comes back as it was",
         [&] {
             const Session again = *store.session(listed[6]);
             store.remove(listed[6]);
             store.upsert(again);
         }},
        {"a session goes and comes back changed",
         [&] {
             Session again = *store.session(listed[8]);
             store.remove(listed[8]);
             again.status = SessionStatus::Working{"Back"};
             store.upsert(again);
         }},
        {"a session changes twice and ends where it was",
         [&] {
             const Session was = *store.session(listed[10]);
             clock.advance(std::chrono::seconds(1));
             setActivity(listed[10], "Elsewhere");
             store.upsert(was);
         }},
        {"a session is written equal", [&] { store.upsert(Session(*store.session(listed[11]))); }},
        {"several change at once",
         [&] {
             clock.advance(std::chrono::seconds(1));
             setActivity(listed[11], "One");
             setStatus(listed[3], SessionStatus::NeedsPermission{});
             setActivity(listed[10], "Two");
             store.remove(listed[5]);
             listed.push_back(add(2, "/work/pair"));
         }},
        {"a folder is hidden", [&] { hide("/work/new"); }},
        {"hidden sessions are shown", [&] { cards.setRevealsHidden(true); }},
        {"a hidden session changes while shown",
         [&] {
             clock.advance(std::chrono::seconds(1));
             setActivity(listed[12], "Seen anyway");
         }},
        {"nothing changed", [] {}},
    };
    for (const auto& item : cases) {
        item.change();
        check(item.name);
    }
}

// Changes chosen at random over a few dozen sessions, an update after each few: any change the
// list misses shows against the store.
TEST_F(SessionCardListChangesTest, RandomChangesAllReachTheList)
{
    std::mt19937 random(84);
    const auto pick = [&] { return listed[random() % listed.size()]; };
    for (int round = 0; round < 300; ++round) {
        const int changes = int(random() % 4);
        for (int change = 0; change < changes; ++change) {
            if (random() % 2)
                clock.advance(std::chrono::milliseconds(random() % 3));
            switch (random() % 8) {
            case 0:
                listed.push_back(add(1, "/work/r"));
                break;
            case 1:
                store.remove(pick());
                break;
            case 2:
                setStatus(pick(), SessionStatus::WaitingForInput{});
                break;
            case 3:
                setStatus(pick(), SessionStatus::Done{});
                break;
            case 4:
                store.markDoneRead(pick());
                break;
            case 5:
                setStatus(pick(), SessionStatus::Ended{});
                break;
            default:
                setActivity(pick(), "Step " + std::to_string(round));
                break;
            }
        }
        check("round " + std::to_string(round));
        if (HasFailure())
            return;
    }
}

// A full store lets its oldest session go for a new one: the list loses that card as it gains the
// new one. Then more sessions change between two updates than the list keeps note of.
TEST_F(SessionCardListChangesTest, EvictionsAndFloodsOfChanges)
{
    clock.advance(std::chrono::seconds(1));
    add(int(SessionStore::kMaxLiveSessions - store.sessions().size()), "/work/crowd");
    check("the store is full");
    setStatus(listed[0], SessionStatus::Idle{});
    check("one idles");
    clock.advance(std::chrono::seconds(1));
    const std::string newcomer = add(1, "/work/newcomer");
    ASSERT_EQ(store.session(listed[0]), nullptr) << "the idle session made room";
    check("one comes in the room of the idle one");
    ASSERT_NE(cards.card(newcomer), nullptr);

    std::vector<std::string> all;
    for (const Session* session : store.displayOrder())
        all.push_back(session->id);
    for (std::size_t index = 0; index < all.size(); index += 2) {
        clock.advance(std::chrono::milliseconds(1));
        setActivity(all[index], "Flood");
    }
    check("half the sessions change");
}
