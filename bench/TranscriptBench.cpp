// Speed of transcript reading: the full parse of a generated 100 MB Claude Code transcript, a
// tailer catching up with the same 100 MB appended at once, and the first delivery of a tailer
// freshly opened on it. Prints figures and their ratio to the targets. The catch-up is timed from
// the end of the write: change notices reach the tailer through this thread's event loop, so it
// reads nothing while the write is in progress.

#include "BenchReport.h"
#include "Core/QtScheduler.h"
#include "Ingestion/TranscriptParser.h"
#include "Ingestion/TranscriptSnapshot.h"
#include "Ingestion/TranscriptTailer.h"
#include "Platform/Linux/InotifyFileWatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace velquist;
namespace fs = std::filesystem;

namespace {

// kTargetBytes is 100 << 20 = 104,857,600 bytes, which megabytes() reports as exactly 100.0.
// Generation stops at the first turn that reaches this size, so the transcript ends slightly over
// it.
constexpr std::size_t kTargetBytes = 100u << 20;
// This target is shared by the in-memory parse and the tailer catch-up; both compare their median
// speed against it, and higher is better.
constexpr double kTargetMegabytesPerSecond = 500.0;
// With five runs, median() returns the third of the five sorted speeds.
constexpr int kRuns = 5;
// Lower is better here; it is compared with the slowest of the first-delivery runs.
constexpr double kTargetFirstDeliveryMs = 500.0;

// JSON text of a source file as a tool result carries it: escaped quotes, tabs and line feeds.
std::string sourceText(std::mt19937& random, std::size_t lines)
{
    // Each sample is already JSON-escaped, so joined lines drop into a JSON string literal as they
    // are. One of the seven is picked per line with random() % 7.
    static const char* const samples[] = {
        "    const auto value = compute(\\\"alpha\\\", index);\\n",
        "\\tif (!result.ok()) return Status::failed(\\\"cannot open\\\");\\n",
        "// The cache keeps the last 64 entries so that repeated lookups stay cheap.\\n",
        "    for (std::size_t i = 0; i < items.size(); ++i) total += items[i].weight;\\n",
        "}\\n",
        "export function render(props) { return <Row title={props.title} />; }\\n",
        "    43\\u2192    return fmt.Errorf(\\\"read %s: %w\\\", path, err)\\n",
    };
    std::string text;
    for (std::size_t i = 0; i < lines; ++i)
        text += samples[random() % std::size(samples)];
    return text;
}

// Opens a transcript line's object with the common fields and ends after the "type" value and a
// comma, so the caller appends the "message" member next. The turn is added to 100000000000, so
// the number keeps the same digit count for every turn.
std::string header(int turn, const char* type)
{
    return std::string(R"({"parentUuid":"8c0e6a4e-8e36-4d5c-9a0b-)") + std::to_string(100000000000 + turn) +
           R"(","isSidechain":false,"userType":"external","cwd":"/home/dev/project","sessionId":)"
           R"("5b1d2c3e-4f50-6172-8394-a5b6c7d8e9f0","version":"2.0.14","gitBranch":"main","type":")" +
           type + R"(",)";
}

// Closes the object that header() opened with a leading comma and a newline, so header + member +
// trailer makes exactly one JSONL line.
std::string trailer(int turn)
{
    return R"(,"uuid":"1a2b3c4d-5e6f-7081-92a3-)" + std::to_string(200000000000 + turn) +
           R"(","timestamp":"2025-10-01T12:00:00.000Z"})" + "\n";
}

