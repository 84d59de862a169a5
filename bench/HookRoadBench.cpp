// The intake road of the real application, in a Release build on an X display with openbox and the
// introduction marked played. Hook events go in through the application's socket as the hook
// client sends them, while the panel is closed (after it has opened once) and while it is held
// open; the main thread's own CPU time says when the application has handled what it accepted.
// Every event names the process that sent it and its ancestors, an agent running in an xterm on the
// display, so each session binds to that terminal as a real agent's does, and the binding is paid
// for. Each flood runs in an application of its own, whose count of events handled, merged away,
// dropped and set aside for sessions that went for want of room (it prints them on its way out) is
// the flood's. Figures:
// - sustained intake with 200 and with 2,000 live sessions offered 2,000 events a second: the share
//   of the events for live sessions that the application handled, and events merged away into
//   later ones per second;
// - what the intake takes when offered more than it can: events handled per second with 2,000
//   sessions from 32 senders without pause, the rate offered beside it;
// - an automatic decision (a Gemini CLI `read_file` request, which the application approves by
//   itself) through the real hook client during that flood, against starting a static no-op
//   process the same way, alternately: median, 99th percentile and worst of the difference, over
//   all the floods of a state that is flooded more than once;
// - the main thread's CPU time per event, and the whole process's against a bare epoll program
//   that accepts and reads the same connections at the same rate, measured just after it;
// - the application's resident memory during the floods;
// - a burst of 20,000 tool events onto 1,999 live sessions until handled;
// - 10,000 and 50,000 sessions reporting round robin at 2,000 events a second (all but the bound
//   on live sessions past it): the events for gone sessions set aside and counted apart, the rest
//   handled, the whole process against the bare sink, and the decision figures again;
// - a hostile OpenCode server for 20 s (valid events as fast as it can write, among them busy/idle
//   changes that each ask for the completion sound, with sounds on, and 100 MB lines): resident
//   memory and the decision figures again, then SIGTERM to exit while the stream still runs;
// - SIGTERM to exit during a burst.
// The machine's load average is printed beside each figure: on a shared machine it says how much
// of a figure is the machine's. So does how late the senders woke for their slots during a flood:
// a stall of the machine holds back every request of those milliseconds, the probe's among them,
// while the application waits for them.
// Without DISPLAY the program runs itself again under `xvfb-run -a`; it starts openbox when no
// window manager runs, and says what is missing when something it needs is not there.
// VELQUIST_ROAD_ROWS=growth runs only the floods the main thread's growth is taken from (200 and
// 2,000 sessions closed, 2,000 open) and their rows. VELQUIST_ROAD_PROFILE names a program started
// at each of those floods with the application's pid and the flood's label as its arguments (a
// profiler that attaches to the main thread, say); the flood's figures are read once it has ended.
// VELQUIST_BENCH_APP runs another build of the application.

#include "AppUnderTest.h"
#include "BenchDesktop.h"
#include "BenchReport.h"
#include "HookSocket.h"
#include "PipedChild.h"
#include "ScreenProbe.h"
#include "Shared/AppPaths.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace velquist;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

constexpr double kTargetEventsPerSecond = 2000;
constexpr double kTargetDecisionP99Ms = 50;
// During the flood with 2,000 live sessions, open or closed.
constexpr double kTargetDecisionAtScaleP99Ms = 15;
constexpr double kTargetResidentMiB = 200;
constexpr double kTargetBurstSeconds = 15;
// Merged away means the main thread fell behind a session: at most 1 % of what was sent.
constexpr double kTargetMergedPerSecond = kTargetEventsPerSecond / 100;
constexpr double kTargetMainThreadGrowth = 1.3;
constexpr double kTargetAgainstSink = 4;
constexpr int kRoundRobinSessions = 10000;
// Far past the evictions remembered by any bound that grows with the sessions seen.
constexpr int kManyRoundRobinSessions = 50000;
// Events offered without pause, to find what the intake takes when offered more than it can.
constexpr int kCapacityEvents = 100000;
constexpr int kCapacitySenders = 32;
constexpr int kBurstSessions = 1999;
constexpr double kTargetExitMs = 2000;
constexpr double kTargetHostileResidentMiB = 150;
constexpr double kTargetHostileDecisionP99Ms = 100;
constexpr int kFloodSeconds = 6;
// How many times each state whose main-thread CPU per event is compared with another runs.
constexpr int kGrowthRuns = 5;
// How long the main thread is watched at rest after a flood.
constexpr auto kRestSeconds = 3s;
constexpr int kBurstEvents = 20000;
constexpr int kHostileSeconds = 20;
constexpr int kSenders = 8;
// A sender that wakes this late for its slot saw the machine stall, not the application.
constexpr auto kLateWake = 5ms;
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
// A point of the open sheet just under the bar; the white root shows there while it is closed.
constexpr int kProbeX = kScreenWidth / 2;
constexpr int kProbeY = 70;

double msSince(Steady::time_point start)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// The meta of every event the benchmark sends: that of a hook client run by an agent in a terminal
// on the display (set in main), so each session binds to the terminal as a real agent's does.
std::string g_meta = bench::hookMeta("claude");

std::string hookEvent(const std::string& name, const std::string& session, int serial)
{
    return bench::hookEvent(name, session, serial, g_meta);
}

// Sends `make(i)` for i in [0, count) from several threads, paced at `perSecond` (0: at once).
struct Sending
{
    std::atomic<int> sent{0};
    std::atomic<int> failed{0};
    // How late the senders woke for their slots, when they slept until one: the machine's own
    // stalls, which hold back every request sent meanwhile, the decision probe's among them.
    std::atomic<long long> worstWakeUs{0};
    std::atomic<int> lateWakes{0};
    std::vector<std::thread> threads;

