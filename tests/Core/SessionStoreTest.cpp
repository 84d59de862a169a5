/*
 * Tests SessionStore against a manual scheduler and a temporary folder: the fixture builds a store
 * whose delayed saves run only when the test advances the clock and flushes. It records the
 * alertRaised and doneUnread signals, and gives helpers to insert, re-status and list sessions.
 * Each test changes the store through upsert, update, updateOrAdd, remove or restoreSessions, then
 * checks the written JSON file, the display order and counts, and the signals raised. Reference
 * functions near the end recompute the display order and summary from scratch for comparison.
 * Eviction tests fill the table to kMaxLiveSessions with aged sessions to check which ones go
 * first.
 */
#include "Core/SessionStore.h"
#include "Core/SessionIds.h"
#include "support/ManualScheduler.h"
#include "support/base/TemporaryFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using S = SessionStatus;

namespace {

// A status that asks the user for permission, so asksForUser() is true; tests use it with
// waiting() to show both asking kinds count alike.
SessionStatus asking()
{
    return S::NeedsPermission{PermissionRequest{"Bash", "ls", std::nullopt, false}};
}

// The other asking status, waiting for the user's input with an empty inquiry.
SessionStatus waiting()
{
    return S::WaitingForInput{AgentInquiry{}};
}

class SessionStoreTest : public ::testing::Test
{
  protected:
    // Members are built in declaration order, so file, clock and silence exist before store is
    // built with them. The one scheduler is passed for both of the store's first two parameters.
    SessionStoreTest()
        : file(folder.path() / "sessions.json"), silence(folder.path() / "silence-rules.json"),
          store(clock, clock, file, &silence)
    {
        // When a test sets onAlert, alerts go only to it and are not recorded here.
        QObject::connect(&store, &SessionStore::alertRaised, [this](AlertSignal signal) {
            if (onAlert)
                onAlert(signal);
            else
                alerts.push_back(signal);
        });
        QObject::connect(&store, &SessionStore::doneUnread, [this] { ++doneUnread; });
    }

    // Gives the session the test process's own pid as its owner, so restore treats it as alive
    // (see the restore test), and sets startedAt and updatedAt to the current manual time.
    Session make(const std::string& id, SessionStatus status, std::string cwd = "/home/u/project")
    {
        Session session;
        session.id = id;
        session.cwd = std::move(cwd);
        session.status = std::move(status);
        session.startedAt = session.updatedAt = clock.now();
        session.terminal.ownerPID = ::getpid();
        return session;
    }

    // Clears alerts after the insert, so a test sees only the alerts raised by its later steps.
    void put(Session session)
    {
        store.upsert(std::move(session));
        alerts.clear();
    }

    // Goes through update rather than upsert, so the store sees a status transition and raises its
    // signals.
    void setStatus(const std::string& id, SessionStatus status)
    {
        store.update(id, [&](Session& s) { s.status = status; });
    }

    std::vector<std::string> displayedIds() const
    {
        std::vector<std::string> ids;
        for (const auto& session : store.displaySessions())
            ids.push_back(session.id);
        return ids;
    }

    // Declared first, so the folder exists before the members that use its path and is destroyed
    // after them.
    test::TemporaryFolder folder;
    fs::path file;
    test::ManualScheduler clock;
    SilenceRuleStore silence;
    SessionStore store;
    std::vector<AlertSignal> alerts;
    // Replaces the recording of alerts when a test needs to act inside the alert.
    std::function<void(AlertSignal)> onAlert;
    // Counts doneUnread emissions; the transitions test resets it before each case.
    int doneUnread = 0;
};

// Reads the whole file into a string; a missing file gives an empty string.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Forks a child that exits at once and reaps it, so the returned pid belonged to a process that
// has already ended.
pid_t deadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace

// Each update is 1 ms apart, so the last one lands at 999 ms and the loop ends at 1000 ms.
TEST_F(SessionStoreTest, ABurstOfChangesIsWrittenOnceASecondAfterTheLast)
{
    put(make("claude:a", S::Idle{}));
    for (int i = 0; i < 1000; ++i) {
        store.update("claude:a", [&](Session& s) { s.lastActivity = std::to_string(i); });
        clock.advance(1ms);
    }
    EXPECT_FALSE(fs::exists(file));
    // At 1998 ms only 999 ms have passed since the last change, one short of a second, so nothing
    // is written yet.
    clock.advance(998ms);
    store.flushSaves();
    EXPECT_FALSE(fs::exists(file));
    // At 2000 ms, 1001 ms have passed since the last change, so the single pending save runs.
    clock.advance(2ms);
    store.flushSaves();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(clock.pendingCount(), 0u) << "exactly one pending save, now done";
    struct stat info
    {
    };
    ::stat(file.c_str(), &info);
    // The file must be readable and writable only by its owner.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto saved = nlohmann::json::parse(slurp(file));
    ASSERT_EQ(saved.size(), 1u);
    // Only the final value, from i = 999, is in the file; the earlier updates were merged into one
    // write.
    EXPECT_EQ(saved[0]["lastActivity"], "999");
}

TEST_F(SessionStoreTest, SavingLeavesOutLiveOnlySessionsAndRespectsDisabledPersistence)
{
    // Of these five ids, only codex:keep is expected in the file; the other four are kept live but
    // are never saved.
    for (const char* id : {"debug-1", "detected:pts/3", "opencode:x", "intro-demo", "codex:keep"})
        put(make(id, S::Idle{}));
    store.saveNow();
    const auto saved = nlohmann::json::parse(slurp(file));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["id"], "codex:keep");

