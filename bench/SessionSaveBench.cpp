// The main thread's share of one save of the sessions file: 200 sessions, each holding every free
// text at its bound. The encoding and the write run on a pool thread; what the main thread pays is
// the copy of what changed and the hand-over. The figure is the longest stretch the main thread's
// event loop stayed busy between two waits until the debounced save has fired (a 1 ms timer keeps
// it waking), with the time the thread spent waiting for a CPU left out (the kernel counts it per
// thread): on a loaded machine that wait, not the save, would make the longest stretch. The gaps
// of the timer itself are no measure: a gap also holds how late the kernel woke the sleeping
// thread, which the machine decides (on a loaded one, over 10 ms with the thread not on a CPU
// for a tenth of a millisecond of it). Each round with a save alternates with a control round, the
// same event loop for the same time with nothing to save, printed beside the figure so a reader sees
// what is left of the noise.
#include "BenchReport.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "Core/SystemClock.h"
#include "ProcessFigures.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velquist;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    SystemClock clock;
    QtScheduler scheduler;
    SilenceRuleStore silence(std::filesystem::path(folder.path().toStdString()) / "silence-rules.json");
    SessionStore store(clock, scheduler, std::filesystem::path(folder.path().toStdString()) / "sessions.json",
                       &silence);
    const std::string longText(Session::kLongTextCharacters * 2, 'p');
    const std::string shortText(Session::kShortTextCharacters * 2, 'a');
    for (int i = 0; i < 200; ++i) {
        Session session;
        session.id = "claude:bench-" + std::to_string(i);
        session.cwd = longText;
        session.status = SessionStatus::Done{longText};
        session.lastActivity = shortText;
        session.aiTitle = shortText;
        session.firstPrompt = longText;
        session.startedAt = session.updatedAt = clock.now();
        store.upsert(session);
    }
    // The debounced save fires from the scheduler a second later. Until then a 1 ms timer ticks on
    // the main thread, and each stretch from the loop's waking to its next wait is timed, less the
    // time the thread waited for a CPU meanwhile: the longest is the stall the save caused (at rest,
    // the timer's own tick).
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const auto longestBusy = [&] {
        QEventLoop loop;
        scheduler.schedule(std::chrono::milliseconds(1100), [&] { loop.quit(); });
        QElapsedTimer clock;
        clock.start();
        qint64 woke = clock.nsecsElapsed();
        qint64 wokeWait = bench::runQueueWaitNs();
        qint64 longest = 0;
        const auto awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] {
            woke = clock.nsecsElapsed();
            wokeWait = bench::runQueueWaitNs();
        });
        const auto blocks = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
            const qint64 wait = bench::runQueueWaitNs();
            longest = std::max(longest, (clock.nsecsElapsed() - woke) - (wait - wokeWait));
        });
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [] {});
        ticker.start(1);
        loop.exec();
        QObject::disconnect(awake);
        QObject::disconnect(blocks);
        return static_cast<double>(longest) / 1e6;
    };
    std::vector<double> stalls, controls;
    for (int round = 0; round < 20; ++round) {
        store.update("claude:bench-0", [round](Session& s) { s.lastActivity = std::to_string(round); });
        stalls.push_back(longestBusy());
        store.flushSaves();
        controls.push_back(longestBusy());
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(controls.begin(), controls.end());
    const auto median = [](const std::vector<double>& sorted) { return sorted[sorted.size() / 2]; };
    std::printf("longest busy stretch with a save: worst %.2f ms, median %.2f ms; control without one: worst "
                "%.2f ms, median %.2f ms (time waiting for a CPU left out of all); load %.1f\n",
                stalls.back(), median(stalls), controls.back(), median(controls), bench::loadAverage());
    bench::row("main-thread stall of one save, 200 sessions of maximal text: longest busy stretch of the "
               "event loop, worst of 20",
               stalls.back(), "ms", 16, false);
    bench::row("main-thread stall of one save, 200 sessions of maximal text: longest busy stretch of the "
               "event loop, median of 20",
               median(stalls), "ms", 16, false);
    return 0;
}
