// A long run of the real application as a user's machine lives it: a Release build on an X display
// with openbox, a throw-away HOME, and 300 Claude Code sessions cycling through the hook commands the
// application installed (run with /bin/sh as the agent runs them): a start, prompts, tools, now and
// then a permission request that waits for its answer, a stop, an end, and a new session in the
// ended one's place. The requests are answered as a user answers them: the pointer opens the panel,
// finds a request's filled "Allow" capsule on the screen and clicks it, then leaves so the panel
// closes again. A request nobody clicked within the agent's patience is given up by the agent's
// side (its hook is ended, as an agent ends a hook whose question was answered in the terminal).
// Every few minutes the application is stopped (SIGSTOP) for 15 s with requests held, then
// continued. Its resident memory, open descriptors and threads are sampled every 30 s.
// At the end: decisions sent, answered (by a click, or otherwise by the application), given up and
// lost (a hook client that ended without an answer while the application lived), the samples'
// first, last, minimum and maximum, their slope over the last 40 minutes, and what the application
// printed on its error stream.
// Run on demand, not by bench/run-all.sh: `soak_app [--minutes 60] [--sessions 300] ...`
// (`--help` lists the options). Without DISPLAY the program runs itself again under `xvfb-run -a`.

#include "AppUnderTest.h"
#include "BenchDesktop.h"
#include "BenchReport.h"
#include "PipedChild.h"
#include "ProcessFigures.h"
#include "Shared/Json.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <algorithm>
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
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace velquist;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// The open panel hangs 600 pixels from the top: all there is to search for a request.
constexpr int kPanelHeight = 600;
// A request's primary action, filled with the permission colour.
constexpr QRgb kAllowColour = qRgb(255, 149, 0);
const std::vector<std::string> kEvents = {"SessionStart",      "UserPromptSubmit", "PreToolUse",
                                          "PermissionRequest", "PostToolUse",      "Stop",
                                          "SessionEnd"};

struct Options
{
    double minutes = 60;
    int sessions = 300;
    int stopEverySeconds = 300;
    int stopSeconds = 15;
    int giveUpSeconds = 120;
    int sampleSeconds = 30;
    // Of the tools a session runs, the share that asks for permission first.
    double permissionShare = 0.02;
    // Seconds between two events of one session: uniform between these.
    double minGap = 2, maxGap = 14;
    std::string cpus = "0,1";
    std::string shots;
};

const char* kUsage =
    "usage: soak_app [--minutes M] [--sessions N] [--stop-every S] [--stop-seconds S] [--give-up S]\n"
    "                [--sample-every S] [--permission-share F] [--gap MIN MAX] [--cpus LIST|none]\n"
    "                [--shots FOLDER]\n"
    "  --minutes M           length of the run (default 60)\n"
    "  --sessions N          sessions cycling at once (default 300)\n"
    "  --stop-every S        seconds between two SIGSTOPs of the application (default 300)\n"
    "  --stop-seconds S      length of each stop (default 15)\n"
    "  --give-up S           seconds after which the agent gives up a request nobody clicked (default 120)\n"
    "  --sample-every S      seconds between two samples of memory, descriptors, threads (default 30)\n"
    "  --permission-share F  share of tool uses that ask for permission first (default 0.02)\n"
    "  --gap MIN MAX         seconds between two events of one session (default 2 14)\n"
    "  --cpus LIST|none      the CPUs the application is pinned to with taskset (default 0,1)\n"
    "  --shots FOLDER        saves what the screen showed at each opening of the panel there\n";

