#include "Core/SessionSaver.h"
#include "support/BusyPool.h"
#include "support/ManualScheduler.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

// Each session's last activity, in the order of the file or the table.
using Activities = std::vector<std::pair<std::string, std::string>>;

// A table saved a session per turn of the event loop, changed as the store changes it, on a pool
// that writes only when the test flushes the saver.
struct SavedTable
{
    explicit SavedTable(int count = 0)
    {
        for (int i = 0; i < count; ++i)
            set("claude:" + std::to_string(1000 + i), "0");
    }

    // Adds or changes a session in place, then tells the saver, as the store does.
    void set(const std::string& id, const std::string& activity)
    {
        Session& session = table[id];
        session.id = id;
        session.lastActivity = activity;
        saver.touched(session);
        saver.changed();
    }
    void drop(const std::string& id)
    {
        table.erase(id);
        saver.changed();
    }
    void setAll(const std::string& activity)
    {
        for (auto& [id, session] : table)
            set(id, activity);
    }

    Activities saved()
    {
        saver.flush();
        Activities result;
        for (const Session& session : saver.load())
            result.emplace_back(session.id, session.lastActivity.value_or(""));
        return result;
    }
    Activities now() const
    {
        Activities result;
        for (const auto& [id, session] : table)
            result.emplace_back(id, session.lastActivity.value_or(""));
        return result;
    }

    test::TemporaryFolder folder;
    test::ManualScheduler clock;
    test::BusyPool busy;
    std::map<std::string, Session> table;
    SessionSaver saver{clock, clock, folder.path() / "sessions.json", &busy.pool, table, 0ms};
};

} // namespace

// A save copied over several turns holds each session as it was when copied. Whatever changed, came
// or went between two turns, behind the copying or ahead of it, the save after holds the table.
TEST(SessionSaverTest, WhatChangesBetweenTwoTurnsOfASaveIsInItOrInTheNext)
{
    struct Case
    {
        const char* what;
        std::function<void(SavedTable&)> between;
        Activities saved;
    };
    const Activities allOne = {{"claude:b", "1"}, {"claude:d", "1"}, {"claude:f", "1"}, {"claude:h", "1"}};
    const std::vector<Case> cases = {
        {"nothing", [](SavedTable&) {}, allOne},
        {"a session changed after its copy", [](SavedTable& t) { t.set("claude:b", "2"); }, allOne},
        {"a session changed before its copy",
         [](SavedTable& t) { t.set("claude:f", "2"); },
         {{"claude:b", "1"}, {"claude:d", "1"}, {"claude:f", "2"}, {"claude:h", "1"}}},
        {"a session gone after its copy", [](SavedTable& t) { t.drop("claude:b"); }, allOne},
        {"a session gone before its copy",
         [](SavedTable& t) { t.drop("claude:f"); },
         {{"claude:b", "1"}, {"claude:d", "1"}, {"claude:h", "1"}}},
        {"a session come behind the copying", [](SavedTable& t) { t.set("claude:a", "2"); }, allOne},
        {"a session come ahead of it",
         [](SavedTable& t) { t.set("claude:c", "2"); },
         {{"claude:b", "1"}, {"claude:c", "2"}, {"claude:d", "1"}, {"claude:f", "1"}, {"claude:h", "1"}}},
        {"a session gone and come again behind it",
         [](SavedTable& t) {
             t.drop("claude:b");
             t.set("claude:b", "2");
         },
         allOne},
        {"the copied session's neighbour gone, then one come in its place",
         [](SavedTable& t) {
             t.drop("claude:d");
             t.set("claude:c", "2");
         },
         {{"claude:b", "1"}, {"claude:c", "2"}, {"claude:f", "1"}, {"claude:h", "1"}}},
    };
    for (const Case& c : cases) {
        SavedTable t;
        for (const char* id : {"claude:b", "claude:d", "claude:f", "claude:h"})
            t.set(id, "0");
        t.saver.saveNow();
        t.setAll("1");
        t.clock.advance(SessionSaver::kSaveDelay);
        ASSERT_EQ(t.saved().size(), 4u) << c.what << ": the first turn copied one session and wrote nothing";
        EXPECT_EQ(t.saved().front().second, "0") << c.what;
        c.between(t);
        t.clock.advance(SessionSaver::kCopyPause * 10);
        EXPECT_EQ(t.saved(), c.saved) << c.what;
        t.clock.advance(SessionSaver::kMaxSaveDelay);
        EXPECT_EQ(t.saved(), t.now()) << c.what << ", in the save after";
    }
}

// The save the file is still to write was handed over whole: a change made meanwhile is not in it,
// and is in the next.
TEST(SessionSaverTest, AChangeMadeWhileTheFileIsWrittenIsInTheNextSave)
{
    SavedTable t(3);
    t.setAll("1");
    t.clock.advance(SessionSaver::kSaveDelay + SessionSaver::kCopyPause * 10);
    t.set("claude:1001", "2");
    t.busy.release();
    const Activities handed = {{"claude:1000", "1"}, {"claude:1001", "1"}, {"claude:1002", "1"}};
    EXPECT_EQ(t.saved(), handed);
    t.clock.advance(SessionSaver::kMaxSaveDelay);
    EXPECT_EQ(t.saved(), t.now());
}

// Copying a large table takes longer than the pause before a save: the save a change made due
// meanwhile waits for the one copying, then comes.
TEST(SessionSaverTest, ASaveDueWhileAnotherIsCopyingComesOnceThatOneIsDone)
{
    const int count = 1500;
    SavedTable t(count);
    t.saver.saveNow();
    t.setAll("1");
    t.clock.advance(SessionSaver::kSaveDelay + SessionSaver::kCopyPause * 2);
    t.set("claude:1000", "2");
    t.clock.advance(SessionSaver::kCopyPause * count);
    const Activities first = t.saved();
    ASSERT_EQ(first.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(first.front().second, "1") << "copied before the change";
    EXPECT_EQ(first.back().second, "1");
    t.clock.advance(SessionSaver::kMaxSaveDelay + SessionSaver::kCopyPause * count);
    EXPECT_EQ(t.saved(), t.now());
}

// A save at once (quitting, or on a signal) writes the table as it is, not what a save still
// copying had copied; the copying stops, and nothing of it reaches the file afterwards.
TEST(SessionSaverTest, ASaveAtOnceWritesTheTableAsItIsAndStopsTheOneCopying)
{
    for (const bool cancelFirst : {false, true}) {
        SavedTable t(4);
        t.saver.saveNow();
        t.setAll("1");
        t.clock.advance(SessionSaver::kSaveDelay + SessionSaver::kCopyPause);
        t.set("claude:1000", "2");
        if (cancelFirst)
            t.saver.cancelPending();
        t.saver.saveNow();
        const Activities atOnce = t.now();
        EXPECT_EQ(t.saved(), atOnce) << "pending save cancelled first: " << cancelFirst;
        t.clock.advance(SessionSaver::kMaxSaveDelay * 2);
        EXPECT_EQ(t.saved(), atOnce) << "pending save cancelled first: " << cancelFirst;
    }
}

// Uninstalling while a save is copying: the file never comes back.
TEST(SessionSaverTest, NothingIsWrittenOncePersistenceIsOffWhileASaveIsCopying)
{
    SavedTable t(4);
    t.clock.advance(SessionSaver::kSaveDelay);
    t.saver.disable();
    t.clock.advance(SessionSaver::kMaxSaveDelay * 2);
    t.saver.flush();
    EXPECT_FALSE(std::filesystem::exists(t.saver.path()));
}
