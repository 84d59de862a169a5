/*
 * Converts a sound choice to and from a JSON object with one member named after its case, picks
 * the sound each event plays by default, and answers the catalog's questions. Those questions are
 * which built-in names exist, which theme sounds suit an event, how a name reads, and whether a
 * stored choice still names a sound the catalog offers. fromJson reads back the shapes toJson
 * writes, but leaves checking a name against the catalog to contains.
 */
#include "Sound/SoundChoice.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace velquist {

SoundChoice SoundChoice::defaultFor(SoundEvent event)
{
    switch (event) {
    case SoundEvent::permission:
    case SoundEvent::question:
        return builtIn("ask");
    case SoundEvent::done:
        return builtIn("done");
    case SoundEvent::start:
        return off();
    }
    // Reached only for a value that none of the cases names.
    return off();
}

nlohmann::json SoundChoice::toJson() const
{
    if (const auto* builtIn = std::get_if<BuiltIn>(&value))
        return {{"builtIn", {{"_0", builtIn->name}}}};
    if (const auto* system = std::get_if<System>(&value))
        return {{"system", {{"_0", system->name}}}};
    return {{"off", nlohmann::json::object()}};
}

std::optional<SoundChoice> SoundChoice::fromJson(const nlohmann::json& json)
{
    // Exactly one member: {} and {"off":{},"system":{"_0":"bell"}} both give none.
    if (!json.is_object() || json.size() != 1)
        return std::nullopt;
    // The iterator, not a binding to items(): that proxy's entries die with the statement.
    const auto entry = json.begin();
    const std::string& name = entry.key();
    const nlohmann::json& payload = entry.value();
    if (!payload.is_object())
        return std::nullopt;
    // Off is taken before the "_0" lookup, so its payload's members are never examined:
    // {"off":{"x":1}} still reads as off.
    if (name == "off")
        return off();
    if (name != "builtIn" && name != "system")
        return std::nullopt;
    const auto found = payload.find("_0");
    // The payload must be exactly {"_0": string}; {"_0":"ask","x":1} or {"_0":3} gives none.
    if (payload.size() != 1 || found == payload.end() || !found->is_string())
        return std::nullopt;
    // The name is not checked against any catalog here, so an unknown built-in name still parses.
    return name == "builtIn" ? builtIn(found->get<std::string>()) : system(found->get<std::string>());
}

namespace SoundCatalog {

const std::vector<std::string>& builtIn()
{
    // Omits "welcome", which isBuiltInSound accepts on its own.
    static const std::vector<std::string> names{"ask", "done", "tap"};
    return names;
}

bool isBuiltInSound(std::string_view name)
{
    return name == "welcome" || std::ranges::find(builtIn(), name) != builtIn().end();
}

std::vector<std::string> system(const SoundTheme& theme)
{
    return theme.eventNames();
}

std::vector<std::string> eventSounds(const std::vector<std::string>& names,
                                     const std::vector<std::string>& kept)
{
    // The freedesktop theme's alert-like sounds; other themes use the same names.
    static constexpr std::array<std::string_view, 14> alerts{"alarm-clock-elapsed", "bell",
                                                             "camera-shutter",      "complete",
                                                             "dialog-error",        "dialog-information",
                                                             "dialog-warning",      "message",
                                                             "message-new-instant", "phone-incoming-call",
                                                             "service-login",       "service-logout",
                                                             "window-attention",    "window-question"};
    std::vector<std::string> offered;
    // The result follows the order of `names`, and a kept name the theme lacks is never added:
    // names {"bell","speaker-test","x"} with kept {"x","y"} gives {"bell","x"}.
    for (const std::string& name : names) {
        if (std::ranges::find(alerts, name) != alerts.end() || std::ranges::find(kept, name) != kept.end())
            offered.push_back(name);
    }
    return offered;
}

std::string readableName(std::string_view name)
{
    std::string text(name);
    // Both separators become spaces, and only an ASCII lowercase first letter is raised:
    // "sound_theme-x" reads "Sound theme x".
    for (char& c : text) {
        if (c == '-' || c == '_')
            c = ' ';
    }
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
        text.front() = char(text.front() - 'a' + 'A');
    return text;
}

bool contains(const SoundChoice& choice, const std::vector<std::string>& systemNames)
{
    // Checked against the offered list, so a built-in "welcome" choice counts as absent.
    if (const auto* builtIn = std::get_if<SoundChoice::BuiltIn>(&choice.value))
        return std::ranges::find(SoundCatalog::builtIn(), builtIn->name) != SoundCatalog::builtIn().end();
    if (const auto* system = std::get_if<SoundChoice::System>(&choice.value))
        return std::ranges::find(systemNames, system->name) != systemNames.end();
    return true;
}

} // namespace SoundCatalog

} // namespace velquist
