#pragma once

#include "Core/Scheduler.h"
#include "Core/Session.h"
#include "Core/SessionFile.h"
#include "Platform/Clock.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class QThreadPool;

namespace velquist {

// When and what the store saves of its table: "sessions.json" is written one second after the last
// change, and at most a few seconds after the first unsaved one however steadily changes come, on
// the pool, from copies of the sessions touched since the save before (the others' copies are
// kept, and not looked into). Demonstration, debugging, detected and OpenCode sessions are never
// saved.
//
// The main thread makes the copies a few milliseconds at a time, in id order, pausing between two
// turns of its event loop, so a table of large sessions all changed takes a few turns rather than a
// frame. Each session is copied whole at one moment; one changed after its copy, or one that came
// or went behind the copying, keeps its change for the save that follows, which the change has
// made due.
class SessionSaver
{
  public:
    // The pause after the last change before a save, and the longest a change waits unsaved while
    // changes keep coming.
    static constexpr std::chrono::milliseconds kSaveDelay{1000};
    static constexpr std::chrono::milliseconds kMaxSaveDelay{3000};
    // How long one turn of the main thread copies for at most (beyond the session it is copying),
    // and the pause before the next turn goes on.
    static constexpr std::chrono::milliseconds kCopyTurn{2};
    static constexpr std::chrono::milliseconds kCopyPause{1};

    // Saves `sessions` (the store's table, which outlives the saver) into `file` on `saves`, or
    // without one on a pool of the saver's own. A turn copies for `copyTurn`, and at least one
    // session.
    SessionSaver(Clock& clock, Scheduler& scheduler, std::filesystem::path file, QThreadPool* saves,
                 const std::map<std::string, Session>& sessions,
                 std::chrono::milliseconds copyTurn = kCopyTurn);
    ~SessionSaver();

    static bool isPersisted(const std::string& id);
    const std::filesystem::path& path() const { return m_file.path(); }
    // The saved sessions (see SessionFile::load).
    std::vector<Session> load() { return m_file.load(); }

    // The table changed: a save is due (see above).
    void changed();
    // `session`, in the table, holds what the last save may not: the next one copies it afresh.
    // Every change of a session's content is told so; a session that only went needs no word.
    void touched(const Session& session) { m_touched.insert(&session); }
    // Writes at once (unless persistence is off), on the calling thread; a save still copying is
    // dropped for it.
    void saveNow();
    // Returns once the saves handed to the pool are written (not one still copying).
    void flush() { m_file.flush(); }
    // Drops the pending debounced save, or the one still copying.
    void cancelPending();
    // Stops every later write, for good, a save still queued included.
    void disable();

  private:
    // When the unsaved changes are due to be saved; there must be some.
    Clock::Monotonic saveDue() const;
    void arm(Clock::Monotonic now);
    void saveInBackground();
    // A save's copying: begun, carried on for a turn, or dropped with what it had to copy kept for
    // the next.
    void startCopying();
    void copyTurn();
    void stopCopying();
    // Copies on from where the copying stopped, for `turn` (to the end without one); true once
    // every session is in the snapshot.
    bool copySome(std::optional<std::chrono::milliseconds> turn);

    Clock& m_clock;
    Scheduler& m_scheduler;
    const std::map<std::string, Session>& m_sessions;
    // Declared before the file, which flushes into it as it goes.
    std::unique_ptr<QThreadPool> m_ownPool;
    SessionFile m_file;
    ScheduledTimer m_timer;
    std::optional<Clock::Monotonic> m_unsavedSince;
    Clock::Monotonic m_lastChange{};
    bool m_disabled = false;
    // The copies the last save was handed, by id: the next one copies only what was touched since.
    std::map<std::string, std::shared_ptr<const Session>> m_savedCopies;
    // The sessions touched since the last save began copying, by their place in the table.
    std::unordered_set<const Session*> m_touched;

    // A save being copied.
    struct Copying
    {
        SessionSnapshot sessions;                   // the copies so far, in id order
        std::optional<std::string> after;           // the last id looked at
        std::unordered_set<const Session*> touched; // touched before the copying began
    };
    const std::chrono::milliseconds m_copyTurn;
    std::optional<Copying> m_copying;
    ScheduledTimer m_nextTurn;
};

} // namespace velquist
