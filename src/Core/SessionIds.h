#pragma once

#include "Core/Session.h"

#include <string>

namespace velquist {

// What a session's id says of it, and which stored sessions come back at start-up under which id.
class SessionIds
{
  public:
    // Whether a session id belongs to the introduction's demonstration: such a session keeps its
    // id on restore, is never saved, and stays apart in the display order.
    static bool isDemonstration(const std::string& id);
    // The id a restored session is stored under: its engine's namespace, ":" and the agent's id,
    // unless the id already carries a known prefix.
    static std::string namespaced(const Session& session);
    // Whether a stored session comes back at start-up: it had not ended, and the terminal process
    // it was bound to still runs.
    static bool restorable(const Session& session);
};

} // namespace velquist
