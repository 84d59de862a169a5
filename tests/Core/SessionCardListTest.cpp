#include "support/ListedSessions.h"

#include <gtest/gtest.h>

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
