#include "Platform/Linux/CanberraSoundOutput.h"

#include "Shared/Log.h"
#include "Shared/LogOutput.h"

#include <canberra.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <thread>
#include <unistd.h>

namespace velquist {

// The libcanberra context and its channel ids, used only on the queue's thread once made; shared
// with it so a sound left playing at exit still has them.
struct CanberraSoundOutput::Device
{
    Device()
    {
        if (ca_context_create(&context) != CA_SUCCESS) {
            context = nullptr;
            return;
        }
        ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Velquist", CA_PROP_APPLICATION_ID,
                                "velquist", nullptr);
    }
    ~Device()
    {
        if (!context)
            return;
        // libcanberra's ALSA backend plays each sound on a thread of its own, which can still be
        // finishing when the context is destroyed; a process that then exits crashed now and then
        // (about one exit in thirty on a loaded machine, with ALSA's null device). A sound started
        // lately is cancelled, which wakes its thread, and given a moment to end first.
        if (lastPlay && std::chrono::steady_clock::now() - *lastPlay < kLongestSound) {
            for (const auto& [channel, id] : channels)
                ca_context_cancel(context, id);
            std::this_thread::sleep_for(kThreadsEnd);
        }
        ca_context_destroy(context);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool play(const SoundRequestQueue::Request& request)
    {
        auto [entry, added] = channels.try_emplace(request.channel, nextId);
        if (added)
            ++nextId;
        const std::uint32_t id = entry->second;
        ca_context_cancel(context, id);
        char level[32];
        std::snprintf(level, sizeof level, "%.2f", decibels(std::min(request.volume, 1.0)));
        // A theme's sound goes by its name, so libcanberra finds it in the user's theme, in the
        // themes that one inherits and in the fallback theme, in the format it prefers.
        const bool themed = !request.event.empty();
        const int result = themed ? ca_context_play(context, id, CA_PROP_EVENT_ID, request.event.c_str(),
                                                    CA_PROP_CANBERRA_XDG_THEME_NAME, request.theme.c_str(),
                                                    CA_PROP_CANBERRA_VOLUME, level, nullptr)
                                  : ca_context_play(context, id, CA_PROP_MEDIA_FILENAME, request.file.c_str(),
                                                    CA_PROP_CANBERRA_VOLUME, level,
                                                    CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
        if (result == CA_SUCCESS) {
            lastPlay = std::chrono::steady_clock::now();
            return true;
        }
        // A theme without the sound is no fault of the device.
        const bool found = themed ? result != CA_ERROR_NOTFOUND : ::access(request.file.c_str(), R_OK) == 0;
        if (faultOf(result, found) == Fault::file) {
            const std::string what =
                themed ? request.theme + " sound " + request.event : request.file.string();
            Log::debug("sound", "could not play " + what + ": " + ca_strerror(result));
            return true;
        }
        if (!missingTold)
            Log::warning("sound", std::string("no sound device to play on (libcanberra: ") +
                                      ca_strerror(result) + "); sounds are tried again in a minute");
        missingTold = true;
        return false;
    }

    // Longer than any sound the application plays, and how long a cancelled sound's thread is given
    // to return.
    static constexpr std::chrono::seconds kLongestSound{30};
    static constexpr std::chrono::milliseconds kThreadsEnd{50};

    ca_context* context = nullptr;
    std::optional<std::chrono::steady_clock::time_point> lastPlay;
    std::map<std::string, std::uint32_t> channels;
    std::uint32_t nextId = 1;
    bool missingTold = false;
};

CanberraSoundOutput::CanberraSoundOutput(const Clock& clock)
    : m_device(std::make_shared<Device>()),
      m_queue(clock, [device = m_device](const SoundRequestQueue::Request& request) {
          return device->play(request);
      })
{
}

CanberraSoundOutput::Fault CanberraSoundOutput::faultOf(int error, bool fileReadable)
{
    if (error == CA_ERROR_NOTFOUND)
        return fileReadable ? Fault::device : Fault::file;
    const bool fileFault = error == CA_ERROR_CORRUPT || error == CA_ERROR_NOTSUPPORTED ||
                           error == CA_ERROR_TOOBIG || error == CA_ERROR_INVALID;
    return fileFault ? Fault::file : Fault::device;
}

CanberraSoundOutput::~CanberraSoundOutput()
{
    m_queue.stop();
}

bool CanberraSoundOutput::canPlaySounds() const
{
    return m_device->context != nullptr;
}

double CanberraSoundOutput::decibels(double volume)
{
    return 20.0 * std::log10(volume);
}

void CanberraSoundOutput::play(const std::string& channel, const std::filesystem::path& file, double volume)
{
    if (!m_device->context || !(volume > 0.0))
        return;
    m_queue.push({channel, file, volume});
}

void CanberraSoundOutput::playEvent(const std::string& channel, const std::string& theme,
                                    const std::string& event, double volume)
{
    if (!m_device->context || !(volume > 0.0))
        return;
    m_queue.push({channel, {}, volume, theme, event});
}

void CanberraSoundOutput::waitForQueue()
{
    m_queue.waitUntilIdle();
}

} // namespace velquist
