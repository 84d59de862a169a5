/*
 * Plays the sound chosen for an event, or a fixed interface sound, through SoundOutput. Both are
 * silenced when sounds are disabled or a quiet period is on, while previews play regardless.
 * playChoice sends a theme sound to playEvent once the current theme lists its name, and a
 * built-in sound to play with a file under the built-in folder. Found files and confirmed theme
 * names are cached for the player's lifetime and not checked again.
 */
#include "Sound/SoundPlayer.h"

#include "Core/PrivacyGuard.h"
#include "Platform/SoundOutput.h"
#include "Shared/Log.h"
#include "Sound/SoundSettings.h"

#include <algorithm>
#include <cstdio>

namespace velquist {

namespace {

bool isRegularFile(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::string label(const SoundChoice& choice)
{
    if (const auto* builtIn = std::get_if<SoundChoice::BuiltIn>(&choice.value)) {
        std::string name = builtIn->name;
        // "ask" reads "Ask"; a theme sound keeps its name and gains " (system)".
        if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
        return name;
    }
    if (const auto* system = std::get_if<SoundChoice::System>(&choice.value))
        return system->name + " (system)";
    return "Off";
}

} // namespace

SoundPlayer::SoundPlayer(SoundSettings& settings, SoundOutput& output, std::filesystem::path builtInFolder)
    : m_settings(settings), m_output(output), m_builtInFolder(std::move(builtInFolder))
{
}

void SoundPlayer::setPrivacy(const PrivacyGuard* privacy)
{
    m_privacy = privacy;
}

void SoundPlayer::play(SoundEvent event)
{
    if (!m_settings.isEnabled() || m_settings.isQuietNow())
        return;
    playChoice(m_settings.choice(event));
}

void SoundPlayer::play(InterfaceSound sound)
{
    if (!m_settings.isEnabled() || m_settings.isQuietNow())
        return;
    // The privacy guard silences interface sounds only; with no guard set, nothing is checked.
    if (m_privacy && m_privacy->isActive())
        return;
    playChoice(SoundChoice::builtIn(std::string(builtInName(sound))));
}

void SoundPlayer::preview(const SoundChoice& choice)
{
    playChoice(choice);
}

void SoundPlayer::playChoice(const SoundChoice& choice)
{
    // A stored 1.3 plays and logs as 1.00; the text holds two decimals for the log only.
    const double volume = std::clamp(m_settings.volume(), 0.0, 1.0);
    char level[16];
    std::snprintf(level, sizeof level, "%.2f", volume);
    // The cache key is the channel: the same sound restarts instead of overlapping itself.
    if (const auto* system = std::get_if<SoundChoice::System>(&choice.value)) {
        if (!themeOffers(system->name)) {
            Log::debug("sound", "missing system sound " + system->name);
            return;
        }
        Log::debug("sound", "playing " + label(choice) + " at " + level);
        m_output.playEvent("system:" + system->name, m_settings.theme().name(), system->name, volume);
        return;
    }
    // resolve gives none for an off choice, so it plays and logs nothing.
    const auto file = resolve(choice);
    if (!file)
        return;
    Log::debug("sound", "playing " + label(choice) + " at " + level);
    // resolve gives a file only for a BuiltIn choice, so std::get finds that alternative here.
    m_output.play("builtin:" + std::get<SoundChoice::BuiltIn>(choice.value).name, *file, volume);
}

// Built-in names are looked up only among the catalog's sounds, so no stored or given name can
// reach a file outside our sound folder.
std::optional<std::filesystem::path> SoundPlayer::resolve(const SoundChoice& choice)
{
    const auto* builtIn = std::get_if<SoundChoice::BuiltIn>(&choice.value);
    if (!builtIn)
        return std::nullopt;
    const std::string key = "builtin:" + builtIn->name;
    // Only successful lookups are stored, so a missing file is looked for again on each play.
    if (const auto cached = m_cache.find(key); cached != m_cache.end())
        return cached->second;
    const auto file = m_builtInFolder / (builtIn->name + ".wav");
    // isBuiltInSound also accepts "welcome", which the offered list leaves out.
    if (!SoundCatalog::isBuiltInSound(builtIn->name) || !isRegularFile(file)) {
        Log::debug("sound", "missing built-in " + builtIn->name + ".wav");
        return std::nullopt;
    }
    return m_cache[key] = file;
}

bool SoundPlayer::themeOffers(const std::string& name)
{
    // A name confirmed once stays confirmed without asking the theme again.
    if (m_offered.contains(name))
        return true;
    const auto names = SoundCatalog::system(m_settings.theme());
    if (std::ranges::find(names, name) == names.end())
        return false;
    m_offered.insert(name);
    return true;
}

} // namespace velquist
