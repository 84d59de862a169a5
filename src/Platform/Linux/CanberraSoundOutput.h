#pragma once

#include "Platform/Clock.h"
#include "Platform/Linux/SoundRequestQueue.h"
#include "Platform/SoundOutput.h"

#include <memory>

namespace velquist {

// Sound files and the sound theme's sounds played through libcanberra (PulseAudio or ALSA, whichever it
// finds). Opening the sound system and starting a sound may wait on the sound server, so both run on the
// request queue's thread, which keeps a flood of sounds from piling up and a missing device from being looked
// for at every sound.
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
    void playEvent(const std::string& channel, const std::string& theme, const std::string& event,
                   double volume) override;

    // libcanberra's volume is in decibels; 0 and below is treated as silence by the caller.
    static double decibels(double volume);
    // Whom a failed start (a libcanberra error) is the fault of. libcanberra says "not found" also
    // when it finds no device, so that counts against the file only when it cannot be read.
    enum class Fault { file, device };
    static Fault faultOf(int error, bool fileReadable);
    // Waits until every sound asked for so far has been handed to the sound system.
    void waitForQueue();

  private:
    struct Device;

    std::shared_ptr<Device> m_device;
    SoundRequestQueue m_queue;
};

} // namespace velquist
