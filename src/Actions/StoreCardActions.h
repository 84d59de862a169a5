#pragma once

#include "Actions/CardActions.h"

namespace velquist {

class ActionDispatcher;
class SessionStore;

// The cards' actions on the session store and the decision dispatcher, which must outlive it.
class StoreCardActions final : public CardActions
{
  public:
    StoreCardActions(SessionStore& store, ActionDispatcher& dispatcher);

    std::optional<SessionCard> current(const std::string& sessionId) const override;
    void perform(const ControlAction& action, const Session& session) override;
    void markRead(const std::string& sessionId) override;
    void hideStartingWith(SilenceRule::Field field, const std::string& pattern) override;

  private:
    SessionStore& m_store;
    ActionDispatcher& m_dispatcher;
};

} // namespace velquist
