#include "Platform/Linux/CanberraSoundOutput.h"

#include "Shared/Log.h"

#include <canberra.h>
#include <cmath>
#include <cstdio>
#include <map>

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
        if (context)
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
        const int result = ca_context_play(context, id, CA_PROP_MEDIA_FILENAME, request.file.c_str(),
                                           CA_PROP_CANBERRA_VOLUME, level, CA_PROP_CANBERRA_CACHE_CONTROL,
                                           "volatile", nullptr);
        if (result == CA_SUCCESS)
            return true;
        // A file that cannot be played is that file's fault; anything else means no device.
        const bool fileFault = result == CA_ERROR_NOTFOUND || result == CA_ERROR_CORRUPT ||
                               result == CA_ERROR_NOTSUPPORTED || result == CA_ERROR_TOOBIG ||
                               result == CA_ERROR_INVALID;
        if (fileFault) {
            Log::debug("sound", "could not play " + request.file.string() + ": " + ca_strerror(result));
            return true;
        }
        if (!missingTold)
            Log::system(std::string("Velquist: no sound device: ") + ca_strerror(result) +
                        "; sounds are not tried again for a minute");
        missingTold = true;
        return false;
    }

    ca_context* context = nullptr;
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

void CanberraSoundOutput::waitForQueue()
{
    m_queue.waitUntilIdle();
}

} // namespace velquist
