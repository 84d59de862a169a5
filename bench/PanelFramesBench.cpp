// The panel's frames and memory as the user's display gets them: the real `velquist` (this build's
// Release program) on a private Xvfb under openbox and picom (its sample configuration), at 100 %
// (1920x1080), 150 % (2880x1620, QT_SCALE_FACTOR=1.5) and 200 % (3840x2160, QT_SCALE_FACTOR=2), as
// a scaled screen's user sets it, in a temporary HOME with the introduction marked played. Sessions
// come in through the application's hook socket as the hook client sends them, each from this
// process, so they have a live owner; the panel is opened, closed and scrolled with xdotool's
// pointer and wheel, as a user does.
//
// Each frame is timed by the application itself: VELQUIST_PAINT_TRACE makes it write, for every
// paint of the panel's window, when the paint began and when the X server had taken the frame (a
// round trip on its own connection after the flush). A probe from outside (uprobes on the paint)
// would need privileges a user's machine and CI do not give; the trace is a file write per paint,
// and without the variable nothing of it is installed.
//
// Figures, each the worst frame of five runs, with each run's worst and the load average beside
// it (the machine is shared: a frame waits for a CPU when others hold them all):
//   - the first open of 2,000 sessions and of 20 (a fresh application, the list built while closed);
//   - the open animation (the next opening) and the close, with 2,000 sessions and with 20;
//   - scrolling the open list of 2,000 with the wheel;
//   - resident memory with 2,000 sessions listed after opening and scrolling;
//   - at 100 %: resident memory of 500 sessions each holding a real permission request (500 hook
//     connections held open, waiting for an answer) over 500 quiet ones.
// A frame is the whole paint: the cards, the body's shadow, the flush and the server reading the
// picture. Each state is checked on the screen (the open sheet read back, dark on the white root).
// VELQUIST_FRAME_SCALES picks the scales ("100", "150", "200", or several with commas; all by
// default); VELQUIST_BENCH_APP runs another build of the application.

#include "AppUnderTest.h"
#include "BenchDesktop.h"
#include "BenchReport.h"
#include "HookSocket.h"
#include "ScreenProbe.h"
#include "Shared/AppPaths.h"

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace velquist;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;
constexpr int kManySessions = 2000;
constexpr int kFewSessions = 20;
constexpr int kAskingSessions = 500;
constexpr double kTargetFrameMs = 16;
constexpr double kTargetResidentMiB = 80;
constexpr double kTargetAskingMiB = 20;
// How long an animation's frames are gathered after its first paint: the panel's open and close
// run well within it.
constexpr auto kAnimationSpan = 2000ms;
constexpr int kWheelSteps = 15;

struct Scale
{
    const char* name;
    QSize screen;
    double factor;
};

const Scale kScales[] = {
    {"100 %", {1920, 1080}, 1}, {"150 %", {2880, 1620}, 1.5}, {"200 %", {3840, 2160}, 2}};

long long monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch()).count();
}

// One paint of the panel's window, in nanoseconds of the monotonic clock (the steady clock here).
struct Paint
{
    long long start = 0;
    long long end = 0;
    long long cpu = 0; // the application's main thread's CPU time in it
    double ms() const { return double(end - start) / 1e6; }
};

std::vector<Paint> readTrace(const fs::path& file)
{
    std::vector<Paint> paints;
    std::ifstream in(file);
    Paint paint;
    while (in >> paint.start >> paint.end >> paint.cpu)
        paints.push_back(paint);
    return paints;
}

// The frames of one measured moment: the worst paint and the median one, the most CPU one took,
// how many, and the longest wait between two.
struct Frames
{
    double worstMs = 0;
    double medianMs = 0;
    double worstCpuMs = 0;
    double worstGapMs = 0;
    std::size_t count = 0;
    double load = 0;

