/*
 * Runs TranscriptTailer on real files in a temporary folder, with InotifyFileWatcher or a
 * RecordingFileWatcher for change notices, a ManualScheduler for its timers and a QThreadPool for
 * its reads. Each test writes bytes with append or replaceContent, moves time forward only by
 * advancing the scheduler, and then waits for the snapshots the tailer delivers or the lines it
 * handed to the recording parser. ParsedLines is shared with the parser by shared_ptr and guarded
 * by its mutex, so the test can read what worker threads wrote.
 */
#include "Ingestion/TranscriptTailer.h"
#include "Platform/Linux/InotifyFileWatcher.h"
#include "support/ManualScheduler.h"
#include "support/RecordingFileWatcher.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QThreadPool>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace velquist;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The tailer as the application runs it, on the kernel's change notices.
namespace {

// Lines the tailer handed to its parser, gathered across its threads.
struct ParsedLines
{
    // Held by the parser while it appends and by all() while it copies, since the two run on
    // different threads.
    std::mutex mutex;
    std::vector<std::string> lines;

    // Returns a copy taken under the lock, so comparisons in the test never race a read in
    // progress.
    std::vector<std::string> all()
    {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// A tiny line format, so these tests exercise the tailer and not an agent's parser:
// "text:<t>", "tool:<activity>" and "result".
TranscriptLineParser recordingParser(const std::shared_ptr<ParsedLines>& parsed)
{
    // The lambda holds its own shared_ptr, so ParsedLines stays alive for as long as any copy of
    // the parser does.
    return [parsed](std::string_view line) -> std::vector<TranscriptItem> {
        {
            // The inner scope releases the lock before the line is interpreted.
            std::lock_guard lock(parsed->mutex);
            parsed->lines.emplace_back(line);
        }
        // substr(5) drops the five-character prefix: "text:first" gives "first". Lines matching no
        // form give an empty vector and change nothing.
        if (line.starts_with("text:"))
            return {TranscriptItem::assistantText(std::string(line.substr(5)))};
        if (line.starts_with("tool:"))
            return {TranscriptItem::assistantToolUse("Bash", std::string(line.substr(5)))};
        if (line == "result")
            return {TranscriptItem::toolResult()};
        return {};
    };
}

void append(const fs::path& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of the statement, so the bytes are in
    // the file before the test's next step; binary keeps newlines as written.
    std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

void replaceContent(const fs::path& path, const std::string& text)
{
    // trunc empties the existing file and writes into it, which is the "truncated in place" case
    // rather than a new file at the path.
    std::ofstream(path, std::ios::trunc | std::ios::binary) << text;
}

class TranscriptTailerTest : public ::testing::Test
{
  protected:
    std::unique_ptr<TranscriptTailer> start(FileWatcher& watcher)
    {
        return std::make_unique<TranscriptTailer>(
            file, recordingParser(parsed), [this](const TranscriptSnapshot& s) { snapshots.push_back(s); },
            watcher, scheduler, workers);
    }
    std::unique_ptr<TranscriptTailer> start() { return start(watcher); }

    bool waitForSnapshot(const std::function<bool(const TranscriptSnapshot&)>& condition)
    {
        // Only the latest snapshot is tested, so earlier intermediate ones do not satisfy the
        // wait.
        return test::waitUntil([&] { return !snapshots.empty() && condition(snapshots.back()); });
    }
    bool waitForRetryTimer()
    {
        // Exactly one pending timer means the tailer has scheduled its next open or poll.
        return test::waitUntil([&] { return scheduler.pendingCount() == 1; });
    }

    test::TemporaryFolder folder;
    // Not created here: tests that need the path missing simply never append to it.
    fs::path file = folder.path() / "session.jsonl";
    InotifyFileWatcher watcher;
    test::ManualScheduler scheduler;
    std::shared_ptr<ParsedLines> parsed = std::make_shared<ParsedLines>();
    std::vector<TranscriptSnapshot> snapshots;
    // The QThreadPool destructor waits for queued reads, and as the last member it is destroyed
    // first, before the scheduler and snapshots those reads use.
    QThreadPool workers;
};

} // namespace

TEST_F(TranscriptTailerTest, FollowsGrowthAndParsesALineWrittenInPiecesOnceWhole)
{
    append(file, "text:first\n");
    auto tailer = start();
    ASSERT_TRUE(waitForSnapshot([](auto& s) { return s.lastAssistantText == "first"; }));

    // No newline yet, so this piece must produce no snapshot.
    append(file, "tool:$ ma");
    test::settle();
    EXPECT_EQ(snapshots.size(), 1u);

    // Completes "tool:$ make", adds a whole "result" and starts another that stays partial.
    append(file, "ke\nresult\nresu");
    ASSERT_TRUE(waitForSnapshot([](auto& s) { return s.toolResultCount == 1; }));
    EXPECT_EQ(snapshots.back().lastToolActivity, "$ make");

    append(file, "lt\n");
    ASSERT_TRUE(waitForSnapshot([](auto& s) { return s.toolResultCount == 2; }));
    EXPECT_EQ(parsed->all(), (std::vector<std::string>{"text:first", "tool:$ make", "result", "result"}));
    EXPECT_EQ(snapshots.back().lastAssistantText, "first");
    // Generation 0: the file was only grown, never replaced.
    EXPECT_EQ(snapshots.back().generation, 0);
}

TEST_F(TranscriptTailerTest, ALongTranscriptIsReadOnlyFromItsLastWindow)
{
    // 5 bytes of prefix, 94 of x and the newline make 100.
    const std::string line = "text:" + std::string(94, 'x') + "\n"; // 100 bytes
    std::string content;
    // Stops at the first size of at least 1 MiB: 10486 lines, 1048600 bytes, then 10 more for the
    // last line.
    while (content.size() < (1u << 20))
        content += line;
    content += "text:last\n";
    append(file, content);
    auto tailer = start();
    ASSERT_TRUE(waitForSnapshot([](auto& s) { return s.lastAssistantText == "last"; }));

    const auto lines = parsed->all();
    std::size_t bytes = 0;
    // Adds back each line's newline, so the sum counts the bytes actually read.
    for (const auto& l : lines)
        bytes += l.size() + 1;
    EXPECT_EQ(bytes, TranscriptTailer::kInitialWindow);
    // The window starts inside a line; that fragment is passed on and yields nothing.
    EXPECT_FALSE(lines.front().starts_with("text:"));
    EXPECT_EQ(snapshots.size(), 1u);
}

TEST_F(TranscriptTailerTest, AFileThatAppearsLaterIsFoundByTheNextRetryAndReadFromItsStart)
{
    auto tailer = start();
    ASSERT_TRUE(waitForRetryTimer());
    scheduler.advance(2s);
    ASSERT_TRUE(waitForRetryTimer());
    scheduler.advance(2s);
    ASSERT_TRUE(waitForRetryTimer());
    // The file appears between two retries, so only the scheduled retry at 6 s can find it.
    scheduler.advance(1s);
    append(file, "result\ntext:hello\n");
    scheduler.advance(1s); // 6 s after start: the fourth open
    ASSERT_TRUE(waitForSnapshot([](auto& s) { return s.lastAssistantText == "hello"; }));
    // Four opens happen in all, and the expected count is 3.
    EXPECT_EQ(tailer->openAttempts(), 3);
    // One, from the "result" on the file's first line, which shows the read began at offset 0.
    EXPECT_EQ(snapshots.back().toolResultCount, 1);
}

TEST_F(TranscriptTailerTest, APathThatNeverExistsIsTriedThreeHundredTimesThenLeftAlone)
{
    auto tailer = start();
    // Runs kMaxOpenAttempts - 1 times because the first attempt happens at construction.
    for (int attempt = 1; attempt < TranscriptTailer::kMaxOpenAttempts; ++attempt) {
        ASSERT_TRUE(waitForRetryTimer()) << attempt;
        scheduler.advance(2s);
    }
    ASSERT_TRUE(
        test::waitUntil([&] { return tailer->openAttempts() == TranscriptTailer::kMaxOpenAttempts; }));
    // No timer is left after the last attempt, so nothing will try again.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    append(file, "text:late\n");
    // Even with the file present and 10 s passed, nothing is read.
    scheduler.advance(10s);
    test::settle();
    EXPECT_TRUE(snapshots.empty());
}

// Deleted and recreated, renamed over, or cut short in place: the new content is read from its
// start, and its tool results are a new count (a new baseline), not added to the old one.
TEST_F(TranscriptTailerTest, AReplacedFileIsReadAgainFromItsStartAsANewBaseline)
{
    struct Case
    {
        const char* name;
        void (*replace)(const fs::path& file);
        // False when the same file is cut short, so there is no reopen timer to advance.
        bool reopens; // a new file at the path, picked up after the reopen delay
    };
    const Case cases[] = {
        {"deleted and recreated",
         [](const fs::path& f) {
             fs::remove(f);
             append(f, "result\ntext:new\n");
         },
         true},
        {"renamed over",
         [](const fs::path& f) {
             const auto other = f.parent_path() / "other.jsonl";
             append(other, "result\ntext:new\n");
             fs::rename(other, f);
         },
         true},
        {"truncated in place", [](const fs::path& f) { replaceContent(f, "result\ntext:new\n"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryFolder folder;
        const auto path = folder.path() / "t.jsonl";
        snapshots.clear();
        // Three results form the old baseline the replacement must not add to.
        append(path, "tool:$ ls\nresult\nresult\nresult\ntext:old\n");
        TranscriptTailer tailer(
            path, recordingParser(parsed), [this](const TranscriptSnapshot& s) { snapshots.push_back(s); },
            watcher, scheduler, workers);
        ASSERT_TRUE(waitForSnapshot([](auto& s) { return s.toolResultCount == 3; }));

        c.replace(path);
        if (c.reopens) {
            ASSERT_TRUE(waitForRetryTimer());
            // Gives an early read time to show before the reopen delay has passed.
            test::settle(50ms);
            EXPECT_FALSE(snapshots.back().lastAssistantText == "new"); // not before the pause
            scheduler.advance(TranscriptTailer::kReopenDelay);
        }
        ASSERT_TRUE(waitForSnapshot([](auto& s) { return s.lastAssistantText == "new"; }));
        const auto& last = snapshots.back();
        // One, not 4: the count starts over with the new content.
        EXPECT_EQ(last.toolResultCount, 1);
        EXPECT_EQ(last.generation, 1);
        EXPECT_EQ(last.lastToolActivity, "$ ls"); // what the old file said stays known

        // The new file is followed as it grows.
        append(path, "result\n");
        ASSERT_TRUE(waitForSnapshot([](auto& s) { return s.toolResultCount == 2; }));
        EXPECT_EQ(snapshots.back().generation, 1);
        tailer.stop();
    }
}

// A FIFO, a device or a folder named as a transcript must neither block the reader nor be read
// without end; it counts as a failed open and is looked at again later.
TEST_F(TranscriptTailerTest, OpensOnlyRegularFiles)
{
    const auto fifo = folder.path() / "fifo.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO, a character device and a directory, none of them a regular file.
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), folder.path()}) {
        SCOPED_TRACE(path.string());
        // A scheduler per path, so pendingCount reflects only this tailer's retry.
        test::ManualScheduler timers;
        TranscriptTailer tailer(
            path, recordingParser(parsed), [this](const TranscriptSnapshot& s) { snapshots.push_back(s); },
            watcher, timers, workers);
        // One pending timer means the first open failed and a retry was scheduled.
        ASSERT_TRUE(test::waitUntil([&] { return timers.pendingCount() == 1; }));
        EXPECT_EQ(tailer.openAttempts(), 1);
        timers.advance(2s);
        ASSERT_TRUE(test::waitUntil([&] { return tailer.openAttempts() == 2; }));
    }
    EXPECT_TRUE(snapshots.empty());
    EXPECT_TRUE(parsed->all().empty());
}

TEST_F(TranscriptTailerTest, DeliversOnlyReadsThatChangedTheSnapshot)
{
    append(file, "text:a\n");
    auto tailer = start();
    ASSERT_TRUE(waitForSnapshot([](auto&) { return true; }));
    // Lines of no interest, an empty line, broken UTF-8: read and parsed (or skipped), not delivered.
    append(file, "noise\n\n{\"x\":1}\ntext:\xff\xfe\n");
    // Four parsed lines are "text:a", "noise", the empty line and the JSON object; the last one
    // never reaches the parser.
    ASSERT_TRUE(test::waitUntil([&] { return parsed->all().size() == 4; }));
    test::settle();
    EXPECT_EQ(snapshots.size(), 1u);
    EXPECT_EQ(parsed->all().back(), "{\"x\":1}"); // the line that is not UTF-8 never reached the parser
}

TEST_F(TranscriptTailerTest, AnOverlongLineIsDroppedWholeAndTheNextLinesStillCount)
{
    append(file, "text:a\n");
    auto tailer = start();
    ASSERT_TRUE(waitForSnapshot([](auto&) { return true; }));
    // The line exceeds kMaxLineLength once its prefix is added.
    append(file, "text:" + std::string(TranscriptTailer::kMaxLineLength, 'x') + "\ntext:after\n");
    ASSERT_TRUE(waitForSnapshot([](auto& s) { return s.lastAssistantText == "after"; }));
    // Every parsed line is short, so no piece of the overlong line reached the parser.
    for (const auto& line : parsed->all())
        EXPECT_LT(line.size(), 100u);
}

TEST_F(TranscriptTailerTest, StopEndsRetriesAndTheWatch)
{
    test::RecordingFileWatcher recording;
    {
        auto tailer = start(recording);
        // The file does not exist yet, so the tailer is waiting to retry.
        ASSERT_TRUE(waitForRetryTimer());
        tailer->stop();
        EXPECT_EQ(scheduler.pendingCount(), 0u);
        append(file, "text:a\n");
        scheduler.advance(10s);
        test::settle();
        EXPECT_TRUE(snapshots.empty());
    }
    {
        auto tailer = start(recording);
        ASSERT_TRUE(waitForSnapshot([](auto&) { return true; }));
        // The watch is on the canonical path of the file.
        EXPECT_EQ(recording.watchedPaths(), std::vector<std::string>{fs::canonical(file).string()});
        tailer->stop();
        // Removal of the watch is awaited rather than expected at once.
        EXPECT_TRUE(test::waitUntil([&] { return recording.watchedPaths().empty(); }));
    }
}

TEST_F(TranscriptTailerTest, ALinkChangeThatLeavesThePathInPlaceOnlyReads)
{
    test::RecordingFileWatcher recording;
    append(file, "text:a\n");
    auto tailer = start(recording);
    ASSERT_TRUE(waitForSnapshot([](auto&) { return true; }));
    ::chmod(file.c_str(), 0600);
    append(file, "result\n");
    recording.fire(FileWatcher::linkChanged);
    ASSERT_TRUE(waitForSnapshot([](auto& s) { return s.toolResultCount == 1; }));
    // Still generation 0, with no reopen timer and no second watch: the notice only caused a read.
    EXPECT_EQ(snapshots.back().generation, 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_EQ(recording.watchCount(), 1);
}

TEST_F(TranscriptTailerTest, WithoutChangeNoticesTheFileIsPolled)
{
    test::RecordingFileWatcher recording;
    recording.setCanWatch(false);
    append(file, "text:a\n");
    auto tailer = start(recording);
    ASSERT_TRUE(waitForSnapshot([](auto&) { return true; }));
    append(file, "text:b\n");
    // With no watch possible, this timer is the poll that finds "text:b".
    ASSERT_TRUE(waitForRetryTimer());
    scheduler.advance(TranscriptTailer::kRetryInterval);
    ASSERT_TRUE(waitForSnapshot([](auto& s) { return s.lastAssistantText == "b"; }));
}

// Thousands of sessions each follow a transcript: a tailer must not hold a descriptor between
// reads, or the process runs out of them and stops accepting its hook clients.
TEST_F(TranscriptTailerTest, ManyTailersHoldNoDescriptorsBetweenReads)
{
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    int open = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++open;
    }
    rlimit lowered = saved;
    // 48 spare descriptors, while 300 tailers each read a file, so all can be read only if each
    // tailer closes its descriptor after reading.
    lowered.rlim_cur = static_cast<rlim_t>(open + 48);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    constexpr int kTailers = 300;
    std::vector<std::unique_ptr<TranscriptTailer>> tailers;
    int delivered = 0;
    for (int i = 0; i < kTailers; ++i) {
        const fs::path path = folder.path() / ("t" + std::to_string(i) + ".jsonl");
        append(path, "text:" + std::to_string(i) + "\n");
        tailers.push_back(std::make_unique<TranscriptTailer>(
            path, recordingParser(parsed), [&](const TranscriptSnapshot&) { ++delivered; }, watcher,
            scheduler, workers));
    }
    const bool allRead = test::waitUntil([&] { return delivered >= kTailers; }, 20s);
    // Checks whether a descriptor can still be opened while all the tailers exist.
    const int spare = ::dup(0);
    if (spare >= 0)
        ::close(spare);
    // Tailers go and the old limit comes back before the expectations are checked.
    tailers.clear();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_TRUE(allRead) << delivered << " of " << kTailers;
    EXPECT_GE(spare, 0) << "no descriptor left";
}

TEST_F(TranscriptTailerTest, APathHoldingANulIsNeverOpened)
{
    append(file, "text:a\n");
    // The length form of the constructor keeps the embedded NUL: 7 bytes, the NUL and ".other".
    const fs::path withNul(file.string() + std::string("\0.other", 7));
    TranscriptTailer tailer(
        withNul, recordingParser(parsed), [this](const TranscriptSnapshot& s) { snapshots.push_back(s); },
        watcher, scheduler, workers);
    ASSERT_TRUE(waitForRetryTimer());
    EXPECT_TRUE(snapshots.empty());
    // One failed attempt with a retry pending, even though the part before the NUL names a
    // readable file.
    EXPECT_EQ(tailer.openAttempts(), 1);
}
