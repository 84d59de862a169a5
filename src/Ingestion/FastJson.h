#pragma once

#include "Shared/Json.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>

namespace velquist::FastJson {

// `Json::parse` for hot paths (transcript lines): a vectorised parser validates and reads the text,
// then the tree is built from it. Same answers as `Json::parse`: none for malformed text, invalid
// UTF-8 or nesting deeper than `depthLimit`. A text the fast parser refuses (integers past 64 bits
// among them) is read by the ordinary parser. Thread-safe (one parser per thread).
std::optional<nlohmann::json> parse(std::string_view text, int depthLimit = Json::kMaxDepth);

// The same text accepted and refused, read in place with no tree built: the document lives in
// this thread's parser and stays valid until the next `document` or `parse` on the same thread.
// A number past 64 bits is held as the nearest double, as the ordinary parser holds it.
std::optional<simdjson::dom::element> document(std::string_view text, int depthLimit = Json::kMaxDepth);

// `element` as a tree. The element is at most the depth limit deep, so the recursion is bounded.
nlohmann::json tree(simdjson::dom::element element);

// Reading a document in place. Each answers none for a missing key, a value of another type or
// an `object` that is not an object.
using Element = simdjson::dom::element;
// An empty object, valid for the whole run on every thread.
Element emptyObject();
// The member under `key`; the last one where the key is repeated, as a tree parser keeps it.
std::optional<Element> member(Element object, std::string_view key);
// The string under `key`, in place (valid as long as the document).
std::optional<std::string_view> text(Element object, std::string_view key);
// The string under `key`, copied.
std::optional<std::string> string(Element object, std::string_view key);
// The number under `key` when its value is integral and fits; booleans are not numbers.
std::optional<std::int64_t> integer(Element object, std::string_view key);
std::optional<bool> boolean(Element object, std::string_view key);

} // namespace velquist::FastJson
