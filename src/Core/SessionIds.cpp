/*
 * Tells from a session's id whether it is a demonstration, which id a stored session is restored
 * under, and whether it is restored at all. namespaced() keeps an id with a known prefix, which is
 * a fixed prefix or a catalog namespace followed by ":". Otherwise it prepends the agent's
 * namespace, or the agent's name when the catalog lacks it. restorable() requires a status other
 * than Ended and a live owner process.
 */
#include "Core/SessionIds.h"

#include "Shared/AgentCatalog.h"
#include "Shared/ProcessTree.h"

#include <algorithm>
#include <array>
#include <climits>
#include <span>
#include <string_view>

namespace velquist {

namespace {

// Prefixes that already say where a session comes from, besides the hook agents' namespaces ("claude:",
// ...); a restored id with one of them is kept.
constexpr std::array<std::string_view, 5> kOtherKnownPrefixes = {"mock-", "intro-", "debug-",
                                                                 "opencode:", "detected:"};

bool hasKnownPrefix(const std::string& id)
{
    const auto starts = [&](std::string_view prefix) { return id.starts_with(prefix); };
    if (std::any_of(kOtherKnownPrefixes.begin(), kOtherKnownPrefixes.end(), starts))
        return true;
    const std::span<const AgentEntry> agents = AgentCatalog::all();
    return std::any_of(agents.begin(), agents.end(), [&](const AgentEntry& agent) {
        // The namespace must be followed by ":" inside the id: for namespace "ab", "ab:x" matches,
        // while "ab" and "abx" do not.
        return id.size() > agent.idNamespace.size() && starts(agent.idNamespace) &&
               id[agent.idNamespace.size()] == ':';
    });
}

} // namespace

bool SessionIds::isDemonstration(const std::string& id)
{
    return id.starts_with("intro-");
}

std::string SessionIds::namespaced(const Session& session)
{
    if (hasKnownPrefix(session.id))
        return session.id;
    const AgentEntry* agent = AgentCatalog::find(session.agent);
    const std::string space(agent ? agent->idNamespace : toString(session.agent));
    // This keeps an id already in the fallback namespace from gaining the prefix twice.
    if (session.id.starts_with(space + ":"))
        return session.id;
    return space + ":" + session.id;
}

bool SessionIds::restorable(const Session& session)
{
    if (session.status.is<SessionStatus::Ended>() || !session.terminal.ownerPID)
        return false;
    const std::int64_t pid = *session.terminal.ownerPID;
    // Pids 0 and 1 and values past INT_MAX are refused before the narrowing cast.
    return pid >= 2 && pid <= INT_MAX && ProcessTree::isAlive(static_cast<pid_t>(pid));
}

} // namespace velquist
