/*
 * Builds the exact reply text for each agent's permission hook. The permission-request answers
 * pass their arguments straight to PermissionDecision's allow and deny. Every other answer builds
 * a small JSON object and hands it to PermissionDecision::serialise, so all replies share one
 * serialisation.
 */
#include "Adapters/ReplyFormat.h"

#include "Ingestion/PermissionDecision.h"

namespace velquist::ReplyFormats {

using nlohmann::json;

std::string permissionRequestAllow(const std::optional<json>& updatedInput,
                                   const std::optional<json>& updatedPermissions)
{
    return PermissionDecision::allow(updatedInput, updatedPermissions);
}

std::string permissionRequestDeny(const std::string& message)
{
    return PermissionDecision::deny(message);
}

std::string noVerdict()
{
    return PermissionDecision::serialise(json::object());
}

std::string cursorAsk()
{
    return PermissionDecision::serialise({{"permission", "ask"}});
}

// Only the changed input is carried over and the permission updates are dropped. Without an input,
// the reply holds just the verdict.
std::string cursorAllow(const std::optional<json>& updatedInput,
                        const std::optional<json>& /*updatedPermissions*/)
{
    json document = {{"permission", "allow"}};
    if (updatedInput)
        document["updated_input"] = *updatedInput;
    return PermissionDecision::serialise(document);
}

std::string cursorDeny(const std::string& message)
{
    // The same message is sent twice, once for the user and once for the agent.
    return PermissionDecision::serialise(
        {{"permission", "deny"}, {"user_message", message}, {"agent_message", message}});
}

std::string geminiAllow(const std::optional<json>& /*updatedInput*/,
                        const std::optional<json>& /*updatedPermissions*/)
{
    return PermissionDecision::serialise({{"decision", "allow"}});
}

std::string geminiDeny(const std::string& message)
{
    return PermissionDecision::serialise({{"decision", "deny"}, {"reason", message}});
}

} // namespace velquist::ReplyFormats
