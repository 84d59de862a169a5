#pragma once

#include "Platform/SoundOutput.h"

#include <vector>

namespace velquist::test {

// Notes every file or theme sound it was asked to play, with its channel and volume.
class RecordingSoundOutput final : public SoundOutput
{
  public:
    struct Played
    {
        std::string channel;
        std::filesystem::path file;
        double volume = 0;
        // For a sound of the theme, in place of a file.
        std::string theme = {};
        std::string event = {};
    };

    bool canPlaySounds() const override { return true; }
    void play(const std::string& channel, const std::filesystem::path& file, double volume) override
    {
        m_played.push_back({channel, file, volume});
    }
    void playEvent(const std::string& channel, const std::string& theme, const std::string& event,
                   double volume) override
    {
        m_played.push_back({channel, {}, volume, theme, event});
    }

    const std::vector<Played>& played() const { return m_played; }

  private:
    std::vector<Played> m_played;
};

} // namespace velquist::test