    static Frames of(const std::vector<Paint>& paints)
    {
        Frames frames;
        frames.count = paints.size();
        frames.load = bench::loadAverage();
        std::vector<double> times;
        for (std::size_t i = 0; i < paints.size(); ++i) {
            times.push_back(paints[i].ms());
            frames.worstMs = std::max(frames.worstMs, paints[i].ms());
            frames.worstCpuMs = std::max(frames.worstCpuMs, double(paints[i].cpu) / 1e6);
            if (i > 0)
                frames.worstGapMs =
                    std::max(frames.worstGapMs, double(paints[i].end - paints[i - 1].end) / 1e6);
        }
        if (!times.empty()) {
            std::nth_element(times.begin(), times.begin() + std::ptrdiff_t(times.size() / 2), times.end());
            frames.medianMs = times[times.size() / 2];
        }
        return frames;
    }
};

// The runs of one figure: each run's frames, printed together and made one row of the worst.
struct Figure
{
    std::string name;
    std::vector<Frames> runs;
    std::string missing;

    void report() const
    {
        if (runs.empty()) {
            bench::notMeasured(name.c_str(), missing.empty() ? "no run reached the state" : missing);
            return;
        }
        std::string each;
        double worst = 0;
        for (const Frames& run : runs) {
            char text[160];
            std::snprintf(text, sizeof text, "%s%.1f ms (median %.1f, most CPU %.1f ms, load %.1f)",
                          each.empty() ? "" : ", ", run.worstMs, run.medianMs, run.worstCpuMs, run.load);
            each += text;
            worst = std::max(worst, run.worstMs);
        }
        std::printf("%s: worst frame of each run: %s\n", name.c_str(), each.c_str());
        bench::row((name + ", worst frame of " + std::to_string(runs.size()) + " runs").c_str(), worst, "ms",
                   kTargetFrameMs, false);
    }
};

// The real application on the display, tracing its panel's paints.
class PanelApp
{
  public:
    PanelApp(const bench::BenchDesktop& desktop, const Scale& scale) : m_desktop(desktop), m_scale(scale)
    {
        m_trace = m_home.path() / "paints.trace";
    }
    ~PanelApp()
    {
        for (const int fd : m_held)
            ::close(fd);
        if (m_process.state() != QProcess::NotRunning)
            bench::stopApp(m_process);
    }
    PanelApp(const PanelApp&) = delete;
    PanelApp& operator=(const PanelApp&) = delete;

    // Starts it and waits until it listens and has settled; false, with the reason, when not.
    bool start(std::string& why)
    {
        if (!m_home.isReady()) {
            why = "no temporary HOME";
            return false;
        }
        pointerAway();
        QProcessEnvironment environment = m_home.environment("xcb");
        environment.insert("DISPLAY", QString::fromStdString(m_desktop.display()));
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("VELQUIST_PAINT_TRACE", QString::fromStdString(m_trace.string()));
        if (m_scale.factor != 1)
            environment.insert("QT_SCALE_FACTOR", QString::number(m_scale.factor));
        // VELQUIST_BENCH_APP runs another build, so two can be compared in turn on one machine.
        const char* other = std::getenv("VELQUIST_BENCH_APP");
        return bench::startListening(m_process, environment, {.program = other ? other : VELQUIST_APP_PATH},
                                     why);
    }

    // Starts it (see start) with `count` sessions (see addSessions); false, with the reason, when not.
    bool startWithSessions(int count, std::string& why)
    {
        if (!start(why))
            return false;
        if (addSessions(count))
            return true;
        why = "the sessions were not taken";
        return false;
    }

    // `count` Claude Code sessions through the hook socket, from this process; one in ten took a
    // prompt and is working, the rest wait for their next one. False when the application refused
    // one or did not settle.
    bool addSessions(int count)
    {
        const std::string meta = bench::hookMeta("claude", int(::getpid()), {int(::getppid())});
        for (int i = 0; i < count; ++i) {
            const std::string session = "frames-" + std::to_string(i);
            if (!bench::sendEvent(AppPaths::socketPath(), bench::hookEvent("SessionStart", session, i, meta)))
                return false;
            if (i % 10 == 0 && !bench::sendEvent(AppPaths::socketPath(),
                                                 bench::hookEvent("UserPromptSubmit", session, i, meta)))
                return false;
        }
        return settle();
    }

