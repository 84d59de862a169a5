/*
 * Builds the request the hook client sends to the application. It reads the agent's hook object
 * into a payload and walks the process ancestors to find the terminal. It gathers the relayed
 * terminal variables and writes the "meta" object by hand. `envelope` returns the text that goes
 * before and after the payload, so the payload is sent between them without being copied. When
 * `readPayload` keeps the whole input, the payload views that input, so the input must outlive it.
 */
#include "quorvel/HookRequest.h"

#include "Shared/JsonScan.h"
#include "Shared/ProcReader.h"
#include "Shared/ProcessTree.h"
#include "Shared/TerminalCatalog.h"

#include <charconv>
#include <cstdlib>
#include <iterator>
#include <unistd.h>
#include <unordered_set>

namespace velquist::HookRequest {

void readPayload(std::string_view input, std::size_t maxBytes, HookPayload& payload,
                 std::string_view eventField)
{
    // When the input is not an object, the payload keeps its defaults: `json` is "{}", `eventName`
    // is empty and `whole` is false.
    const auto scan = JsonScan::scanObject(input);
    if (!scan)
        return;
    // The event name is read before the size check, so an oversized or unclean input still yields
    // its name.
    if (const JsonMember* name = scan->find(eventField)) {
        if (auto value = JsonScan::stringValue(name->value))
            payload.eventName = std::move(*value);
    }
    if (scan->clean && input.size() <= maxBytes) {
        payload.json = scan->object;
        payload.whole = true;
        return;
    }
    // Keep what the application needs to place the event (its name, the session, the folder);
    // the bulky or unreadable members go.
    // A strict parser keeps the last of duplicate keys: an earlier duplicate relayed alone would
    // show the application a value the client did not read (the event name among them).
    std::vector<bool> last(scan->members.size(), false);
    std::unordered_set<std::string> seen;
    // Walking backwards, the first sight of a key is its last occurrence. For the keys a, b, a
    // this gives `last` = {false, true, true}. A key that does not read as a string gets false, so
    // its member is dropped.
    for (std::size_t i = scan->members.size(); i-- > 0;) {
        const auto key = JsonScan::stringValue(scan->members[i].key);
        last[i] = key && seen.insert(*key).second;
    }
    std::string& text = payload.cutDown;
    text.assign(1, '{');
    for (std::size_t i = 0; i < scan->members.size(); ++i) {
        const JsonMember& member = scan->members[i];
        // The 3 bytes cover the comma, the colon and the closing brace, so the text stays within
        // `maxBytes`. For example, with `maxBytes` 20, "{" plus the key "\"a\"" and the value "1"
        // needs 1+3+1+3 = 8 bytes and is kept. A member that does not fit is skipped, but a
        // smaller later member may still be added.
        if (!last[i] || !member.clean || text.size() + member.key.size() + member.value.size() + 3 > maxBytes)
            continue;
        if (text.size() > 1)
            text += ',';
        text.append(member.key).append(":").append(member.value);
    }
    text += '}';
    // From here `json` views `cutDown`, so `cutDown` must not change while the payload is used.
    payload.json = text;
}

Ancestry ancestry(pid_t parent)
{
    // The parent plus up to 14 ancestors.
    constexpr std::size_t kMaxChain = 15;
    Ancestry result;
    bool searching = true;
    // A shell that runs the hook command with "-c" and the agent's terminal: kept only in case no
    // process above it holds the terminal.
    std::optional<TerminalOwner> commandShell;
    // Stopping below 2 ends the walk at process 1 and never follows 0.
    for (pid_t pid = parent; pid >= 2 && result.chain.size() < kMaxChain;) {
        result.chain.push_back(pid);
        const bool needNext = result.chain.size() < kMaxChain;
        // Once the terminal is found, the last pid that fills the chain is pushed without reading
        // its record. While still searching, that record is read, because it may hold the
        // terminal.
        if (!searching && !needNext)
            break;
        const auto record = ProcReader::stat(pid);
        // The unreadable pid stays in the chain, but nothing above it is visited or searched.
        if (!record)
            break;
        if (searching && record->ttyNr != 0) {
            if (std::string name = ProcessTree::ttyName(record->ttyNr); !name.empty()) {
                // Such a shell may have forked us and be gone a moment later; the session
                // belongs to the agent that started it.
                if (!ProcessTree::runsShellCommand(
                        ProcReader::commandLine(pid).value_or(std::vector<std::string>{}))) {
                    result.terminal = TerminalOwner{std::move(name), pid};
                    searching = false;
                } else if (!commandShell) {
                    commandShell = TerminalOwner{std::move(name), pid};
                }
            }
        }
        pid = record->parent;
    }
    // The shell running "-c" is used only when no other member held a named terminal.
    if (!result.terminal)
        result.terminal = std::move(commandShell);
    return result;
}

std::vector<std::pair<std::string, std::string>> terminalEnv()
{
    // One pass over the environment instead of a search of all of it for each name; the first
    // entry of a name wins, as with getenv.
    const auto& keys = TerminalCatalog::relayedVariables;
    constexpr std::size_t kKeys = std::size(TerminalCatalog::relayedVariables);
    // The array holds pointers into the environment's own strings, one per relayed name. `left`
    // lets the scan stop as soon as every name has been found.
    const char* values[kKeys] = {};
    std::size_t left = kKeys;
    for (char** entry = environ; entry && *entry && left > 0; ++entry) {
        const std::string_view text = *entry;
        const auto equals = text.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view name = text.substr(0, equals);
        for (std::size_t i = 0; i < kKeys; ++i) {
            if (!values[i] && name == keys[i]) {
                // The value starts just past the '='. An empty value still counts as set, because
                // the pointer is non-null.
                values[i] = *entry + equals + 1;
                --left;
                break;
            }
        }
    }
    std::vector<std::pair<std::string, std::string>> found;
    for (std::size_t i = 0; i < kKeys; ++i) {
        // The output follows the catalog's order, not the environment's.
        if (values[i])
            found.emplace_back(keys[i], values[i]);
    }
    return found;
}

void appendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Non-ASCII bytes are copied as whole UTF-8 sequences. When `utf8Length` returns 0, one
        // byte becomes U+FFFD and the scan resumes at the next byte, so a lone 0xFF turns into EF
        // BF BD.
        if (c >= 0x80) {
            const std::size_t length = JsonScan::utf8Length(text.substr(i));
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

std::string metaJson(const Context& context)
{
    std::string out;
    out.reserve(512);
    out += R"({"tty":)";
    // Without a terminal, both "tty" and "ttyOwnerPid" are JSON null.
    if (context.terminal)
        appendQuoted(out, context.terminal->tty);
    else
        out += "null";
    out += R"(,"ttyOwnerPid":)";
    out += context.terminal ? std::to_string(context.terminal->pid) : "null";
    out += R"(,"ancestorPids":[)";
    for (std::size_t i = 0; i < context.ancestors.size(); ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(context.ancestors[i]);
    }
    out += R"(],"pid":)";
    out += std::to_string(context.pid);
    out += R"(,"ppid":)";
    out += std::to_string(context.parent);
    char number[64];
    // `to_chars` without a format writes the shortest text that reads back as the same double.
    const auto written = std::to_chars(number, number + sizeof number, context.receivedAt);
    out += R"(,"receivedAt":)";
    out.append(number, written.ptr);
    out += R"(,"engine":)";
    appendQuoted(out, context.engine);
    // "pidNamespace" is left out entirely when absent, unlike "tty", which is written as null.
    if (context.pidNamespace) {
        out += R"(,"pidNamespace":)";
        appendQuoted(out, *context.pidNamespace);
    }
    out += R"(,"env":{)";
    for (std::size_t i = 0; i < context.terminalEnv.size(); ++i) {
        if (i > 0)
            out += ',';
        appendQuoted(out, context.terminalEnv[i].first);
        out += ':';
        appendQuoted(out, context.terminalEnv[i].second);
    }
    out += '}';
    if (context.decisionId) {
        out += R"(,"mode":"decide","decisionId":)";
        appendQuoted(out, *context.decisionId);
    }
    out += '}';
    return out;
}

Envelope envelope(const Context& context)
{
    // `head` ends at "payload": and `tail` starts with ,"meta":, so head, payload and tail
    // together read {"payload":…,"meta":{…}}.
    Envelope result{R"({"payload":)", R"(,"meta":)"};
    result.tail += metaJson(context);
    result.tail += '}';
    return result;
}

} // namespace velquist::HookRequest