// Turns as Claude Code writes them: a prompt now and then, assistant text and a tool call with
// usage, the tool's result (mostly file contents, some long), and an occasional title.
std::string generateTranscript(std::size_t bytes, int& toolResults)
{
    // The fixed seed makes every run generate the same bytes and the same tool-result count, so
    // figures are comparable between runs.
    std::mt19937 random(42);
    std::string out;
    // The extra MiB covers the last turn's overshoot, since one 800-line result is written twice
    // in that turn.
    out.reserve(bytes + (1u << 20));
    toolResults = 0;
    // Size is checked only at the start of a turn, so every turn is written whole.
    for (int turn = 0; out.size() < bytes; ++turn) {
        // Turn 0 and every 25th turn after it begin with a plain-text user prompt; turn 0 also
        // gets a title line from the check below.
        if (turn % 25 == 0)
            out +=
                header(turn, "user") +
                R"("message":{"role":"user","content":"Please fix the failing parser tests and explain what was wrong."})" +
                trailer(turn);
        if (turn % 40 == 0)
            out += R"({"type":"ai-title","aiTitle":"Fix failing parser tests","sessionId":"5b1d2c3e"})"
                   "\n";
        // Varies the usage figure per turn; for example, turn 5003 gives 40000 + 3 = 40003.
        const int input = 40000 + turn % 5000;
        out +=
            header(turn, "assistant") +
            R"("message":{"id":"msg_01XYZ","type":"message","role":"assistant","model":"claude-sonnet-4-5-20250929",)"
            R"("content":[{"type":"text","text":"I'll read the parser and run its tests to see what fails."},)"
            R"({"type":"tool_use","id":"toolu_01ABC","name":"Read","input":{"file_path":"/home/dev/project/src/parser.cpp"}}],)"
            R"("stop_reason":"tool_use","stop_sequence":null,"usage":{"input_tokens":4,"cache_creation_input_tokens":812,)"
            R"("cache_read_input_tokens":)" +
            std::to_string(input) +
            R"(,"output_tokens":120,"service_tier":"standard"}},"requestId":"req_011")" + trailer(turn);
        // The first random() call decides whether the result is long, which happens about one time
        // in ten (800 lines). Otherwise a second call picks 20 to 139 lines.
        const std::size_t lines = (random() % 10 == 0) ? 800 : 20 + random() % 120;
        // The same text goes into both the tool_result content and toolUseResult's file content,
        // so each result carries the file twice.
        const std::string text = sourceText(random, lines);
        out +=
            header(turn, "user") +
            R"("message":{"role":"user","content":[{"tool_use_id":"toolu_01ABC","type":"tool_result","content":")" +
            text +
            R"("}]},"toolUseResult":{"type":"text","file":{"filePath":"/home/dev/project/src/parser.cpp","content":")" +
            text + R"(","numLines":)" + std::to_string(lines) + "}}" + trailer(turn);
        // Exactly one tool result is written per turn; this is the count the parse and the tailers
        // are checked against.
        ++toolResults;
    }
    return out;
}

// Takes the vector by value, so sorting leaves the caller's copy unchanged.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double megabytes(std::size_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// higherIsBetter tells bench::row which side of the target counts as met.
void report(const char* what, double value, const char* unit, double target, bool higherIsBetter)
{
    bench::row(what, value, unit, target, higherIsBetter);
}

} // namespace