    // `count` sessions that each ask for permission to run a command: the request's connection
    // stays open, as a waiting hook client's does. False when one was answered or refused at once.
    bool addAskingSessions(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string meta = R"({"engine":"claude","pid":)" + std::to_string(::getpid()) +
                                     R"(,"mode":"decide","decisionId":"held-)" + std::to_string(i) + R"("})";
            const int fd = bench::openRequest(
                AppPaths::socketPath(),
                bench::hookEvent("PermissionRequest", "asking-" + std::to_string(i), i, meta));
            if (fd < 0)
                return false;
            m_held.push_back(fd);
        }
        return settle() && heldCount() == count;
    }

    // The requests still held: their connections neither answered nor closed.
    int heldCount() const
    {
        int held = 0;
        for (const int fd : m_held) {
            pollfd watch{fd, POLLIN, 0};
            held += ::poll(&watch, 1, 0) == 0 ? 1 : 0;
        }
        return held;
    }

    bool settle() { return bench::waitUntilHandled(m_process.processId(), 120s).has_value(); }

    // The paints from `action` on: those of the animation it starts (the first paint after it and
    // kAnimationSpan more). None when nothing was painted within 5 s.
    std::optional<std::vector<Paint>> framesOf(const std::function<void()>& action)
    {
        const std::size_t before = readTrace(m_trace).size();
        const long long begin = monotonicNs();
        action();
        std::vector<Paint> paints;
        const auto deadline = Steady::now() + 5s;
        while (Steady::now() < deadline) {
            paints = readTrace(m_trace);
            if (paints.size() > before)
                break;
            std::this_thread::sleep_for(20ms);
        }
        if (paints.size() <= before)
            return std::nullopt;
        const long long first = paints[before].start;
        while (monotonicNs() < first + std::chrono::nanoseconds(kAnimationSpan).count())
            std::this_thread::sleep_for(50ms);
        paints = readTrace(m_trace);
        std::vector<Paint> frames;
        for (std::size_t i = before; i < paints.size(); ++i) {
            if (paints[i].start >= begin &&
                paints[i].start <= first + std::chrono::nanoseconds(kAnimationSpan).count())
                frames.push_back(paints[i]);
        }
        return frames;
    }

    void pointer(int x, int y) const
    {
        bench::runTool(m_desktop.environment(), "xdotool",
                       {"mousemove", QString::number(x), QString::number(y)});
    }
    void pointerToNotch() const { pointer(m_scale.screen.width() / 2, 2); }
    void pointerAway() const { pointer(m_scale.screen.width() / 2, m_scale.screen.height() * 3 / 4); }
    // A point of the open sheet, over the list.
    void pointerOverList() const
    {
        pointer(m_scale.screen.width() / 2, static_cast<int>(160 * m_scale.factor));
    }
    void wheelDown(int steps) const
    {
        bench::runTool(m_desktop.environment(), "xdotool",
                       {"click", "--repeat", QString::number(steps), "--delay", "40", "5"});
    }

    // Whether the open sheet shows under the bar, read back from the screen by a child of this
    // program.
    bool showsOpen(const QString& label) const
    {
        QProcessEnvironment environment = m_desktop.environment();
        environment.insert(
            "VELQUIST_BENCH_SCREEN",
            QString("%1x%2x%3").arg(m_scale.screen.width()).arg(m_scale.screen.height()).arg(m_scale.factor));
        return bench::runTool(environment, QCoreApplication::applicationFilePath(), {"--probe", label})
                   .trimmed() == "dark";
    }
    bool waitShowsOpen(bool open) const
    {
        return bench::waitFor([&] { return showsOpen("state") == open; }, 10);
    }

    double residentMiB() const { return bench::residentMiB(m_process.processId()); }
    bool running() const { return m_process.state() == QProcess::Running; }

  private:
    const bench::BenchDesktop& m_desktop;
    const Scale& m_scale;
    bench::BenchHome m_home;
    fs::path m_trace;
    QProcess m_process;
    std::vector<int> m_held;
};

struct ScaleFigures
{
    Figure firstOpen, openMany, closeMany, scroll, firstOpenFew, openFew, closeFew;
    std::vector<double> residentMiB;

    std::vector<Figure*> all()
    {
        return {&firstOpen, &openMany, &closeMany, &scroll, &firstOpenFew, &openFew, &closeFew};
    }
};

