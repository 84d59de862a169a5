// The character animating in the bar while nothing else happens: the default pack's layer in a
// shown window (offscreen), with one working session so it runs its busiest lasting mood, on the
// real timers. Prints this process's CPU use over the window, which is VELQUIST_IDLE_SECONDS long
// (60 by default).

#include "BenchReport.h"
#include "Characters/CharacterCatalog.h"
#include "Characters/CharacterFeed.h"
#include "Characters/CharacterLayer.h"
#include "Characters/CharacterView.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "Core/SystemClock.h"
#include "Platform/UserDefaults.h"
#include "Shared/AppPaths.h"
#include "UI/Kit/ViewTicker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

using namespace velquist;
namespace fs = std::filesystem;

namespace {

// The target is half a percent of one core; bench::row treats lower as better, so a measured 0.25%
// gives a ratio of 0.5 / 0.25 = 2.00.
constexpr double kTargetCpuPercent = 0.5;
constexpr int kBarHeight = 32;

// User plus system CPU time of this whole process, in seconds, so every thread the character's
// timers wake is counted: 1 s and 250000 µs give 1.25.
double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const char* configured = std::getenv("VELQUIST_IDLE_SECONDS");
    // Unset gives 60; a value atoi cannot read gives 0, which the max raises to one second.
    const int seconds = std::max(1, configured ? std::atoi(configured) : 60);

    char pattern[] = "/tmp/velquist-bench-XXXXXX";
    // Sessions and silence rules go to this throwaway folder, removed after the measurement.
    if (!::mkdtemp(pattern))
        return 1;
    const fs::path folder(pattern);
    SystemClock clock;
    QtScheduler scheduler;
    SilenceRuleStore silence(folder / "silence-rules.json");
    SessionStore store(clock, scheduler, folder / "sessions.json", &silence);
    UserDefaults defaults;
    const CharacterCatalog catalog(CharacterCatalog::bundledDirectory(AppPaths::resourceDirectory()));
    // Without a pack there is nothing to animate, so the run stops before measuring.
    if (catalog.packs().empty()) {
        std::fprintf(stderr, "no character packs under %s\n", AppPaths::resourceDirectory().c_str());
        return 1;
    }

    ViewTicker ticker(scheduler, clock);
    QWidget bar;
    auto* row = new QHBoxLayout(&bar);
    auto* layer =
        new CharacterLayer(store.displaySummary(), defaults, catalog, ticker, scheduler, kBarHeight, &bar);
    // The layer is connected to the store before the working session is upserted below.
    CharacterFeed::follow(store, *layer);
    row->addWidget(layer);
    bar.show();

    Session session;
    session.id = "claude:bench";
    session.cwd = "/home/dev/project";
    session.status = SessionStatus::Working{"Thinking…"};
    session.terminal.ownerPID = ::getpid();
    store.upsert(session);

    // Start-up work (cutting the frames, the first exposure) is not idling.
    bench::runUntil([&] { return layer->view().isAnimating(); }, 10000);
    // After the animation starts, one more second of the event loop passes before measuring; the
    // check below also catches a wait that timed out.
    QElapsedTimer settle;
    settle.start();
    bench::runUntil([&] { return settle.elapsed() > 1000; });
    if (!layer->view().isAnimating()) {
        std::fprintf(stderr, "the character does not animate\n");
        return 1;
    }

    // The window is the event loop's own run, ended by the single shot: 0.3 s of CPU over 60 s
    // gives 0.5%.
    const double before = cpuSeconds();
    QElapsedTimer window;
    window.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    // Measured wall time, not `seconds`, so a late quit does not inflate the percentage.
    const double elapsed = static_cast<double>(window.elapsed()) / 1000.0;
    const double percent = 100.0 * (cpuSeconds() - before) / elapsed;

    // The error-code overload keeps a failed removal from throwing before the figure is printed.
    std::error_code error;
    fs::remove_all(folder, error);
    std::printf("character animating (%s, %.0f ticks/s) for %.0f s: %.3f%% CPU\n",
                std::string(toString(layer->mood())).c_str(), layer->view().samplingFPS(), elapsed, percent);
    const std::string figure = "character animating in the bar, idle CPU, " + std::to_string(seconds) + " s";
    bench::row(figure.c_str(), percent, "%", kTargetCpuPercent, false);
    return 0;
}
