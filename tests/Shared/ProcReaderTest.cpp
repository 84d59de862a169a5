/*
 * Tests for ProcReader's parsing of /proc records. A TemporaryFolder is laid out like /proc, with
 * one folder per pid, and passed as the root, so odd or cut records can be tested. Parsing
 * straight from text and reading from that folder must agree. Live checks use the test process
 * itself and a child started with a chosen environment.
 */
#include "Shared/ProcReader.h"

#include "support/base/SleeperWithEnvironment.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

using namespace velquist;

namespace {

// Literals holding NULs are awkward to write, so '|' marks each NUL.
std::string withNuls(std::string text)
{
    for (char& c : text) {
        if (c == '|')
            c = '\0';
    }
    return text;
}

} // namespace

TEST(ProcReaderTest, StatFieldsFollowTheLastParenthesisAndACutRecordGivesNothing)
{
    // The record, then the parent and terminal read from it; no parent where it gives nothing.
    const std::tuple<std::string, std::optional<pid_t>, std::int64_t> cases[] = {
        {"1234 (bash) S 1000 1234 1234 34816 1234 4194304\n", 1000, 34816},
        {"42 (my prog) R 7 42 42 0 -1", 7, 0},
        // A name that mimics the fields, one with a parenthesis inside, one of nothing else.
        {"42 (evil) S 9 9 9 9 (x) S 555 1 1 34817 1", 555, 34817},
        {"42 (a)b) S 3 3 3 1025 3", 3, 1025},
        {"42 ( ) ( )) S 8 1 1 0 1", 8, 0},
        {"garbage", std::nullopt, 0},
        // Cut after the state, inside the fields, inside the name; nothing at all.
        {"42 (cut) S", std::nullopt, 0},
        {"42 (cut) S 1 2", std::nullopt, 0},
        {"42 (half a na", std::nullopt, 0},
        {"", std::nullopt, 0},
        // A field that does not fit; a NUL that ends the record early.
        {"42 (big) S 99999999999999999999 1 1 0", std::nullopt, 0},
        {withNuls("42 (nul) S 5 5|5 0"), std::nullopt, 0},
    };
    // Stands in for /proc; each case gets its own pid folder so records never overwrite one
    // another.
    test::TemporaryFolder root;
    pid_t pid = 100;
    for (const auto& [text, parent, tty] : cases) {
        // Parsed from text and read from a file laid out as /proc lays it out, alike.
        root.write(std::to_string(pid) + "/stat", text);
        // Fields are read after the last ')'. For "42 (evil) S 9 9 9 9 (x) S 555 1 1 34817 1" that
        // gives state S, parent 555, two more fields, then tty 34817.
        for (const auto& parsed : {ProcReader::parseStat(text), ProcReader::stat(pid, root.path())}) {
            ASSERT_EQ(parsed.has_value(), parent.has_value()) << text;
            if (parsed) {
                EXPECT_EQ(parsed->parent, *parent) << text;
                EXPECT_EQ(parsed->ttyNr, tty) << text;
            }
        }
        ++pid;
    }
}

TEST(ProcReaderTest, AProcessThatIsGoneOrUnreadableGivesNoAnswer)
{
    test::TemporaryFolder root;
    root.write("7/stat", "7 (x) S 1 7 7 0 7");
    // A FIFO as cmdline would block a plain read, so it must be refused.
    ASSERT_EQ(::mkfifo((root.path() / "7" / "cmdline").c_str(), 0600), 0);
    EXPECT_FALSE(ProcReader::stat(8, root.path())) << "no folder: the process has ended";
    EXPECT_FALSE(ProcReader::commandLine(8, ProcReader::kRecordLimit, root.path()));
    EXPECT_FALSE(ProcReader::workingDirectory(8, root.path()));
    EXPECT_FALSE(ProcReader::commandLine(7, ProcReader::kRecordLimit, root.path()))
        << "a FIFO is refused, not waited on";
    // Pid 0 and negative pids never name a process.
    EXPECT_FALSE(ProcReader::stat(0));
    EXPECT_FALSE(ProcReader::stat(-1, root.path()));

    // A real process that has ended and been reaped.
    test::SleeperWithEnvironment child({"A=1"});
    const pid_t gone = child.pid();
    ASSERT_GT(gone, 0);
    // end() lets the child finish and reaps it, so its pid no longer has a /proc folder.
    child.end();
    EXPECT_FALSE(ProcReader::stat(gone));
    EXPECT_FALSE(ProcReader::commandLine(gone));
    EXPECT_TRUE(ProcReader::environment(gone, {"A"}).empty());
    EXPECT_FALSE(ProcReader::workingDirectory(gone));
}