// Starts `app` with `sessions` sessions and takes the frames of its first open, the close and the
// next open. False, with the reason, when a state was not reached.
struct OpenCloseOpen
{
    Frames first, closing, again;
};
bool openCloseOpen(PanelApp& app, int sessions, OpenCloseOpen& frames, std::string& why)
{
    if (!app.startWithSessions(sessions, why))
        return false;
    std::this_thread::sleep_for(1s);
    const auto first = app.framesOf([&] { app.pointerToNotch(); });
    if (!first || !app.waitShowsOpen(true)) {
        why = "the panel did not open under the pointer";
        return false;
    }
    app.settle();
    const auto closing = app.framesOf([&] { app.pointerAway(); });
    if (!closing || !app.waitShowsOpen(false)) {
        why = "the panel did not close";
        return false;
    }
    app.settle();
    const auto again = app.framesOf([&] { app.pointerToNotch(); });
    if (!again || !app.waitShowsOpen(true)) {
        why = "the panel did not open again";
        return false;
    }
    frames = {Frames::of(*first), Frames::of(*closing), Frames::of(*again)};
    return true;
}

// One run with 2,000 sessions in a fresh application: first open, close, the next open, scrolling.
// False, with the reason, when a state was not reached.
bool runMany(const bench::BenchDesktop& desktop, const Scale& scale, ScaleFigures& figures, std::string& why)
{
    PanelApp app(desktop, scale);
    OpenCloseOpen frames;
    if (!openCloseOpen(app, kManySessions, frames, why))
        return false;
    app.settle();
    app.pointerOverList();
    std::this_thread::sleep_for(500ms);
    const auto scrolled = app.framesOf([&] { app.wheelDown(kWheelSteps); });
    if (!scrolled || !app.showsOpen(QString("scrolled-%1x").arg(scale.factor))) {
        why = "the open list did not scroll, or the panel closed";
        return false;
    }
    const Frames& firstFrames = frames.first;
    std::printf(
        "%s, 2,000 sessions: first open %zu frames, worst %.2f ms (longest wait between frames %.1f ms); "
        "close worst %.2f ms; next open worst %.2f ms; scroll %zu frames, worst %.2f ms; RSS %.1f MiB; "
        "load %.1f\n",
        scale.name, firstFrames.count, firstFrames.worstMs, firstFrames.worstGapMs, frames.closing.worstMs,
        frames.again.worstMs, scrolled->size(), Frames::of(*scrolled).worstMs, app.residentMiB(),
        bench::loadAverage());
    figures.firstOpen.runs.push_back(firstFrames);
    figures.closeMany.runs.push_back(frames.closing);
    figures.openMany.runs.push_back(frames.again);
    figures.scroll.runs.push_back(Frames::of(*scrolled));
    figures.residentMiB.push_back(app.residentMiB());
    return app.running();
}

// One run with 20 sessions in a fresh application: the first open, the close, the next open.
bool runFew(const bench::BenchDesktop& desktop, const Scale& scale, ScaleFigures& figures, std::string& why)
{
    PanelApp app(desktop, scale);
    OpenCloseOpen frames;
    if (!openCloseOpen(app, kFewSessions, frames, why))
        return false;
    std::printf("%s, 20 sessions: first open worst %.2f ms; close worst %.2f ms; next open worst %.2f ms; "
                "load %.1f\n",
                scale.name, frames.first.worstMs, frames.closing.worstMs, frames.again.worstMs,
                bench::loadAverage());
    figures.firstOpenFew.runs.push_back(frames.first);
    figures.closeFew.runs.push_back(frames.closing);
    figures.openFew.runs.push_back(frames.again);
    return app.running();
}

