/*
 * Keeps the compositor's view of the active window current from a worker thread. The window
 * system's change signal sets a pending flag under the mutex; the thread wakes, asks the
 * compositor and publishes the window id and pid it got. Activation requests travel the same way
 * and are handled before any read. An unanswered read queues askAgainLater onto this object's
 * thread, which after the delay sets the flag again.
 */
#include "Platform/Linux/CompositorFrontmostApplication.h"

#include "Platform/WindowSystem.h"

#include <QPointer>
#include <QTimer>
#include <utility>

namespace velquist {

CompositorFrontmostApplication::CompositorFrontmostApplication(WindowSystem& windows, Later later,
                                                               QObject* parent)
    : QObject(parent), m_windows(windows), m_later(std::move(later))
{
    // When the window system cannot watch the active window no thread starts, so canTellFrontmost
    // stays false and activate does nothing.
    if (!m_windows.canWatchActiveWindow())
        return;
    connect(&m_windows, &WindowSystem::activeWindowChanged, this,
            &CompositorFrontmostApplication::requestRead);
    // m_pending starts true, so the thread's first pass reads the active window at once without
    // waiting for a change.
    m_thread = std::thread([this] { run(); });
}

CompositorFrontmostApplication::~CompositorFrontmostApplication()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex so the thread's wait predicate cannot miss it between its check and
        // its sleep.
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

bool CompositorFrontmostApplication::canTellFrontmost() const
{
    return m_thread.joinable();
}

void CompositorFrontmostApplication::activate(std::uint32_t window)
{
    if (!window || !m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_activation = window;
    }
    m_wake.notify_one();
}

void CompositorFrontmostApplication::requestRead()
{
    {
        std::lock_guard lock(m_mutex);
        // A reported change starts a fresh budget of asks again.
        m_asksAgain = 0;
    }
    read();
}

void CompositorFrontmostApplication::read()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
    }
    m_wake.notify_one();
}

void CompositorFrontmostApplication::askAgainLater()
{
    // Only one delayed read waits at a time; requests while one is armed are dropped.
    if (std::exchange(m_askAgainArmed, true))
        return;
    // QPointer lets the delayed call notice that the object was destroyed before it ran.
    auto ask = [self = QPointer(this)] {
        if (!self)
            return;
        self->m_askAgainArmed = false;
        self->read();
    };
    if (m_later)
        m_later(askAgainAfter, std::move(ask));
    else
        QTimer::singleShot(askAgainAfter, this, std::move(ask));
}

void CompositorFrontmostApplication::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_activation || m_stopping; });
        if (m_stopping)
            return;
        // Activation comes before any read; the mutex is released during the call so new requests
        // can be queued meanwhile.
        if (const std::uint32_t window = std::exchange(m_activation, 0)) {
            lock.unlock();
            m_windows.activate(window);
            lock.lock();
            continue;
        }
        // Changes that come while the compositor answers are folded into one more read.
        m_pending = false;
        lock.unlock();
        const ActiveWindowAnswer answer = m_windows.askActiveWindow();
        if (answer.answered)
            publish(answer.window ? answer.window->id : 0, answer.window ? answer.window->pid : 0);
        lock.lock();
        if (answer.answered) {
            m_asksAgain = 0;
        } else if (!m_pending && m_asksAgain < maxAsksAgain) {
            ++m_asksAgain;
            // Queued so askAgainLater and its m_askAgainArmed flag are touched on the object's
            // thread, not on this worker.
            QMetaObject::invokeMethod(this, &CompositorFrontmostApplication::askAgainLater,
                                      Qt::QueuedConnection);
        }
    }
}

} // namespace velquist