    fs::remove(file);
    // After disablePersistence, even a change followed by saveNow writes nothing.
    store.disablePersistence();
    store.update("codex:keep", [](Session& s) { s.cwd = "/x"; });
    clock.advance(5s);
    store.saveNow();
    EXPECT_FALSE(fs::exists(file));
}

// Saves reuse what they can of the save before: each must still hold the table as it is, whatever
// changed, came or went in between, and wherever it falls in the id order.
TEST_F(SessionStoreTest, EachSaveHoldsTheTableAsItIsThen)
{
    // Each step is followed by a save and a comparison of the file against the store's
    // displayOrder, so a save that wrongly reuses an earlier one shows up at the step that broke
    // it.
    const std::vector<std::function<void()>> steps = {
        [&] { put(make("codex:m", S::Idle{})); },
        [&] { put(make("codex:a", S::Idle{})); },
        [&] { put(make("codex:z", S::Working{})); },
        [&] { store.update("codex:m", [](Session& s) { s.lastActivity = "reading"; }); },
        [&] { store.remove("codex:a"); },
        [&] { store.update("codex:z", [](Session& s) { s.cwd = "/home/u/other"; }); },
        [&] { store.remove("codex:z"); },
        [&] { put(make("codex:b", S::Idle{})); },
        [&] {}, // nothing changed since the last save
        [&] { store.remove("codex:m"); },
        [&] { store.remove("codex:b"); },
        [&] { put(make("codex:a", S::Done{})); },
        [&] { store.markDoneRead("codex:a"); },
        [&] { put(make("codex:a", S::Working{}, "/home/u/replaced")); },
        [&] {
            // An update that throws half way: the file must still match the store, whatever the
            // store kept of the change.
            EXPECT_THROW(store.update("codex:a",
                                      [](Session& s) {
                                          s.cwd = "/home/u/half";
                                          throw std::runtime_error("half way");
                                      }),
                         std::runtime_error);
        },
        [&] {
            // The id already exists, so the change is applied to the existing session and the
            // factory's fresh session is not expected to replace it.
            store.updateOrAdd(
                "codex:a", [&] { return make("codex:a", S::Idle{}); },
                [](Session& s) { s.lastActivity = "kept"; });
        },
    };
    for (std::size_t step = 0; step < steps.size(); ++step) {
        steps[step]();
        clock.advance(1ms);
        store.saveNow();
        // Rebuilt from the store each step; dumping and parsing again turns each toJson result
        // into the same plain json type that parsing the file gives.
        nlohmann::json expected = nlohmann::json::array();
        for (const Session* session : store.displayOrder())
            expected.push_back(nlohmann::json::parse(session->toJson().dump()));
        nlohmann::json saved = nlohmann::json::parse(slurp(file));
        // The file is in id order, the display in its own.
        const auto byId = [](const nlohmann::json& a, const nlohmann::json& b) { return a["id"] < b["id"]; };
        // Both sides are sorted by id, so only their content is compared, not their order.
        std::sort(expected.begin(), expected.end(), byId);
        std::sort(saved.begin(), saved.end(), byId);
        EXPECT_EQ(saved, expected) << "after step " << step;
    }
}

