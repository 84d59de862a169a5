/*
 * Turns an agent's tool call, a tool name with its JSON input, into a ToolDetail holding one typed
 * case (command, edit, write, question, plan, read, search, web, agent or other), and stores and
 * restores that case as JSON. parse first tries the known tool names through parseKnown, then
 * bounds long paths and texts with cutPaths; any call it does not recognise becomes the generic
 * Other case carrying the flattened input. title and riskNote derive display text from the held
 * case, but a Write's risk note is only what inspectWriteTarget last found, so that must run
 * first. toJson and fromJson key each case by its entry in kCaseNames, whose order must follow the
 * variant's alternatives.
 */
#include "Core/ToolDetail.h"

#include "Core/ToolNaming.h"
#include "Core/ToolText.h"
#include "Shared/FileUtil.h"
#include "Shared/Json.h"
#include "Shared/Overloaded.h"
#include "Shared/RequestTools.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <sys/stat.h>
#include <type_traits>
#include <utility>

namespace velquist {

namespace {

constexpr std::size_t kCommandCharacters = 4000;
constexpr std::size_t kContentCharacters = 8000;
constexpr std::size_t kPlanCharacters = 20000;
// The most of an existing file that overwriteNote reads in order to count its lines: 16 MiB.
constexpr std::size_t kMaxInspectedBytes = 16 * 1024 * 1024;

std::string clip(std::string_view text, std::size_t limit)
{
    return ToolText::truncated(text, limit, limit, ToolDetail::kTruncatedMarker);
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<ToolDetail::Value> parseKnown(std::string_view tool, const nlohmann::json& in)
{
    using D = ToolDetail;
    // Names come from several agents' tool sets. A known tool whose required input is missing or
    // is not text returns none here, so parse falls back to the generic Other case with the whole
    // input.
    if (isOneOf(tool, {"Bash", "shell", "Shell", "run_shell_command", "bash"})) {
        const auto command = Json::string(in, "command");
        if (!command)
            return std::nullopt;
        return D::Bash{clip(*command, kCommandCharacters), Json::string(in, "description"),
                       Json::boolean(in, "run_in_background").value_or(false)};
    }
    // These tools never run in the background; the command may sit under "cmd" or "command".
    if (isOneOf(tool, {"exec_command", "local_shell"})) {
        const auto command = Json::firstString(in, {"cmd", "command"});
        if (!command)
            return std::nullopt;
        return D::Bash{clip(*command, kCommandCharacters), Json::string(in, "description"), false};
    }
    // A single replacement becomes an Edit with one hunk; the path and both strings must all be
    // present as text, although either string may be empty.
    if (isOneOf(tool, {"Edit", "replace", "edit"})) {
        const auto path = Json::firstString(in, {"file_path", "filePath"});
        const auto oldString = Json::firstString(in, {"old_string", "oldString"});
        const auto newString = Json::firstString(in, {"new_string", "newString"});
        if (!path || !oldString || !newString)
            return std::nullopt;
        return D::Edit{
            *path, {EditHunk{clip(*oldString, kCommandCharacters), clip(*newString, kCommandCharacters)}}};
    }
    // An entry that is not an object rejects the whole call, while an object lacking either string
    // is only skipped. For example, edits [{old,new},{old only}] give one hunk; if no hunk
    // survives, the call becomes Other.
    if (tool == "MultiEdit") {
        const auto path = Json::string(in, "file_path");
        const nlohmann::json* edits = Json::member(in, "edits");
        if (!path || !edits || !edits->is_array())
            return std::nullopt;
        std::vector<EditHunk> hunks;
        for (const auto& edit : *edits) {
            if (!edit.is_object())
                return std::nullopt;
            const auto oldString = Json::string(edit, "old_string");
            const auto newString = Json::string(edit, "new_string");
            if (oldString && newString)
                hunks.push_back(
                    EditHunk{clip(*oldString, kCommandCharacters), clip(*newString, kCommandCharacters)});
        }
        if (hunks.empty())
            return std::nullopt;
        return D::Edit{*path, std::move(hunks)};
    }
    if (isOneOf(tool, {"Write", "write_file", "write", "NotebookEdit"})) {
        // NotebookEdit reuses the Write case, with its new source standing in for the content;
        // missing content counts as empty.
        const bool notebook = tool == "NotebookEdit";
        const auto path = notebook ? Json::firstString(in, {"notebook_path", "file_path"})
                                   : Json::firstString(in, {"file_path", "filePath"});
        if (!path)
            return std::nullopt;
        const std::string content =
            (notebook ? Json::firstString(in, {"new_source", "content"}) : Json::string(in, "content"))
                .value_or("");
        // The line count comes from the unclipped text, so an 8,500-character file keeps its full
        // count even though its content is clipped to 8,000 characters.
        return D::Write{*path, clip(content, kContentCharacters), ToolText::lineCount(content)};
    }
    // An inquiry that AgentInquiry::parse rejects sends the call to Other.
    if (RequestTools::isQuestion(tool)) {
        auto inquiry = AgentInquiry::parse(in);
        if (!inquiry)
            return std::nullopt;
        return D::Question{std::move(*inquiry)};
    }
    if (RequestTools::isPlan(tool)) {
        // An inline plan is used even when it is empty, and it takes precedence over a file name.
        if (const auto plan = Json::string(in, "plan"))
            return D::Plan{clip(*plan, kPlanCharacters)};
        // A plan written to a file is named, not carried.
        if (const auto file = Json::string(in, "plan_filename"); file && !file->empty())
            return D::Plan{"The plan is in the file `" + clip(*file, ToolDetail::kMaxPathCharacters) + "`."};
        // With neither an inline plan nor a non-empty file name, the call becomes Other.
        return std::nullopt;
    }
    if (isOneOf(tool, {"EnterPlanMode", "enter_plan_mode"})) {
        // The agent's reason for asking, said as one; no other input means anything to the user.
        std::vector<ToolParameter> why;
        if (const auto reason = Json::string(in, "reason"); reason && !reason->empty())
            why.push_back(ToolParameter{"Why", clip(*reason, kCommandCharacters)});
        // The call is kept as Other under a readable name, so only the reason shows and not the
        // flattened input; a missing or empty reason gives no parameters.
        return D::Other{std::string(tool), ToolNaming::display(tool), std::move(why)};
    }
    if (isOneOf(tool, {"Read", "read_file", "read_many_files", "read", "list"})) {
        // The path may come under any of four keys; "list" calls land here too and are shown as a
        // Read.
        const auto path = Json::firstString(in, {"file_path", "absolute_path", "filePath", "path"});
        if (!path)
            return std::nullopt;
        return D::Read{*path};
    }
    // Grep-style tools are titled "Search" and glob-style ones "Find"; the folder searched is
    // optional.
    const bool grep = isOneOf(tool, {"Grep", "search_file_content", "grep"});
    if (grep || isOneOf(tool, {"Glob", "glob"})) {
        const auto pattern = Json::string(in, "pattern");
        if (!pattern)
            return std::nullopt;
        return D::Search{grep ? "Search" : "Find", *pattern, Json::string(in, "path")};
    }
    // The target is taken from "url" or "prompt".
    if (isOneOf(tool, {"WebFetch", "web_fetch", "webfetch"})) {
        const auto target = Json::firstString(in, {"url", "prompt"});
        if (!target)
            return std::nullopt;
        return D::Web{"Fetch", *target};
    }
    if (isOneOf(tool, {"WebSearch", "google_web_search", "websearch"})) {
        const auto query = Json::string(in, "query");
        if (!query)
            return std::nullopt;
        return D::Web{"Search the web for", *query};
    }
    if (isOneOf(tool, {"Task", "Agent"})) {
        const auto purpose = Json::string(in, "description");
        if (!purpose)
            return std::nullopt;
        // A missing subagent type reads as "agent".
        return D::Agent{Json::string(in, "subagent_type").value_or("agent"), *purpose};
    }
    return std::nullopt;
}

// Only ASCII letters are lowercased. The patterns are then tested in a fixed order and only the
// first match is reported, so "sudo rm -rf x" reports recursive deletion rather than root. The
// tests are plain substring matches, so "-f" counts only with a space on each side and "> " only
// with a leading space.
std::optional<std::string> commandRisk(const std::string& command)
{
    std::string lower = command;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    if (has("rm -rf") || has("rm -fr"))
        return "Deletes files recursively";
    if (has("sudo "))
        return "Runs as root";
    if (has("--force") || has(" -f "))
        return "Forces past safety checks";
    if (has("curl ") && has("| sh"))
        return "Pipes a download into a shell";
    if (has(" > "))
        return "Overwrites a file by redirection";
    return std::nullopt;
}

// stat decides whether anything is at the path. If something is there but FileUtil::read fails or
// its bytes are not valid UTF-8, the note leaves out the count; a readable three-line text file
// gives "Overwrites an existing 3 line file".
std::optional<std::string> overwriteNote(const std::filesystem::path& file)
{
    // Nothing we can see at the path (missing, or behind a folder we may not enter): no note.
    struct stat info
    {
    };
    if (::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    // FileUtil::read refuses folders, devices and pipes, and never blocks on a FIFO.
    const FileRead read = FileUtil::read(file, kMaxInspectedBytes);
    if (!read.ok() || !ToolText::isValidUtf8(read.bytes))
        return "Overwrites an existing file";
    return "Overwrites an existing " + std::to_string(ToolText::lineCount(read.bytes)) + " line file";
}

// The stored name of each case, in the order of ToolDetail::Value.
constexpr std::string_view kCaseNames[] = {"bash", "edit",   "write", "question", "plan",
                                           "read", "search", "web",   "agent",    "other"};
// This checks only the count. The order must still be kept by hand, because toJson indexes this
// array by the variant's index and fromJson maps a name back to that index.
static_assert(std::size(kCaseNames) == std::variant_size_v<ToolDetail::Value>,
              "every case of ToolDetail::Value has its stored name here");

} // namespace

nlohmann::ordered_json EditHunk::toJson() const
{
    // These keys must match the ones fromJson reads.
    return nlohmann::ordered_json{{"oldString", oldString}, {"newString", newString}};
}

Decoded<EditHunk> EditHunk::fromJson(const nlohmann::json& json)
{
    // Rebuilds the hunk from the same two keys that toJson writes, with the construction wrapped
    // by StoredForm::decode.
    return StoredForm::decode<EditHunk>([&] {
        const StoredForm::Reader reader(json, {});
        return EditHunk{reader.string("oldString"), reader.string("newString")};
    });
}

std::string ToolDetail::cutPath(std::string path)
{
    // Paths of up to kMaxPathCharacters come back unchanged; longer ones are passed to truncated
    // with one less than the limit alongside the one-character ellipsis.
    if (path.size() <= kMaxPathCharacters)
        return path;
    return ToolText::truncated(path, kMaxPathCharacters, kMaxPathCharacters - 1, "\u2026");
}

namespace {

// Paths, patterns and addresses of any length may come in; a session keeps them as long as it
// shows the request, so each is cut.
void cutPaths(ToolDetail::Value& value)
{
    using D = ToolDetail;
    // parseKnown already clipped commands, edit texts, written content and plans. This step bounds
    // what it copied as it came: the Bash purpose, paths, search patterns, web targets, and the
    // Agent purpose and kind. The Question, Plan and Other cases pass through untouched.
    std::visit(Overloaded{
                   [](D::Bash& c) {
                       if (c.purpose)
                           c.purpose = clip(*c.purpose, kCommandCharacters);
                   },
                   [](D::Edit& c) { c.path = D::cutPath(std::move(c.path)); },
                   [](D::Write& c) { c.path = D::cutPath(std::move(c.path)); },
                   [](D::Question&) {},
                   [](D::Plan&) {},
                   [](D::Read& c) { c.path = D::cutPath(std::move(c.path)); },
                   [](D::Search& c) {
                       // A search pattern is bounded with the path limit.
                       c.pattern = D::cutPath(std::move(c.pattern));
                       if (c.path)
                           c.path = D::cutPath(std::move(*c.path));
                   },
                   [](D::Web& c) { c.target = D::cutPath(std::move(c.target)); },
                   [](D::Agent& c) {
                       c.purpose = clip(c.purpose, kCommandCharacters);
                       c.kind = D::boundedToolName(c.kind);
                   },
                   [](D::Other&) {},
               },
               value);
}

} // namespace

// Input that is not a JSON object is read as an empty object, so most known tools lack their
// required fields and fall back to Other.
ToolDetail ToolDetail::parse(std::string_view toolName, const nlohmann::json& input)
{
    static const nlohmann::json emptyObject = nlohmann::json::object();
    const nlohmann::json& in = input.is_object() ? input : emptyObject;
    if (auto known = parseKnown(toolName, in)) {
        // Only known cases go through cutPaths; the Other case bounds its name below instead.
        cutPaths(*known);
        return ToolDetail(std::move(*known));
    }
    // The name is bounded before it is made readable, so the display is derived from the cut name.
    std::string name = boundedToolName(toolName);
    std::string display = ToolNaming::display(name);
    return ToolDetail(Other{std::move(name), std::move(display), ToolParameter::flatten(in)});
}

std::string ToolDetail::boundedToolName(std::string_view toolName)
{
    // Unlike cutPath, this always calls truncated, whatever the length of the name.
    return ToolText::truncated(toolName, kMaxToolNameCharacters, kMaxToolNameCharacters - 1, "\u2026");
}

std::string ToolDetail::title() const
{
    struct Visitor
    {
        std::string operator()(const Bash& c) const { return c.purpose.value_or("Run a command"); }
        std::string operator()(const Edit& c) const
        {
            std::string text = "Edit " + ToolText::fileName(c.path);
            if (c.hunks.size() >= 2)
                text += " (" + std::to_string(c.hunks.size()) + " changes)";
            return text;
        }
        std::string operator()(const Write& c) const { return "Write " + ToolText::fileName(c.path); }
        std::string operator()(const Question& c) const
        {
            return c.inquiry.questions.empty() ? "A question" : c.inquiry.questions.front().question;
        }
        std::string operator()(const Plan&) const { return "Review the plan"; }
        std::string operator()(const Read& c) const { return "Read " + ToolText::fileName(c.path); }
        std::string operator()(const Search& c) const { return c.kind + " " + c.pattern; }
        std::string operator()(const Web& c) const { return c.kind + " " + c.target; }
        std::string operator()(const Agent& c) const { return "Agent: " + c.purpose; }
        std::string operator()(const Other& c) const { return c.display; }
    };
    return std::visit(Visitor{}, m_value);
}

// Only Bash and Write carry notes. A Bash note is recomputed from the command on each call, while
// a Write note is whatever inspectWriteTarget stored, which is none until it has run.
std::optional<std::string> ToolDetail::riskNote() const
{
    if (const auto* bash = as<Bash>())
        return commandRisk(bash->command);
    if (as<Write>())
        return m_writeTargetNote;
    return std::nullopt;
}

// Does nothing for other cases or an empty path. A relative path is resolved against the session
// folder only when that folder is absolute; otherwise the stored note stays as it was. For
// example, "src/a.c" with the folder "/work" checks "/work/src/a.c".
void ToolDetail::inspectWriteTarget(const std::filesystem::path& sessionFolder)
{
    const auto* write = as<Write>();
    if (!write || write->path.empty())
        return;
    std::filesystem::path target(write->path);
    if (target.is_relative()) {
        if (!sessionFolder.is_absolute())
            return;
        target = sessionFolder / target;
    }
    m_writeTargetNote = overwriteNote(target);
}

// Writes a single member named after the case and holding that case's payload, such as {"read":
// {"path": "..."}}. Question and Plan payloads sit under "_0". Every key here must match
// decodeCase.
nlohmann::ordered_json ToolDetail::toJson() const
{
    using OJ = nlohmann::ordered_json;
    struct Visitor
    {
        OJ operator()(const Bash& c) const
        {
            OJ payload{{"command", c.command}};
            StoredForm::putOptional(payload, "purpose", c.purpose);
            payload["background"] = c.background;
            return payload;
        }
        OJ operator()(const Edit& c) const
        {
            OJ hunks = OJ::array();
            for (const auto& hunk : c.hunks)
                hunks.push_back(hunk.toJson());
            return OJ{{"path", c.path}, {"hunks", std::move(hunks)}};
        }
        OJ operator()(const Write& c) const
        {
            return OJ{{"path", c.path}, {"content", c.content}, {"lineCount", c.lineCount}};
        }
        OJ operator()(const Question& c) const { return OJ{{"_0", c.inquiry.toJson()}}; }
        OJ operator()(const Plan& c) const { return OJ{{"_0", c.text}}; }
        OJ operator()(const Read& c) const { return OJ{{"path", c.path}}; }
        OJ operator()(const Search& c) const
        {
            OJ payload{{"kind", c.kind}, {"pattern", c.pattern}};
            StoredForm::putOptional(payload, "path", c.path);
            return payload;
        }
        OJ operator()(const Web& c) const { return OJ{{"kind", c.kind}, {"target", c.target}}; }
        OJ operator()(const Agent& c) const { return OJ{{"kind", c.kind}, {"purpose", c.purpose}}; }
        OJ operator()(const Other& c) const
        {
            OJ parameters = OJ::array();
            for (const auto& parameter : c.parameters)
                parameters.push_back(parameter.toJson());
            return OJ{
                {"toolName", c.toolName}, {"display", c.display}, {"parameters", std::move(parameters)}};
        }
    };
    nlohmann::ordered_json json;
    // m_value.index() picks the stored name, so the order of kCaseNames decides which name each
    // case is saved under.
    json[std::string(kCaseNames[m_value.index()])] = std::visit(Visitor{}, m_value);
    return json;
}

namespace {

// Each case from its stored payload; a case without its line here fails to compile in fromJson.
const auto decodeCase = Overloaded{
    [](std::type_identity<ToolDetail::Bash>, const StoredForm::Reader& r) {
        // Each case reads back exactly the keys toJson writes; the Bash purpose and the Search
        // path are read as optional because toJson writes them through putOptional.
        return ToolDetail::Bash{r.string("command"), r.optionalString("purpose"), r.boolean("background")};
    },
    [](std::type_identity<ToolDetail::Edit>, const StoredForm::Reader& r) {
        return ToolDetail::Edit{r.string("path"), r.records<EditHunk>("hunks")};
    },
    [](std::type_identity<ToolDetail::Write>, const StoredForm::Reader& r) {
        return ToolDetail::Write{r.string("path"), r.string("content"), r.integer("lineCount")};
    },
    [](std::type_identity<ToolDetail::Question>, const StoredForm::Reader& r) {
        return ToolDetail::Question{r.record<AgentInquiry>("_0")};
    },
    [](std::type_identity<ToolDetail::Plan>, const StoredForm::Reader& r) {
        return ToolDetail::Plan{r.string("_0")};
    },
    [](std::type_identity<ToolDetail::Read>, const StoredForm::Reader& r) {
        return ToolDetail::Read{r.string("path")};
    },
    [](std::type_identity<ToolDetail::Search>, const StoredForm::Reader& r) {
        return ToolDetail::Search{r.string("kind"), r.string("pattern"), r.optionalString("path")};
    },
    [](std::type_identity<ToolDetail::Web>, const StoredForm::Reader& r) {
        return ToolDetail::Web{r.string("kind"), r.string("target")};
    },
    [](std::type_identity<ToolDetail::Agent>, const StoredForm::Reader& r) {
        return ToolDetail::Agent{r.string("kind"), r.string("purpose")};
    },
    [](std::type_identity<ToolDetail::Other>, const StoredForm::Reader& r) {
        return ToolDetail::Other{r.string("toolName"), r.string("display"),
                                 r.records<ToolParameter>("parameters")};
    },
};

// Folds over every variant index and emplaces the case whose index equals `index`, turning a
// runtime index into the compile-time type that decodeCase needs. The value is dereferenced
// without a check, so `index` must be below the number of cases.
template <std::size_t... Index>
ToolDetail::Value decodeAt(std::size_t index, const StoredForm::Reader& reader, std::index_sequence<Index...>)
{
    std::optional<ToolDetail::Value> value;
    ((index == Index
          ? void(value.emplace(decodeCase(
                std::type_identity<std::variant_alternative_t<Index, ToolDetail::Value>>{}, reader)))
          : void()),
     ...);
    return std::move(*value);
}

} // namespace

// enumerationCase, given kCaseNames, yields the stored case name and a reader for its payload. The
// name's position in kCaseNames becomes the variant index to decode, which is in range only when
// the name is one of the listed names.
Decoded<ToolDetail> ToolDetail::fromJson(const nlohmann::json& json)
{
    return StoredForm::decode<ToolDetail>([&]() -> ToolDetail {
        const auto [name, reader] = StoredForm::enumerationCase(json, {}, kCaseNames);
        const auto index = static_cast<std::size_t>(
            std::find(std::begin(kCaseNames), std::end(kCaseNames), name) - std::begin(kCaseNames));
        return ToolDetail(decodeAt(index, reader, std::make_index_sequence<std::size(kCaseNames)>{}));
    });
}

} // namespace velquist