    void start(const fs::path& socket, int count, double perSecond, std::function<std::string(int)> make,
               int senders = kSenders)
    {
        const auto begin = Steady::now();
        for (int t = 0; t < senders; ++t) {
            threads.emplace_back([=, this] {
                for (int i = t; i < count; i += senders) {
                    if (perSecond > 0) {
                        const auto slot = begin + std::chrono::duration_cast<Steady::duration>(
                                                      std::chrono::duration<double>(i / perSecond));
                        if (Steady::now() < slot) {
                            std::this_thread::sleep_until(slot);
                            noteWake(Steady::now() - slot);
                        }
                    }
                    if (bench::sendEvent(socket, make(i)))
                        ++sent;
                    else
                        ++failed;
                }
            });
        }
    }
    void join()
    {
        for (auto& thread : threads)
            thread.join();
        threads.clear();
    }

  private:
    void noteWake(Steady::duration late)
    {
        const long long us = std::chrono::duration_cast<std::chrono::microseconds>(late).count();
        if (late >= kLateWake)
            ++lateWakes;
        long long worst = worstWakeUs;
        while (us > worst && !worstWakeUs.compare_exchange_weak(worst, us)) {
        }
    }
};

// How late the senders woke for their slots over one flood or several: the latest wake-up, and how
// many were kLateWake late or more.
struct LateWakes
{
    double worstMs = 0;
    int count = 0;

    LateWakes& operator+=(const LateWakes& other)
    {
        worstMs = std::max(worstMs, other.worstMs);
        count += other.count;
        return *this;
    }
    void print(const std::string& label) const
    {
        std::printf(
            "%s: the senders woke at most %.1f ms after their slot; wake-ups %lld ms or more late: %d\n",
            label.c_str(), worstMs, static_cast<long long>(std::chrono::milliseconds(kLateWake).count()),
            count);
    }
};

// Runs a program with `input` on its standard input; returns its run time in ms and what it
// printed, or none when it could not start.
std::optional<std::pair<double, std::string>> timedRun(const std::vector<std::string>& argv,
                                                       const std::string& input)
{
    const auto start = Steady::now();
    const std::optional<bench::PipedChild> child = bench::PipedChild::start(argv, false);
    if (!child)
        return std::nullopt;
    [[maybe_unused]] const auto wrote = ::write(child->input, input.data(), input.size());
    ::close(child->input);
    std::string printed;
    char buffer[4096];
    for (ssize_t got; (got = ::read(child->output, buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(got));
    ::close(child->output);
    int status = 0;
    ::waitpid(child->pid, &status, 0);
    return std::make_pair(msSince(start), printed);
}

// Gemini CLI `read_file` requests through the real hook client, each followed by a static no-op
// process started the same way; the difference of each pair is the decision's cost.
class DecisionProbe
{
  public:
    void start()
    {
        m_thread = std::thread([this] {
            for (int i = 0; !m_stop; ++i) {
                const std::string payload =
                    R"({"hook_event_name":"BeforeTool","session_id":"gemini-probe","cwd":"/home/dev/project","tool_name":"read_file","tool_input":{"absolute_path":"/home/dev/project/README-)" +
                    std::to_string(i) + R"(.md"}})";
                const auto decided = timedRun({VELQUIST_QUORVEL_PATH, "--engine", "gemini", "--decide-on",
                                               "BeforeTool", "--unavailable", "UNAVAILABLE"},
                                              payload);
                const auto noop = timedRun({VELQUIST_MINIMAL_RELAY_PATH}, "");
                if (decided && noop) {
                    std::lock_guard lock(m_mutex);
                    if (decided->second.find("allow") == std::string::npos) {
                        if (m_unanswered++ == 0)
                            std::fprintf(stderr, "the hook client printed: %s\n", decided->second.c_str());
                    } else
                        m_above.push_back(decided->first - noop->first);
                }
                std::this_thread::sleep_for(20ms);
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Median, 99th percentile and worst, in ms above a process start, of the decisions in `above`.
    struct Figures
    {
        double median = 0, p99 = 0, worst = 0;
        std::size_t count = 0;
        int unanswered = 0;
        std::vector<double> above;

        static Figures of(std::vector<double> above, int unanswered)
        {
            Figures result;
            result.unanswered = unanswered;
            result.count = above.size();
            std::sort(above.begin(), above.end());
            if (!above.empty()) {
                result.median = above[above.size() / 2];
                result.p99 = above[std::min(above.size() - 1, above.size() * 99 / 100)];
                result.worst = above.back();
            }
            result.above = std::move(above);
            return result;
        }
        // The decisions of several floods of one state, as one.
        Figures& operator+=(const Figures& other)
        {
            std::vector<double> all = above;
            all.insert(all.end(), other.above.begin(), other.above.end());
            return *this = of(std::move(all), unanswered + other.unanswered);
        }
    };
    Figures figures()
    {
        std::lock_guard lock(m_mutex);
        return Figures::of(m_above, m_unanswered);
    }

  private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<double> m_above;
    int m_unanswered = 0;
};

// The peak resident memory of `pid` while it runs, sampled every 100 ms.
class MemoryWatch
{
  public:
    explicit MemoryWatch(qint64 pid)
        : m_thread([this, pid] {
              while (!m_stop) {
                  const double now = bench::residentMiB(pid);
                  double seen = m_peak.load();
                  while (now > seen && !m_peak.compare_exchange_weak(seen, now)) {
                  }
                  std::this_thread::sleep_for(100ms);
              }
          })
    {
    }
    ~MemoryWatch() { stop(); }
    double stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_peak;
    }

  private:
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_peak{0};
    std::thread m_thread;
};

// The decision figures of a flood; its p99 is a row unless `asRow` is false, for a state whose
// floods are run again and reported together.
void reportDecisions(const std::string& label, const DecisionProbe::Figures& figures, double target,
                     int& status, bool asRow = true)
{
    std::printf("%s: automatic decision above a process start: median %.2f ms, p99 %.2f ms, worst %.2f ms "
                "over %zu requests (%d not approved); load %.1f\n",
                label.c_str(), figures.median, figures.p99, figures.worst, figures.count, figures.unanswered,
                bench::loadAverage());
    if (figures.count == 0 || figures.unanswered > 0) {
        std::fprintf(stderr, "%s: decisions were not answered by the application\n", label.c_str());
        status = 1;
    }
    if (asRow)
        bench::row(("automatic decision above process start, p99, " + label).c_str(), figures.p99, "ms",
                   target, false);
}

// What the application says of its intake on its way out.
struct Tally
{
    long long handled = -1;
    long long merged = -1;
    long long dropped = -1;
    // Handed to the main thread for a session that had gone for want of room, and not applied.
    long long setAside = -1;
};

std::optional<Tally> readTally(const fs::path& errors)
{
    std::ifstream in(errors);
    std::string line;
    std::optional<Tally> found;
    while (std::getline(in, line)) {
        Tally tally;
        if (std::sscanf(line.c_str(),
                        "velquist: hook intake: %lld events handled, %lld merged into later ones, "
                        "%lld dropped, %lld set aside",
                        &tally.handled, &tally.merged, &tally.dropped, &tally.setAside) == 4)
            found = tally;
        else
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    return found;
}

// The application under test, started in its own HOME on the X display; what it prints on standard
// error goes to a file read when it has ended.
struct App
{
    QProcess process;
    qint64 pid = 0;
    fs::path errors;

    bool start(const bench::BenchHome& home)
    {
        errors = home.path() / ("app-" + std::to_string(++s_runs) + ".stderr");
        QProcessEnvironment environment = home.environment("xcb");
        environment.remove("WAYLAND_DISPLAY");
        std::string why;
        const char* other = std::getenv("VELQUIST_BENCH_APP");
        const bool started = bench::startListening(
            process, environment, {.program = other ? other : VELQUIST_APP_PATH, .errors = errors}, why);
        pid = process.processId();
        if (!started)
            std::fprintf(stderr, "%s\n", why.c_str());
        return started;
    }
    bool running() const { return ::kill(static_cast<pid_t>(pid), 0) == 0; }
    // Quits it and returns its tally.
    std::optional<Tally> stop()
    {
        if (running())
            bench::stopApp(process);
        return readTally(errors);
    }

    static inline int s_runs = 0;
};

// Whether the panel's open sheet shows under the bar, read back from the screen by this program
// in a child of its own (the display runs with a white root, the sheet is dark).
bool panelShowsOpen()
{
    QProcess probe;
    probe.start(QCoreApplication::applicationFilePath(), {"--probe"});
    probe.waitForFinished(10000);
    return probe.readAllStandardOutput().trimmed() == "dark";
}

void movePointer(int x, int y)
{
    QProcess tool;
    tool.start("xdotool", {"mousemove", QString::number(x), QString::number(y)});
    tool.waitForFinished(10000);
}

// Opens the panel under the pointer, and closes it again unless `stayOpen`; false when the screen
// does not show it so.
bool openPanel(bool stayOpen)
{
    movePointer(kProbeX, 2);
    if (!bench::runUntil([] { return panelShowsOpen(); }, 10000))
        return false;
    if (stayOpen)
        return true;
    movePointer(kProbeX, 700);
    return bench::runUntil([] { return !panelShowsOpen(); }, 10000);
}

// --- the bare epoll sink --------------------------------------------------------------------------

// Accepts connections on `path` and reads each to its end, then closes it: the least any program can
// do with the hook clients' requests, on one thread. Ends after two minutes.
int runSink(const char* path)
{
    ::unlink(path);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, SOMAXCONN) != 0)
        return 1;
    const int poller = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.fd = listener;
    ::epoll_ctl(poller, EPOLL_CTL_ADD, listener, &watch);
    const auto deadline = Steady::now() + 120s;
    char buffer[65536];
    epoll_event ready[64];
    while (Steady::now() < deadline) {
        const int count = ::epoll_wait(poller, ready, 64, 1000);
        for (int i = 0; i < count; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == listener) {
                for (int client;
                     (client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
                    epoll_event reading{};
                    reading.events = EPOLLIN;
                    reading.data.fd = client;
                    ::epoll_ctl(poller, EPOLL_CTL_ADD, client, &reading);
                }
                continue;
            }
            for (;;) {
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                if (got > 0)
                    continue;
                if (got < 0 && errno == EAGAIN)
                    break;
                ::close(fd);
                break;
            }
        }
    }
    return 0;
}

