// The main thread's share of a save of the sessions file, every session holding each free text the
// store bounds at its bound, each character of it four bytes of UTF-8: 200 sessions with one of them
// changed before each save, and 2,000 sessions with every one changed. The encoding and the write
// run on a pool thread; what the main thread pays is the copy of what changed and the hand-over.
// The figure is the longest stretch the main thread's event loop stayed busy between two waits
// until the debounced save has been handed over (a 1 ms timer keeps it waking; the events it
// delivers are watched, see below), with the time the thread spent waiting for a CPU left out (the
// kernel counts it per thread): on a loaded machine that wait, not the save, would make the
// longest stretch. The gaps of the timer itself are no
// measure: a gap also holds how late the kernel woke the sleeping thread, which the machine decides
// (on a loaded one, over 10 ms with the thread not on a CPU for a tenth of a millisecond of it).
// Each round with a save alternates with a control round, the same event loop for the same time
// with nothing to save, printed beside the figure so a reader sees what is left of the noise. After
// each round the file is read back: every change of the round must be in it, or the round measured
// no save.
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
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace velquist;

namespace {

// `characters` characters of four bytes of UTF-8 each (U+20BB7), each one character on its own.
std::string widest(std::size_t characters)
{
    std::string text;
    text.reserve(characters * 4);
    for (std::size_t i = 0; i < characters; ++i)
        text += "\xF0\xA0\xAE\xB7";
    return text;
}

// A session whose every bounded free text is at its bound: paths, prompt and summary long, titles,
// activities and a running subagent's texts short.
Session maximalSession(const std::string& id, Clock& clock)
{
    const std::string longText = widest(Session::kLongTextCharacters);
    const std::string shortText = widest(Session::kShortTextCharacters);
    Session session;
    session.id = id;
    session.cwd = longText;
    session.status = SessionStatus::Done{longText};
    session.lastActivity = shortText;
    session.detectedName = shortText;
    session.aiTitle = shortText;
    session.firstPrompt = longText;
    session.startedAt = session.updatedAt = clock.now();
    session.runningSubagents.push_back(SubagentRun{"agent-1", shortText, shortText, clock.now()});
    return session;
}

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t occurrences(const std::string& text, const std::string& needle)
{
    std::size_t count = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

// Calls `delivered` before every event the main thread delivers, to any of its objects.
class EventSpy final : public QObject
{
  public:
    explicit EventSpy(std::function<void()> delivered) : m_delivered(std::move(delivered))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~EventSpy() override { QCoreApplication::instance()->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        m_delivered();
        return false;
    }

  private:
    std::function<void()> m_delivered;
};

struct Figures
{
    std::vector<double> stalls;
    std::vector<double> controls;
    bool allSaved = true;
    // The longest a change of one session took before a save, in milliseconds (not a figure of the save).
    double updateMs = 0;
};

// `rounds` saves of a store of `sessions` sessions, `changed` of them changed before each.
Figures measure(int sessions, int changed, int rounds)
{
    QTemporaryDir folder;
    SystemClock clock;
    QtScheduler scheduler;
    const std::filesystem::path base(folder.path().toStdString());
    SilenceRuleStore silence(base / "silence-rules.json");
    SessionStore store(clock, scheduler, base / "sessions.json", &silence);
    std::vector<std::string> ids;
    for (int i = 0; i < sessions; ++i) {
        ids.push_back("claude:bench-" + std::to_string(i));
        store.upsert(maximalSession(ids.back(), clock));
    }
    store.saveNow();
    const std::string shortText = widest(Session::kShortTextCharacters - 8);
    // The debounced save fires from the scheduler a second after the last change. Until it has been
    // handed over and a little after, a 1 ms timer ticks on the main thread, and each busy stretch
    // of its event loop is timed, less the time the thread waited for a CPU meanwhile: the longest
    // is the stall the save caused (at rest, the timer's own tick). A stretch runs from the first
    // event delivered after the loop last went to wait (or from its waking) to its next wait. The
    // dispatcher's signals alone do not bound one: both of Qt's dispatchers deliver timers after
    // the wait without saying they woke, so a timer's work falls between `aboutToBlock` and the
    // next `awake`.
    auto* dispatcher = QAbstractEventDispatcher::instance();
    const auto longestBusy = [&] {
        QEventLoop loop;
        scheduler.schedule(std::chrono::milliseconds(1500), [&] { loop.quit(); });
        QElapsedTimer elapsed;
        elapsed.start();
        bool busy = true;
        qint64 began = elapsed.nsecsElapsed();
        qint64 beganWait = bench::runQueueWaitNs();
        qint64 longest = 0;
        const auto begin = [&] {
            if (busy)
                return;
            busy = true;
            began = elapsed.nsecsElapsed();
            beganWait = bench::runQueueWaitNs();
        };
        EventSpy spy(begin);
        const auto awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, begin);
        const auto blocks = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&] {
            if (busy) {
                const qint64 wait = bench::runQueueWaitNs();
                longest = std::max(longest, (elapsed.nsecsElapsed() - began) - (wait - beganWait));
            }
            busy = false;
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
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        // A mark of the round no text holds otherwise, so the file read back shows what it saved.
        const std::string mark = "round " + std::to_string(round) + ":";
        QElapsedTimer updating;
        updating.start();
        for (int i = 0; i < changed; ++i)
            store.update(ids[i], [&](Session& s) { s.lastActivity = mark + shortText; });
        figures.updateMs =
            std::max(figures.updateMs, static_cast<double>(updating.nsecsElapsed()) / 1e6 / changed);
        figures.stalls.push_back(longestBusy());
        store.flushSaves();
        if (occurrences(slurp(store.persistenceFile()), "\"" + mark) != static_cast<std::size_t>(changed))
            figures.allSaved = false;
        figures.controls.push_back(longestBusy());
    }
    std::sort(figures.stalls.begin(), figures.stalls.end());
    std::sort(figures.controls.begin(), figures.controls.end());
    return figures;
}

double median(const std::vector<double>& sorted)
{
    return sorted[sorted.size() / 2];
}

void report(const std::string& figure, const Figures& figures)
{
    std::printf("%s: longest busy stretch with a save: worst %.2f ms, median %.2f ms; control without one: "
                "worst %.2f ms, median %.2f ms (time waiting for a CPU left out of all); load %.1f\n",
                figure.c_str(), figures.stalls.back(), median(figures.stalls), figures.controls.back(),
                median(figures.controls), bench::loadAverage());
    std::printf("%s: a change of one session took at most %.3f ms on average over a round\n", figure.c_str(),
                figures.updateMs);
    const std::string rounds = std::to_string(figures.stalls.size());
    const std::string worst = figure + ": longest busy stretch of the event loop, worst of " + rounds;
    const std::string middle = figure + ": longest busy stretch of the event loop, median of " + rounds;
    if (!figures.allSaved) {
        const std::string reason = "a round's save was not written within its round";
        bench::notMeasured(worst.c_str(), reason);
        bench::notMeasured(middle.c_str(), reason);
        return;
    }
    bench::row(worst.c_str(), figures.stalls.back(), "ms", 16, false);
    bench::row(middle.c_str(), median(figures.stalls), "ms", 16, false);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    report("main-thread stall of one save, 200 sessions of maximal text", measure(200, 1, 20));
    report("main-thread stall of one save, 2,000 sessions of maximal text, all changed",
           measure(2000, 2000, 10));
    return 0;
}
