/*
 * Merges this application's hook entries into an agent's JSON configuration and installs the hook
 * client those entries run. A target is built from the agent's catalog row, then `installHooks`
 * hands `mergeTarget` to `AgentConfigEditor::edit`, which dispatches on the install style to
 * `merge` (event → groups → "hooks" lists) or `mergeCursor` (event → flat entry list). Each
 * event's entries are copied out, edited, and stored back only when something changed, so an
 * up-to-date file is never rewritten. `hooksInstalled` runs the same merge on a parsed copy and
 * reads "nothing would change" as installed.
 */
#include "Ingestion/HookInstaller.h"

#include "Ingestion/ClaudeVersionProbe.h"
#include "Shared/AgentConfigEditor.h"
#include "Shared/HookCleanup.h"
#include "Shared/Json.h"
#include "Shared/JsonRewrite.h"
#include "Shared/Log.h"
#include "Shared/LogOutput.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <utility>

namespace velquist::HookInstaller {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

namespace {

// Time-outs in seconds, multiplied by the target's `timeoutScale`: with a scale of 1000, a decide
// event gets 14400000 and any other event 10000.
constexpr std::int64_t kDecideTimeout = 14400;
constexpr std::int64_t kEventTimeout = 10;

// An entry is ours only when it is an object whose "command" is a string that
// `HookCleanup::isOurs` recognises; entries without a string command are always the user's.
bool isOwn(const OrderedJson& entry)
{
    if (!entry.is_object())
        return false;
    const auto command = entry.find("command");
    return command != entry.end() && command->is_string() &&
           HookCleanup::isOurs(command->get_ref<const std::string&>());
}

// Both must match exactly; a timeout stored as a float such as 10.0 is not an integer, so the
// entry counts as stale and is rewritten.
bool isCurrent(const OrderedJson& entry, const std::string& command, std::int64_t timeout)
{
    const auto currentCommand = entry.find("command");
    const auto currentTimeout = entry.find("timeout");
    return currentCommand != entry.end() && *currentCommand == command && currentTimeout != entry.end() &&
           currentTimeout->is_number_integer() && currentTimeout->get<std::int64_t>() == timeout;
}

// Brings the first of our entries up to date. True when it had to change.
bool refresh(OrderedJson& entry, const std::string& command, std::int64_t timeout)
{
    // Only "command" and "timeout" are overwritten, so any other keys on the entry, such as
    // "type", keep their values.
    if (isCurrent(entry, command, timeout))
        return false;
    entry["command"] = command;
    entry["timeout"] = timeout;
    return true;
}

// An empty list counts as a list of objects, since `all_of` over no elements is true.
bool isListOfObjects(const OrderedJson& value)
{
    return value.is_array() && std::all_of(value.begin(), value.end(),
                                           [](const OrderedJson& element) { return element.is_object(); });
}

void noteLeftAlone(std::vector<std::string>* leftAlone, const std::string& key)
{
    if (leftAlone)
        leftAlone->push_back(key);
}

// The event's entries to merge into: none when its value is anything but a list of objects (a
// string, an object, a list holding other things). Such a value is left exactly as it is, as the
// clean-up leaves it: replacing it would drop the user's entries, and an entry of ours added
// beside them could never be removed again. A missing event starts empty.
std::optional<OrderedJson> entriesOf(const OrderedJson& hooks, const std::string& event,
                                     std::vector<std::string>* leftAlone)
{
    const auto found = hooks.find(event);
    if (found == hooks.end())
        return OrderedJson::array();
    if (!isListOfObjects(*found)) {
        noteLeftAlone(leftAlone, "hooks." + event);
        return std::nullopt;
    }
    // A copy is returned; the caller stores it back under the event only when it changed it.
    return *found;
}

// The "hooks" object to merge into: none when the file holds something else under that key.
std::optional<OrderedJson> hooksOf(const OrderedJson& settings, std::vector<std::string>* leftAlone)
{
    const auto found = settings.find("hooks");
    if (found == settings.end())
        return OrderedJson::object();
    if (!found->is_object()) {
        noteLeftAlone(leftAlone, "hooks");
        return std::nullopt;
    }
    return *found;
}

bool mergeEvent(OrderedJson& hooks, const std::string& event, const std::string& command,
                std::int64_t timeout, std::vector<std::string>* leftAlone)
{
    std::optional<OrderedJson> list = entriesOf(hooks, event, leftAlone);
    if (!list)
        return false;
    OrderedJson& entries = *list;
    // Each (group index, entry index) of our entries, in file order; groups whose "hooks" is
    // missing or not a list of objects are skipped and never edited.
    std::vector<std::pair<std::size_t, std::size_t>> own;
    for (std::size_t group = 0; group < entries.size(); ++group) {
        const auto inner = entries[group].find("hooks");
        if (inner == entries[group].end() || !isListOfObjects(*inner))
            continue;
        for (std::size_t entry = 0; entry < inner->size(); ++entry) {
            if (isOwn((*inner)[entry]))
                own.emplace_back(group, entry);
        }
    }

    if (own.empty()) {
        // With none of ours present, a new group holding one entry is appended after the user's
        // groups.
        entries.push_back(OrderedJson{
            {"hooks", OrderedJson::array(
                          {OrderedJson{{"command", command}, {"timeout", timeout}, {"type", "command"}}})}});
        hooks[event] = std::move(entries);
        return true;
    }
    // Walking back from the last duplicate keeps the earlier positions valid.
    for (std::size_t i = own.size() - 1; i >= 1; --i) {
        const auto [group, entry] = own[i];
        OrderedJson& inner = entries[group]["hooks"];
        inner.erase(entry);
        if (inner.empty())
            entries.erase(group);
    }
    const auto [group, entry] = own.front();
    const bool updated = refresh(entries[group]["hooks"][entry], command, timeout);
    // The file stays as it is only when the single entry of ours was already current; removing any
    // duplicate is itself a change.
    if (!updated && own.size() == 1)
        return false;
    hooks[event] = std::move(entries);
    return true;
}

// The flat layout: each event's list holds the entries directly, with no groups and no "type" key.
bool mergeCursorEvent(OrderedJson& hooks, const std::string& event, const std::string& command,
                      std::int64_t timeout, std::vector<std::string>* leftAlone)
{
    std::optional<OrderedJson> list = entriesOf(hooks, event, leftAlone);
    if (!list)
        return false;
    OrderedJson& entries = *list;
    std::vector<std::size_t> own;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (isOwn(entries[i]))
            own.push_back(i);
    }
    if (own.empty()) {
        entries.push_back(OrderedJson{{"command", command}, {"timeout", timeout}});
        hooks[event] = std::move(entries);
        return true;
    }
    // Erasing from the highest index down keeps the lower indices in `own` valid, and
    // `own.front()` still points at the kept entry.
    for (std::size_t i = own.size() - 1; i >= 1; --i)
        entries.erase(own[i]);
    const bool updated = refresh(entries[own.front()], command, timeout);
    if (!updated && own.size() == 1)
        return false;
    hooks[event] = std::move(entries);
    return true;
}

std::string singleQuoted(const std::string& text)
{
    // POSIX single quoting: each embedded quote closes the quotes, adds an escaped quote, and
    // reopens them, so `it's` becomes `'it'\''s'`.
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool mergeTarget(const HookInstallTarget& target, OrderedJson& settings, std::vector<std::string>* leftAlone)
{
    // The grouped style writes one command, naming the target's `decideOn`, under every event; the
    // flat style builds a command per event through `commandFor`.
    if (target.style == HookInstallStyle::cursorStyle)
        return mergeCursor(settings, target, leftAlone);
    return merge(settings,
                 expectedCommand(target.helper.string(), target.engineNamespace, target.decideOn,
                                 target.unavailableResponse),
                 target.events, target.decideEvents, target.timeoutScale, leftAlone);
}

// Hooks written before the support folder followed XDG_DATA_HOME run the hook client through the
// former folder, which the move left as a link to the new one. Their command stays as written: an
// agent may ask the user to trust a hook again once its command changes.
fs::path helperNamedInHooks(const HomePaths& paths)
{
    const fs::path former = paths.formerSupport();
    std::error_code ec;
    // Any filesystem error leaves `ec` set and these checks false, so the current helper path is
    // used unless the former folder is a link that resolves to the current one.
    if (former != paths.support() && fs::is_symlink(former, ec) &&
        fs::equivalent(former, paths.support(), ec))
        return paths.withSupport(former).installedHelper();
    return paths.installedHelper();
}

} // namespace

HookInstallTarget target(const HomePaths& paths, const AgentEntry& agent)
{
    HookInstallTarget result;
    result.helper = helperNamedInHooks(paths);
    result.configURL = agent.configPath(paths.home());
    result.backupURL = AgentConfigEditor::backupOf(result.configURL);
    for (const std::string_view event : agent.hookedEvents)
        result.events.emplace_back(event);
    result.engineNamespace = agent.idNamespace;
    result.style = agent.style;
    result.decideOn = agent.decideOn;
    // `decideOn` is always a decide event, and so is each gate's event, so all of them get the
    // long time-out.
    result.decideEvents = {result.decideOn};
    for (const AgentEntry::Gate& gate : agent.gates)
        result.decideEvents.emplace(gate.event);
    result.timeoutScale = agent.timeoutScale;
    // An empty response in the row leaves the option unset, so no `--unavailable` argument is
    // written.
    if (!agent.unavailableResponse.empty())
        result.unavailableResponse = std::string(agent.unavailableResponse);
    return result;
}

HookInstallTarget claudeTarget(const HomePaths& paths, const UserDefaults& defaults)
{
    // Dereferences the catalog lookup, so the catalog must hold a Claude Code row.
    HookInstallTarget target = HookInstaller::target(paths, *AgentCatalog::find(AgentKind::claudeCode));
    // Only the two subagent events depend on the probe; every other hooked event stays in its
    // catalog order.
    std::erase_if(target.events, [&](const std::string& event) {
        return (event == "SubagentStart" || event == "SubagentStop") &&
               !ClaudeVersionProbe::cachedSupport(paths.home(), event, defaults);
    });
    return target;
}

HookInstallTarget target(const HomePaths& paths, std::string_view idNamespace, const UserDefaults& defaults)
{
    const AgentEntry& agent = *AgentCatalog::find(idNamespace);
    return agent.kind == AgentKind::claudeCode ? claudeTarget(paths, defaults) : target(paths, agent);
}

std::string quotedPath(const std::string& path)
{
    std::string quoted = "\"";
    for (const char c : path) {
        // These four are the characters a shell still treats specially inside double quotes: "/a
        // b$c" becomes "\"/a b\$c\"", while spaces and single quotes need no escape.
        if (c == '"' || c == '\\' || c == '$' || c == '`')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string expectedCommand(const std::string& helperPath, const std::string& engine,
                            const std::string& decideOn, const std::optional<std::string>& unavailable)
{
    // The engine and decide-on names are added as they are, without quoting.
    std::string command = quotedPath(helperPath) + " --engine " + engine + " --decide-on " + decideOn;
    if (unavailable && !unavailable->empty())
        command += " --unavailable " + singleQuoted(*unavailable);
    return command;
}

std::string commandFor(const HookInstallTarget& target, const std::string& event)
{
    // For a target with decide events {"PreToolUse", "Stop"} and `decideOn` "PreToolUse", "Stop"
    // names "Stop", while "SessionStart" names "PreToolUse".
    const std::string& decideOn = target.decideEvents.contains(event) ? event : target.decideOn;
    return expectedCommand(target.helper.string(), target.engineNamespace, decideOn,
                           target.unavailableResponse);
}

bool merge(OrderedJson& settings, const std::string& command, const std::vector<std::string>& events,
           const std::set<std::string>& decideEvents, int timeoutScale, std::vector<std::string>* leftAlone)
{
    std::optional<OrderedJson> hooks = hooksOf(settings, leftAlone);
    if (!hooks)
        return false;
    bool changed = false;
    for (const std::string& event : events) {
        // `|=` keeps the loop going after the first change, so every event is merged in one pass.
        const std::int64_t timeout =
            (decideEvents.contains(event) ? kDecideTimeout : kEventTimeout) * timeoutScale;
        changed |= mergeEvent(*hooks, event, command, timeout, leftAlone);
    }
    // `settings` is assigned only on change, which keeps an unchanged file byte-for-byte as it
    // was.
    if (changed)
        settings["hooks"] = std::move(*hooks);
    return changed;
}

bool mergeCursor(OrderedJson& settings, const HookInstallTarget& target, std::vector<std::string>* leftAlone)
{
    std::optional<OrderedJson> hooks = hooksOf(settings, leftAlone);
    if (!hooks)
        return false;
    bool changed = false;
    const auto version = settings.find("version");
    // A "version" that is missing, not an integer, or not 1 is set to 1 and counts as a change.
    if (version == settings.end() || !version->is_number_integer() || version->get<std::int64_t>() != 1) {
        settings["version"] = 1;
        changed = true;
    }
    for (const std::string& event : target.events) {
        const std::int64_t timeout =
            (target.decideEvents.contains(event) ? kDecideTimeout : kEventTimeout) * target.timeoutScale;
        changed |= mergeCursorEvent(*hooks, event, commandFor(target, event), timeout, leftAlone);
    }
    if (changed)
        settings["hooks"] = std::move(*hooks);
    return changed;
}

ConfigChange installHooks(const HookInstallTarget& target)
{
    using Status = AgentConfigEdit::Status;
    std::vector<std::string> leftAlone;
    const AgentConfigEdit edit =
        AgentConfigEditor::edit({target.configURL, target.backupURL}, [&](OrderedJson& settings) {
            // Cleared on each run of the callback, so each key left alone is logged only once.
            leftAlone.clear();
            return mergeTarget(target, settings, &leftAlone);
        });
    for (const std::string& key : leftAlone)
        Log::warning("hooks", "left \"" + key + "\" in " + target.configURL.string() +
                                  " as it is: it is not a list of hook entries");
    switch (edit.status) {
    case Status::rewritten:
        return {true, {}};
    case Status::unchanged:
        return {};
    // Falls through to create the file from an empty object; every other status returns here.
    case Status::missing:
        break;
    case Status::notObject:
        return {false, target.configURL.string() + " is not a JSON object; refusing to modify it."};
    case Status::unreadable:
    case Status::notWritable:
    case Status::failed:
        return {false, edit.error};
    }

    // Only a file that does not exist starts empty; there is nothing to back up.
    OrderedJson settings = OrderedJson::object();
    // The result is not needed and nothing is collected: a missing file is always written, and an
    // empty object has no key to leave alone.
    mergeTarget(target, settings, nullptr);
    std::error_code ec;
    fs::create_directories(target.configURL.parent_path(), ec);
    if (ec)
        return {false, "cannot create " + target.configURL.parent_path().string() + ": " + ec.message()};
    // Laid out as a two-space file that ends in a line feed.
    if (const FileResult written =
            FileUtil::writeAtomically(target.configURL, JsonRewrite::fresh(settings), 0600);
        !written)
        return {false, written.error};
    return {true, {}};
}

bool hooksInstalled(const HookInstallTarget& target)
{
    const FileRead read = FileUtil::read(target.configURL);
    if (!read.ok())
        return false;
    std::optional<OrderedJson> settings = Json::parseOrdered(read.bytes);
    std::vector<std::string> leftAlone;
    // A dry run on the parsed copy: a merge that would change nothing, with no key left alone,
    // means our entries are current. Unreadable or non-object files read as false.
    return settings && settings->is_object() && !mergeTarget(target, *settings, &leftAlone) &&
           leftAlone.empty();
}

FileResult ensureHelperInstalled(const HomePaths& paths, const fs::path& source)
{
    const fs::path installed = paths.installedHelper();
    const fs::path bin = installed.parent_path();
    if (FileResult folder = FileUtil::ensurePrivateDirectory(paths.support()); !folder)
        return folder;
    std::error_code ec;
    fs::create_directories(bin, ec);
    if (ec)
        return {"cannot create " + bin.string() + ": " + ec.message()};
    // The copy goes to a temporary name in the same folder, so the rename that follows replaces
    // the installed client in one step.
    const fs::path temporary = bin / "quorvel.tmp";
    // A stale temporary from an earlier failed run is removed first; `copy_file` with no options
    // fails when its target exists.
    fs::remove(temporary, ec);
    // copy_file carries the source's permission bits, so the copy stays executable.
    fs::copy_file(source, temporary, ec);
    if (ec)
        return {"cannot copy the hook client " + source.string() + ": " + ec.message()};
    fs::rename(temporary, installed, ec);
    if (ec) {
        std::error_code ignored;
        // The temporary is removed so it does not linger, and the previously installed copy stays
        // in place.
        fs::remove(temporary, ignored);
        return {"cannot install the hook client at " + installed.string() + ": " + ec.message()};
    }
    return {};
}

} // namespace velquist::HookInstaller