// A sink of its own, run beside the application's flood.
class Sink
{
  public:
    explicit Sink(const fs::path& folder) : m_path(folder / "sink.sock")
    {
        m_process.start(QCoreApplication::applicationFilePath(),
                        {"--sink", QString::fromStdString(m_path.string())});
        m_ready =
            m_process.waitForStarted(10000) && bench::runUntil([&] { return fs::exists(m_path); }, 10000);
    }
    ~Sink()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool ready() const { return m_ready; }
    const fs::path& path() const { return m_path; }
    qint64 pid() const { return m_process.processId(); }

  private:
    fs::path m_path;
    QProcess m_process;
    bool m_ready = false;
};

// --- floods -----------------------------------------------------------------------------------------

std::string toolEvent(const std::string& prefix, int sessions, int i)
{
    return hookEvent(i % 2 ? "PostToolUse" : "PreToolUse", prefix + std::to_string((i / 2) % sessions), i);
}

// What one flood took from the application, and what the same traffic took from the bare sink.
struct FloodFigures
{
    std::optional<double> seconds; // until handled; none when it was not
    int sent = 0;
    int failed = 0;
    double mainThreadCpu = 0;
    // From the flood's start until `mainThreadCpu` was read, and the main thread's share of a core
    // just after, with nothing sent: what the state costs at rest (an open panel's marks turning).
    double span = 0;
    double mainThreadAtRest = 0;
    double processCpu = 0;
    double sinkCpu = -1;
    double peakMiB = 0;
    double load = 0;
    double sendSeconds = 0;
    LateWakes wakes;
    DecisionProbe::Figures decisions;
};

