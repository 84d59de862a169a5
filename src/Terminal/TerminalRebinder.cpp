/*
 * Looks up, on a worker, the terminal of a tmux session that has no application bound yet, and
 * writes the result back into the session store on the calling thread. `m_looking` holds the ids
 * whose lookup is still in flight, so each session has at most one at a time. The session is
 * checked again when the answer arrives, because it may have gone or been bound meanwhile.
 */
#include "Terminal/TerminalRebinder.h"

#include "Core/SessionStore.h"
#include "Platform/WorkerTask.h"
#include "Shared/Log.h"
#include "Terminal/TerminalBinder.h"

#include <vector>

namespace velquist {

namespace {

// Only a session inside tmux can gain a terminal later: elsewhere the terminal is an ancestor of
// the agent, there from the start.
bool needsLookUp(const Session& session)
{
    // Both conditions must hold: no application name yet, and a non-empty "TMUX_PANE" in the
    // session's variables.
    return !session.terminal.appName && Tmux::pane(session.terminal.env);
}

} // namespace

TerminalRebinder::TerminalRebinder(SessionStore& store, const TerminalBinder& binder, QThreadPool& workers,
                                   QObject* parent)
    : QObject(parent), m_store(store), m_binder(binder), m_workers(workers)
{
}

void TerminalRebinder::lookUpAll()
{
    // Ids are gathered before any lookup starts, so no lookup begins while the store's sessions
    // are being walked.
    std::vector<std::string> ids;
    for (const auto& [id, session] : m_store.sessions()) {
        if (needsLookUp(session))
            ids.push_back(id);
    }
    for (const auto& id : ids)
        lookUp(id);
}

void TerminalRebinder::lookUp(const std::string& id)
{
    const Session* session = m_store.session(id);
    // `insert` reports false for an id already being looked up, which drops the duplicate request.
    if (!session || !needsLookUp(*session) || !m_looking.insert(id).second)
        return;
    // The environment is copied into the task rather than reached through `session`, since the
    // store may change before the worker runs. The binder is held by reference and must outlive
    // the task.
    runOnWorker<std::optional<TerminalBinder::Candidate>>(
        m_workers, this,
        [&binder = m_binder, env = session->terminal.env] { return binder.resolveTmuxHost(env); },
        [this, id](std::optional<TerminalBinder::Candidate> found) {
            // Cleared before the checks below, so a later `lookUp` can retry even when nothing was
            // found.
            m_looking.erase(id);
            const Session* current = m_store.session(id);
            // Never overwrites a terminal bound while the lookup ran, nor touches a session that
            // has since been removed.
            if (!found || !current || current->terminal.appName)
                return;
            Log::debug("focus", "terminal of " + id + " found late: " + found->bundleID);
            m_store.update(id, [&](Session& s) {
                // Falls back to the bundle identifier when the candidate has no display name.
                s.terminal.appName = found->name.value_or(found->bundleID);
                s.terminal.bundleID = found->bundleID;
            });
        });
}

} // namespace velquist
