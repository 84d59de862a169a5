#pragma once

#include "Core/AlertSignal.h"
#include "Core/DisplaySummary.h"
#include "Core/EvictedSessions.h"
#include "Core/IntroStage.h"
#include "Core/Scheduler.h"
#include "Core/Session.h"
#include "Core/SessionDisplayIndex.h"
#include "Core/SessionSaver.h"
#include "Core/SilenceRuleStore.h"
#include "Platform/Clock.h"

#include <QObject>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QThreadPool;

namespace velquist {

// What one change of the store touched: the sessions added, changed or removed, by id, or every
// session at once when what is shown changed as a whole (a silence rule, the reveal switch, the
// introduction).
struct SessionChange
{
    std::vector<std::string> ids;
    bool all = false;
    // Every session named was written with an `updatedAt` later than the one it had: a reader that
    // keeps each session's date sees this change by that date alone, as the dates of such writes
    // only grow.
    bool stamped = false;
};

// The one owner of every live session (main thread). Every change goes through update, upsert,
// remove and markDoneRead, which stamp the dates, raise alert signals and save "sessions.json"
// one second after the last change, and at most a few seconds after the first unsaved one.
class SessionStore final : public QObject, public IntroStage
{
    Q_OBJECT
  public:
    // `file` is "sessions.json" in the support folder; without `silence` the store makes its own
    // rule store on the rules file beside it. Saves run on `saves` (the application's worker
    // pool), or without one on a pool of the store's own.
    SessionStore(Clock& clock, Scheduler& scheduler, std::filesystem::path file,
                 SilenceRuleStore* silence = nullptr, QThreadPool* saves = nullptr,
                 QObject* parent = nullptr);
    ~SessionStore() override;

    // Loads the saved sessions whose agent process still runs. Raises no alert and saves nothing.
    void restoreSessions();

    const std::map<std::string, Session>& sessions() const { return m_sessions; }
    const Session* session(const std::string& id) const;

    // The sessions the panel shows, asking ones first, newest first within a rank. The order is
    // kept as sessions change, so this only walks it.
    std::vector<const Session*> displayOrder() const;
    // The same as copies.
    std::vector<Session> displaySessions() const;
    // Whether the panel lists `session`, one of the store's: it has not ended, and it is not hidden
    // (or hidden sessions show); while the introduction runs, only its sessions are listed.
    bool isDisplayed(const Session& session) const { return m_display.isDisplayed(session); }
    // Counts over the displayed sessions, kept as they change.
    const DisplaySummary& displaySummary() const { return m_display.summary(); }
    // The first displayed session that asks for the user.
    std::optional<Session> attentionSession() const { return m_display.attentionSession(); }
    // Whether a displayed session asks for the user (attentionSession() has one), from the counts.
    bool hasAttention() const { return m_display.summary().asking > 0; }
    // How many live sessions the silence rules hide.
    int hiddenCount() const { return m_display.hiddenCount(); }
    // How many live sessions one rule matches.
    int matchCount(const SilenceRule& rule) const;
    // Whether a real (non-demonstration) session has asked for the user at least this long.
    bool realSessionHasBeenWaiting(double seconds) const override;

    // Changes a session in place, with no copy of it; unknown ids are ignored. `change` must not
    // change the id nor call back into the store: while it runs, the session is out of the display
    // order. A `change` that throws leaves the session as far as it got, kept in order and told to
    // the listeners (a session it was adding is not added), and the exception goes on.
    void update(const std::string& id, const std::function<void(Session&)>& change);
    // `update`, on the session `fresh` makes added first when the store has none of the id: one
    // write, told once to the listeners, with a new session's start before the alert of its change.
    // `fresh` is called only for a session the store does not have.
    void updateOrAdd(const std::string& id, const std::function<Session()>& fresh,
                     const std::function<void(Session&)>& change);
    void updateOrAdd(Session fresh, const std::function<void(Session&)>& change);
    // Inserts a session or replaces the one with the same id, as given.
    void upsert(Session session);
    void remove(const std::string& id);
    // Records that the user has seen a finished session.
    void markDoneRead(const std::string& id);

    // Writes the sessions file at once (unless persistence is off), on the calling thread.
    void saveNow();
    // Returns once the saves handed to the pool are written: one still queued there is written
    // on the calling thread, one running is waited for.
    void flushSaves();
    // Drops the pending debounced save.
    void cancelPendingSave();
    // Stops every later write, for good (uninstalling), a save still queued included; returns once
    // a save being written has finished.
    void disablePersistence();