std::optional<Options> parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const auto value = [&](int ahead = 1) -> const char* {
            return i + ahead < argc ? argv[i + ahead] : nullptr;
        };
        if (!value())
            return std::nullopt;
        if (name == "--minutes")
            options.minutes = std::atof(value());
        else if (name == "--sessions")
            options.sessions = std::atoi(value());
        else if (name == "--stop-every")
            options.stopEverySeconds = std::atoi(value());
        else if (name == "--stop-seconds")
            options.stopSeconds = std::atoi(value());
        else if (name == "--give-up")
            options.giveUpSeconds = std::atoi(value());
        else if (name == "--sample-every")
            options.sampleSeconds = std::atoi(value());
        else if (name == "--permission-share")
            options.permissionShare = std::atof(value());
        else if (name == "--cpus")
            options.cpus = std::string(value()) == "none" ? std::string() : value();
        else if (name == "--shots")
            options.shots = value();
        else if (name == "--gap" && value(2)) {
            options.minGap = std::atof(value());
            options.maxGap = std::atof(value(2));
            ++i;
        } else
            return std::nullopt;
        ++i;
    }
    if (options.minutes <= 0 || options.sessions <= 0 || options.stopEverySeconds <= 0 ||
        options.stopSeconds < 0 || options.giveUpSeconds <= options.stopSeconds ||
        options.sampleSeconds <= 0 || options.minGap < 0 || options.maxGap < options.minGap)
        return std::nullopt;
    return options;
}

double secondsSince(Steady::time_point start)
{
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// A number from the application's /proc status ("Threads", "VmRSS" in kB); negative when it is gone.
double statusField(qint64 pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atof(line.c_str() + field.size() + 1);
    }
    return -1;
}

int openDescriptors(qint64 pid)
{
    std::error_code error;
    int count = 0;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
         it.increment(error))
        ++count;
    return error ? -1 : count;
}

// Sleeps until `until`, or less once `cut` is set.
void sleepUntil(Steady::time_point until, const std::atomic<bool>& cut)
{
    while (!cut && Steady::now() < until)
        std::this_thread::sleep_for(std::min<Steady::duration>(200ms, until - Steady::now()));
}

// What one run of a hook command ended as.
struct HookRun
{
    bool started = false;
    bool gaveUp = false;
    int status = 0;
    std::string output;
};