int main(int argc, char** argv)
{
    // The application object provides the event loop that bench::runUntil spins and through which
    // the tailers receive change notices.
    QCoreApplication app(argc, argv);
    int toolResults = 0;
    // The transcript is generated once and reused by all three measurements.
    const std::string transcript = generateTranscript(kTargetBytes, toolResults);
    std::printf("generated Claude-style transcript: %.1f MB, %d tool results\n", megabytes(transcript.size()),
                toolResults);

    // 1. The parse itself: cut into lines, parse each, fold the items.
    {
        std::vector<double> speeds;
        TranscriptSnapshot snapshot;
        for (int run = 0; run < kRuns; ++run) {
            // The snapshot is reset each run, so the count checked after the loop comes from the
            // last run alone, not a sum of runs.
            snapshot = {};
            const auto start = std::chrono::steady_clock::now();
            std::string_view rest(transcript);
            while (!rest.empty()) {
                // find gives npos for a final line without a newline, and substr(0, npos) then
                // takes the rest.
                const auto end = rest.find('\n');
                for (const auto& item : TranscriptParser::parse(rest.substr(0, end)))
                    snapshot.apply(item);
                // In the npos case the whole remainder is dropped, which empties rest and ends the
                // loop.
                rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            speeds.push_back(megabytes(transcript.size()) / seconds);
        }
        // A fast figure counts only if the parse kept every item. The last run's snapshot must
        // hold exactly the generated tool results.
        if (snapshot.toolResultCount != toolResults) {
            std::fprintf(stderr, "parse counted %lld tool results, expected %d\n",
                         static_cast<long long>(snapshot.toolResultCount), toolResults);
            return 1;
        }
        report("transcript parse of 100 MB in memory, Claude Code lines (median of 5)", median(speeds),
               "MB/s", kTargetMegabytesPerSecond, true);
    }

    // mkdtemp replaces the X's in place, so pattern names the created folder afterwards.
    char pattern[] = "/tmp/velquist-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const fs::path folder(pattern);
    const fs::path file = folder / "session.jsonl";
    // The watcher, scheduler and pool are declared before any tailer, so they outlive every tailer
    // built below and are shared by all of them.
    InotifyFileWatcher watcher;
    QtScheduler scheduler;
    QThreadPool workers;
    // Set to 1 on any failure. It stops the catch-up loop and becomes the exit code after the
    // folder is removed.
    int status = 0;

    // 2. A running tailer catching up when the whole transcript is appended in one go.
    std::vector<double> catchUps;
    for (int run = 0; run < kRuns && status == 0; ++run) {
        // Each run restarts the file with one seed line holding a single tool_result, so the
        // tailer has something to deliver before the append. The count it must reach is therefore
        // toolResults + 1.
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            << header(0, "user") << R"("message":{"role":"user","content":[{"type":"tool_result"}]})"
            << trailer(0);
        std::optional<TranscriptSnapshot> last;
        TranscriptTailer tailer(
            file, TranscriptParser::parse, [&](const TranscriptSnapshot& s) { last = s; }, watcher, scheduler,
            workers);
        // Waits for the seed delivery, so the tailer's initial read is not counted in the catch-up
        // time.
        if (!bench::runUntil([&] { return last.has_value(); }))
            return 1;
        QElapsedTimer write;
        write.start();
        // The temporary stream is flushed and closed at the end of this statement, so the whole
        // append is on disk before the timer starts.
        std::ofstream(file, std::ios::binary | std::ios::app) << transcript;
        std::printf("  (write took %.0f ms, not counted)\n", static_cast<double>(write.nsecsElapsed()) / 1e6);
        QElapsedTimer timer;
        timer.start();
        // last already holds a value here, since the wait above required it; the + 1 is the seed
        // line's result.
        const bool caughtUp = bench::runUntil([&] { return last->toolResultCount == toolResults + 1; });
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        if (!caughtUp) {
            std::fprintf(stderr, "tailer did not catch up\n");
            status = 1;
        } else {
            // Speed is taken over the transcript alone; the seed line is not counted.
            catchUps.push_back(megabytes(transcript.size()) / seconds);
        }
    }
    if (status == 0) {
        std::printf("  catch-up runs:");
        for (const double speed : catchUps)
            std::printf(" %.0f", speed);
        std::printf(" MB/s\n");
        report("transcript tailer catch-up after 100 MB appended, timed from the write's end (median of 5)",
               median(catchUps), "MB/s", kTargetMegabytesPerSecond, true);
    }

    // 3. A tailer opened on the finished 100 MB file: time to its first snapshot.
    {
        // The file is rewritten without the seed line, so a first snapshot covers only the
        // generated transcript.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << transcript;
        double worst = 0;
        for (int run = 0; run < 5; ++run) {
            std::optional<TranscriptSnapshot> first;
            QElapsedTimer timer;
            // The timer starts before the tailer is built, so opening and the initial read are
            // both counted.
            timer.start();
            TranscriptTailer tailer(
                file, TranscriptParser::parse,
                [&](const TranscriptSnapshot& s) {
                    // Only the first delivery is kept; later snapshots from the same tailer are
                    // ignored.
                    if (!first)
                        first = s;
                },
                watcher, scheduler, workers);
            if (!bench::runUntil([&] { return first.has_value(); })) {
                status = 1;
                break;
            }
            worst = std::max(worst, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        report("transcript tailer first delivery on a finished 100 MB file (worst of 5)", worst, "ms",
               kTargetFirstDeliveryMs, false);
    }

    // Removes the folder together with session.jsonl.
    fs::remove_all(folder);
    return status;
}
