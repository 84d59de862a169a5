/*
 * Loads the sound preferences once, at construction, from one stored JSON object and keeps them in
 * members that start at their defaults. Every setter goes through assign, which stores the value,
 * rewrites the whole object and emits changed only on a real difference. choice falls back to an
 * event's default. isQuietNow turns the clock's local time into minutes and tests the quiet
 * window.
 */
#include "Sound/SoundSettings.h"

#include "Core/StoredSettings.h"
#include "Platform/UserDefaults.h"
#include "Shared/Log.h"

#include <cmath>
#include <ctime>

namespace velquist {

namespace {

constexpr int minutesPerDay = 24 * 60;

// Accepts only integers from 0 to 1439. A float such as 60.0, a negative value or 1440 gives none,
// so the caller keeps its current value.
std::optional<int> minutesOfDay(const nlohmann::json& value)
{
    if (!value.is_number_integer())
        return std::nullopt;
    const auto minutes = value.get<std::int64_t>();
    if (minutes < 0 || minutes >= minutesPerDay)
        return std::nullopt;
    return static_cast<int>(minutes);
}

} // namespace

// The member initializers run before load, so the defaults are in place and stored values override
// only the keys that pass load's checks.
SoundSettings::SoundSettings(UserDefaults& defaults, const Clock& clock, SoundTheme theme, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_clock(clock), m_theme(std::move(theme))
{
    load();
}

// Each key stands on its own: one the user's file holds in a shape we do not know falls back to
// its default without taking the others with it. A sound name is taken only when the catalog
// offers it, so a stored value can never point playback at an arbitrary file.
void SoundSettings::load()
{
    // A missing value, or one that is not an object, leaves every default in place.
    const auto stored = StoredSettings::soundSettings.stored(m_defaults);
    if (!stored || !stored->is_object())
        return;
    const nlohmann::json& object = *stored;
    auto member = [&](const char* name) -> const nlohmann::json* {
        const auto found = object.find(name);
        return found == object.end() ? nullptr : &*found;
    };
    if (const auto* value = member("isEnabled"); value && value->is_boolean())
        m_isEnabled = value->get<bool>();
    if (const auto* value = member("volume");
        value && value->is_number() && std::isfinite(value->get<double>()))
        m_volume = value->get<double>();
    if (const auto* value = member("quietHoursEnabled"); value && value->is_boolean())
        m_quietHoursEnabled = value->get<bool>();
    // A present but invalid value keeps the current value and the load goes on.
    if (const auto* value = member("quietStartMinutes"))
        m_quietStartMinutes = minutesOfDay(*value).value_or(m_quietStartMinutes);
    if (const auto* value = member("quietEndMinutes"))
        m_quietEndMinutes = minutesOfDay(*value).value_or(m_quietEndMinutes);
    if (const auto* value = member("choices"); value && value->is_object()) {
        // Computed once for all stored choices instead of once per entry.
        const auto systemNames = SoundCatalog::system(m_theme);
        for (const auto& [name, json] : value->items()) {
            const auto event = soundEventFromString(name);
            const auto choice = SoundChoice::fromJson(json);
            // All three checks must pass. An unknown event name, an unparsable choice or one the
            // catalog lacks is logged and skipped, which leaves that event on its default.
            if (event && choice && SoundCatalog::contains(*choice, systemNames))
                m_choices[*event] = *choice;
            else
                Log::debug("sound", "ignoring stored choice for " + name);
        }
    }
}

void SoundSettings::save()
{
    // An empty map still writes an empty object, so "choices" is always in what is stored.
    nlohmann::json choices = nlohmann::json::object();
    for (const auto& [event, choice] : m_choices)
        choices[std::string(toString(event))] = choice.toJson();
    // The whole object is written on every save, so each setter persists all six keys, not just
    // the one it changed.
    StoredSettings::soundSettings.write(m_defaults, {{"isEnabled", m_isEnabled},
                                                     {"volume", m_volume},
                                                     {"choices", std::move(choices)},
                                                     {"quietHoursEnabled", m_quietHoursEnabled},
                                                     {"quietStartMinutes", m_quietStartMinutes},
                                                     {"quietEndMinutes", m_quietEndMinutes}});
}

template <typename T> void SoundSettings::assign(T& field, T value)
{
    // Compared before the move, since afterwards field already equals value. Only operator== is
    // needed from T.
    const bool differs = !(field == value);
    field = std::move(value);
    save();
    if (differs)
        Q_EMIT changed();
}

void SoundSettings::setEnabled(bool value)
{
    assign(m_isEnabled, value);
}

void SoundSettings::setVolume(double value)
{
    // NaN or infinity is dropped: nothing is saved and no signal fires.
    if (std::isfinite(value))
        assign(m_volume, value);
}

void SoundSettings::setChoices(Choices value)
{
    assign(m_choices, std::move(value));
}

void SoundSettings::setQuietHoursEnabled(bool value)
{
    assign(m_quietHoursEnabled, value);
}

void SoundSettings::setQuietStartMinutes(int value)
{
    assign(m_quietStartMinutes, value);
}

void SoundSettings::setQuietEndMinutes(int value)
{
    assign(m_quietEndMinutes, value);
}

void SoundSettings::setChoice(const SoundChoice& choice, SoundEvent event)
{
    // Copies the map so the change goes through setChoices and assign, which compares the old and
    // new maps as a whole to decide on changed.
    Choices next = m_choices;
    next[event] = choice;
    setChoices(std::move(next));
}

SoundChoice SoundSettings::choice(SoundEvent event) const
{
    const auto found = m_choices.find(event);
    return found == m_choices.end() ? SoundChoice::defaultFor(event) : found->second;
}

bool SoundSettings::isQuietNow() const
{
    if (!m_quietHoursEnabled)
        return false;
    // Only the hour and minute of the local time count; seconds are dropped.
    const std::time_t now = std::chrono::system_clock::to_time_t(m_clock.now());
    std::tm local{};
    // If the local time cannot be computed, the moment is treated as midnight, minute 0.
    if (!::localtime_r(&now, &local))
        return isQuietAt(0, m_quietStartMinutes, m_quietEndMinutes);
    return isQuietAt(local.tm_hour * 60 + local.tm_min, m_quietStartMinutes, m_quietEndMinutes);
}

// Example: start 1380 and end 480 wrap, so minute 60 is quiet (60 < 480) and minute 600 is not.
// With start 480 and end 1380, minute 600 is quiet.
bool SoundSettings::isQuietAt(int minutes, int start, int end)
{
    if (start == end)
        return false;
    if (start < end)
        return start <= minutes && minutes < end;
    return minutes >= start || minutes < end;
}

} // namespace velquist
