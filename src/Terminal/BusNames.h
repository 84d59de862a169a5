#pragma once

#include <string_view>

namespace velquist::BusNames {

// Whether `text` is a D-Bus object path ("/", or "/" followed by "/"-separated non-empty elements
// of ASCII letters, digits and "_"). Terminal variables come from an agent's environment: only a
// well-formed path is put into a call.
bool isObjectPath(std::string_view text);
// Whether `text` is a D-Bus bus name: a unique one (":1.42") or a well-known one
// ("org.kde.konsole-4242"), at most 255 characters.
bool isBusName(std::string_view text);

} // namespace velquist::BusNames
