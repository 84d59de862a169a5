#pragma once

#include "Actions/TapSound.h"
#include "Core/PrivacyGuard.h"
#include "Core/SoundSink.h"
#include "Sound/SoundChoice.h"

#include <QPointer>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace velquist {

class SoundOutput;
class SoundSettings;

// Plays event sounds, interface sounds and the settings window's previews with the user's sound
// settings. Built-in sounds are files of our resource folder; system sounds are played by their
// name from the user's sound theme, which the sound system looks up. Main thread.
class SoundPlayer final : public SoundSink, public TapSound
{
  public:
    // `builtInFolder` holds "<name>.wav" for each built-in sound.
    SoundPlayer(SoundSettings& settings, SoundOutput& output, std::filesystem::path builtInFolder);

    // Interface sounds stay silent while privacy mode is on; none means never private.
    void setPrivacy(const PrivacyGuard* privacy);

    void play(SoundEvent event) override;
    void play(InterfaceSound sound) override;
    // The dispatcher's confirmation of a button.
    void playTap() override { play(InterfaceSound::tap); }
    // Plays `choice` now, whatever the switches say.
    void preview(const SoundChoice& choice);

    // The file a built-in choice plays, or none when the choice is another or the sound cannot be
    // found.
    std::optional<std::filesystem::path> resolve(const SoundChoice& choice);
    // Whether the user's sound theme has the sound `name`.
    bool themeOffers(const std::string& name);

  private:
    void playChoice(const SoundChoice& choice);

    SoundSettings& m_settings;
    SoundOutput& m_output;
    const std::filesystem::path m_builtInFolder;
    QPointer<const PrivacyGuard> m_privacy;
    // Found built-in sounds by name, and names the theme was found to have; a sound not found is
    // looked up again.
    std::map<std::string, std::filesystem::path> m_cache;
    std::set<std::string> m_offered;
};

} // namespace velquist