TEST_F(SessionStoreTest, RestoreKeepsOnlyLiveSessionsAndSkipsBadRecords)
{
    // Each record gives the pid and status written to disk and the id it should be restored under,
    // if any.
    struct Record
    {
        std::string id;
        AgentKind agent;
        SessionStatus status;
        std::optional<std::int64_t> pid;
        std::optional<std::string> restoredAs; // none: dropped
    };
    // The test process's own pid, which is surely alive.
    const std::int64_t self = ::getpid();
    // Dropped: ended, missing pid, pid 0, pid 1, a reaped pid, and 2^40, which is far past any
    // pid. Bare ids gain their agent's prefix ("alive" becomes "claude:alive"), while an id that
    // already has one, and mock-claude, keep theirs.
    const std::vector<Record> records = {
        {"ended", AgentKind::claudeCode, S::Ended{}, self, std::nullopt},
        {"nopid", AgentKind::claudeCode, S::Idle{}, std::nullopt, std::nullopt},
        {"pid0", AgentKind::claudeCode, S::Idle{}, 0, std::nullopt},
        {"pid1", AgentKind::claudeCode, S::Idle{}, 1, std::nullopt},
        {"dead", AgentKind::claudeCode, S::Idle{}, deadPid(), std::nullopt},
        {"huge", AgentKind::claudeCode, S::Idle{}, std::int64_t(1) << 40, std::nullopt},
        {"alive", AgentKind::claudeCode, asking(), self, "claude:alive"},
        {"codex:kept", AgentKind::codex, S::Idle{}, self, "codex:kept"},
        {"plain", AgentKind::gemini, S::Idle{}, self, "gemini:plain"},
        {"mock-claude", AgentKind::claudeCode, S::Idle{}, self, "mock-claude"},
    };
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& record : records) {
        Session session = make(record.id, record.status);
        session.agent = record.agent;
        session.terminal.ownerPID = record.pid;
        // Asking records start waiting 30 s in the past, so after restore
        // realSessionHasBeenWaiting(29) holds.
        if (record.status.asksForUser())
            session.attentionSince = clock.now() - 30s;
        array.push_back(session.toJson());
    }
    array.push_back({{"id", "broken"}}); // a record missing its fields costs only itself
    std::ofstream(file) << array.dump();

    store.restoreSessions();
    std::vector<std::string> expected;
    for (const auto& record : records) {
        if (record.restoredAs)
            expected.push_back(*record.restoredAs);
    }
    std::vector<std::string> restored;
    // restored is left unsorted while expected is sorted, so this relies on sessions() iterating
    // in id order.
    for (const auto& [id, session] : store.sessions())
        restored.push_back(id);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(restored, expected);
    // Restoring an asking session raises no alert.
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(clock.pendingCount(), 0u) << "restoring schedules no save";
    ASSERT_NE(store.session("claude:alive"), nullptr);
    EXPECT_TRUE(store.session("claude:alive")->attentionSince.has_value());
    EXPECT_TRUE(store.realSessionHasBeenWaiting(29));
}

// Changes every 200 ms never leave a quiet second; what was saved must still never be more than
// the longest delay behind.
TEST_F(SessionStoreTest, SteadyChangesAreSavedWithinTheLongestDelay)
{
    // A change every 200 ms never leaves a quiet second, so only kMaxSaveDelay can force a save.
    // sinceSave counts the time since the file last changed.
    put(make("claude:a", S::Idle{}));
    std::string lastSaved;
    auto sinceSave = 0ms;
    int saves = 0;
    for (int step = 1; step <= 50; ++step) {
        clock.advance(200ms);
        sinceSave += 200ms;
        store.flushSaves();
        if (fs::exists(file)) {
            const auto saved = nlohmann::json::parse(slurp(file));
            // value() gives an empty string when lastActivity is absent, such as before the first
            // update reaches the file.
            const std::string activity = saved.at(0).value("lastActivity", "");
            if (activity != lastSaved) {
                lastSaved = activity;
                sinceSave = 0ms;
                ++saves;
            }
        }
        // Checked before the next change: the file must never lag the store by more than the
        // longest delay.
        ASSERT_LE(sinceSave, SessionStore::kMaxSaveDelay) << "step " << step;
        store.update("claude:a", [&](Session& s) { s.lastActivity = std::to_string(step); });
    }
    // Over 50 steps, or 10 s, the forced saves must have run at least three times.
    EXPECT_GE(saves, 3);
}

