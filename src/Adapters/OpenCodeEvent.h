#pragma once

#include "Adapters/OpenCodeUpdate.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace velquist::OpenCodeEvent {

// The update one event's JSON text carries, from either API: the payload sits under "data" on
// "/api/event" and under "properties" on "/event". None for anything not recognised (malformed
// JSON, another event type, a required key missing or of another type). Pure and thread-safe.
std::optional<OpenCodeUpdate> parse(std::string_view bytes);

// The requests a server lists as waiting: a JSON array (or, on "/api", an object holding it under
// "data") of permissions or of questions, each shaped as the payload of its "asked" event. Elements
// that are not such a request are skipped. None when the body is not such a list.
std::optional<std::vector<OpenCodeUpdate>> pendingRequests(std::string_view bytes, bool questions,
                                                           OpenCodeApi api);

// A session as the server describes it at "/session/<id>" (on "/api", under "data"): an upsert with
// its folder and title. None when the body is not a session.
std::optional<OpenCodeUpdate> sessionDescribed(std::string_view bytes);

// The tokens a conversation occupies: input plus cache reads and writes (or a plain cache count).
// Output and reasoning are not counted. Never negative, never overflows.
std::int64_t contextFill(const nlohmann::json& tokens);

} // namespace velquist::OpenCodeEvent
