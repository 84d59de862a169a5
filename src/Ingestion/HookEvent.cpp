#include "Ingestion/HookEvent.h"

#include "Ingestion/FastJson.h"
#include "Ingestion/ToolActivity.h"
#include "Shared/AgentCatalog.h"
#include "Shared/Json.h"
#include "Shared/ProcReader.h"
#include "Shared/RequestTools.h"

#include <array>
#include <climits>
#include <utility>

namespace velquist {

namespace {

// This process's PID namespace, read once: it does not change while the process runs.
const std::string& ownPidNamespace()
{
    static const std::string own = ProcReader::pidNamespace().value_or("");
    return own;
}

using nlohmann::json;

struct NameEntry
{
    std::string_view raw;
    HookEvent::Name name;
};

// The canonical names; each agent's own names map onto them in the agent catalog.
constexpr std::array kDefaultNames{
    NameEntry{"SessionStart", HookEvent::Name::sessionStart},
    NameEntry{"UserPromptSubmit", HookEvent::Name::userPromptSubmit},
    NameEntry{"PreToolUse", HookEvent::Name::preToolUse},
    NameEntry{"PostToolUse", HookEvent::Name::postToolUse},
    NameEntry{"PermissionRequest", HookEvent::Name::permissionRequest},
    NameEntry{"Notification", HookEvent::Name::notification},
    NameEntry{"Stop", HookEvent::Name::stop},
    NameEntry{"SessionEnd", HookEvent::Name::sessionEnd},
    NameEntry{"SubagentStart", HookEvent::Name::subagentStart},
    NameEntry{"SubagentStop", HookEvent::Name::subagentStop},
};

template <std::size_t N>
std::optional<HookEvent::Name> lookUp(const std::array<NameEntry, N>& table, std::string_view raw)
{
    for (const auto& entry : table) {
        if (entry.raw == raw)
            return entry.name;
    }
    return std::nullopt;
}

using FastJson::Element;

// A JSON integer that fits an int; floats, booleans and out-of-range numbers are mistyped.
std::optional<int> asInt(Element value)
{
    switch (value.type()) {
    case simdjson::dom::element_type::INT64: {
        const auto number = std::int64_t(value);
        return number >= INT_MIN && number <= INT_MAX ? std::optional<int>(static_cast<int>(number))
                                                      : std::nullopt;
    }
    case simdjson::dom::element_type::UINT64: {
        const auto number = std::uint64_t(value);
        return number <= static_cast<std::uint64_t>(INT_MAX) ? std::optional<int>(static_cast<int>(number))
                                                             : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// A list all of whose elements are integers; anything else counts as missing.
std::vector<int> intList(std::optional<Element> value)
{
    std::vector<int> result;
    simdjson::dom::array list;
    if (!value || value->get_array().get(list) != simdjson::SUCCESS)
        return result;
    for (const auto element : list) {
        const auto number = asInt(element);
        if (!number)
            return {};
        result.push_back(*number);
    }
    return result;
}

// The first element of a list all of whose elements are strings.
std::optional<std::string_view> firstOfStringList(std::optional<Element> value)
{
    simdjson::dom::array list;
    if (!value || value->get_array().get(list) != simdjson::SUCCESS)
        return std::nullopt;
    std::optional<std::string_view> first;
    for (const auto element : list) {
        std::string_view text;
        if (element.get_string().get(text) != simdjson::SUCCESS)
            return std::nullopt;
        if (!first)
            first = text;
    }
    return first;
}

// An object all of whose values are strings. The hook client relays a handful of terminal
// variables: more, or longer ones, are cut so a session keeps a bounded amount of them (the first
// ones in key order; a repeated key keeps its last value).
std::map<std::string, std::string> stringMap(std::optional<Element> value)
{
    constexpr std::size_t kMaxEntries = 64;
    std::map<std::string, std::string> result;
    simdjson::dom::object fields;
    if (!value || value->get_object().get(fields) != simdjson::SUCCESS)
        return result;
    for (const auto field : fields) {
        std::string_view text;
        if (field.value.get_string().get(text) != simdjson::SUCCESS)
            return {};
        if (field.key.size() > ToolDetail::kMaxToolNameCharacters)
            continue;
        result.insert_or_assign(std::string(field.key), ToolDetail::cutPath(std::string(text)));
        if (result.size() > kMaxEntries)
            result.erase(std::prev(result.end()));
    }
    return result;
}

// A name-like text (a mode, a terminal, a subagent's id or type), cut to a tool name's bound.
std::optional<std::string> shortText(std::optional<std::string> text)
{
    if (text && text->size() > ToolDetail::kMaxToolNameCharacters)
        text = ToolDetail::boundedToolName(*text);
    return text;
}

// A list or object written back as compact JSON; any other value counts as missing.
std::optional<std::string> compactJson(const json* value)
{
    if (!value || !(value->is_array() || value->is_object()))
        return std::nullopt;
    return Json::dump(*value);
}

std::optional<std::string> compactJson(std::optional<Element> value)
{
    if (!value || !(value->is_array() || value->is_object()))
        return std::nullopt;
    return Json::dump(FastJson::tree(*value));
}

std::optional<std::string> resolveCwd(Element payload)
{
    const auto cwd = FastJson::text(payload, "cwd");
    if (cwd && !cwd->empty())
        return std::string(*cwd);
    if (const auto root = firstOfStringList(FastJson::member(payload, "workspace_roots")))
        return std::string(*root);
    return cwd ? std::optional<std::string>(std::string(*cwd)) : std::nullopt;
}

// The object under `key` as a tree, or an empty one.
json objectTree(Element object, std::string_view key)
{
    const auto value = FastJson::member(object, key);
    return value && value->is_object() ? FastJson::tree(*value) : json::object();
}

const AgentEntry::Gate* gateOf(std::string_view engine, std::string_view rawName)
{
    const AgentEntry* agent = AgentCatalog::find(engine);
    return agent ? agent->gate(rawName) : nullptr;
}

json gateInput(const AgentEntry::Gate& gate, Element payload, const AgentEntry::PayloadFields& fields)
{
    json input = gate.keepsToolInput ? objectTree(payload, fields.toolInput) : json::object();
    for (const std::string_view field : gate.fields) {
        const std::string key(field);
        if (auto value = FastJson::string(payload, key))
            input[key] = std::move(*value);
        else if (!gate.keepsToolInput)
            input[key] = "";
    }
    return input;
}

} // namespace

std::optional<HookEvent::Name> HookEvent::canonical(std::string_view engine, std::string_view raw)
{
    // An engine the catalog does not know speaks the canonical names.
    if (const AgentEntry* agent = AgentCatalog::find(engine)) {
        const std::string_view canonicalName = agent->canonicalEvent(raw);
        return canonicalName.empty() ? std::nullopt : lookUp(kDefaultNames, canonicalName);
    }
    return lookUp(kDefaultNames, raw);
}

std::string_view HookEvent::rawValue(Name name)
{
    for (const auto& entry : kDefaultNames) {
        if (entry.name == name)
            return entry.raw;
    }
    return {};
}

// The request is read in place; only the tool's input, which the activity and detail readers
// take as a tree, is built as one.
std::optional<HookEvent> HookEvent::parse(std::string_view bytes)
{
    const auto root = FastJson::document(bytes);
    if (!root || !root->is_object())
        return std::nullopt;
    const auto payloadMember = FastJson::member(*root, "payload");
    if (!payloadMember || !payloadMember->is_object())
        return std::nullopt;
    const Element payload = *payloadMember;
    const auto metaMember = FastJson::member(*root, "meta");
    // A request without its meta object reads as one with an empty one.
    const Element meta = metaMember && metaMember->is_object() ? *metaMember : FastJson::emptyObject();
    std::string engine = FastJson::string(meta, "engine").value_or("claude");
    const AgentEntry::PayloadFields& fields = AgentCatalog::fields(engine);
    const auto rawName = FastJson::text(payload, fields.eventName);
    const auto sessionID = FastJson::text(payload, fields.sessionID);
    // A session id keys everything kept for the session; no agent's comes near the bound.
    if (!rawName || !sessionID || sessionID->size() > kMaxSessionIDBytes)
        return std::nullopt;

    const auto name = canonical(engine, *rawName);
    if (!name)
        return std::nullopt;

    HookEvent event;
    event.name = *name;
    event.sessionID = std::string(*sessionID);
    event.engine = std::move(engine);
    event.transcriptPath = FastJson::string(payload, fields.transcriptPath);
    // A path with a NUL would be cut there by the system and name another file; one past the
    // system's bound names none.
    if (event.transcriptPath && (event.transcriptPath->find('\0') != std::string::npos ||
                                 event.transcriptPath->size() > ToolDetail::kMaxPathCharacters))
        event.transcriptPath.reset();
    event.cwd = resolveCwd(payload);
    event.notificationMessage = FastJson::string(payload, "message");
    event.notificationType = FastJson::string(payload, "notification_type");
    event.prompt = FastJson::string(payload, "prompt");
    event.permissionMode = shortText(FastJson::string(payload, "permission_mode"));
    event.agentID = shortText(FastJson::string(payload, "agent_id"));
    event.agentType = shortText(FastJson::string(payload, "agent_type"));

    event.tty = shortText(FastJson::string(meta, "tty"));
    if (const auto owner = FastJson::member(meta, "ttyOwnerPid"))
        event.ttyOwnerPID = asInt(*owner);
    event.ancestorPIDs = intList(FastJson::member(meta, "ancestorPids"));
    // An agent in a PID namespace of its own (a container, `unshare --pid`) counts its processes
    // there: here its numbers name other processes, or none. Its terminal is found by the
    // variables the terminal set instead.
    if (const auto space = FastJson::string(meta, "pidNamespace");
        space && !ownPidNamespace().empty() && *space != ownPidNamespace()) {
        event.foreignPIDs = true;
        event.ttyOwnerPID.reset();
        event.ancestorPIDs.clear();
    }
    event.decisionID = FastJson::string(meta, "decisionId");
    event.terminalEnv = stringMap(FastJson::member(meta, "env"));

    std::optional<json> toolInput;
    if (const auto toolName = FastJson::text(payload, fields.toolName)) {
        toolInput = objectTree(payload, fields.toolInput);
        event.rawQuestionsJSON = compactJson(Json::member(*toolInput, "questions"));
        if (RequestTools::announcesPlan(*toolName))
            event.rawPlan = Json::string(*toolInput, "plan");
        else if (*toolName == "exit_plan_mode" && !Json::member(*toolInput, "plan"))
            event.planFile = shortText(Json::string(*toolInput, "plan_filename"));
        event.toolName = ToolDetail::boundedToolName(std::string(*toolName));
    } else if (const AgentEntry::Gate* gate = gateOf(event.engine, *rawName)) {
        toolInput = gateInput(*gate, payload, fields);
        event.toolName = std::string(gate->tool);
    }

    if (toolInput) {
        event.activity = ToolActivity::describe(*event.toolName, *toolInput);
        event.tool = ToolDetail::parse(*event.toolName, *toolInput);
    }

    event.permissionSuggestionsJSON = compactJson(FastJson::member(payload, "permission_suggestions"));
    return event;
}

} // namespace velquist
