#pragma once

#include "Core/DisplaySummary.h"
#include "Core/Session.h"
#include "Core/SessionOrder.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace velquist {

class SilenceRuleStore;

// What the panel shows of the store's table, kept in step as each session enters and leaves it:
// the display order, which sessions the silence rules hide, and the counts over the displayed
// ones. So reading the list, the bar's counts or the first session asking for the user walks only
// what is shown. While the introduction runs only its sessions show, in the order of their ids.
class SessionDisplayIndex
{
  public:
    // `sessions` is the store's table; both it and `silence` outlive the index.
    SessionDisplayIndex(const std::map<std::string, Session>& sessions, const SilenceRuleStore& silence);

    // One session entering or leaving the table. A session taken out hands back its node of the
    // order and keeps its place until it leaves the table (forget): putting it back after a write
    // reuses both, where every event would otherwise free and allocate each.
    void index(const Session& session, SessionOrder::Node node = {});
    SessionOrder::Node unindex(const Session& session);
    void forget(const Session& session) { m_order.forget(session); }
    // Adds a displayed session to the counts (`sign` 1) or takes it out (-1).
    void count(const Session& session, int sign);

    // The silence rules changed, or whether hidden sessions show.
    void recheckSilence();
    void rebuildSummary();
    bool introIsRunning() const { return m_introIsRunning; }
    void setIntroIsRunning(bool running);

    bool isSilenced(const std::string& id) const { return m_silenced.contains(id); }
    bool isDisplayed(const Session& session) const;
    const DisplaySummary& summary() const { return m_summary; }
    std::vector<const Session*> displayOrder() const;
    std::optional<Session> attentionSession() const;
    int hiddenCount() const;
    std::optional<std::string> evictionVictim() const { return m_order.evictionVictim(); }

  private:
    bool silencedByRules(const Session& session) const;

    const std::map<std::string, Session>& m_sessions;
    const SilenceRuleStore& m_silence;
    SessionOrder m_order;
    std::unordered_set<std::string> m_silenced;
    DisplaySummary m_summary;
    bool m_introIsRunning = false;
};

} // namespace velquist