// Runs `command` with /bin/sh in a process group of its own, `input` on its standard input, as an
// agent runs its hooks; reads what it prints until it ends, or ends the group at `giveUpAt`.
HookRun runHook(const std::string& command, const std::string& input, Steady::time_point giveUpAt)
{
    HookRun run;
    const std::optional<bench::PipedChild> child = bench::PipedChild::start({"/bin/sh", "-c", command}, true);
    if (!child)
        return run;
    run.started = true;
    for (std::size_t written = 0; written < input.size();) {
        const ssize_t wrote = ::write(child->input, input.data() + written, input.size() - written);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        written += static_cast<std::size_t>(wrote);
    }
    ::close(child->input);
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - Steady::now()).count();
        if (left <= 0) {
            run.gaveUp = true;
            break;
        }
        pollfd watch{child->output, POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t got = ::read(child->output, buffer, sizeof buffer);
        if (got > 0)
            run.output.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    if (run.gaveUp)
        ::kill(-child->pid, SIGTERM);
    ::close(child->output);
    while (::waitpid(child->pid, &run.status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

// The hook commands the application put into Claude Code's settings, by event; empty until all are.
std::map<std::string, std::string> installedCommands(const fs::path& home)
{
    std::ifstream file(home / ".claude/settings.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto settings = Json::parse(text);
    std::map<std::string, std::string> commands;
    if (!settings || !settings->is_object() || !settings->contains("hooks"))
        return {};
    for (const std::string& event : kEvents) {
        const auto& hooks = (*settings)["hooks"];
        if (!hooks.contains(event))
            return {};
        for (const auto& group : hooks[event]) {
            for (const auto& entry : group.value("hooks", nlohmann::json::array())) {
                const std::string command = entry.value("command", "");
                if (command.find("quorvel") != std::string::npos)
                    commands[event] = command;
            }
        }
        if (!commands.contains(event))
            return {};
    }
    return commands;
}

// What the whole run counts, shared by its threads.
struct Tally
{
    std::atomic<long long> events{0};
    std::atomic<long long> eventFailures{0};
    std::atomic<long long> decisionsSent{0};
    std::atomic<long long> allowed{0};
    std::atomic<long long> otherwiseAnswered{0};
    std::atomic<long long> gaveUp{0};
    std::atomic<long long> lost{0};
    std::atomic<long long> lostWhileGone{0};
    std::atomic<long long> notStarted{0};
    std::atomic<int> pending{0};
    std::atomic<int> activeSessions{0};
    std::atomic<long long> heldAcrossStops{0};
    std::mutex mutex;
    double longestAnswerSeconds = 0;
    std::vector<std::string> lostDetails;
    std::map<std::string, long long> otherAnswers;
};

struct Run
{
    const Options& options;
    const std::map<std::string, std::string>& commands;
    fs::path project;
    qint64 appPid = 0;
    Tally tally;
    std::atomic<bool> ending{false};
    std::atomic<bool> stopped{false};
};

bool appAlive(const Run& run)
{
    return ::kill(static_cast<pid_t>(run.appPid), 0) == 0;
}

// One session slot: sessions one after another, each a few turns of prompts and tools, until the
// run ends; the session in progress is ended first.
void cycleSessions(int slot, Run& run)
{
    std::mt19937 random(static_cast<unsigned>(slot) * 7919u + 17u);
    std::uniform_real_distribution<double> gap(run.options.minGap, run.options.maxGap);
    std::uniform_real_distribution<double> chance(0, 1);
    const auto pause = [&] {
        sleepUntil(Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                       std::chrono::duration<double>(gap(random))),
                   run.ending);
    };
    const auto send = [&](const std::string& id, const std::string& event, nlohmann::json fields) {
        fields["session_id"] = id;
        fields["hook_event_name"] = event;
        fields["cwd"] = run.project.string();
        fields["permission_mode"] = "default";
        const bool decision = event == "PermissionRequest";
        const auto start = Steady::now();
        const auto patience = decision ? std::chrono::seconds(run.options.giveUpSeconds) : 60s;
        if (decision) {
            ++run.tally.decisionsSent;
            ++run.tally.pending;
        }
        const HookRun hook = runHook(run.commands.at(event), fields.dump(), start + patience);
        if (decision)
            --run.tally.pending;
        if (!decision) {
            ++run.tally.events;
            if (!hook.started || hook.gaveUp || !WIFEXITED(hook.status) || WEXITSTATUS(hook.status) != 0)
                ++run.tally.eventFailures;
            return;
        }
        if (!hook.started) {
            ++run.tally.notStarted;
            return;
        }
        if (hook.gaveUp) {
            ++run.tally.gaveUp;
            return;
        }
        const auto printed = Json::parse(hook.output);
        const std::string behavior =
            printed ? printed->value("/hookSpecificOutput/decision/behavior"_json_pointer, std::string())
                    : "";
        std::lock_guard lock(run.tally.mutex);
        if (behavior == "allow") {
            ++run.tally.allowed;
            run.tally.longestAnswerSeconds = std::max(run.tally.longestAnswerSeconds, secondsSince(start));
        } else if (!behavior.empty()) {
            ++run.tally.otherwiseAnswered;
            ++run.tally.otherAnswers[behavior];
        } else if (appAlive(run)) {
            ++run.tally.lost;
            if (run.tally.lostDetails.size() < 20)
                run.tally.lostDetails.push_back(id + " after " + std::to_string(secondsSince(start)) +
                                                " s, printed \"" + hook.output + "\"");
        } else
            ++run.tally.lostWhileGone;
    };

    // The sessions begin spread over the first half minute, not all in one instant.
    sleepUntil(Steady::now() + std::chrono::milliseconds(random() % 30000), run.ending);
    ++run.tally.activeSessions;
    for (int generation = 0; !run.ending; ++generation) {
        const std::string id = "soak-" + std::to_string(slot) + "-" + std::to_string(generation);
        send(id, "SessionStart", {{"source", "startup"}});
        const int turns = 2 + static_cast<int>(random() % 3);
        for (int turn = 0; turn < turns && !run.ending; ++turn) {
            pause();
            send(id, "UserPromptSubmit", {{"prompt", "Step " + std::to_string(turn) + " of the soak"}});
            const int tools = 1 + static_cast<int>(random() % 3);
            for (int tool = 0; tool < tools && !run.ending; ++tool) {
                const nlohmann::json input = {{"command", "make check-" + std::to_string(tool)},
                                              {"description", "Run the checks"}};
                pause();
                send(id, "PreToolUse", {{"tool_name", "Bash"}, {"tool_input", input}});
                if (chance(random) < run.options.permissionShare)
                    send(id, "PermissionRequest", {{"tool_name", "Bash"}, {"tool_input", input}});
                pause();
                send(id, "PostToolUse",
                     {{"tool_name", "Bash"}, {"tool_input", input}, {"tool_response", {{"stdout", "ok"}}}});
            }
            pause();
            send(id, "Stop", {{"stop_hook_active", false}});
        }
        pause();
        send(id, "SessionEnd", {{"reason", "exit"}});
    }
    --run.tally.activeSessions;
}

// --- the user at the screen -------------------------------------------------------------------------

void xdotool(const QStringList& arguments)
{
    QProcess::execute("xdotool", arguments);
}

QImage panelArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(0, 0, 0, kScreenWidth, kPanelHeight)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool isAllow(const QImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return false;
    const QRgb pixel = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
    return std::abs(qRed(pixel) - qRed(kAllowColour)) + std::abs(qGreen(pixel) - qGreen(kAllowColour)) +
               std::abs(qBlue(pixel) - qBlue(kAllowColour)) <
           30;
}

// The first filled "Allow" capsule from the top: a block of 14 by 5 pixels of its colour (a session
// mark's pip of the same colour is smaller), grown to its left edge and its height.
std::optional<QRect> findAllow(const QImage& image)
{
    constexpr int kBlockWidth = 14, kBlockHeight = 5;
    for (int y = 0; y + kBlockHeight <= image.height(); ++y) {
        for (int x = 0; x + kBlockWidth <= image.width(); ++x) {
            bool solid = true;
            for (int dy = 0; dy < kBlockHeight && solid; ++dy)
                for (int dx = 0; dx < kBlockWidth && solid; ++dx)
                    solid = isAllow(image, x + dx, y + dy);
            if (!solid)
                continue;
            int left = x;
            while (isAllow(image, left - 1, y + 1))
                --left;
            int top = y, bottom = y + kBlockHeight - 1;
            while (isAllow(image, left + 2, top - 1))
                --top;
            while (isAllow(image, left + 2, bottom + 1))
                ++bottom;
            return QRect(QPoint(left, top), QPoint(x + kBlockWidth - 1, bottom));
        }
    }
    return std::nullopt;
}

// Waits for an "Allow" capsule that stays in one place for 300 ms (the panel has stopped moving);
// none when there is none within `patience`.
std::optional<QRect> steadyAllow(std::chrono::milliseconds patience, const Run& run)
{
    const auto until = Steady::now() + patience;
    std::optional<QRect> last;
    auto since = Steady::now();
    while (Steady::now() < until && !run.stopped) {
        const auto found = findAllow(panelArea());
        if (!found || found != last)
            since = Steady::now();
        last = found;
        if (found && Steady::now() - since >= 300ms)
            return found;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

struct UserFigures
{
    long long openings = 0;
    long long clicks = 0;
};

// Opens the panel, clicks up to four requests' "Allow", and leaves it to close, until the run has
// ended and every session has finished.
UserFigures actAsUser(Run& run, Steady::time_point end)
{
    UserFigures figures;
    while (Steady::now() < end || run.tally.activeSessions > 0) {
        if (run.stopped) {
            std::this_thread::sleep_for(200ms);
            continue;
        }
        xdotool({"mousemove", QString::number(kScreenWidth / 2), "6"});
        ++figures.openings;
        if (!run.options.shots.empty() && figures.openings % 20 == 1) {
            std::this_thread::sleep_for(1s);
            panelArea().save(QString::fromStdString(run.options.shots + "/opening-" +
                                                    std::to_string(figures.openings) + ".png"));
        }
        for (int clicks = 0; clicks < 4 && !run.stopped; ++clicks) {
            const auto allow = steadyAllow(run.tally.pending > 0 ? 4000ms : 1500ms, run);
            if (!allow || run.stopped)
                break;
            const QPoint at(allow->left() + 10, allow->center().y());
            const long long answered = run.tally.allowed;
            xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
            std::this_thread::sleep_for(100ms);
            xdotool({"click", "1"});
            ++figures.clicks;
            // The agent has its answer; the next request's card may take the answered one's place.
            const auto answeredBy = Steady::now() + 3s;
            while (Steady::now() < answeredBy && run.tally.allowed == answered)
                std::this_thread::sleep_for(20ms);
        }
        xdotool({"mousemove", QString::number(kScreenWidth / 2), QString::number(kScreenHeight - 10)});
        std::this_thread::sleep_for(1500ms);
    }
    return figures;
}

// --- figures ---------------------------------------------------------------------------------------

struct Sample
{
    double at = 0;
    double residentMiB = 0;
    int descriptors = 0;
    int threads = 0;
    double load = 0;

    // The application's figures now, in a run that began at `start`.
    static Sample of(qint64 pid, Steady::time_point start)
    {
        Sample sample;
        sample.at = secondsSince(start);
        sample.residentMiB = statusField(pid, "VmRSS") / 1024.0;
        sample.descriptors = openDescriptors(pid);
        sample.threads = static_cast<int>(statusField(pid, "Threads"));
        sample.load = bench::loadAverage();
        return sample;
    }
};

// Least-squares slope of `value` over the samples from `from` seconds on, per hour.
double slopePerHour(const std::vector<Sample>& samples, double from, double Sample::*value)
{
    double n = 0, sumT = 0, sumV = 0, sumTT = 0, sumTV = 0;
    for (const Sample& sample : samples) {
        if (sample.at < from)
            continue;
        const double t = sample.at / 3600.0;
        ++n;
        sumT += t;
        sumV += sample.*value;
        sumTT += t * t;
        sumTV += t * sample.*value;
    }
    const double denominator = n * sumTT - sumT * sumT;
    return n >= 2 && denominator > 0 ? (n * sumTV - sumT * sumV) / denominator : 0;
}

void printFigure(const char* name, const std::vector<Sample>& samples, double from, double Sample::*value)
{
    double low = samples.front().*value, high = low;
    for (const Sample& sample : samples) {
        low = std::min(low, sample.*value);
        high = std::max(high, sample.*value);
    }
    std::printf("%-22s %10.1f %10.1f %10.1f %10.1f %16.2f\n", name, samples.front().*value,
                samples.back().*value, low, high, slopePerHour(samples, from, value));
}

// Samples the application until the run ends; the samples stay in `samples`.
void sampleApp(Run& run, Steady::time_point start, std::vector<Sample>& samples, std::mutex& mutex,
               const std::atomic<bool>& done)
{
    for (int index = 0; !done; ++index) {
        sleepUntil(start + std::chrono::seconds(index * run.options.sampleSeconds), done);
        if (done)
            break;
        const Sample sample = Sample::of(run.appPid, start);
        if (sample.residentMiB < 0)
            break;
        std::printf(
            "sample %6.0f s: RSS %.1f MiB, %d descriptors, %d threads; load %.2f; %d requests waiting, "
            "%lld decisions sent (%lld clicked, %lld given up, %lld lost), %lld events\n",
            sample.at, sample.residentMiB, sample.descriptors, sample.threads, sample.load,
            run.tally.pending.load(), run.tally.decisionsSent.load(), run.tally.allowed.load(),
            run.tally.gaveUp.load(), run.tally.lost.load(), run.tally.events.load());
        std::fflush(stdout);
        std::lock_guard lock(mutex);
        samples.push_back(sample);
    }
}

// Stops the application for `stopSeconds` every `stopEverySeconds` until the run ends.
void stopNowAndThen(Run& run, Steady::time_point end, int& stops)
{
    for (auto next = Steady::now() + std::chrono::seconds(run.options.stopEverySeconds);
         next + std::chrono::seconds(run.options.stopSeconds) < end;
         next += std::chrono::seconds(run.options.stopEverySeconds)) {
        sleepUntil(next, run.ending);
        // Stopped with a request waiting for its answer, when one comes within a minute.
        for (const auto patience = Steady::now() + 60s;
             !run.ending && run.tally.pending == 0 && Steady::now() < patience;)
            std::this_thread::sleep_for(20ms);
        if (run.ending)
            return;
        const int held = run.tally.pending;
        run.stopped = true;
        ::kill(static_cast<pid_t>(run.appPid), SIGSTOP);
        std::this_thread::sleep_for(std::chrono::seconds(run.options.stopSeconds));
        const int heldAtEnd = run.tally.pending;
        ::kill(static_cast<pid_t>(run.appPid), SIGCONT);
        run.stopped = false;
        run.tally.heldAcrossStops += std::max(held, heldAtEnd);
        ++stops;
        std::printf("stop %d: the application stopped for %d s with %d requests waiting (%d at SIGCONT)\n",
                    stops, run.options.stopSeconds, held, heldAtEnd);
        std::fflush(stdout);
    }
}

// What the application printed on its error stream, each line once with its count.
void printAppErrors(const fs::path& errors)
{
    std::ifstream in(errors);
    std::map<std::string, int> lines;
    std::vector<std::string> order;
    for (std::string line; std::getline(in, line);) {
        if (lines[line]++ == 0)
            order.push_back(line);
    }
    std::printf("the application's error stream: %zu distinct lines\n", order.size());
    for (std::size_t i = 0; i < order.size() && i < 60; ++i)
        std::printf("  %5d x %s\n", lines[order[i]], order[i].c_str());
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    if (!bench::haveDisplay(argc, argv,
                            "-screen 0 " + std::to_string(kScreenWidth) + "x" +
                                std::to_string(kScreenHeight) + "x24")) {
        std::fprintf(stderr, "cannot run: no DISPLAY and xvfb-run is not installed (Debian package xvfb)\n");
        return 1;
    }
    // Every hook of 300 sessions at once, with its two pipes.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // The application and the hooks find each other's files below the throw-away HOME alone.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                             "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS"})
        ::unsetenv(name);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QGuiApplication qt(argc, argv);
    bench::DrivenDisplay display;
    if (!display.ready())
        return 1;
    bench::BenchHome home;
    if (!home.isReady())
        return 1;
    ::setenv("XDG_RUNTIME_DIR", home.runtime().c_str(), 1);
    fs::create_directories(home.path() / ".claude");
    fs::create_directories(home.path() / "project");
    std::ofstream(home.path() / ".asoundrc") << "pcm.!default { type null }\n";

    QProcess app;
    const fs::path errors = home.path() / "app.stderr";
    bench::AppLaunch launch{.errors = errors};
    if (!options->cpus.empty())
        launch.launcher = {"taskset", "-c", QString::fromStdString(options->cpus)};
    if (!bench::startApp(app, home.environment("xcb"), launch))
        return 1;
    std::map<std::string, std::string> commands;
    if (!bench::runUntil(
            [&] {
                commands = installedCommands(home.path());
                return !commands.empty() && fs::exists(AppPaths::socketPath());
            },
            60000)) {
        std::fprintf(stderr,
                     "the application did not install its hooks into ~/.claude/settings.json or listen\n");
        printAppErrors(errors);
        bench::stopApp(app);
        return 1;
    }
    // The panel takes a moment to show at first.
    bench::runUntil([] { return false; }, 3000);

    Run run{*options, commands, home.path() / "project", app.processId(), {}, {}, {}};
    std::printf("soak: %g minutes, %d sessions, a stop of %d s every %d s, requests given up after %d s, "
                "application pid %lld on CPUs %s; load at the start %.2f\n",
                options->minutes, options->sessions, options->stopSeconds, options->stopEverySeconds,
                options->giveUpSeconds, static_cast<long long>(run.appPid),
                options->cpus.empty() ? "any" : options->cpus.c_str(), bench::loadAverage());
    std::fflush(stdout);
    const auto start = Steady::now();
    const auto end = start + std::chrono::duration_cast<Steady::duration>(
                                 std::chrono::duration<double>(options->minutes * 60.0));

    std::vector<Sample> samples;
    std::mutex samplesMutex;
    std::atomic<bool> samplingDone{false};
    std::thread sampler([&] { sampleApp(run, start, samples, samplesMutex, samplingDone); });
    int stops = 0;
    std::thread stopper([&] { stopNowAndThen(run, end, stops); });
    std::vector<std::thread> sessions;
    for (int slot = 0; slot < options->sessions; ++slot)
        sessions.emplace_back([&run, slot] { cycleSessions(slot, run); });
    std::thread ender([&] {
        sleepUntil(end, run.ending);
        run.ending = true;
    });

    const UserFigures user = actAsUser(run, end);
    ender.join();
    stopper.join();
    for (std::thread& session : sessions)
        session.join();
    // A last sample at rest, after every session has ended.
    bench::runUntil([] { return false; }, 5000);
    samplingDone = true;
    sampler.join();
    const Sample last = Sample::of(run.appPid, start);
    const bool aliveAtEnd = appAlive(run) && last.residentMiB > 0;
    if (aliveAtEnd)
        samples.push_back(last);

    app.terminate();
    const bool quit = app.waitForFinished(30000);
    if (!quit)
        bench::stopApp(app);

    const Tally& tally = run.tally;
    const double minutes = secondsSince(start) / 60.0;
    std::printf("\n=== soak of the real application: %.1f minutes, %d sessions cycling ===\n", minutes,
                options->sessions);
    std::printf(
        "decisions sent %lld; answered %lld (by a click on Allow %lld, otherwise by the application %lld); "
        "given up by the agent after %d s %lld; lost %lld; unanswered while the application was gone "
        "%lld; hook not started %lld\n",
        tally.decisionsSent.load(), tally.allowed + tally.otherwiseAnswered, tally.allowed.load(),
        tally.otherwiseAnswered.load(), options->giveUpSeconds, tally.gaveUp.load(), tally.lost.load(),
        tally.lostWhileGone.load(), tally.notStarted.load());
    for (const auto& [behavior, count] : tally.otherAnswers)
        std::printf("  answered \"%s\": %lld\n", behavior.c_str(), count);
    for (const std::string& detail : tally.lostDetails)
        std::printf("  lost: %s\n", detail.c_str());
    std::printf("longest wait for a clicked answer: %.1f s\n", tally.longestAnswerSeconds);
    std::printf("ordinary hook events %lld (failed or stuck %lld)\n", tally.events.load(),
                tally.eventFailures.load());
    std::printf("panel opened and left %lld times, %lld clicks on Allow\n", user.openings, user.clicks);
    std::printf("stops of %d s: %d, requests held across them: %lld\n", options->stopSeconds, stops,
                tally.heldAcrossStops.load());
    std::printf("the application %s to the end; SIGTERM at the end: %s (exit code %d)\n",
                aliveAtEnd ? "ran" : "did NOT run", quit ? "quit" : "did NOT quit", app.exitCode());
    if (!samples.empty()) {
        // The slope over the last 40 minutes; over the last two thirds of a shorter run.
        const double span = samples.back().at;
        const double from = span >= 50 * 60 ? span - 40 * 60 : span / 3;
        std::printf("%zu samples; slope over the samples from %.0f s on\n", samples.size(), from);
        std::printf("%-22s %10s %10s %10s %10s %16s\n", "figure", "first", "last", "min", "max",
                    "slope per hour");
        printFigure("RSS (MiB)", samples, from, &Sample::residentMiB);
        std::vector<Sample> asDouble = samples;
        struct Counted
        {
            const char* name;
            int Sample::*field;
        };
        for (const Counted counted :
             {Counted{"open descriptors", &Sample::descriptors}, Counted{"threads", &Sample::threads}}) {
            for (std::size_t i = 0; i < samples.size(); ++i)
                asDouble[i].residentMiB = samples[i].*(counted.field);
            printFigure(counted.name, asDouble, from, &Sample::residentMiB);
        }
        printFigure("load average (1 min)", samples, from, &Sample::load);
    }
    printAppErrors(errors);
    return tally.lost == 0 && aliveAtEnd && quit ? 0 : 1;
}