    std::int64_t alertRevision() const { return m_alertRevision; }
    std::optional<AlertSignal> alertSignal() const { return m_alertSignal; }
    bool introIsRunning() const { return m_display.introIsRunning(); }
    void setIntroIsRunning(bool running) override;
    void placeDemo(Session session) override { upsert(std::move(session)); }
    void setDemoStatus(const std::string& id, SessionStatus status) override
    {
        update(id, [&status](Session& session) { session.status = std::move(status); });
    }
    void removeDemo(const std::string& id) override { remove(id); }
    SilenceRuleStore& silence() { return *m_silence; }
    const std::filesystem::path& persistenceFile() const { return m_saver.path(); }

    // The pause after the last change before a save, and the longest a change waits unsaved while
    // changes keep coming.
    static constexpr std::chrono::milliseconds kSaveDelay = SessionSaver::kSaveDelay;
    static constexpr std::chrono::milliseconds kMaxSaveDelay = SessionSaver::kMaxSaveDelay;

    // The most live sessions kept. Past it one goes for each new one: an ended session first,
    // then the idle or finished one untouched longest, then the working one untouched longest;
    // never one that asks for the user (the table grows past the bound rather) nor a
    // demonstration. Restoring keeps to it the same way.
    static constexpr std::size_t kMaxLiveSessions = 2000;
    // How many of the sessions that went for want of room are remembered: enough for a crowd of
    // 130,000 agents reporting round robin, in 3 MiB fixed at the first eviction.
    static constexpr std::size_t kEvictedRemembered = 131'072;

    // Whether the session went for want of room and has not come back since: its agent may still
    // report, and only what starts work again (see the intake) brings it back. A live session
    // never reads as gone, whatever its fingerprint shares.
    bool wasEvicted(const std::string& id) const { return !session(id) && m_evicted.contains(id); }

    // The silence rules' file name in the support folder.
    static constexpr const char* kSilenceRulesFileName = "silence-rules.json";

    static bool isPersisted(const std::string& id) { return SessionSaver::isPersisted(id); }

  Q_SIGNALS:
    void sessionsChanged();
    // Emitted with every sessionsChanged, saying what changed, for views that redo only that.
    void sessionsTouched(const velquist::SessionChange& change);
    // A session has left the store, by whatever road: whoever keeps something for it lets it go.
    void sessionRemoved(const std::string& id);
    // An alert for the attention coordinator (and any other listener), at the moment it is raised.
    void alertRaised(velquist::AlertSignal signal);
    // A session has just finished and is unread (the glance watcher re-evaluates).
    void doneUnread();
    void introIsRunningChanged();

  private:
    // What the alerts of a write look at in a status, taken before the change and after it.
    struct StatusFacts
    {
        bool asks = false;
        bool working = false;
        bool done = false;
        static StatusFacts of(const SessionStatus& status);
    };

    void announce(SessionChange change);
    // The write of `update` and `updateOrAdd`: `change` applied in place to `session`, the table's
    // session of `id` (`isNew` when it was just added, and so not yet in the display order).
    void write(Session& session, const std::string& id, const std::function<void(Session&)>& change,
               bool isNew);
    void signalIfNeeded(const std::string& id, StatusFacts before, StatusFacts after);
    void fire(AlertSignal signal);
    void scheduleSave();
    void makeRoomForOneMore();
    // The table's session of `id`, found through the hash index, or none.
    Session* find(const std::string& id);
    // Stores `session` under `id`, in the place of the one there (which must be out of the order),
    // and returns it as stored.
    Session& put(const std::string& id, Session session);
    void erase(const std::string& id);

    Clock& m_clock;
    // Saves m_sessions, declared below: it only reads them once changes come.
    SessionSaver m_saver;
    std::unique_ptr<SilenceRuleStore> m_ownSilence;
    SilenceRuleStore* m_silence;
    std::map<std::string, Session> m_sessions;
    // Each session's node by its id, viewed in the node's key: every event looks its session up
    // several times, and a walk down a tree of thousands of sessions misses the cache at every step.
    std::unordered_map<std::string_view, std::map<std::string, Session>::iterator> m_byId;
    SessionDisplayIndex m_display;
    std::int64_t m_alertRevision = 0;
    std::optional<AlertSignal> m_alertSignal;
    EvictedSessions m_evicted{kEvictedRemembered};
};

} // namespace velquist
