#pragma once

#include <QThreadPool>
#include <future>
#include <latch>

namespace velquist::test {

// A pool whose only thread is held until release(): what is handed to it waits in its queue.
struct BusyPool
{
    BusyPool()
    {
        pool.setMaxThreadCount(1);
        pool.start([this] {
            started.count_down();
            released.wait();
        });
        started.wait();
    }
    ~BusyPool()
    {
        release();
        pool.waitForDone();
    }
    void release()
    {
        if (!releasedOnce) {
            releasedOnce = true;
            gate.set_value();
        }
    }

    QThreadPool pool;
    std::latch started{1};
    std::promise<void> gate;
    std::shared_future<void> released = gate.get_future().share();
    bool releasedOnce = false;
};

} // namespace velquist::test