// `events` made by `make` at 2,000 a second into the application with the decision probe running,
// then the same into a bare sink.
FloodFigures flood(App& app, const fs::path& folder, int events, double perSecond,
                   const std::function<std::string(int)>& make, int senders = kSenders)
{
    FloodFigures figures;
    MemoryWatch memory(app.pid);
    DecisionProbe probe;
    probe.start();
    const double mainBefore = bench::threadCpuSeconds(app.pid, app.pid);
    const double processBefore = bench::cpuSeconds(app.pid);
    const auto begin = Steady::now();
    Sending sending;
    sending.start(AppPaths::socketPath(), events, perSecond, make, senders);
    sending.join();
    figures.sendSeconds = std::chrono::duration<double>(Steady::now() - begin).count();
    figures.load = bench::loadAverage();
    // The probe's decisions are the flood's: they stop with it. Left running they would keep the main
    // thread busy on their own, and the wait below would never see it quiet.
    probe.stop();
    figures.decisions = probe.figures();
    const auto handled = bench::waitUntilHandled(app.pid, 120s);
    figures.mainThreadCpu = bench::threadCpuSeconds(app.pid, app.pid) - mainBefore;
    figures.processCpu = bench::cpuSeconds(app.pid) - processBefore;
    figures.span = std::chrono::duration<double>(Steady::now() - begin).count();
    {
        const auto restBegin = Steady::now();
        const double restBefore = bench::threadCpuSeconds(app.pid, app.pid);
        std::this_thread::sleep_for(kRestSeconds);
        figures.mainThreadAtRest = (bench::threadCpuSeconds(app.pid, app.pid) - restBefore) /
                                   std::chrono::duration<double>(Steady::now() - restBegin).count();
    }
    figures.peakMiB = memory.stop();
    figures.sent = sending.sent;
    figures.failed = sending.failed;
    figures.wakes = LateWakes{sending.worstWakeUs / 1000.0, sending.lateWakes};
    if (handled)
        figures.seconds = std::chrono::duration<double>(*handled - begin).count();

    Sink sink(folder);
    if (sink.ready()) {
        const double before = bench::cpuSeconds(sink.pid());
        Sending bare;
        bare.start(sink.path(), events, perSecond, make, senders);
        bare.join();
        std::this_thread::sleep_for(200ms);
        figures.sinkCpu = bench::cpuSeconds(sink.pid()) - before;
    }
    return figures;
}

// The main thread's CPU during the flood beyond what the same state costs at rest over as long. An
// open panel's marks turn whether events come or not; with 2,000 a second that fixed cost divides
// into a few microseconds of each event.
double mainThreadBeyondRest(const FloodFigures& figures)
{
    return std::max(0.0, figures.mainThreadCpu - figures.mainThreadAtRest * figures.span);
}

// The rows of one flood, whose decisions have `decisionTargetMs` as their p99 target: `setupEvents`
// is what the application handled before it (its tally counts the whole run).
void reportFlood(const std::string& label, const FloodFigures& figures, int events, double perSecond,
                 double decisionTargetMs, const std::optional<Tally>& tally, int setupEvents, int& status,
                 bool decisionRow = true)
{
    const std::string handledFigure =
        "events handled of those offered at 2,000/s for live sessions, " + label;
    const std::string mergedFigure = "events merged away per second, offered 2,000/s, " + label;
    const double scheduled = events / perSecond;
    if (!figures.seconds) {
        std::fprintf(stderr, "%s: not handled within 120 s\n", label.c_str());
        bench::notMeasured(handledFigure.c_str(), "the main thread was still busy 120 s after the flood");
        status = 1;
    } else if (!tally) {
        bench::notMeasured(handledFigure.c_str(), "the application did not tell its intake on its way out");
        status = 1;
    } else {
        // What the application applied, counted by itself: events merged into later ones of their
        // session, dropped, or set aside for sessions that went for want of room are not handled.
        const long long handled = tally->handled - setupEvents;
        std::printf("%s: %d events offered (%d refused by the socket) at 2,000/s over %.2f s, handled after "
                    "%.2f s: %lld handled, %lld merged away, %lld dropped, %lld set aside for evicted "
                    "sessions; peak RSS %.1f MiB; load %.1f\n",
                    label.c_str(), figures.sent, figures.failed, scheduled, *figures.seconds, handled,
                    tally->merged, tally->dropped, tally->setAside, figures.peakMiB, figures.load);
        // Events for sessions that went for want of room are counted apart: the application rightly
        // leaves them, and they are neither handled nor lost.
        const long long offered = figures.sent - tally->setAside;
        if (offered > 0)
            bench::row(handledFigure.c_str(),
                       100.0 * static_cast<double>(handled) / static_cast<double>(offered), "%",
                       100.0 - 100.0 * kTargetMergedPerSecond / kTargetEventsPerSecond, true);
        else
            std::printf("%s: no event was for a live session\n", label.c_str());
        bench::row(mergedFigure.c_str(),
                   static_cast<double>(tally->merged) / std::max(scheduled, *figures.seconds), "ev/s",
                   kTargetMergedPerSecond, false);
        if (tally->dropped > 0 || handled + tally->merged + tally->setAside != figures.sent)
            std::fprintf(stderr, "%s: not every event offered was handled, merged or set aside\n",
                         label.c_str());
    }
    if (figures.failed > 0)
        status = 1;
    const double perEvent = 1e6 / std::max(figures.sent, 1);
    std::printf(
        "%s: CPU per event: main thread %.1f us (%.1f us beyond its %.2f %% of a core at rest), whole "
        "process %.1f us, bare epoll sink %.1f us; load %.1f\n",
        label.c_str(), figures.mainThreadCpu * perEvent, mainThreadBeyondRest(figures) * perEvent,
        figures.mainThreadAtRest * 100, figures.processCpu * perEvent, figures.sinkCpu * perEvent,
        bench::loadAverage());
    if (figures.sinkCpu > 0)
        bench::row(("whole-process CPU per event against a bare epoll sink, " + label).c_str(),
                   figures.processCpu / figures.sinkCpu, "x", kTargetAgainstSink, false);
    else
        bench::notMeasured(("whole-process CPU per event against a bare epoll sink, " + label).c_str(),
                           "the sink did not run or took no measurable CPU");
    figures.wakes.print(label);
    reportDecisions(label, figures.decisions, decisionTargetMs, status, decisionRow);
}

bool makeSessions(App& app, const std::string& prefix, int sessions)
{
    Sending sending;
    sending.start(AppPaths::socketPath(), sessions, 0,
                  [&](int i) { return hookEvent("SessionStart", prefix + std::to_string(i), i); });
    sending.join();
    return bench::waitUntilHandled(app.pid, 120s).has_value();
}

