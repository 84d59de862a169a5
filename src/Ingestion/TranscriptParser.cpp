/*
 * Parses one transcript line into items. An "ai-title" record gives a title. An "assistant"
 * message gives its non-blank texts, its named tool calls and one usage total. A "user" message
 * that holds tool results gives a single result item listing the call ids it answers. Sidechain
 * lines, other types and lines that are not a JSON object give nothing.
 */
#include "Ingestion/TranscriptParser.h"

#include "Ingestion/TranscriptFields.h"

namespace velquist::TranscriptParser {

using namespace TranscriptFields;

namespace {

std::vector<TranscriptItem> assistant(Value message)
{
    // Content must be a list of objects; a single non-object element makes the whole message yield
    // nothing, usage included.
    const auto content = objectList(message, "content");
    if (!content)
        return {};
    std::vector<TranscriptItem> items;
    for (const auto element : *content) {
        const auto type = text(element, "type");
        // Elements of any other type, or with no type, are skipped.
        if (type == "text") {
            if (auto written = nonBlankString(element, "text"))
                items.push_back(TranscriptItem::assistantText(std::move(*written)));
        } else if (type == "tool_use") {
            // A tool_use without a string name is dropped; one without an input object still gives
            // an item.
            if (auto name = string(element, "name"))
                items.push_back(toolUse(std::move(*name), objectAt(element, "input"), element, "id"));
        }
    }
    if (const auto usage = objectAt(message, "usage")) {
        // Everything the model read this turn: fresh input plus both kinds of cached input.
        std::int64_t tokens = 0;
        for (const auto* key : {"input_tokens", "cache_read_input_tokens", "cache_creation_input_tokens"}) {
            // A missing count, or one that does not fit, counts as 0: 1200 input plus 30000 cache
            // read plus no creation count gives 31200.
            const auto count = integer(*usage, key).value_or(0);
            // On overflow no usage is added, but the text and tool items already collected are
            // still returned.
            if (__builtin_add_overflow(tokens, count, &tokens))
                return items;
        }
        if (tokens >= 1)
            items.push_back(TranscriptItem::usage(tokens, string(message, "model")));
    }
    return items;
}

std::vector<TranscriptItem> user(Value message)
{
    const auto content = objectList(message, "content");
    if (!content)
        return {};
    bool hasResult = false;
    std::vector<std::string> ids;
    for (const auto element : *content) {
        if (text(element, "type") != "tool_result")
            continue;
        hasResult = true;
        // Ids are kept in order as found, repeats included. A result without a string id still
        // counts, so the item may carry an empty id list.
        if (auto id = string(element, "tool_use_id"))
            ids.push_back(std::move(*id));
    }
    if (!hasResult)
        return {};
    return {TranscriptItem::toolResult(std::move(ids))};
}

} // namespace

std::vector<TranscriptItem> parse(std::string_view line)
{
    const auto root = object(line);
    if (!root)
        return {};
    // Lines of sub-agent conversations.
    if (boolean(*root, "isSidechain") == true)
        return {};
    const auto type = text(*root, "type");
    // Handled before the message lookup, since a title record needs no message object.
    if (type == "ai-title") {
        if (auto title = nonBlankString(*root, "aiTitle"))
            return {TranscriptItem::title(std::move(*title))};
        return {};
    }
    const auto message = objectAt(*root, "message");
    // A line with a message but no string type gives nothing.
    if (!message || !type)
        return {};
    if (*type == "assistant")
        return assistant(*message);
    if (*type == "user")
        return user(*message);
    return {};
}

} // namespace velquist::TranscriptParser