// Resident memory of 500 sessions holding a permission request each over 500 quiet ones, each in
// an application of its own whose panel opened once; negative with the reason when not taken.
double askingOverQuiet(const bench::BenchDesktop& desktop, const Scale& scale, std::string& why)
{
    double resident[2] = {-1, -1};
    for (const bool asking : {false, true}) {
        PanelApp app(desktop, scale);
        if (!app.start(why))
            return -1;
        const bool added = asking ? app.addAskingSessions(kAskingSessions) : app.addSessions(kAskingSessions);
        if (!added) {
            why = asking ? "the permission requests were not all held" : "the sessions were not taken";
            return -1;
        }
        app.pointerToNotch();
        if (!app.waitShowsOpen(true)) {
            why = "the panel did not open";
            return -1;
        }
        app.settle();
        app.pointerOverList();
        app.wheelDown(kWheelSteps * 4);
        app.settle();
        app.pointerAway();
        app.waitShowsOpen(false);
        app.settle();
        if (asking && app.heldCount() != kAskingSessions) {
            why = "requests were answered or dropped while measured";
            return -1;
        }
        resident[asking ? 1 : 0] = app.residentMiB();
        std::printf("%s, %d %s sessions after one opening: RSS %.1f MiB%s; load %.1f\n", scale.name,
                    kAskingSessions, asking ? "asking" : "quiet", resident[asking ? 1 : 0],
                    asking ? (", " + std::to_string(app.heldCount()) + " requests held").c_str() : "",
                    bench::loadAverage());
    }
    return resident[1] - resident[0];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0) {
        int width = 1920, height = 1080;
        double factor = 1;
        if (const char* screen = std::getenv("VELQUIST_BENCH_SCREEN"))
            std::sscanf(screen, "%dx%dx%lf", &width, &height, &factor);
        return bench::screenProbeMain(argc, argv, {width, height},
                                      {width / 2, static_cast<int>(70 * factor)});
    }
    QCoreApplication qt(argc, argv);
    const char* picked = std::getenv("VELQUIST_FRAME_SCALES");
    int status = 0;
    for (const Scale& scale : kScales) {
        if (picked &&
            !QString::fromLocal8Bit(picked).split(',').contains(QString::number(100 * scale.factor)))
            continue;
        const std::string at = std::string(" at ") + scale.name;
        ScaleFigures figures{{"real window: first open of 2,000 sessions" + at, {}, {}},
                             {"real window: open animation, 2,000 sessions" + at, {}, {}},
                             {"real window: close animation, 2,000 sessions" + at, {}, {}},
                             {"real window: scrolling 2,000 sessions" + at, {}, {}},
                             {"real window: first open of 20 sessions" + at, {}, {}},
                             {"real window: open animation, 20 sessions" + at, {}, {}},
                             {"real window: close animation, 20 sessions" + at, {}, {}},
                             {}};
        bench::BenchHome folder;
        bench::BenchDesktop desktop;
        std::string why;
        if (!folder.isReady() || !desktop.start(scale.screen, folder.path(), why)) {
            for (Figure* figure : figures.all())
                figure->missing = why.empty() ? "no temporary folder" : why;
            status = 1;
        } else {
            std::printf("%s: %dx%d screen under openbox and picom; load %.1f\n", scale.name,
                        scale.screen.width(), scale.screen.height(), bench::loadAverage());
            for (int run = 0; run < kRuns; ++run) {
                if (!runMany(desktop, scale, figures, why)) {
                    std::fprintf(stderr, "%s, 2,000 sessions, run %d: %s\n", scale.name, run + 1,
                                 why.c_str());
                    figures.firstOpen.missing = why;
                    status = 1;
                }
            }
            for (int run = 0; run < kRuns; ++run) {
                if (!runFew(desktop, scale, figures, why)) {
                    std::fprintf(stderr, "%s, 20 sessions, run %d: %s\n", scale.name, run + 1, why.c_str());
                    figures.firstOpenFew.missing = why;
                    status = 1;
                }
            }
        }
        for (const Figure* figure : figures.all())
            figure->report();
        const std::string memory =
            "real window: resident memory, 2,000 sessions after opening and scrolling" + at;
        if (figures.residentMiB.empty())
            bench::notMeasured(memory.c_str(), "no run reached the state");
        else
            bench::row(memory.c_str(),
                       *std::max_element(figures.residentMiB.begin(), figures.residentMiB.end()), "MiB",
                       kTargetResidentMiB, false);
        if (scale.factor == 1 && status == 0) {
            const double asking = askingOverQuiet(desktop, scale, why);
            const std::string figure =
                "real window: resident memory, 500 held permission requests over 500 quiet "
                "sessions" +
                at;
            if (asking < 0) {
                bench::notMeasured(figure.c_str(), why);
                status = 1;
            } else {
                bench::row(figure.c_str(), asking, "MiB", kTargetAskingMiB, false);
            }
        }
    }
    return status;
}