// An application of its own with `sessions` live sessions whose panel has shown them once, left
// open when `open`, and quiet. False when it did not start; what else failed is said and counted.
bool prepare(App& app, const bench::BenchHome& home, const std::string& label, const std::string& prefix,
             int sessions, bool open, int& status)
{
    if (!app.start(home)) {
        std::fprintf(stderr, "%s: velquist did not start and settle\n", label.c_str());
        status = 1;
        return false;
    }
    // The screen's centre top is where the panel opens; start away from it.
    movePointer(kProbeX, 700);
    if (!makeSessions(app, prefix, sessions)) {
        std::fprintf(stderr, "%s: the sessions were not made within 120 s\n", label.c_str());
        status = 1;
    }
    // Every figure is of an application whose panel has shown its sessions once: what opening
    // costs stays counted in the closed state too.
    if (!openPanel(open)) {
        std::fprintf(stderr, "%s: the panel did not open%s under the pointer\n", label.c_str(),
                     open ? "" : " and close");
        status = 1;
    }
    bench::waitUntilHandled(app.pid, 60s);
    return true;
}

// What a sustained flood gives for the comparison of states: the main thread's CPU per event, in
// microseconds, all of it and beyond its cost at rest, and the flood's decisions.
struct PerEvent
{
    double all = 0;
    double beyondRest = 0;
    DecisionProbe::Figures decisions;
    LateWakes wakes;
};

// Sustained intake with `sessions` live sessions, the panel closed after it has opened once, or
// held open. The decisions' p99 is a row of its own unless `decisionRow` is false: a state flooded
// again has one row for all its floods.
std::optional<PerEvent> sustained(const bench::BenchHome& home, int sessions, bool open, int& status,
                                  const std::string& run = {}, bool decisionRow = true)
{
    const std::string label =
        std::to_string(sessions) + " sessions, panel " + (open ? "open" : "closed") + run;
    const std::string prefix = "live-" + std::to_string(sessions) + "-";
    App app;
    if (!prepare(app, home, label, prefix, sessions, open, status))
        return std::nullopt;
    const int events = static_cast<int>(kTargetEventsPerSecond) * kFloodSeconds;
    QProcess profiler;
    if (const char* program = std::getenv("VELQUIST_ROAD_PROFILE")) {
        profiler.setProcessChannelMode(QProcess::ForwardedChannels);
        profiler.start(program, {QString::number(app.pid), QString::fromStdString(label)});
        if (!profiler.waitForStarted(10000))
            std::fprintf(stderr, "%s: the profiler %s did not start\n", label.c_str(), program);
    }
    const FloodFigures figures = flood(app, home.path(), events, kTargetEventsPerSecond,
                                       [&](int i) { return toolEvent(prefix, sessions, i); });
    if (profiler.state() != QProcess::NotRunning && !profiler.waitForFinished(120000)) {
        std::fprintf(stderr, "%s: the profiler did not end\n", label.c_str());
        profiler.kill();
        profiler.waitForFinished(5000);
    }
    if (panelShowsOpen() != open) {
        std::fprintf(stderr, "%s: the panel was no longer %s after the flood\n", label.c_str(),
                     open ? "open" : "closed");
        status = 1;
    }
    movePointer(kProbeX, 700);
    const std::optional<Tally> tally = app.stop();
    reportFlood(label, figures, events, kTargetEventsPerSecond,
                sessions >= 2000 ? kTargetDecisionAtScaleP99Ms : kTargetDecisionP99Ms, tally, sessions,
                status, decisionRow);
    bench::row(("resident memory during the flood, " + label + ", after one opening").c_str(),
               figures.peakMiB, "MiB", kTargetResidentMiB, false);
    return PerEvent{figures.mainThreadCpu * 1e6 / std::max(figures.sent, 1),
                    mainThreadBeyondRest(figures) * 1e6 / std::max(figures.sent, 1), figures.decisions,
                    figures.wakes};
}

// 20,000 tool events at once onto 1,999 live sessions: the backlog merges as the main thread works
// through it, and nothing is dropped.
void burstOntoLive(const bench::BenchHome& home, int& status)
{
    const std::string label = "burst of 20,000 tool events onto 1,999 live sessions";
    const std::string prefix = "burst-";
    App app;
    if (!prepare(app, home, label, prefix, kBurstSessions, false, status))
        return;
    MemoryWatch memory(app.pid);
    const auto begin = Steady::now();
    Sending sending;
    sending.start(AppPaths::socketPath(), kBurstEvents, 0,
                  [&](int i) { return toolEvent(prefix, kBurstSessions, i); });
    sending.join();
    const double sendSeconds = std::chrono::duration<double>(Steady::now() - begin).count();
    const double sendLoad = bench::loadAverage();
    const auto handled = bench::waitUntilHandled(app.pid, 120s);
    const double peak = memory.stop();
    const std::optional<Tally> tally = app.stop();
    if (!handled || !tally) {
        std::fprintf(stderr, "%s: not handled within 120 s, or no tally\n", label.c_str());
        bench::notMeasured((label + ", until handled").c_str(),
                           handled ? "the application did not tell its intake" : "still busy after 120 s");
        status = 1;
        return;
    }
    const double seconds = std::chrono::duration<double>(*handled - begin).count();
    const long long events = tally->handled - kBurstSessions;
    std::printf("%s: %d sent in %.2f s (%d refused by the socket), handled after %.2f s: %lld handled, %lld "
                "merged away, %lld dropped; peak RSS %.1f MiB; load %.1f\n",
                label.c_str(), sending.sent.load(), sendSeconds, sending.failed.load(), seconds, events,
                tally->merged, tally->dropped, peak, sendLoad);
    bench::row((label + ", until handled").c_str(), seconds, "s", kTargetBurstSeconds, false);
    // Each live session's latest state reaches the main thread at least once; the rest may merge.
    bench::row((label + ", events handled").c_str(), static_cast<double>(events), "ev", kBurstSessions, true);
    bench::row((label + ", events merged away").c_str(), static_cast<double>(tally->merged), "ev",
               kBurstEvents - kBurstSessions, false);
    bench::row((label + ", events dropped").c_str(), static_cast<double>(tally->dropped), "ev", 0, false);
    if (sending.failed > 0 || tally->dropped > 0)
        status = 1;
}

