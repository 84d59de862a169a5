/*
 * Gives the transcript line parsers shared ways to read a simdjson document in place. They narrow
 * members to objects, lists of objects and non-blank strings, and trim Unicode white space from
 * both ends of a text. They also build transcript items for token usage and for tool calls. A tool
 * call's input is turned into an nlohmann tree here, because ToolActivity::describe takes one.
 */
#include "Ingestion/TranscriptFields.h"

#include "Ingestion/FastJson.h"
#include "Ingestion/ToolActivity.h"

#include <algorithm>

namespace velquist::TranscriptFields {

namespace {

// The length of the white space or line break that starts `text`, 0 when it starts otherwise.
// Covers the ASCII blanks and the Unicode space separators and line breaks.
std::size_t blankAtStart(std::string_view text)
{
    // Bytes are read unsigned so that comparisons with values such as 0xC2 hold whether or not
    // char is signed.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.empty())
        return 0;
    const unsigned char c = byte(0);
    // Tab through carriage return: tab, line feed, vertical tab, form feed and carriage return.
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    if (c == 0xC2 && text.size() >= 2 && (byte(1) == 0x85 || byte(1) == 0xA0))
        return 2; // U+0085, U+00A0
    // Every multibyte check needs its whole sequence present, so a lead byte cut off at the end of
    // the text never counts as blank.
    if (text.size() < 3)
        return 0;
    const unsigned char c1 = byte(1), c2 = byte(2);
    if (c == 0xE1 && c1 == 0x9A && c2 == 0x80)
        return 3; // U+1680
    if (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
        return 3; // U+2000..U+200A, U+2028, U+2029, U+202F
    if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F)
        return 3; // U+205F
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80)
        return 3; // U+3000
    return 0;
}

// The same at the end: steps back over the last character's continuation bytes.
std::size_t blankAtEnd(std::string_view text)
{
    // Tries a 1-, 2-, then 3-byte tail, skipping tails that start on a continuation byte
    // (10xxxxxx). For text ending in E3 80 80, the 1- and 2-byte tails are skipped and the 3-byte
    // tail matches. The first tail that starts a character decides: it is blank only if it is
    // exactly one blank character.
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        const auto tail = text.substr(text.size() - length);
        if (length < 3 && (static_cast<unsigned char>(tail[0]) & 0xC0) == 0x80)
            continue;
        return blankAtStart(tail) == length ? length : 0;
    }
    return 0;
}

} // namespace

std::optional<Value> object(std::string_view line)
{
    // An empty line is refused before the parser is reached.
    if (line.empty())
        return std::nullopt;
    const auto value = FastJson::document(line);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

std::optional<Value> objectAt(Value object, std::string_view key)
{
    auto value = member(object, key);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

std::optional<simdjson::dom::array> objectList(Value object, std::string_view key)
{
    const auto value = member(object, key);
    simdjson::dom::array list;
    // get_array fails for anything but an array, null included, so those give none as well.
    if (!value || value->get_array().get(list) != simdjson::SUCCESS)
        return std::nullopt;
    // One non-object element rejects the whole list rather than being skipped, so callers see all
    // of it or nothing.
    for (const auto element : list) {
        if (!element.is_object())
            return std::nullopt;
    }
    return list;
}

std::optional<std::string> nonBlankString(Value object, std::string_view key)
{
    const auto value = text(object, key);
    if (!value || isBlank(*value))
        return std::nullopt;
    return std::string(*value);
}

std::string_view trimmed(std::string_view text)
{
    // Each pass removes one blank character. For a text holding U+3000, a space, "hi" and a line
    // feed, the front loop takes 3 bytes then 1, the back loop takes 1, and "hi" is left.
    while (const std::size_t length = blankAtStart(text))
        text.remove_prefix(length);
    while (const std::size_t length = blankAtEnd(text))
        text.remove_suffix(length);
    return text;
}

std::optional<TranscriptItem> usage(Value counts, std::initializer_list<std::string_view> keys, Value record)
{
    for (const auto key : keys) {
        // Only the first key that holds an integer counts. A count below 1 there gives no usage
        // rather than trying later keys: with keys {a, b}, a = 0 and b = 5, the result is none.
        if (const auto count = integer(counts, key)) {
            if (*count < 1)
                return std::nullopt;
            return TranscriptItem::usage(*count, string(record, "model"));
        }
    }
    return std::nullopt;
}

TranscriptItem toolUse(std::string name, const nlohmann::json* input)
{
    // A call with no input is described from an empty object, so keyed rows fall back to the
    // display name.
    static const nlohmann::json empty = nlohmann::json::object();
    auto activity = ToolActivity::describe(name, input ? *input : empty);
    return TranscriptItem::assistantToolUse(std::move(name), std::move(activity));
}

TranscriptItem toolUse(std::string name, std::optional<Value> input)
{
    if (!input)
        return toolUse(std::move(name), nullptr);
    // The tree lives until this call returns, which is as long as the pointer passed on is used.
    const auto inputTree = tree(*input);
    return toolUse(std::move(name), &inputTree);
}

TranscriptItem toolUse(std::string name, std::optional<Value> input, Value call, std::string_view idKey)
{
    auto item = toolUse(std::move(name), input);
    // The id is set only when `call` holds a string under idKey; otherwise the item keeps the id
    // it was built with.
    if (auto id = string(call, idKey))
        std::get<TranscriptItem::AssistantToolUse>(item.value).id = std::move(*id);
    return item;
}

void addAnsweredCall(std::vector<std::string>& ids, std::optional<std::string> id)
{
    // A linear search keeps ids in first-seen order and drops repeats.
    if (id && !id->empty() && std::find(ids.begin(), ids.end(), *id) == ids.end())
        ids.push_back(std::move(*id));
}

nlohmann::json tree(Value value)
{
    return FastJson::tree(value);
}

} // namespace velquist::TranscriptFields