TEST_F(SessionStoreTest, AFileWithWhatCannotBeReadIsMovedAsideBeforeTheNextSave)
{
    // restored is how many sessions the fresh store should load from content.
    struct Case
    {
        std::string name;
        std::string content;
        std::size_t restored;
    };
    // A valid live record, so the mixed cases check that one bad entry does not cost the good
    // ones.
    Session live = make("claude:live", S::Idle{});
    live.agent = AgentKind::claudeCode;
    const std::string liveRecord = live.toJson().dump();
    const Case cases[] = {
        {"truncated", R"([{"id":"claude:a","agent":"claudeCode")", 0},
        {"one record that cannot be read", "[" + liveRecord + R"(,{"id":"claude:broken"}])", 1},
        {"a record of another type", "[" + liveRecord + ",42]", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the aside file left by the previous case, so each case checks only its own.
        fs::remove(folder.path() / "sessions.json.corrupt");
        std::ofstream(file, std::ios::trunc) << c.content;
        // A new store per case reads the content just written; the fixture's store never reads it.
        SessionStore fresh(clock, clock, file, &silence);
        fresh.restoreSessions();
        EXPECT_EQ(fresh.sessions().size(), c.restored);
        fresh.upsert(make("claude:b", S::Idle{}));
        clock.advance(1s);
        fresh.flushSaves();
        // The unreadable content is kept byte for byte beside the file, and the next save then
        // overwrites sessions.json.
        EXPECT_EQ(slurp(folder.path() / "sessions.json.corrupt"), c.content);
        // The new file holds the sessions that could be read plus claude:b.
        EXPECT_EQ(nlohmann::json::parse(slurp(file)).size(), c.restored + 1);
    }
}

// Sessions are a second apart, so newer-first is decided by time, not by id.
TEST_F(SessionStoreTest, DisplayOrderPutsAskingSessionsFirstAndNewestFirst)
{
    put(make("claude:idle", S::Idle{}));
    clock.advance(1s);
    put(make("claude:first-ask", S::Working{}));
    // first-ask asks a second before second-ask.
    setStatus("claude:first-ask", asking());
    clock.advance(1s);
    put(make("claude:second-ask", S::Working{}));
    setStatus("claude:second-ask", waiting());
    clock.advance(1s);
    put(make("claude:work", S::Working{}));
    store.update("claude:work", [](Session&) {});
    put(make("claude:done", S::Done{}));
    put(make("claude:ended", S::Ended{}));

    // Askers come first, newest first, then working, done and idle; the ended session is not
    // shown.
    EXPECT_EQ(displayedIds(), (std::vector<std::string>{"claude:second-ask", "claude:first-ask",
                                                        "claude:work", "claude:done", "claude:idle"}));
    EXPECT_EQ(store.attentionSession()->id, "claude:second-ask");
    EXPECT_EQ(store.hiddenCount(), 0);
}

TEST_F(SessionStoreTest, SilenceRulesHideSessionsAndMuteTheirAlerts)
{
    // Hides every session whose directory starts with /tmp.
    SilenceRule rule;
    rule.id = QUuid::createUuid();
    rule.field = SilenceRule::Field::directory;
    rule.match = SilenceRule::Match::prefix;
    rule.pattern = "/tmp";
    silence.add(rule);

    store.upsert(make("claude:quiet", S::Working{}, "/tmp/scratch"));
    store.upsert(make("claude:loud", S::Working{}, "/home/u/app"));
    // Only the session outside /tmp alerts as started; the silenced one's start is muted.
    EXPECT_EQ(alerts, std::vector<AlertSignal>{AlertSignal::sessionStarted});
    alerts.clear();
    // A silenced session that asks raises no attention alert and is not the attention session.
    setStatus("claude:quiet", asking());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(displayedIds(), std::vector<std::string>{"claude:loud"});
    EXPECT_EQ(store.hiddenCount(), 1);
    EXPECT_FALSE(store.attentionSession());
    EXPECT_EQ(store.matchCount(rule), 1);

    // Revealing shows the silenced session, but it still counts as hidden.
    silence.setRevealsHidden(true);
    EXPECT_EQ(displayedIds().size(), 2u);
    EXPECT_EQ(store.hiddenCount(), 1);

    // While the introduction runs, only demonstration sessions are shown and nothing counts as
    // hidden.
    store.setIntroIsRunning(true);
    store.upsert(make("intro-demo", S::Working{}));
    EXPECT_EQ(displayedIds(), std::vector<std::string>{"intro-demo"});
    EXPECT_EQ(store.hiddenCount(), 0);
    EXPECT_TRUE(alerts.empty()) << "demonstration sessions never alert";
}

TEST_F(SessionStoreTest, TransitionsRaiseTheirSignals)
{
    // Each case sets a status, then sets another, and lists the signals, whether attentionSince is
    // set, and how many doneUnread signals follow.
    struct Case
    {
        const char* name;
        SessionStatus from;
        SessionStatus to;
        std::vector<AlertSignal> signals;
        bool attentionSince;
        int doneUnread;
    };
    // Moving between the two asking kinds raises nothing. Leaving them raises cleared. Done
    // signals doneUnread once, and flashes only when coming from working.
    const Case cases[] = {
        {"working to permission", S::Working{}, asking(), {AlertSignal::attention}, true, 0},
        {"idle to question", S::Idle{}, waiting(), {AlertSignal::attention}, true, 0},
        {"permission to question", asking(), waiting(), {}, true, 0},
        {"permission to working", asking(), S::Working{}, {AlertSignal::cleared}, false, 0},
        {"question to ended", waiting(), S::Ended{}, {AlertSignal::cleared}, false, 0},
        {"working to done", S::Working{}, S::Done{}, {AlertSignal::doneFlash}, false, 1},
        {"idle to done", S::Idle{}, S::Done{}, {}, false, 1},
        {"done to done", S::Done{}, S::Done{}, {}, false, 0},
        {"working to idle", S::Working{}, S::Idle{}, {}, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(make("claude:s", c.from));
        // Clears any attentionSince left by the insert, so each case checks only what the second
        // status sets.
        store.update("claude:s", [&](Session& s) { s.attentionSince = std::nullopt; });
        alerts.clear();
        doneUnread = 0;
        setStatus("claude:s", c.to);
        EXPECT_EQ(alerts, c.signals);
        EXPECT_EQ(store.session("claude:s")->attentionSince.has_value(), c.attentionSince);
        EXPECT_EQ(doneUnread, c.doneUnread);
        // Removed so the next case starts from a fresh insert of the same id.
        store.remove("claude:s");
    }
}

TEST_F(SessionStoreTest, AttentionSinceIsKeptBetweenAskingStatesAndClearedStaysQuietWhileAnotherAsks)
{
    put(make("claude:a", S::Working{}));
    put(make("claude:b", S::Working{}));
    setStatus("claude:a", asking());
    const auto since = store.session("claude:a")->attentionSince;
    // Five seconds later, switching asking kinds keeps the original time.
    clock.advance(5s);
    setStatus("claude:a", waiting());
    EXPECT_EQ(store.session("claude:a")->attentionSince, since);

    setStatus("claude:b", asking());
    alerts.clear();
    // a stops asking while b still asks, so no cleared signal yet.
    setStatus("claude:a", S::Working{});
    EXPECT_TRUE(alerts.empty()) << "b still asks";
    // With b gone nobody asks, so cleared is raised now.
    store.remove("claude:b");
    EXPECT_EQ(alerts, std::vector<AlertSignal>{AlertSignal::cleared});
}

TEST_F(SessionStoreTest, AnAlertCallbackThatChangesTheStoreDoesNotCorruptIt)
{
    put(make("claude:a", S::Working{}));
    put(make("claude:b", S::Working{}));
    // The callback records the signal first, then removes b, updates a and adds c from inside the
    // alert.
    onAlert = [this](AlertSignal signal) {
        alerts.push_back(signal);
        if (signal == AlertSignal::attention) {
            store.remove("claude:b");
            store.update("claude:a", [](Session& s) { s.lastActivity = "touched from the callback"; });
            store.upsert(make("claude:c", S::Idle{}));
        }
    };
    setStatus("claude:a", asking());
    ASSERT_NE(store.session("claude:a"), nullptr);
    EXPECT_TRUE(store.session("claude:a")->status.asksForUser());
    EXPECT_EQ(store.session("claude:a")->lastActivity, "touched from the callback");
    EXPECT_EQ(store.session("claude:b"), nullptr);
    EXPECT_NE(store.session("claude:c"), nullptr);
    // attention is recorded before the callback's own upsert raises sessionStarted for c.
    EXPECT_EQ(alerts, (std::vector<AlertSignal>{AlertSignal::attention, AlertSignal::sessionStarted}));
}

TEST_F(SessionStoreTest, MarkDoneReadKeepsTheFirstTimeAndUnknownIdsAreIgnored)
{
    put(make("claude:d", S::Working{}));
    setStatus("claude:d", S::Done{});
    const auto updated = store.session("claude:d")->updatedAt;
    clock.advance(2s);
    // Two seconds after done, reading sets doneSeenAt; a second read later keeps that first time
    // and leaves updatedAt alone.
    store.markDoneRead("claude:d");
    const auto seen = store.session("claude:d")->doneSeenAt;
    ASSERT_TRUE(seen);
    clock.advance(2s);
    store.markDoneRead("claude:d");
    EXPECT_EQ(store.session("claude:d")->doneSeenAt, seen);
    EXPECT_EQ(store.session("claude:d")->updatedAt, updated);

    bool ran = false;
    // An unknown id does not run the change, and reading it adds no session.
    store.update("claude:missing", [&](Session&) { ran = true; });
    EXPECT_FALSE(ran);
    store.markDoneRead("claude:missing");
    EXPECT_EQ(store.sessions().size(), 1u);
}

TEST_F(SessionStoreTest, FreeTextIsBoundedBeforeItIsKeptOrSaved)
{
    // Four million characters: each text field must be cut well before it is kept.
    const std::string huge(4'000'000, 'p');
    Session session = make("claude:big", S::Working{std::string(100'000, 'a')});
    session.firstPrompt = huge;
    session.aiTitle = std::string(50'000, 't');
    put(session);
    store.update("claude:big", [&](Session& s) {
        s.status = S::Done{huge};
        s.lastActivity = huge;
    });
    const Session* kept = store.session("claude:big");
    ASSERT_NE(kept, nullptr);
    // Each bounded field may run up to three characters past its limit and keeps the start of the
    // text.
    EXPECT_LE(kept->firstPrompt->size(), Session::kLongTextCharacters + 3);
    EXPECT_TRUE(kept->firstPrompt->starts_with("ppp"));
    EXPECT_LE(kept->aiTitle->size(), Session::kShortTextCharacters + 3);
    EXPECT_LE(kept->lastActivity->size(), Session::kShortTextCharacters + 3);
    EXPECT_LE(kept->status.as<S::Done>()->summary->size(), Session::kLongTextCharacters + 3);
    store.saveNow();
    // With every field cut, the whole file stays under 32,000 bytes.
    EXPECT_LT(fs::file_size(file), 32'000u);
}

TEST_F(SessionStoreTest, PastTheBoundTheOldestQuietSessionsGo)
{
    // Inserted first and oldest, yet it asks for the user, so it is never chosen to go.
    put(make("claude:asking", S::Working{}));
    setStatus("claude:asking", asking());
    put(make("claude:oldest-idle", S::Idle{}));
    clock.advance(1s);
    // Fills with working sessions until the table is exactly at the bound.
    for (std::size_t i = 0; store.sessions().size() < SessionStore::kMaxLiveSessions; ++i) {
        put(make("claude:w" + std::to_string(i), S::Working{}));
        clock.advance(1ms);
    }
    // Each of these two inserts pushes one session out: first the oldest idle, then the newest
    // idle, both before any working session, whatever their age.
    put(make("claude:newest-idle", S::Idle{}));
    put(make("claude:one-more", S::Working{}));
    EXPECT_EQ(store.sessions().size(), SessionStore::kMaxLiveSessions);
    EXPECT_EQ(store.session("claude:oldest-idle"), nullptr);
    EXPECT_EQ(store.session("claude:newest-idle"), nullptr);
    EXPECT_NE(store.session("claude:asking"), nullptr) << "a session waiting for the user stays";
    EXPECT_NE(store.session("claude:one-more"), nullptr);
}

namespace {

// The display order by its definition: every shown session sorted afresh, asking first, then
// working, done, idle; newer first within a rank; ties in id order.
std::vector<std::string> sortedAfresh(const SessionStore& store, SilenceRuleStore& silence)
{
    // Mirrors the shown set: ended never shown; during the introduction only demonstration ids, in
    // map order and unsorted; silenced ones skipped unless revealed.
    std::vector<const Session*> shown;
    for (const auto& [id, session] : store.sessions()) {
        if (session.status.is<S::Ended>())
            continue;
        if (store.introIsRunning()) {
            if (SessionIds::isDemonstration(id))
                shown.push_back(&session);
            continue;
        }
        if (!silence.revealsHidden() && silence.isSilenced(session.cwd, session.firstPrompt))
            continue;
        shown.push_back(&session);
    }
    // Rank 0 asks, 1 works, 2 is done, 3 is anything else that is still shown, such as idle.
    const auto rank = [](const SessionStatus& status) {
        if (status.asksForUser())
            return 0;
        if (status.is<S::Working>())
            return 1;
        return status.is<S::Done>() ? 2 : 3;
    };
    if (!store.introIsRunning())
        std::stable_sort(shown.begin(), shown.end(), [&](const Session* a, const Session* b) {
            if (rank(a->status) != rank(b->status))
                return rank(a->status) < rank(b->status);
            return a->updatedAt > b->updatedAt;
        });
    std::vector<std::string> ids;
    for (const Session* session : shown)
        ids.push_back(session->id);
    return ids;
}

// Counts the displayed sessions by status and by agent kind.
DisplaySummary countedAfresh(const SessionStore& store)
{
    DisplaySummary summary;
    for (const Session& session : store.displaySessions()) {
        // The agent's position in kAllAgentKinds is the index into the per-kind counters.
        const auto kind = static_cast<std::size_t>(
            std::find(kAllAgentKinds.begin(), kAllAgentKinds.end(), session.agent) - kAllAgentKinds.begin());
        ++summary.displayed;
        summary.asking += session.status.asksForUser() ? 1 : 0;
        summary.working += session.status.is<S::Working>() ? 1 : 0;
        ++summary.perKind[kind];
        const bool unseenDone = session.status.is<S::Done>() && !session.doneSeenAt;
        // A kind counts as waiting for a session that asks, or that is done and not yet read.
        summary.waitingPerKind[kind] += session.status.asksForUser() || unseenDone ? 1 : 0;
    }
    return summary;
}

} // namespace

TEST_F(SessionStoreTest, TheKeptOrderAndCountsEqualASortAfreshAfterEveryKindOfChange)
{
    SilenceRule rule;
    rule.id = QUuid::createUuid();
    rule.field = SilenceRule::Field::directory;
    rule.match = SilenceRule::Match::prefix;
    rule.pattern = "/tmp";

    const auto agent = [this](const std::string& id, AgentKind kind, SessionStatus status, std::string cwd) {
        Session session = make(id, std::move(status), std::move(cwd));
        session.agent = kind;
        return session;
    };
    std::vector<std::string> changedIds;
    int wholeChanges = 0;
    // all marks a change that touches every session; otherwise ids lists the ones changed.
    QObject::connect(&store, &SessionStore::sessionsTouched, [&](const SessionChange& change) {
        wholeChanges += change.all ? 1 : 0;
        changedIds.insert(changedIds.end(), change.ids.begin(), change.ids.end());
    });

    // Each step changes the store one way, and after each the kept order, summary and attention
    // are compared with a fresh computation.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a working session",
         [&] { store.upsert(agent("claude:a", AgentKind::claudeCode, S::Working{}, "/p")); }},
        {"an idle one at the same moment",
         [&] { store.upsert(agent("codex:b", AgentKind::codex, S::Idle{}, "/p")); }},
        {"a tie broken by id",
         [&] { store.upsert(agent("claude:0", AgentKind::claudeCode, S::Idle{}, "/p")); }},
        {"later, one in /tmp",
         [&] {
             clock.advance(1s);
             store.upsert(agent("gemini:c", AgentKind::gemini, S::Working{}, "/tmp/x"));
         }},
        {"b asks",
         [&] {
             clock.advance(1s);
             setStatus("codex:b", asking());
         }},
        {"a is done", [&] { setStatus("claude:a", S::Done{}); }},
        {"a is read", [&] { store.markDoneRead("claude:a"); }},
        {"c is replaced as done",
         [&] { store.upsert(agent("gemini:c", AgentKind::gemini, S::Done{}, "/tmp/x")); }},
        {"a rule hides /tmp", [&] { silence.add(rule); }},
        {"the hidden ones are revealed", [&] { silence.setRevealsHidden(true); }},
        {"and hidden again", [&] { silence.setRevealsHidden(false); }},
        {"a change that throws half way, on a session and on one it would add",
         [&] {
             // Sets an asking status and a /tmp directory, then throws; neither the existing
             // session nor the new one may keep the half change.
             const auto halfWay = [&](Session& s) {
                 s.status = asking();
                 s.cwd = "/tmp/half";
                 throw std::runtime_error("half way");
             };
             EXPECT_THROW(store.update("claude:0", halfWay), std::runtime_error);
             EXPECT_THROW(store.updateOrAdd(
                              "claude:new",
                              [&] { return agent("claude:new", AgentKind::claudeCode, S::Idle{}, "/p"); },
                              halfWay),
                          std::runtime_error);
             EXPECT_EQ(store.session("claude:new"), nullptr);
             ASSERT_NE(store.session("claude:0"), nullptr);
         }},
        {"an ended session", [&] { store.upsert(agent("qwen:d", AgentKind::qwen, S::Ended{}, "/p")); }},
        {"the same moment for two",
         [&] {
             // Both sessions change at the same instant, so their order falls back to id.
             clock.advance(1s);
             setStatus("claude:0", S::Working{});
             store.update("claude:a", [](Session& s) { s.status = S::Working{}; });
         }},
        {"b answered", [&] { setStatus("codex:b", S::Working{}); }},
        {"an unknown id changes nothing", [&] { setStatus("claude:nobody", S::Working{}); }},
        {"the rule goes", [&] { silence.remove(rule.id); }},
        {"a is removed", [&] { store.remove("claude:a"); }},
        {"the introduction runs",
         [&] {
             store.upsert(agent("intro-2", AgentKind::codex, S::Working{}, "/p"));
             store.upsert(agent("intro-1", AgentKind::claudeCode, asking(), "/p"));
             store.setIntroIsRunning(true);
         }},
        {"the introduction ends", [&] { store.setIntroIsRunning(false); }},
    };
    for (const auto& [name, step] : steps) {
        step();
        SCOPED_TRACE(name);
        EXPECT_EQ(displayedIds(), sortedAfresh(store, silence));
        EXPECT_EQ(store.displaySummary(), countedAfresh(store));
        // The expected attention session is the first displayed session that asks.
        const auto expectedAttention = [&]() -> std::optional<std::string> {
            for (const Session& session : store.displaySessions())
                if (session.status.asksForUser())
                    return session.id;
            return std::nullopt;
        }();
        const auto attention = store.attentionSession();
        EXPECT_EQ(attention ? std::optional(attention->id) : std::nullopt, expectedAttention);
        EXPECT_EQ(store.hasAttention(), expectedAttention.has_value());
    }
    // Six whole changes: adding the rule, revealing, hiding again, removing the rule, and starting
    // and ending the introduction.
    EXPECT_EQ(wholeChanges, 6) << "rules, reveals and the introduction touch every session";
    EXPECT_NE(std::find(changedIds.begin(), changedIds.end(), "claude:a"), changedIds.end());
}

TEST_F(SessionStoreTest, PastTheBoundTheVictimIsTheOldestOfTheQuietestRankAndDemonstrationsStay)
{
    // An ended demonstration would go first by rank, but demonstrations are never evicted.
    put(make("intro-demo", S::Ended{}));
    put(make("claude:b-old", S::Idle{}));
    put(make("claude:a-old", S::Idle{}));
    clock.advance(1s);
    // Fillers alternate done and idle and are a second newer than the two old idle sessions.
    for (std::size_t i = 0; store.sessions().size() < SessionStore::kMaxLiveSessions; ++i)
        put(make("claude:x" + std::to_string(i),
                 i % 2 ? SessionStatus(S::Idle{}) : SessionStatus(S::Done{})));
    // The ended demonstration would go first but stays; then the oldest idle, the lower id first.
    put(make("claude:new", S::Working{}));
    EXPECT_NE(store.session("intro-demo"), nullptr);
    EXPECT_EQ(store.session("claude:a-old"), nullptr);
    EXPECT_NE(store.session("claude:b-old"), nullptr);
    // The next insert pushes out b-old, the remaining oldest idle session.
    put(make("claude:newer", S::Working{}));
    EXPECT_EQ(store.session("claude:b-old"), nullptr);
    EXPECT_EQ(displayedIds(), sortedAfresh(store, silence));
}

// A full table whose sessions were last touched this many seconds ago: what goes, in order, as new
// sessions keep coming. Ended first, then idle and finished alike by age, working last, and a
// session that asks for the user never: the table grows past the bound rather.
namespace {

// age is how many seconds before now the session was last updated.
struct Aged
{
    std::string id;
    SessionStatus status;
    int age;
};

std::vector<Aged> agedTable()
{
    // Two old askers and six others; the rest are filled with fresh askers, so only the six can
    // go.
    std::vector<Aged> table = {
        {"claude:ask-oldest", asking(), 90},     {"claude:work-old", S::Working{}, 80},
        {"claude:done-old", S::Done{}, 70},      {"claude:idle-newer", S::Idle{}, 60},
        {"claude:work-newer", S::Working{}, 50}, {"claude:done-newer", S::Done{}, 40},
        {"claude:ended-newest", S::Ended{}, 10}, {"claude:wait-old", waiting(), 85},
    };
    // Adds asking fillers at age 0 until the table is at the bound.
    for (std::size_t i = 0; table.size() < SessionStore::kMaxLiveSessions; ++i)
        table.push_back({"claude:fill-" + std::to_string(i), asking(), 0});
    return table;
}

// The ended one goes first despite being newest; done and idle go together by age (70, 60, 40);
// working last (80, then 50).
const std::vector<std::string> kEvictionOrder = {"claude:ended-newest", "claude:done-old",
                                                 "claude:idle-newer",   "claude:done-newer",
                                                 "claude:work-old",     "claude:work-newer"};

} // namespace

TEST_F(SessionStoreTest, PastTheBoundSessionsGoEndedThenQuietOldestFirstThenWorkingAndNeverAsking)
{
    std::vector<std::string> removed;
    QObject::connect(&store, &SessionStore::sessionRemoved,
                     [&](const std::string& id) { removed.push_back(id); });
    // updatedAt is set back by each entry's age before insertion.
    for (const Aged& aged : agedTable()) {
        Session session = make(aged.id, aged.status);
        session.updatedAt = clock.now() - std::chrono::seconds(aged.age);
        put(std::move(session));
    }
    // Newcomers that ask for the user too: once only asking ones are left, none of them goes.
    for (std::size_t i = 0; i <= kEvictionOrder.size(); ++i)
        put(make("claude:new-" + std::to_string(i), asking()));
    // Seven asking newcomers: six push out the six quiet sessions in order, and the seventh finds
    // only askers, so the table grows one past the bound.
    EXPECT_EQ(removed, kEvictionOrder);
    EXPECT_EQ(store.sessions().size(), SessionStore::kMaxLiveSessions + 1);
    EXPECT_NE(store.session("claude:ask-oldest"), nullptr);
    EXPECT_NE(store.session("claude:wait-old"), nullptr);
    // Each session pushed out is remembered as evicted; an id that was never pushed out is not.
    for (const std::string& id : kEvictionOrder)
        EXPECT_TRUE(store.wasEvicted(id)) << id;
    EXPECT_FALSE(store.wasEvicted("claude:new-0"));
    EXPECT_EQ(displayedIds(), sortedAfresh(store, silence));

    // One that comes back is no longer counted as gone.
    put(make("claude:done-old", S::Idle{}));
    // Inserting a session under an evicted id removes it from the evicted set.
    EXPECT_FALSE(store.wasEvicted("claude:done-old"));
}

TEST_F(SessionStoreTest, RestoringKeepsToTheBoundTheSameWay)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    std::vector<Aged> table = agedTable();
    // Five working sessions at age 0 take the file five past the bound.
    for (int i = 0; i < 5; ++i)
        table.push_back({"claude:extra-" + std::to_string(i), S::Working{}, 0});
    for (const Aged& aged : table) {
        Session session = make(aged.id, aged.status);
        session.updatedAt = clock.now() - std::chrono::seconds(aged.age);
        array.push_back(session.toJson());
    }
    // The file holds kMaxLiveSessions + 5 records; without the ended one that leaves the bound +
    // 4, so four must go.
    std::ofstream(file) << array.dump();
    store.restoreSessions();
    // The ended one is not restored at all; of the rest, the first four to go.
    EXPECT_EQ(store.sessions().size(), SessionStore::kMaxLiveSessions);
    // Starts at 1 to skip the ended session. Entries 1 to 4 (done-old, idle-newer, done-newer,
    // work-old) go and count as evicted; work-newer stays.
    for (std::size_t i = 1; i < kEvictionOrder.size(); ++i) {
        const std::string& id = kEvictionOrder[i];
        EXPECT_EQ(store.session(id) == nullptr, i <= 4) << id;
        EXPECT_EQ(store.wasEvicted(id), i <= 4) << id;
    }
    EXPECT_EQ(store.displaySummary(), countedAfresh(store));
    EXPECT_EQ(clock.pendingCount(), 0u) << "restoring schedules no save";
}
