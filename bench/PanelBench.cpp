// The open panel's costs with the application's own session cards (SessionRow, as the panel makes
// them) in the body as the panel shows it, in this program's own process on the offscreen platform
// (what the panel's code costs alone, without a display, its server or a compositor; the frames
// and memory of the real window on a display are the panel frames benchmark's):
//   - one store update while 200 sessions are listed and the panel is open;
//   - the first opening of a list of 2,000 sessions built while the panel was closed: how long
//     until its first frame is painted, and its frames while the sheet grows;
//   - the open animation's frames (laid out and painted in full, the bar, the sheet and every card
//     it shows) with 20 and with 2,000 sessions, opened and closed again kRuns times;
//   - the main thread's CPU time per session change at 2,000 changes a second (less what the same
//     time costs without changes), with 2,000 idle sessions listed and the panel open, against 200
//     and the panel closed, each in the same run (each change moves a card to the top and changes
//     its text), printed as a figure of the panel alone: the target per hook event is measured
//     through the whole application by the hook road benchmark.
// Frame figures are wall time less the time the thread waited for a CPU (what other programs on a
// loaded machine add), with the thread's own CPU time beside them; the load average is printed with
// the figures. Prints figures and their ratio to the targets.

#include "Actions/ActionDispatcher.h"
#include "Actions/StoreCardActions.h"
#include "BenchReport.h"
#include "Core/QtScheduler.h"
#include "Core/SessionCardList.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "Core/SystemClock.h"
#include "ProcessFigures.h"
#include "UI/CollapsedBarLayout.h"
#include "UI/CollapsedBarView.h"
#include "UI/ExpandedListView.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/NotchBody.h"
#include "UI/SessionRowFactory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace velquist;

