/*
 * Turns one transcript line into transcript items, chosen by the line's "type" field: a
 * "tool_result" record becomes one tool-result item naming the calls it answers, and an
 * "assistant" record becomes its text and tool calls, then usage and context size. A line that is
 * not an object, or of any other type, gives no items.
 */
#include "Ingestion/QwenTranscriptParser.h"

#include "Ingestion/TranscriptFields.h"

namespace velquist::QwenTranscriptParser {

using namespace TranscriptFields;

namespace {

std::vector<TranscriptItem> assistant(Value record)
{
    std::vector<TranscriptItem> items;
    const auto message = objectAt(record, "message");
    if (const auto parts = message ? objectList(*message, "parts") : std::nullopt) {
        for (const auto part : *parts) {
            // A part with non-blank text counts as text even if it also carries a functionCall. A
            // call without a name is dropped.
            if (auto written = nonBlankString(part, "text")) {
                items.push_back(TranscriptItem::assistantText(std::move(*written)));
            } else if (const auto call = objectAt(part, "functionCall")) {
                if (auto name = string(*call, "name"))
                    items.push_back(toolUse(std::move(*name), objectAt(*call, "args"), *call, "id"));
            }
        }
    }
    if (const auto metadata = objectAt(record, "usageMetadata")) {
        if (auto item = usage(*metadata, {"promptTokenCount", "totalTokenCount"}, record))
            items.push_back(std::move(*item));
    }
    // A window below 1, such as 0, adds no item.
    if (const auto window = integer(record, "contextWindowSize"); window && *window >= 1)
        items.push_back(TranscriptItem::contextWindow(*window));
    return items;
}

// The calls a result answers: each function response's id, and the call id of the record's result.
std::vector<std::string> answeredCalls(Value record)
{
    std::vector<std::string> ids;
    const auto message = objectAt(record, "message");
    if (const auto parts = message ? objectList(*message, "parts") : std::nullopt) {
        for (const auto part : *parts) {
            if (const auto response = objectAt(part, "functionResponse"))
                addAnsweredCall(ids, string(*response, "id"));
        }
    }
    if (const auto result = objectAt(record, "toolCallResult"))
        addAnsweredCall(ids, string(*result, "callId"));
    return ids;
}

} // namespace

std::vector<TranscriptItem> parse(std::string_view line)
{
    const auto root = object(line);
    if (!root)
        return {};
    const auto type = text(*root, "type");
    // Even when no ids are found, one tool-result item with an empty list is returned.
    if (type == "tool_result")
        return {TranscriptItem::toolResult(answeredCalls(*root))};
    if (type == "assistant")
        return assistant(*root);
    return {};
}

} // namespace velquist::QwenTranscriptParser
