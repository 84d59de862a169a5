// The transcript parsers as first written, each line turned into a whole tree first: slow but
// plain, so the parsers that read lines in place can be checked against them line by line.

#include "ReferenceTranscriptParsers.h"

#include "Ingestion/FastJson.h"
#include "Ingestion/ToolActivity.h"
#include "Ingestion/TranscriptFields.h"
#include "Shared/Json.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velquist::ReferenceTranscriptParsers {

using TranscriptFields::isBlank;
using TranscriptFields::trimmed;

// Parses a line only when it is a JSON object: an empty line is turned away before parsing, and
// unparseable text, arrays, numbers, strings and null all give nullopt, so every parser below
// treats such lines alike and returns nothing.
std::optional<nlohmann::json> object(std::string_view line)
{
    if (line.empty())
        return std::nullopt;
    auto value = FastJson::parse(line);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

// Yields the member only when it is present and is an object; callers treat null as both missing
// and wrongly typed, so an input of [1] reads the same as no input at all.
const nlohmann::json* objectAt(const nlohmann::json& object, std::string_view key)
{
    const auto* value = Json::member(object, key);
    return value && value->is_object() ? value : nullptr;
}

// Accepts an array only when every element is an object, so one stray string rejects the whole
// list rather than being skipped; an empty array passes, and callers that need content check for
// emptiness themselves.
const nlohmann::json* objectList(const nlohmann::json& object, std::string_view key)
{
    const auto* value = Json::member(object, key);
    if (!value || !value->is_array())
        return nullptr;
    for (const auto& element : *value) {
        if (!element.is_object())
            return nullptr;
    }
    return value;
}

std::optional<std::string> string(const nlohmann::json& object, std::string_view key)
{
    return Json::string(object, key);
}

// Reads a signed 64-bit count from any JSON number form and gives nullopt for strings, booleans,
// null and absent keys. Unsigned values pass only up to INT64_MAX, and floats only when whole and
// in range, so 300.0 gives 300 while 1.5 gives nothing.
std::optional<std::int64_t> integer(const nlohmann::json& object, std::string_view key)
{
    const auto* value = Json::member(object, key);
    if (!value)
        return std::nullopt;
    // nlohmann's is_number_integer is also true for unsigned values, so they are excluded here and
    // range-checked separately below.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(number);
        return std::nullopt;
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Both bounds exactly representable; the upper one is 2^63 itself, so it is excluded.
        if (std::trunc(number) == number && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// A value made only of blanks counts as absent, but a kept value is returned untrimmed, so text
// with leading spaces and a trailing newline stays exactly as written.
std::optional<std::string> nonBlankString(const nlohmann::json& object, std::string_view key)
{
    auto value = Json::string(object, key);
    if (!value || isBlank(*value))
        return std::nullopt;
    return value;
}

// Takes the first key that holds an integer and stops there even when that count is below 1, so
// input 0 with total 900 gives no item, while total 900 alone gives usage 900. The model is read
// from the record, not the counts object, so a numeric model leaves the item without one.
std::optional<TranscriptItem> usage(const nlohmann::json& counts,
                                    std::initializer_list<std::string_view> keys,
                                    const nlohmann::json& record)
{
    for (const auto key : keys) {
        if (const auto count = integer(counts, key)) {
            if (*count < 1)
                return std::nullopt;
            return TranscriptItem::usage(*count, string(record, "model"));
        }
    }
    return std::nullopt;
}

// Missing input is replaced by an empty object, so a tool call without arguments gets the same
// activity text as one called with {}.
TranscriptItem toolUse(std::string name, const nlohmann::json* input)
{
    // Built once and only read, so every call can pass it by reference.
    static const nlohmann::json empty = nlohmann::json::object();
    auto activity = ToolActivity::describe(name, input ? *input : empty);
    return TranscriptItem::assistantToolUse(std::move(name), std::move(activity));
}

// TranscriptParser
std::vector<TranscriptItem> claude_assistant(const nlohmann::json& message)
{
    // Emits items in content order: non-blank text blocks as assistant text, and tool_use blocks
    // that have a name as tool uses carrying their id when one is given; other block types and
    // nameless tool uses are dropped. The usage item comes last. Content that is absent or not a
    // list of objects ends the call with nothing, usage included.
    const auto* content = objectList(message, "content");
    if (!content)
        return {};
    std::vector<TranscriptItem> items;
    for (const auto& element : *content) {
        const auto type = string(element, "type");
        if (type == "text") {
            if (auto text = nonBlankString(element, "text"))
                items.push_back(TranscriptItem::assistantText(std::move(*text)));
        } else if (type == "tool_use") {
            if (auto name = string(element, "name")) {
                auto item = toolUse(std::move(*name), objectAt(element, "input"));
                if (auto id = string(element, "id"))
                    std::get<TranscriptItem::AssistantToolUse>(item.value).id = std::move(*id);
                items.push_back(std::move(item));
            }
        }
    }
    // Missing or wrongly typed counts add 0 and output_tokens is never read; with input 10, cache
    // read 200 and cache creation 5 the item carries 215.
    if (const auto* usage = objectAt(message, "usage")) {
        // Everything the model read this turn: fresh input plus both kinds of cached input.
        std::int64_t tokens = 0;
        for (const auto* key : {"input_tokens", "cache_read_input_tokens", "cache_creation_input_tokens"}) {
            const auto count = integer(*usage, key).value_or(0);
            // An overflowing sum drops the usage item but keeps the text and tool items already
            // gathered.
            if (__builtin_add_overflow(tokens, count, &tokens))
                return items;
        }
        // A zero sum, as when only output tokens are present, adds no usage item.
        if (tokens >= 1)
            items.push_back(TranscriptItem::usage(tokens, string(message, "model")));
    }
    return items;
}

std::vector<TranscriptItem> claude_user(const nlohmann::json& message)
{
    // One line yields at most one tool result however many tool_result blocks it holds, listing
    // each block's tool_use_id in order with duplicates kept; blocks without an id still count. A
    // typed prompt, whose content is a string, fails objectList and gives nothing.
    const auto* content = objectList(message, "content");
    if (!content)
        return {};
    bool hasResult = false;
    std::vector<std::string> ids;
    for (const auto& element : *content) {
        if (string(element, "type") != "tool_result")
            continue;
        hasResult = true;
        if (auto id = string(element, "tool_use_id"))
            ids.push_back(std::move(*id));
    }
    if (!hasResult)
        return {};
    return {TranscriptItem::toolResult(std::move(ids))};
}

// Sub-agent lines are dropped only when isSidechain is the boolean true, so false, absent or the
// string "true" are parsed. Title lines are handled before the message is looked up, so they give
// at most a title even when they carry a message; assistant and user lines go to their helpers,
// and any other type gives nothing.
std::vector<TranscriptItem> claude(std::string_view line)
{
    const auto root = object(line);
    if (!root)
        return {};
    // Lines of sub-agent conversations.
    if (Json::boolean(*root, "isSidechain") == true)
        return {};
    const auto type = string(*root, "type");
    if (type == "ai-title") {
        if (auto title = nonBlankString(*root, "aiTitle"))
            return {TranscriptItem::title(std::move(*title))};
        return {};
    }
    const auto* message = objectAt(*root, "message");
    // A missing type compares unequal to every literal above, so it needs this explicit check
    // before *type is read.
    if (!message || !type)
        return {};
    if (*type == "assistant")
        return claude_assistant(*message);
    if (*type == "user")
        return claude_user(*message);
    return {};
}

// CodexTranscriptParser
std::vector<TranscriptItem> codex_tokenCount(const nlohmann::json& record)
{
    // Reads info.total_token_usage.total_tokens and, unlike the usage helper, keeps a count of 0.
    // The context window, at any value, follows the usage item and is only looked for once a total
    // was found.
    const auto* info = objectAt(record, "info");
    const auto* total = info ? objectAt(*info, "total_token_usage") : nullptr;
    const auto tokens = total ? integer(*total, "total_tokens") : std::nullopt;
    if (!tokens)
        return {};
    std::vector<TranscriptItem> items{TranscriptItem::usage(*tokens)};
    // info is non-null here because tokens could only be found through it.
    if (const auto window = integer(*info, "model_context_window"))
        items.push_back(TranscriptItem::contextWindow(*window));
    return items;
}

std::vector<TranscriptItem> codex_functionCall(const nlohmann::json& record)
{
    auto name = string(record, "name");
    if (!name)
        return {};
    // The arguments arrive as JSON text of their own.
    std::optional<nlohmann::json> input;
    // object() refuses broken or non-object text, so such arguments leave input empty and the tool
    // gets the empty-input activity; the call id is not read.
    if (const auto arguments = string(record, "arguments"))
        input = object(*arguments);
    return {toolUse(std::move(*name), input ? &*input : nullptr)};
}

std::vector<TranscriptItem> codex_text(const nlohmann::json& record, std::string_view key)
{
    if (auto message = nonBlankString(record, key))
        return {TranscriptItem::assistantText(std::move(*message))};
    return {};
}

std::vector<TranscriptItem> codex(std::string_view line)
{
    const auto root = object(line);
    if (!root)
        return {};
    // An object payload becomes the record; otherwise the root is read, so lines nesting their
    // event and flat lines with a top-level type are both handled, and a payload of "x" falls back
    // to the root.
    const auto* payload = objectAt(*root, "payload");
    const auto& record = payload ? *payload : *root;
    const auto type = string(record, "type");
    if (!type)
        return {};
    // Unlike the window in qwen_assistant, this one is kept even when it is 0.
    if (*type == "task_started") {
        if (const auto window = integer(record, "model_context_window"))
            return {TranscriptItem::contextWindow(*window)};
        return {};
    }
    if (*type == "task_complete")
        return codex_text(record, "last_agent_message");
    if (*type == "token_count")
        return codex_tokenCount(record);
    if (*type == "agent_message")
        return codex_text(record, "message");
    if (*type == "function_call")
        return codex_functionCall(record);
    return {};
}

// CursorTranscriptParser
std::vector<TranscriptItem> cursor(std::string_view line)
{
    const auto root = object(line);
    if (!root)
        return {};
    // A missing role fails both comparisons and is turned away, which is what makes the later
    // *role safe.
    const auto role = string(*root, "role");
    if (role != "assistant" && role != "user")
        return {};
    const auto* message = objectAt(*root, "message");
    const auto* content = message ? objectList(*message, "content") : nullptr;
    // An empty content list is rejected here as well as a malformed one.
    if (!content || content->empty())
        return {};
    std::vector<TranscriptItem> items;
    for (const auto& element : *content) {
        const auto type = string(element, "type");
        // For user lines the first tool_result block returns a single result naming no calls, and
        // other user blocks are ignored, so user text gives nothing. Assistant tool uses get no id
        // here.
        if (*role == "user") {
            if (type == "tool_result")
                return {TranscriptItem::toolResult()};
        } else if (type == "text") {
            if (auto text = nonBlankString(element, "text"))
                items.push_back(TranscriptItem::assistantText(std::move(*text)));
        } else if (type == "tool_use") {
            if (auto name = string(element, "name"))
                items.push_back(toolUse(std::move(*name), objectAt(element, "input")));
        }
    }
    return items;
}

// GeminiTranscriptParser
// A plain string content is one text, trimmed; a list of parts gives each non-blank text as is.
std::vector<std::string> gemini_texts(const nlohmann::json* content)
{
    if (!content)
        return {};
    if (content->is_string()) {
        const auto text = trimmed(content->get_ref<const std::string&>());
        if (text.empty())
            return {};
        return {std::string(text)};
    }
    if (!content->is_array())
        return {};
    std::vector<std::string> result;
    // Every part is checked before any text is taken, so one non-object part discards all texts,
    // not just those after it.
    for (const auto& part : *content) {
        if (!part.is_object())
            return {};
    }
    for (const auto& part : *content) {
        if (auto text = nonBlankString(part, "text"))
            result.push_back(std::move(*text));
    }
    return result;
}

// Any part with a functionResponse key counts, whatever its value, null included, so the line
// becomes a result; ids come only from object responses, skipping empty ones and repeats, so c1,
// c2, c1 gives c1 and c2. nullopt is kept for lines with no such key, which lets plain user
// prompts give nothing.
std::optional<TranscriptItem> gemini_functionResponses(const nlohmann::json& record)
{
    const auto* parts = objectList(record, "content");
    if (!parts)
        return std::nullopt;
    bool any = false;
    std::vector<std::string> ids;
    for (const auto& part : *parts) {
        if (!part.contains("functionResponse"))
            continue;
        any = true;
        if (const auto* response = objectAt(part, "functionResponse")) {
            auto id = string(*response, "id");
            if (id && !id->empty() && std::find(ids.begin(), ids.end(), *id) == ids.end())
                ids.push_back(std::move(*id));
        }
    }
    if (!any)
        return std::nullopt;
    return TranscriptItem::toolResult(std::move(ids));
}

std::vector<TranscriptItem> gemini_reply(const nlohmann::json& record)
{
    // Items come in a fixed order: texts, then tool calls, then usage. A toolCalls value that is
    // not a list of objects is skipped whole; calls without a name are dropped while the rest keep
    // their id. Usage prefers input over total, so input 12000 with total 12080 gives 12000.
    std::vector<TranscriptItem> items;
    for (auto& text : gemini_texts(Json::member(record, "content")))
        items.push_back(TranscriptItem::assistantText(std::move(text)));
    if (const auto* calls = objectList(record, "toolCalls")) {
        for (const auto& call : *calls) {
            if (auto name = string(call, "name")) {
                items.push_back(toolUse(std::move(*name), objectAt(call, "args")));
                if (auto id = string(call, "id"))
                    std::get<TranscriptItem::AssistantToolUse>(items.back().value).id = std::move(*id);
            }
        }
    }
    if (const auto* tokens = objectAt(record, "tokens")) {
        if (auto item = usage(*tokens, {"input", "total"}, record))
            items.push_back(std::move(*item));
    }
    return items;
}

std::vector<TranscriptItem> gemini(std::string_view line)
{
    const auto root = object(line);
    if (!root)
        return {};
    // Only gemini and user records are read; a user record with no function response, such as a
    // typed prompt, gives nothing.
    const auto type = string(*root, "type");
    if (type == "gemini")
        return gemini_reply(*root);
    if (type == "user") {
        if (auto results = gemini_functionResponses(*root))
            return {std::move(*results)};
    }
    return {};
}

// QwenTranscriptParser
std::vector<TranscriptItem> qwen_assistant(const nlohmann::json& record)
{
    // Each part gives its text when non-blank, else its function call, so a part with blank text
    // and a call yields the tool use while a part with real text yields only the text. Malformed
    // or missing parts still let usage and window through; usage prefers promptTokenCount, so 1200
    // wins over a total of 1240.
    std::vector<TranscriptItem> items;
    const auto* message = objectAt(record, "message");
    if (const auto* parts = message ? objectList(*message, "parts") : nullptr) {
        for (const auto& part : *parts) {
            if (auto text = nonBlankString(part, "text")) {
                items.push_back(TranscriptItem::assistantText(std::move(*text)));
            } else if (const auto* call = objectAt(part, "functionCall")) {
                if (auto name = string(*call, "name")) {
                    items.push_back(toolUse(std::move(*name), objectAt(*call, "args")));
                    if (auto id = string(*call, "id"))
                        std::get<TranscriptItem::AssistantToolUse>(items.back().value).id = std::move(*id);
                }
            }
        }
    }
    if (const auto* metadata = objectAt(record, "usageMetadata")) {
        if (auto item = usage(*metadata, {"promptTokenCount", "totalTokenCount"}, record))
            items.push_back(std::move(*item));
    }
    // A window below 1 is dropped here, so contextWindowSize 0 adds nothing.
    if (const auto window = integer(record, "contextWindowSize"); window && *window >= 1)
        items.push_back(TranscriptItem::contextWindow(*window));
    return items;
}

std::vector<TranscriptItem> qwen(std::string_view line)
{
    const auto root = object(line);
    if (!root)
        return {};
    const auto type = string(*root, "type");
    // A tool_result record always yields exactly one result, even when neither source names a call
    // or the message is not an object.
    if (type == "tool_result") {
        std::vector<std::string> ids;
        // Skips missing, empty and already seen ids, so a call named both in its response and in
        // toolCallResult is listed once, with response ids first.
        const auto add = [&](std::optional<std::string> id) {
            if (id && !id->empty() && std::find(ids.begin(), ids.end(), *id) == ids.end())
                ids.push_back(std::move(*id));
        };
        const auto* message = objectAt(*root, "message");
        if (const auto* parts = message ? objectList(*message, "parts") : nullptr) {
            for (const auto& part : *parts) {
                if (const auto* response = objectAt(part, "functionResponse"))
                    add(string(*response, "id"));
            }
        }
        if (const auto* result = objectAt(*root, "toolCallResult"))
            add(string(*result, "callId"));
        return {TranscriptItem::toolResult(std::move(ids))};
    }
    if (type == "assistant")
        return qwen_assistant(*root);
    return {};
}

} // namespace velquist::ReferenceTranscriptParsers