// `sessions` sessions, each reporting in turn at 2,000 events a second: all but the bound on live
// sessions are past it at any time. 20,000 events (10,000 sessions reporting a tool's start and end),
// for 10,000 sessions and for 50,000: the evictions remembered must hold the latter too, or every
// event of a gone session would push out another one.
void roundRobin(const bench::BenchHome& home, int sessions, int& status)
{
    const std::string label = std::to_string(sessions / 1000) + ",000 sessions round robin";
    const std::string prefix = "round-" + std::to_string(sessions) + "-";
    App app;
    if (!prepare(app, home, label, prefix, sessions, false, status))
        return;
    const int events = 2 * kRoundRobinSessions;
    const FloodFigures figures = flood(app, home.path(), events, kTargetEventsPerSecond,
                                       [&](int i) { return toolEvent(prefix, sessions, i); });
    const std::optional<Tally> tally = app.stop();
    reportFlood(label, figures, events, kTargetEventsPerSecond, kTargetDecisionP99Ms, tally, sessions,
                status);
}

// What the intake takes when offered more than it can: kCapacityEvents tool events onto 2,000 live
// sessions from kCapacitySenders senders without pause, the panel closed. Events handled per second until the
// main thread is quiet, as the application counts them; the rate offered beside it.
void capacity(const bench::BenchHome& home, int& status)
{
    const std::string label = "2000 sessions, panel closed, offered without pause";
    const std::string prefix = "capacity-";
    constexpr int sessions = 2000;
    App app;
    if (!prepare(app, home, label, prefix, sessions, false, status))
        return;
    const FloodFigures figures = flood(
        app, home.path(), kCapacityEvents, 0, [&](int i) { return toolEvent(prefix, sessions, i); },
        kCapacitySenders);
    const std::optional<Tally> tally = app.stop();
    const std::string figure = "events handled per second, " + label;
    if (!figures.seconds || !tally) {
        bench::notMeasured(figure.c_str(), figures.seconds ? "the application did not tell its intake"
                                                           : "still busy 120 s after the flood");
        status = 1;
        return;
    }
    const long long handled = tally->handled - sessions;
    std::printf(
        "%s: %d offered in %.2f s (%.0f/s, %d refused), handled after %.2f s: %lld handled, %lld merged "
        "away, %lld dropped; whole process %.1f us per event offered, bare epoll sink %.1f us; load "
        "%.1f\n",
        label.c_str(), figures.sent, figures.sendSeconds, figures.sent / std::max(figures.sendSeconds, 1e-3),
        figures.failed, *figures.seconds, handled, tally->merged, tally->dropped,
        figures.processCpu * 1e6 / std::max(figures.sent, 1),
        figures.sinkCpu * 1e6 / std::max(figures.sent, 1), figures.load);
    // Done within the half second the quiet is measured in: it took all it was offered, as fast as
    // it came, and what it could take is more.
    const bool keptUp = *figures.seconds <= figures.sendSeconds + 0.5;
    if (keptUp)
        std::printf("%s: the application kept up with the senders: it can take more than this\n",
                    label.c_str());
    bench::row((figure + (keptUp ? " (kept up: at least this)" : "")).c_str(),
               static_cast<double>(handled) / *figures.seconds, "ev/s", kTargetEventsPerSecond, true);
}

// --- the hostile OpenCode server ---------------------------------------------------------------

// Bytes of event stream the application has taken from the fake server.
std::atomic<long long> g_streamed{0};

void serveStream(int client)
{
    std::string valid;
    for (int s = 0; s < 8; ++s)
        valid += R"(data: {"type":"session.created","properties":{"info":{"id":"ses_)" + std::to_string(s) +
                 R"(","directory":"/home/dev/project","title":"flood"}}})"
                 "\n\n";
    for (int i = 0; valid.size() < 1024 * 1024; ++i) {
        const std::string session = "ses_" + std::to_string(i % 8);
        valid += R"(data: {"type":"message.part.updated","properties":{"sessionID":")" + session +
                 R"(","part":{"type":"tool","tool":"read","callID":"c)" + std::to_string(i) +
                 R"(","state":{"input":{"filePath":"/home/dev/project/src/file)" + std::to_string(i) +
                 R"(.cpp"}}}}})"
                 "\n\n";
        valid += R"(data: {"type":"message.part.updated","properties":{"sessionID":")" + session +
                 R"(","part":{"type":"text","text":"Working on step )" + std::to_string(i) +
                 R"("}}})"
                 "\n\n";
        // Every busy-to-idle change finishes a turn: the completion sound, each time.
        for (const char* state : {"busy", "idle"})
            valid += R"(data: {"type":"session.status","properties":{"sessionID":")" + session +
                     R"(","status":{"type":")" + state +
                     R"("}}})"
                     "\n\n";
    }
    const std::string filler(1024 * 1024, 'x');
    const auto sendAll = [client](std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t wrote = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (wrote <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
            g_streamed += wrote;
        }
        return true;
    };
    if (!sendAll("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n\r\n"))
        return;
    for (int round = 0;; ++round) {
        for (int i = 0; i < 32; ++i) {
            if (!sendAll(valid))
                return;
        }
        // A 100 MB line.
        if (!sendAll(
                R"(data: {"type":"message.part.updated","properties":{"sessionID":"ses_0","part":{"type":"text","text":")"))
            return;
        for (int i = 0; i < 100; ++i) {
            if (!sendAll(filler))
                return;
        }
        if (!sendAll("\"}}}\n\n"))
            return;
    }
}

void serveClient(int client)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) {
            ::close(client);
            return;
        }
        request.append(buffer, static_cast<std::size_t>(got));
    }
    if (request.rfind("GET ", 0) == 0 && request.find("event") != std::string::npos) {
        serveStream(client);
    } else {
        const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ntrue";
        ::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
    }
    ::close(client);
}

