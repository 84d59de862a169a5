/*
 * Waiting helpers for tests. One runs the Qt event loop until a condition holds; one sleeps and
 * polls without handling events; one runs the loop for a fixed time. The drain functions empty
 * thread pools and deliver what their work posted back.
 */
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <algorithm>
#include <thread>

namespace velquist::test {

// Checks the condition before each pass, so a condition that already holds returns at once. Each
// pass handles events for at most 5 ms, then sleeps 1 ms.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool pollUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last check after the deadline, so a condition that became true during the final sleep
    // still counts.
    return condition();
}

void settle(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

WorkersDone::~WorkersDone()
{
    pool.waitForDone();
}

void drain(QThreadPool& pool)
{
    drain({&pool});
}

void drain(std::initializer_list<QThreadPool*> pools)
{
    const auto busy = [&] {
        return std::any_of(pools.begin(), pools.end(),
                           [](QThreadPool* pool) { return pool->activeThreadCount() > 0; });
    };
    // Repeats because delivering posted events can queue new work on the pools; it stops once no
    // pool has an active thread.
    do {
        for (QThreadPool* pool : pools)
            pool->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    } while (busy());
}

} // namespace velquist::test
