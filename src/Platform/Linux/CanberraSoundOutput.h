#pragma once

#include "Platform/Clock.h"
#include "Platform/Linux/SoundRequestQueue.h"
#include "Platform/SoundOutput.h"

#include <memory>

namespace velquist {

// Sound files played through libcanberra (PulseAudio or ALSA, whichever it finds). Opening the
// sound system and starting a sound may wait on the sound server, so both run on the request
// queue's thread, which keeps a flood of sounds from piling up and a missing device from being
// looked for at every sound.
class CanberraSoundOutput final : public SoundOutput
{
  public:
    explicit CanberraSoundOutput(const Clock& clock);
    // Never waits on the sound server: a sound being started is left to finish on its own.
    ~CanberraSoundOutput() override;
    CanberraSoundOutput(const CanberraSoundOutput&) = delete;
    CanberraSoundOutput& operator=(const CanberraSoundOutput&) = delete;

    bool canPlaySounds() const override;
    void play(const std::string& channel, const std::filesystem::path& file, double volume) override;

    // libcanberra's volume is in decibels; 0 and below is treated as silence by the caller.
    static double decibels(double volume);
    // Waits until every sound asked for so far has been handed to the sound system.
    void waitForQueue();

  private:
    struct Device;

    std::shared_ptr<Device> m_device;
    SoundRequestQueue m_queue;
};

} // namespace velquist