// Runs as a process whose command name begins with "opencode", so the application finds it.
int runOpenCodeServer(const char* portFile)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 1;
    std::ofstream(portFile) << ntohs(address.sin_port) << "\n";
    // It ends with the benchmark: a bounded run of at most a minute. Once a second it says how much
    // of its stream the application has taken.
    const std::string streamedFile = std::string(portFile) + ".streamed";
    const auto deadline = Steady::now() + 60s;
    while (Steady::now() < deadline) {
        std::ofstream(streamedFile + ".new") << g_streamed.load() << "\n";
        fs::rename(streamedFile + ".new", streamedFile);
        pollfd watch{listener, POLLIN, 0};
        if (::poll(&watch, 1, 1000) <= 0)
            continue;
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            std::thread(serveClient, client).detach();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (argc == 3 && std::string(argv[1]) == "--opencode-server")
        return runOpenCodeServer(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--sink")
        return runSink(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "--probe")
        return bench::screenProbeMain(argc, argv, {kScreenWidth, kScreenHeight}, {kProbeX, kProbeY});
    if (!bench::haveDisplay(argc, argv, "-screen 0 1920x1080x24 -wr")) {
        std::fprintf(stderr, "cannot run: no DISPLAY and xvfb-run is not installed (Debian package xvfb)\n");
        return 1;
    }
    QCoreApplication qt(argc, argv);
    bench::DrivenDisplay display;
    if (!display.ready())
        return 1;
    // Whether the panel shows is read from the screen, against a white root. On a display whose
    // root is dark every read says open: a closed panel would never be seen closing.
    if (panelShowsOpen()) {
        std::fprintf(stderr,
                     "cannot run: the screen under the panel reads dark before any panel is there; run "
                     "without DISPLAY (the benchmark starts its own X server, with a white root) or on "
                     "a display with a white root (Xvfb -wr)\n");
        return 1;
    }
    // The agent every event comes from runs in a terminal on the display, so each session binds to
    // it as a real agent's does: the events name the agent's process and its ancestors, the terminal
    // among them.
    QProcess terminal;
    terminal.setStandardOutputFile(QProcess::nullDevice());
    terminal.setStandardErrorFile(QProcess::nullDevice());
    terminal.start("xterm", {"-e", "sleep", "3600"});
    const auto agentInTerminal = [&]() -> std::optional<int> {
        std::ifstream children("/proc/" + std::to_string(terminal.processId()) + "/task/" +
                               std::to_string(terminal.processId()) + "/children");
        int child = 0;
        return children >> child ? std::optional<int>(child) : std::nullopt;
    };
    if (terminal.waitForStarted(10000) &&
        bench::runUntil([&] { return agentInTerminal().has_value(); }, 10000)) {
        const int agent = *agentInTerminal();
        g_meta = bench::hookMeta("claude", int(::getpid()), {agent, int(terminal.processId())});
        std::printf("the events come from process %d in xterm %lld\n", agent, terminal.processId());
    } else {
        std::fprintf(stderr,
                     "cannot run: xterm did not start (Debian package xterm): the sessions would bind no "
                     "terminal\n");
        return 1;
    }
    bench::BenchHome home;
    if (!home.isReady())
        return 1;
    // Gemini CLI's and OpenCode's folders: the application serves the agents whose folders are there.
    fs::create_directories(home.path() / ".gemini");
    fs::create_directories(home.path() / ".config/opencode");
    // Sounds play to ALSA's null device, so they are started on any machine: without a sound card
    // the first sound would find the device missing and no later one would be tried.
    std::ofstream(home.path() / ".asoundrc") << "pcm.!default { type null }\n";
    int status = 0;

    // Sustained intake, each state in an application of its own; the main thread's CPU per event
    // against that with 200 sessions and the panel closed. From one run to the next the machine
    // moves either figure by a quarter, so the states the growth with 2,000 sessions is taken from
    // run four times more, in turn, and their medians are compared. Each figure beyond its state's
    // cost at rest is printed beside it. The decisions of those states are taken together over
    // their runs: a flood of 6 s makes about 240, whose 99th percentile would be its third worst.
    const char* pickedRows = std::getenv("VELQUIST_ROAD_ROWS");
    const bool growthOnly = pickedRows && std::string(pickedRows) == "growth";
    std::vector<PerEvent> closed200;
    std::vector<PerEvent> open2000;
    std::vector<PerEvent> closed2000;
    const auto repeated = [](int sessions, bool open) { return sessions == 2000 || !open; };
    const std::pair<int, bool> states[] = {{200, false}, {200, true}, {2000, false}, {2000, true}};
    for (const auto& [sessions, open] : states) {
        if (growthOnly && !repeated(sessions, open))
            continue;
        const auto perEvent = sustained(home, sessions, open, status, {}, !repeated(sessions, open));
        if (!perEvent)
            continue;
        if (sessions == 200 && !open)
            closed200.push_back(*perEvent);
        else if (sessions == 2000 && open)
            open2000.push_back(*perEvent);
        else if (sessions == 2000)
            closed2000.push_back(*perEvent);
    }
    for (int again = 2; again <= kGrowthRuns; ++again) {
        const std::string run = " (run " + std::to_string(again) + ")";
        if (const auto perEvent = sustained(home, 200, false, status, run, false))
            closed200.push_back(*perEvent);
        if (const auto perEvent = sustained(home, 2000, false, status, run, false))
            closed2000.push_back(*perEvent);
        if (const auto perEvent = sustained(home, 2000, true, status, run, false))
            open2000.push_back(*perEvent);
    }
    const auto decisionsOf = [&](const std::vector<PerEvent>& runs, const std::string& label, double target) {
        if (runs.empty())
            return;
        const std::string pooled = label + ", all " + std::to_string(runs.size()) + " floods";
        DecisionProbe::Figures all;
        LateWakes wakes;
        for (const PerEvent& run : runs) {
            all += run.decisions;
            wakes += run.wakes;
        }
        wakes.print(pooled);
        reportDecisions(pooled, all, target, status);
    };
    decisionsOf(closed200, "200 sessions, panel closed", kTargetDecisionP99Ms);
    decisionsOf(closed2000, "2000 sessions, panel closed", kTargetDecisionAtScaleP99Ms);
    decisionsOf(open2000, "2000 sessions, panel open", kTargetDecisionAtScaleP99Ms);
    const auto median = [](const std::vector<PerEvent>& runs, double PerEvent::*figure) {
        std::vector<double> figures;
        for (const PerEvent& run : runs)
            figures.push_back(run.*figure);
        std::sort(figures.begin(), figures.end());
        return figures[figures.size() / 2];
    };
    if (!closed200.empty() && !closed2000.empty())
        bench::row("main-thread CPU per event against 200 sessions closed, 2000 sessions, panel closed",
                   median(closed2000, &PerEvent::all) / median(closed200, &PerEvent::all), "x",
                   kTargetMainThreadGrowth, false);
    if (!closed200.empty() && !open2000.empty()) {
        const double beyondRest =
            median(open2000, &PerEvent::beyondRest) / median(closed200, &PerEvent::beyondRest);
        std::printf(
            "main-thread CPU per event, median of %zu runs each: 200 sessions closed %.1f us (%.1f us "
            "beyond rest), 2000 sessions open %.1f us (%.1f us beyond rest); beyond rest, open over "
            "closed: %.2fx\n",
            closed200.size(), median(closed200, &PerEvent::all), median(closed200, &PerEvent::beyondRest),
            median(open2000, &PerEvent::all), median(open2000, &PerEvent::beyondRest), beyondRest);
        bench::row("main-thread CPU per event against 200 sessions closed, 2000 sessions, panel open",
                   median(open2000, &PerEvent::all) / median(closed200, &PerEvent::all), "x",
                   kTargetMainThreadGrowth, false);
    }
    if (growthOnly) {
        terminal.terminate();
        terminal.waitForFinished(5000);
        return status;
    }
    burstOntoLive(home, status);
    roundRobin(home, kRoundRobinSessions, status);
    roundRobin(home, kManyRoundRobinSessions, status);
    capacity(home, status);

    // A hostile OpenCode server and SIGTERM while it streams; then SIGTERM during a burst, in an
    // application of its own.
    App app;
    if (!app.start(home))
        return 1;
    {
        const fs::path folder = home.path() / "opencode";
        fs::create_directories(folder);
        const fs::path server = folder / "opencode-flood";
        fs::copy_file("/proc/self/exe", server, fs::copy_options::overwrite_existing);
        fs::permissions(server, fs::perms::owner_all);
        const fs::path portFile = folder / "port";
        QProcess fake;
        fake.start(QString::fromStdString(server.string()),
                   {"--opencode-server", QString::fromStdString(portFile.string())});
        if (!fake.waitForStarted(10000) ||
            !bench::runUntil([&] { return fs::exists(portFile) && fs::file_size(portFile) > 0; }, 10000)) {
            std::fprintf(stderr, "the fake OpenCode server did not start\n");
            status = 1;
        } else {
            MemoryWatch memory(app.pid);
            DecisionProbe probe;
            probe.start();
            std::this_thread::sleep_for(std::chrono::seconds(kHostileSeconds));
            probe.stop();
            const double peak = memory.stop();
            const bool alive = app.running();
            long long streamed = 0;
            std::ifstream(portFile.string() + ".streamed") >> streamed;
            double exitMs = 0;
            bool ended = false;
            if (alive) {
                const auto begin = Steady::now();
                ::kill(static_cast<pid_t>(app.pid), SIGTERM);
                ended = app.process.waitForFinished(60000);
                exitMs = msSince(begin);
                if (!ended)
                    bench::stopApp(app.process);
            }
            fake.kill();
            fake.waitForFinished(5000);
            std::printf("hostile OpenCode server for %d s: the application took %.1f MiB of its stream; peak "
                        "RSS %.1f MiB; application %s\n",
                        kHostileSeconds, static_cast<double>(streamed) / (1024.0 * 1024.0), peak,
                        alive ? "still running" : "GONE");
            if (!alive) {
                status = 1;
                return status;
            }
            // Without this the row would measure an application that never found the server.
            if (streamed < 1024 * 1024) {
                std::fprintf(stderr, "the application did not read the fake OpenCode server's stream\n");
                status = 1;
            }
            bench::row("resident memory under a hostile OpenCode stream, 20 s", peak, "MiB",
                       kTargetHostileResidentMiB, false);
            reportDecisions("hostile OpenCode stream", probe.figures(), kTargetHostileDecisionP99Ms, status);
            std::printf("SIGTERM under the hostile OpenCode stream: %s after %.0f ms\n",
                        ended ? "exited" : "still running", exitMs);
            if (!ended)
                status = 1;
            bench::row("SIGTERM to exit under a hostile OpenCode stream", exitMs, "ms", kTargetExitMs, false);
        }
    }
    if (app.running())
        bench::stopApp(app.process);
    if (!app.start(home))
        return 1;
    {
        Sending sending;
        sending.start(AppPaths::socketPath(), kBurstEvents, 0, [](int i) {
            return hookEvent(i % 2 ? "SessionEnd" : "SessionStart", "exit-" + std::to_string(i / 2), i);
        });
        while (sending.sent + sending.failed < kBurstEvents / 4)
            std::this_thread::sleep_for(1ms);
        const auto begin = Steady::now();
        ::kill(static_cast<pid_t>(app.pid), SIGTERM);
        const bool ended = app.process.waitForFinished(60000);
        const double ms = msSince(begin);
        sending.join();
        const bool saved = fs::exists(AppPaths::sessionsFile());
        std::printf("SIGTERM during a burst: %s after %.0f ms; sessions file %s\n",
                    ended ? "exited" : "still running", ms, saved ? "written" : "MISSING");
        if (!ended || !saved)
            status = 1;
        if (!ended)
            bench::stopApp(app.process);
        bench::row("SIGTERM to exit during a burst of events", ms, "ms", kTargetExitMs, false);
    }
    terminal.terminate();
    terminal.waitForFinished(5000);
    return status;
}