namespace {

constexpr int kUpdates = 400;
constexpr double kTargetUpdateMs = 2.0;
constexpr double kTargetFrameMs = 16.0;
constexpr double kTargetShownMs = 100.0;
constexpr int kFrameStepMs = 16;
constexpr int kRuns = 10;
constexpr int kEventsPerSecond = 2000;
constexpr int kEventSeconds = 3;

// This thread's CPU time in milliseconds: a frame's own work, whatever else runs on the machine.
double threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::ceil(fraction * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

// One turn of the event loop as the running application takes it: what is due, then the objects
// let go during it (the loop deletes them; a program that only processes events never does).
void turn()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Times a piece of the main thread's work: wall time less the time spent waiting for a CPU, and the
// thread's own CPU time.
class FrameTimer
{
  public:
    void start()
    {
        m_wall.restart();
        m_waited = bench::runQueueWaitNs();
        m_cpu = threadCpuMs();
    }
    void stop()
    {
        const double waited = double(bench::runQueueWaitNs() - m_waited) / 1e6;
        wall.push_back(std::max(0.0, double(m_wall.nsecsElapsed()) / 1e6 - waited));
        cpu.push_back(threadCpuMs() - m_cpu);
    }
    double worst() const { return wall.empty() ? 0 : *std::max_element(wall.begin(), wall.end()); }
    double worstCpu() const { return cpu.empty() ? 0 : *std::max_element(cpu.begin(), cpu.end()); }

    std::vector<double> wall;
    std::vector<double> cpu;

  private:
    QElapsedTimer m_wall;
    qint64 m_waited = 0;
    double m_cpu = 0;
};

enum class Kind { working, asking, mixed, idle };

Session benchSession(int index, Kind kind)
{
    Session session;
    session.id = "claude:bench-" + std::to_string(index);
    session.agent = kAllAgentKinds[std::size_t(index) % 3];
    session.cwd = "/home/user/projects/service-" + std::to_string(index);
    const bool asks = kind == Kind::asking || (kind == Kind::mixed && index % 5 == 0);
    if (kind == Kind::idle) {
        session.status = SessionStatus::Idle{};
        return session;
    }
    session.status =
        asks ? SessionStatus(SessionStatus::NeedsPermission{PermissionRequest{
                   "Bash", "npm test -- --shard=" + std::to_string(index),
                   ToolDetail::Bash{"npm test -- --shard=" + std::to_string(index) + " --watch=false",
                                    std::string("Run the tests of shard ") + std::to_string(index), false},
                   false}})
             : SessionStatus(SessionStatus::Working{"Reading src/file" + std::to_string(index) + ".cpp"});
    return session;
}

// The panel's parts around one store: the body with its bar and the list as the panel container
// builds it (while collapsed, on the frame clock).
struct Panel
{
    Panel(int sessions, Kind kind)
        : base(scratch.path().toStdString()), silence(base / "silence-rules.json"),
          store(clock, scheduler, base / "sessions.json", &silence), ticker(scheduler, clock, &workers),
          dispatcher(clock), actions(store, dispatcher),
          rows(SessionRowContext{actions, ticker, workers, {}, nullptr, nullptr, {}}), cards(store)
    {
        store.disablePersistence();
        for (int index = 0; index < sessions; ++index)
            store.upsert(benchSession(index, kind));
        geometry.centerGapWidth = NotchGeometry::kGaplessWidth;
        geometry.barHeight = 32;
        bar = new CollapsedBarView(geometry);
        body = std::make_unique<NotchBody>(geometry, bar, ticker);
        body->setAttribute(Qt::WA_DontShowOnScreen);
        body->resize(int(geometry.openWidth()) + 80, 600);
        body->show();
        QObject::connect(body.get(), &NotchBody::sheetHeightChanged, body.get(), &NotchBody::setSheetHeight);
        list = new ExpandedListView(cards, rows, nullptr, &clock, &scheduler);
        list->setShown(false);
        list->setAvailableHeight(body->availableSheetHeight());
        body->setSheetContent(list);
        bar->setSessions(store.displaySessions());
        body->setCollapsedWidth(
            CollapsedBarLayout::collapsedWidth(geometry, int(bar->groups().size()), false, true));
        QCoreApplication::processEvents();
    }

    // Paints what changed as the application's window does, through the body's backing store,
    // at once. (Rendering it into a picture of its own besides would paint every frame twice.)
    void paint()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        body->repaint();
    }

    // Opens the panel as the container does, and plays the animation frame by frame, each frame
    // timed with the work the event loop does before the next one (the list's measuring).
    void open(FrameTimer& frames, bool animated = true)
    {
        body->setAnimated(animated);
        // The first frame holds the list's catching up with the cards.
        frames.start();
        list->setShown(true);
        body->setOpen(true);
        for (int at = kFrameStepMs; at <= 1000; at += kFrameStepMs) {
            if (at != kFrameStepMs)
                frames.start();
            body->seek(at);
            paint();
            turn();
            frames.stop();
            // Until the next frame: the list's timers come due as in the running panel.
            QThread::msleep(kFrameStepMs);
        }
    }

    void close()
    {
        body->setAnimated(false);
        body->setOpen(false);
        list->setShown(false);
        body->setAnimated(true);
        QCoreApplication::processEvents();
    }

    QTemporaryDir scratch;
    std::filesystem::path base;
    SystemClock clock;
    QtScheduler scheduler;
    SilenceRuleStore silence;
    SessionStore store;
    // The application's workers, which also draw a turning mark's pictures ahead.
    QThreadPool workers;
    ViewTicker ticker;
    ActionDispatcher dispatcher;
    StoreCardActions actions;
    SessionRowFactory rows;
    SessionCardList cards;
    NotchGeometry geometry;
    CollapsedBarView* bar = nullptr;
    std::unique_ptr<NotchBody> body;
    ExpandedListView* list = nullptr;
};

// The main thread's CPU time in milliseconds over kEventSeconds of store changes at
// kEventsPerSecond, or of the same pace of turns of the event loop without changes (what the panel
// costs at rest in that time: an open panel animates the cards in view).
double cpuOverChangesMs(Panel& panel, bool changes)
{
    const auto displayed = panel.store.displaySessions();
    const int events = kEventsPerSecond * kEventSeconds;
    QElapsedTimer clock;
    clock.start();
    const double before = threadCpuMs();
    for (int event = 0; event < events; ++event) {
        if (changes) {
            const std::string& id = displayed[std::size_t(event * 7919) % displayed.size()].id;
            // A change that moves the card to the top and changes what it says, but starts no
            // animation that would then run for the rest of the measurement.
            panel.store.update(id, [event](Session& session) {
                session.lastActivity = "Editing file " + std::to_string(event);
            });
        }
        if (event % 10 == 9) {
            // Sleeps (which cost no CPU) to the pace, then lets the due frames run.
            const qint64 due = qint64(event + 1) * 1000000000 / kEventsPerSecond;
            const qint64 ahead = due - clock.nsecsElapsed();
            if (ahead > 0)
                QThread::usleep(unsigned(ahead / 1000));
            turn();
        }
    }
    return threadCpuMs() - before;
}

// The main thread's CPU time per store change in microseconds: with changes, less the same time
// without them.
double cpuPerChangeUs(Panel& panel, double* restMs = nullptr)
{
    const double rest = cpuOverChangesMs(panel, false);
    const double busy = cpuOverChangesMs(panel, true);
    if (restMs)
        *restMs = rest;
    return std::max(0.0, busy - rest) * 1000.0 / (kEventsPerSecond * kEventSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--changes-open") == 0) {
        // The open list under changes alone, for a profiler.
        Panel open(2000, Kind::mixed);
        FrameTimer opening;
        open.open(opening, false);
        std::printf("2,000 open: %.1f us per change with what the panel costs at rest\n",
                    cpuOverChangesMs(open, true) * 1000.0 / (kEventsPerSecond * kEventSeconds));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--open-animation") == 0) {
        // The open animation alone, for a profiler: kRuns openings of this many sessions.
        const int sessions = std::atoi(argv[2]);
        Panel panel(std::max(1, sessions), Kind::mixed);
        FrameTimer frames;
        for (int run = 0; run < kRuns; ++run) {
            panel.open(frames);
            panel.close();
        }
        std::printf("open animation with %d sessions: %zu frames, own CPU median %.2f ms, worst %.2f ms\n",
                    sessions, frames.cpu.size(), percentile(frames.cpu, 0.5), frames.worstCpu());
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--first-opening") == 0) {
        // The first frame of a first opening of 2,000 sessions alone, this many times, for a profiler.
        FrameTimer frames;
        for (int run = 0; run < std::max(1, std::atoi(argv[2])); ++run) {
            QPixmapCache::clear();
            Panel panel(2000, Kind::mixed);
            FrameTimer opening;
            panel.open(opening);
            frames.wall.push_back(opening.wall.front());
            frames.cpu.push_back(opening.cpu.front());
        }
        std::printf("first frame of a first opening of 2,000 sessions: median %.2f ms, worst %.2f ms\n",
                    percentile(frames.wall, 0.5), frames.worst());
        return 0;
    }
    std::printf("load average at the start: %.2f\n", bench::loadAverage());

    // One update while 200 sessions are listed: the list refreshes the changed card and places the
    // rows in view.
    double updateMs = 0;
    {
        Panel panel(200, Kind::mixed);
        FrameTimer opening;
        panel.open(opening, false);
        const auto displayed = panel.store.displaySessions();
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < kUpdates; ++round) {
            const std::string& id = displayed[std::size_t(round * 37 % 200)].id;
            panel.store.update(id, [round](Session& session) {
                session.status = SessionStatus::Working{"Editing file " + std::to_string(round)};
            });
            panel.list->refresh();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        updateMs = double(timer.nsecsElapsed()) / 1e6 / kUpdates;
    }

    // The first opening of 2,000 sessions: the list was built while the panel was closed.
    FrameTimer first;
    double shownMs = 0;
    {
        // As in a new process: no card pictures drawn yet.
        QPixmapCache::clear();
        Panel panel(2000, Kind::mixed);
        const qint64 waited = bench::runQueueWaitNs();
        panel.open(first);
        shownMs = first.wall.front();
        std::printf(
            "first opening of 2,000 sessions: first frame painted after %.2f ms (%.2f ms waiting for a "
            "CPU left out), worst frame %.2f ms, worst frame CPU %.2f ms, %zu rows for %zu cards\n",
            shownMs, double(bench::runQueueWaitNs() - waited) / 1e6, first.worst(), first.worstCpu(),
            panel.list->rows().size(), panel.list->cardCount());
    }

    // The open animation with 20 and with 2,000 sessions, opened and closed again.
    FrameTimer animation[2];
    const int sizes[2] = {20, 2000};
    for (int size = 0; size < 2; ++size) {
        QPixmapCache::clear();
        Panel panel(sizes[size], Kind::mixed);
        for (int run = 0; run < kRuns; ++run) {
            panel.open(animation[size]);
            panel.close();
        }
        std::printf(
            "open animation with %d sessions: %zu frames, median %.2f ms, p99 %.2f ms, worst %.2f ms; "
            "own CPU median %.2f ms, worst %.2f ms\n",
            sizes[size], animation[size].wall.size(), percentile(animation[size].wall, 0.5),
            percentile(animation[size].wall, 0.99), animation[size].worst(),
            percentile(animation[size].cpu, 0.5), animation[size].worstCpu());
    }

    // The main thread's CPU per change: 200 sessions closed, then 2,000 open, then 200 closed again
    // (the control: what the machine's noise does to the same figure).
    double closedUs = 0;
    double openUs = 0;
    double closedAgainUs = 0;
    double closedRestMs = 0;
    double openRestMs = 0;
    {
        Panel closed(200, Kind::idle);
        closedUs = cpuPerChangeUs(closed, &closedRestMs);
    }
    {
        Panel open(2000, Kind::idle);
        FrameTimer opening;
        open.open(opening, false);
        openUs = cpuPerChangeUs(open, &openRestMs);
        if (open.list->rows().size() > 40)
            std::fprintf(stderr, "the open list holds %zu rows\n", open.list->rows().size());
    }
    {
        Panel closed(200, Kind::idle);
        closedAgainUs = cpuPerChangeUs(closed);
    }
    std::printf("main-thread CPU per change at %d/s (less the same %d s at rest: 200 closed %.1f ms, 2,000 "
                "open %.1f ms): "
                "200 closed %.1f us, 2,000 open %.1f us, 200 closed again %.1f us\n",
                kEventsPerSecond, kEventSeconds, closedRestMs, openRestMs, closedUs, openUs, closedAgainUs);

    std::printf("load average at the end: %.2f\n", bench::loadAverage());

    bench::row("panel: one store update, 200 sessions listed", updateMs, "ms", kTargetUpdateMs, false);
    bench::row("offscreen panel in this process: first opening of 2,000 sessions, first frame", shownMs, "ms",
               kTargetShownMs, false);
    bench::row("offscreen panel in this process: first opening of 2,000 sessions, worst frame", first.worst(),
               "ms", kTargetFrameMs, false);
    bench::row("offscreen panel in this process: open animation with 20 sessions, worst frame",
               animation[0].worst(), "ms", kTargetFrameMs, false);
    bench::row("offscreen panel in this process: open animation with 2,000 sessions, worst frame",
               animation[1].worst(), "ms", kTargetFrameMs, false);
    bench::row("offscreen panel in this process: open animation with 2,000 sessions, worst frame's own CPU",
               animation[1].worstCpu(), "ms", kTargetFrameMs, false);
    // The panel's own share of an event, printed beside the figures rather than held to the target
    // per event: a closed panel's change is a store write of a microsecond or two with no intake
    // around it, the same order as the noise of the rest it is measured against. The target, the
    // main thread's CPU per hook event with 2,000 sessions open against 200 closed, is the hook road
    // benchmark's row, through the whole application.
    constexpr double kNoiseUs = 0.5;
    constexpr double kMostDisagreement = 1.5;
    const bool closedAgree =
        closedUs > kNoiseUs && closedAgainUs > kNoiseUs &&
        std::max(closedUs, closedAgainUs) <= kMostDisagreement * std::min(closedUs, closedAgainUs);
    if (closedAgree)
        std::printf("main-thread CPU per change of the panel alone, 2,000 open / 200 closed: %.2fx\n",
                    openUs / std::min(closedUs, closedAgainUs));
    else
        std::printf(
            "main-thread CPU per change of the panel alone, 2,000 open / 200 closed: within the noise "
            "(the two closed runs do not agree)\n");
    return 0;
}