TEST(ProcReaderTest, ACommandLineKeepsOnlyTheArgumentsTheLimitLeavesWhole)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::size_t limit;
        std::vector<std::string> arguments;
    };
    // Only arguments finished by a NUL inside the limit are kept, plus a final unterminated one
    // when the data ends before the limit. Limit 14 on "node|agent|a-long-prompt|" reads "node",
    // "agent" and "a-l", so the cut third argument is dropped. In "title||" the second NUL ends an
    // empty argument.
    const Case cases[] = {
        {"whole", withNuls("node|/usr/bin/agent|--fast|"), 64, {"node", "/usr/bin/agent", "--fast"}},
        {"a rewritten title's empty ones", withNuls("title||"), 64, {"title", ""}},
        {"no final NUL", withNuls("a|b"), 64, {"a", "b"}},
        {"cut inside the last", withNuls("node|agent|a-long-prompt|"), 14, {"node", "agent"}},
        {"cut inside the first", withNuls("a-very-long-program|x|"), 5, {}},
        {"a kernel thread", "", 64, {}},
    };
    test::TemporaryFolder root;
    pid_t pid = 200;
    for (const auto& c : cases) {
        root.write(std::to_string(pid) + "/cmdline", c.bytes);
        const auto arguments = ProcReader::commandLine(pid, c.limit, root.path());
        ASSERT_TRUE(arguments) << c.name;
        EXPECT_EQ(*arguments, c.arguments) << c.name;
        ++pid;
    }
}

TEST(ProcReaderTest, AFileIsReadUpToItsLimitAndSaysWhenItWasCut)
{
    test::TemporaryFolder root;
    const std::string table(10000, 'x');
    const auto path = root.write("net/tcp", table);
    // A limit equal to the file size reads everything and does not mark it cut.
    const auto whole = ProcReader::read(path.c_str(), 10000);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->bytes, table);
    EXPECT_FALSE(whole->cut);
    const auto cut = ProcReader::read(path.c_str(), 9999);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->bytes.size(), 9999u);
    EXPECT_TRUE(cut->cut);
    EXPECT_FALSE(ProcReader::read((root.path() / "missing").c_str(), 10));
    EXPECT_FALSE(ProcReader::read(root.path().c_str(), 10)) << "a folder";
}

TEST(ProcReaderTest, ALiveProcessHasItsRecordsRead)
{
    const auto own = ProcReader::commandLine(::getpid());
    ASSERT_TRUE(own && !own->empty());
    // The first argument is the running test binary's own path.
    EXPECT_NE(own->front().find("test_shared"), std::string::npos) << own->front();
    const auto record = ProcReader::stat(::getpid());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->parent, ::getppid());
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(ProcReader::workingDirectory(::getpid()), std::string(cwd));

    test::SleeperWithEnvironment child(
        {"WINDOWID=41943046", "OTHER=1", "WINDOWID=7", "STY=812.work", "EMPTY="});
    const pid_t pid = child.pid();
    ASSERT_GT(pid, 0);
    // Results follow the order in the environment, not the order asked for. MISSING is left out
    // and EMPTY is kept with an empty value.
    const auto found = ProcReader::environment(pid, {"STY", "WINDOWID", "EMPTY", "MISSING"});
    // The environment is read before the child ends, since a reaped process has none.
    child.end();
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                         {"WINDOWID", "41943046"}, {"STY", "812.work"}, {"EMPTY", ""}}));
}
