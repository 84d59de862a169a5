#include "App/Shutdown.h"

#include "Shared/Log.h"
#include "Shared/LogOutput.h"

#include <QCoreApplication>
#include <cstdlib>

namespace velquist {

namespace {

// What `exit` runs; the C library takes a plain function.
std::function<void()>& lastSave()
{
    static std::function<void()> save;
    return save;
}

} // namespace

Shutdown::Shutdown(std::chrono::milliseconds deadline) : m_deadline(deadline)
{
    m_thread = std::thread([this] { wait(); });
}

Shutdown::~Shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_over = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void Shutdown::request()
{
    arm();
    // Unlike quit, exit asks no window whether it may close.
    QCoreApplication::exit(0);
}

void Shutdown::arm()
{
    {
        std::lock_guard lock(m_mutex);
        m_armed = true;
    }
    m_changed.notify_all();
}

void Shutdown::saveOnExit(std::function<void()> save)
{
    static const bool registered = std::atexit(runPendingSave) == 0;
    if (registered)
        lastSave() = std::move(save);
}

void Shutdown::disarmSave()
{
    lastSave() = nullptr;
}

void Shutdown::runPendingSave()
{
    if (auto save = std::exchange(lastSave(), nullptr))
        save();
}

void Shutdown::wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_armed || m_over; });
    if (m_over)
        return;
    if (m_changed.wait_for(lock, m_deadline, [this] { return m_over; }))
        return;
    Log::warning("app", "shutdown did not finish in time; ending the process");
    // The state was saved at the start of the shutdown; what hangs is only being torn down.
    std::_Exit(0);
}

} // namespace velquist
