#include "Ingestion/FastJson.h"

#include <cmath>
#include <limits>

namespace velquist::FastJson {

namespace {

enum class Outcome { Parsed, Unsupported };

// A parser's buffers take about 14 bytes for every byte of the text they last held.
constexpr std::size_t kKeptCapacity = 64 * 1024;

// One parser per thread, kept between texts so its buffers are reused. They grow to the longest
// text read and are given back when an ordinary text follows a long one, so a thread keeps at
// most about 1 MiB of them between long texts.
Outcome parseInto(std::string_view text, int depthLimit, simdjson::dom::element& root)
{
    thread_local simdjson::dom::parser parser;
    thread_local int allocatedDepth = 0;
    if (parser.capacity() > kKeptCapacity && text.size() <= kKeptCapacity) {
        parser = simdjson::dom::parser();
        allocatedDepth = 0;
    }
    if (allocatedDepth != depthLimit) {
        if (parser.allocate(std::max<std::size_t>(text.size(), 4096), static_cast<std::size_t>(depthLimit)) !=
            simdjson::SUCCESS)
            return Outcome::Unsupported;
        allocatedDepth = depthLimit;
    }
    // Which valid texts the fast parser cannot hold differs between its releases (a number past
    // 64 bits is a NUMBER_ERROR in some, a BIGINT_ERROR in others), so any text it refuses is
    // left to the ordinary parser, which refuses what is not JSON; nothing valid is lost.
    const auto error = parser.parse(text.data(), text.size(), true).get(root);
    return error ? Outcome::Unsupported : Outcome::Parsed;
}

} // namespace

nlohmann::json tree(simdjson::dom::element element)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::OBJECT: {
        nlohmann::json object = nlohmann::json::object();
        for (auto field : simdjson::dom::object(element))
            object[std::string(field.key)] = tree(field.value);
        return object;
    }
    case Type::ARRAY: {
        nlohmann::json array = nlohmann::json::array();
        for (auto item : simdjson::dom::array(element))
            array.push_back(tree(item));
        return array;
    }
    case Type::STRING:
        return std::string(std::string_view(element));
    case Type::INT64:
        return std::int64_t(element);
    case Type::UINT64:
        return std::uint64_t(element);
    case Type::DOUBLE:
        return double(element);
    case Type::BOOL:
        return bool(element);
    case Type::NULL_VALUE:
        return nullptr;
    }
    return nullptr;
}

std::optional<nlohmann::json> parse(std::string_view text, int depthLimit)
{
    simdjson::dom::element root;
    switch (parseInto(text, depthLimit, root)) {
    case Outcome::Parsed:
        return tree(root);
    case Outcome::Unsupported:
        break;
    }
    return Json::parse(text, depthLimit);
}

std::optional<simdjson::dom::element> document(std::string_view text, int depthLimit)
{
    simdjson::dom::element root;
    switch (parseInto(text, depthLimit, root)) {
    case Outcome::Parsed:
        return root;
    case Outcome::Unsupported:
        break;
    }
    // Rare: the ordinary parser reads the text, and its tree, whose numbers all fit, is read again.
    const auto value = Json::parse(text, depthLimit);
    if (!value)
        return std::nullopt;
    if (parseInto(Json::dump(*value), depthLimit, root) != Outcome::Parsed)
        return std::nullopt;
    return root;
}

Element emptyObject()
{
    // A document of its own that nothing parses into again, so it is only ever read.
    static simdjson::dom::parser parser;
    static const Element object = parser.parse(std::string_view("{}")).value();
    return object;
}

std::optional<Element> member(Element object, std::string_view key)
{
    simdjson::dom::object fields;
    if (object.get_object().get(fields) != simdjson::SUCCESS)
        return std::nullopt;
    std::optional<Element> found;
    for (const auto field : fields) {
        if (field.key == key)
            found = field.value;
    }
    return found;
}

std::optional<std::string_view> text(Element object, std::string_view key)
{
    const auto value = member(object, key);
    std::string_view result;
    if (!value || value->get_string().get(result) != simdjson::SUCCESS)
        return std::nullopt;
    return result;
}

std::optional<std::string> string(Element object, std::string_view key)
{
    if (const auto value = text(object, key))
        return std::string(*value);
    return std::nullopt;
}

std::optional<std::int64_t> integer(Element object, std::string_view key)
{
    const auto value = member(object, key);
    if (!value)
        return std::nullopt;
    // A number too large for 64 bits arrives as a double, so every case is one of these.
    switch (value->type()) {
    case simdjson::dom::element_type::INT64:
        return std::int64_t(*value);
    case simdjson::dom::element_type::UINT64: {
        const auto number = std::uint64_t(*value);
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(number);
        return std::nullopt;
    }
    case simdjson::dom::element_type::DOUBLE: {
        const double number = double(*value);
        // Both bounds exactly representable; the upper one is 2^63 itself, so it is excluded.
        if (std::trunc(number) == number && number >= -9223372036854775808.0 &&
            number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<bool> boolean(Element object, std::string_view key)
{
    const auto value = member(object, key);
    bool result = false;
    if (!value || value->get_bool().get(result) != simdjson::SUCCESS)
        return std::nullopt;
    return result;
}

} // namespace velquist::FastJson
