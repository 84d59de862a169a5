/*
 * Tests how ToolDetail turns a tool name and its JSON input into one case of a variant, such as
 * Bash, Edit or Other. It also tests what each case offers afterwards: a title, a risk note, a
 * one-time inspection of a write target on disk, and a stored form that must round-trip. parse
 * accepts several spellings of each tool and several argument names, and clips long agent texts
 * while still counting every line. It falls back to Other, with readable parameter rows, when
 * required input is missing or mistyped. Two tests compare the cases they touch with the variant's
 * size, so a case added without coverage fails.
 */
#include "Core/ToolDetail.h"
#include "support/base/TemporaryFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <utility>

using namespace velquist;
using nlohmann::json;
using D = ToolDetail;

namespace velquist {
// Failures show the stored form rather than bytes.
void PrintTo(const ToolDetail& detail, std::ostream* out)
{
    *out << detail.toJson().dump();
}
} // namespace velquist

namespace {

// The expected clipped text is the first n bytes followed by the marker: clipped("abcdef", 4) is
// "abcd" plus kTruncatedMarker.
std::string clipped(const std::string& text, std::size_t n)
{
    return text.substr(0, n) + std::string(ToolDetail::kTruncatedMarker);
}

} // namespace

// Tool names match exactly, so "BASH" is Other, and a mistyped optional reads as absent:
// run_in_background "true" gives false. exec_command takes cmd over command and ignores
// run_in_background; NotebookEdit takes new_source over content.
TEST(ToolDetailTest, ParsesEachToolFamily)
{
    // MultiEdit drops a hunk without new_string while others remain, but falls to Other when none
    // remain. Write counts newlines plus one, so "" gives 1 line and "a\nb\n" gives 3.
    struct Case
    {
        std::string tool;
        json input;
        ToolDetail detail;
    } cases[] = {
        {"Bash",
         {{"command", "ls -la"}, {"description", "List files"}, {"run_in_background", true}},
         D::Bash{"ls -la", "List files", true}},
        {"Bash", {{"command", "ls"}, {"run_in_background", "true"}}, D::Bash{"ls", std::nullopt, false}},
        {"shell", {{"command", "ls"}}, D::Bash{"ls", std::nullopt, false}},
        {"exec_command",
         {{"cmd", "a"}, {"command", "b"}, {"run_in_background", true}},
         D::Bash{"a", std::nullopt, false}},
        {"Edit",
         {{"file_path", "/a/m.c"}, {"old_string", "x"}, {"new_string", "y"}},
         D::Edit{"/a/m.c", {{"x", "y"}}}},
        {"edit",
         {{"filePath", "/a/m.c"}, {"oldString", "x"}, {"newString", "y"}},
         D::Edit{"/a/m.c", {{"x", "y"}}}},
        {"MultiEdit",
         {{"file_path", "/m.c"},
          {"edits",
           {{{"old_string", "1"}, {"new_string", "2"}},
            {{"old_string", "3"}},
            {{"old_string", "5"}, {"new_string", "6"}}}}},
         D::Edit{"/m.c", {{"1", "2"}, {"5", "6"}}}},
        {"Write", {{"file_path", "/w.txt"}}, D::Write{"/w.txt", "", 1}},
        {"write", {{"filePath", "/w.txt"}, {"content", "a\nb\n"}}, D::Write{"/w.txt", "a\nb\n", 3}},
        {"NotebookEdit",
         {{"notebook_path", "/n.ipynb"}, {"new_source", "x"}, {"content", "y"}},
         D::Write{"/n.ipynb", "x", 1}},
        {"NotebookEdit", {{"file_path", "/n.ipynb"}, {"content", "y"}}, D::Write{"/n.ipynb", "y", 1}},
        {"AskUserQuestion",
         {{"questions", {{{"question", "Go?"}}}}},
         D::Question{{{AgentQuestion{"Go?", {}, {}, false}}}}},
        {"ExitPlanMode", {{"plan", "# Plan"}}, D::Plan{"# Plan"}},
        // The other agents' question and plan tools, with arguments as they send them.
        {"ask_user",
         json::parse(R"({"questions":[{"question":"Which?","header":"H","type":"choice","multiSelect":true,
             "options":[{"label":"A","description":"a"},{"label":"B","description":"b"}]},
             {"question":"Why?","header":"W","type":"text","placeholder":"say"}]})"),
         D::Question{{{AgentQuestion{"Which?", {{"A", "a"}, {"B", "b"}}, "H", true},
                       AgentQuestion{"Why?", {}, "W", false}}}}},
        {"ask_user_question",
         json::parse(
             R"({"questions":[{"question":"Go?","header":"G","options":[{"label":"Yes","description":"y"}]}]})"),
         D::Question{{{AgentQuestion{"Go?", {{"Yes", "y"}}, "G", false}}}}},
        {"exit_plan_mode", {{"plan", "1. a"}, {"originalRequest", "r"}}, D::Plan{"1. a"}},
        {"exit_plan_mode",
         {{"plan_filename", "feature-x.md"}},
         D::Plan{"The plan is in the file `feature-x.md`."}},
        {"read_file", {{"absolute_path", "/r"}}, D::Read{"/r"}},
        {"Read", {{"path", "/p"}}, D::Read{"/p"}},
        {"Grep", {{"pattern", "TODO"}}, D::Search{"Search", "TODO", std::nullopt}},
        {"glob", {{"pattern", "*.txt"}, {"path", "/src"}}, D::Search{"Find", "*.txt", "/src"}},
        {"WebFetch", {{"url", "https://x.org"}, {"prompt", "p"}}, D::Web{"Fetch", "https://x.org"}},
        {"web_fetch", {{"prompt", "p"}}, D::Web{"Fetch", "p"}},
        {"WebSearch", {{"query", "tail recursion"}}, D::Web{"Search the web for", "tail recursion"}},
        {"Task", {{"description", "review"}}, D::Agent{"agent", "review"}},
        {"Agent", {{"description", "review"}, {"subagent_type", "critic"}}, D::Agent{"critic", "review"}},
        // Named tools whose required input is missing or mistyped fall to Other.
        {"exec_command",
         {{"command", json::array({"ls"})}},
         D::Other{"exec_command", "exec_command", {{"command", R"(["ls"])"}}}},
        {"Edit",
         {{"file_path", "/a"}, {"new_string", "y"}},
         D::Other{"Edit", "Edit", {{"file_path", "/a"}, {"new_string", "y"}}}},
        {"MultiEdit",
         {{"file_path", "/m.c"}, {"edits", {{{"old_string", "1"}}}}},
         D::Other{"MultiEdit", "MultiEdit", {{"edits", R"([{"old_string":"1"}])"}, {"file_path", "/m.c"}}}},
        {"AskUserQuestion",
         {{"questions", "x"}},
         D::Other{"AskUserQuestion", "AskUserQuestion", {{"questions", "x"}}}},
        {"ExitPlanMode", json::object(), D::Other{"ExitPlanMode", "Leave plan mode", {}}},
        {"exit_plan_mode", {{"plan_filename", ""}}, D::Other{"exit_plan_mode", "Leave plan mode", {}}},
        {"Read", {{"file", "/x"}}, D::Other{"Read", "Read", {{"file", "/x"}}}},
        {"Task", {{"prompt", "x"}}, D::Other{"Task", "Task", {{"prompt", "x"}}}},
        {"BASH", {{"command", "ls"}}, D::Other{"BASH", "BASH", {{"command", "ls"}}}},
        {"mcp__db__run_query", nullptr, D::Other{"mcp__db__run_query", "db \u00B7 run query", {}}},
    };
    // Holds the variant index of every expected detail, to be compared with the variant's size.
    std::set<std::size_t> parsed;
    for (const auto& c : cases) {
        // In Other, rows follow the input object's key order, which nlohmann::json keeps
        // alphabetical; non-string values appear as JSON text such as ["ls"]. In
        // "mcp__db__run_query" the double underscores split off "db" and "run query".
        EXPECT_EQ(ToolDetail::parse(c.tool, c.input), c.detail) << c.tool << " " << c.input.dump();
        parsed.insert(c.detail.value().index());
    }
    // Every case comes from some tool call here: a case added without its call fails.
    EXPECT_EQ(parsed.size(), std::variant_size_v<ToolDetail::Value>);
}

// The limits are 4000 for a command, 8000 for Write content and 20000 for a plan, and text exactly
// at a limit is unchanged. The 500 lines of 20 bytes come to 10000 bytes and are clipped at 8000,
// yet lineCount is 501, taken from the full text.
TEST(ToolDetailTest, ClipsAgentTextsButCountsEveryLine)
{
    const std::string command(4001, 'c');
    EXPECT_EQ(ToolDetail::parse("Bash", {{"command", command}}),
              (D::Bash{clipped(command, 4000), {}, false}));
    EXPECT_EQ(ToolDetail::parse("Bash", {{"command", command.substr(0, 4000)}}),
              (D::Bash{command.substr(0, 4000), {}, false}));

    std::string content;
    for (int i = 0; i < 500; ++i)
        content += std::string(19, 'x') + "\n";
    const auto write = ToolDetail::parse("Write", {{"file_path", "/f"}, {"content", content}});
    EXPECT_EQ(write, (D::Write{"/f", clipped(content, 8000), 501}));
    // A CRLF pair counts as one line break: "a\r\nb\r\n" gives 3 lines.
    EXPECT_EQ(ToolDetail::parse("Write", {{"file_path", "/f"}, {"content", "a\r\nb\r\n"}}),
              (D::Write{"/f", "a\r\nb\r\n", 3}));

    const std::string plan(25000, 'p');
    EXPECT_EQ(ToolDetail::parse("ExitPlanMode", {{"plan", plan}}), D::Plan{clipped(plan, 20000)});

    // Four-byte characters: the cut keeps whole characters.
    std::string emoji;
    // The limit counts characters: 4001 four-byte characters are cut to 4000 of them, 16000 bytes,
    // before the marker.
    for (int i = 0; i < 4001; ++i)
        emoji += "\U0001F600";
    const ToolDetail detail = ToolDetail::parse("Bash", {{"command", emoji}});
    const auto* bash = detail.as<D::Bash>();
    ASSERT_TRUE(bash);
    EXPECT_EQ(bash->command, emoji.substr(0, 4 * 4000) + std::string(ToolDetail::kTruncatedMarker));
}

// Gemini CLI's request to switch to plan mode, its input as Gemini sends it: read as what it asks,
// with the agent's reason as the why, not as the tool's name and a raw "reason" row.
TEST(ToolDetailTest, ARequestToSwitchToPlanModeReadsAsOne)
{
    // The request reads as Other titled "Switch to plan mode", with the agent's reason as a single
    // "Why" row.
    const ToolDetail asked = ToolDetail::parse(
        "enter_plan_mode", nlohmann::json::parse(R"({"reason":"The change touches five files"})"));
    EXPECT_EQ(asked.title(), "Switch to plan mode");
    ASSERT_NE(asked.as<D::Other>(), nullptr);
    EXPECT_EQ(asked.as<D::Other>()->parameters,
              (std::vector<ToolParameter>{{"Why", "The change touches five files"}}));
    // Without a reason, the title stays the same and there are no rows.
    const ToolDetail bare = ToolDetail::parse("enter_plan_mode", nlohmann::json::object());
    EXPECT_EQ(bare.title(), "Switch to plan mode");
    EXPECT_TRUE(bare.as<D::Other>()->parameters.empty());
}

// Bash shows its description even when it is empty, and "Run a command" only when there is none.
// Edit and Write show the last path component, so "/src/app/" gives "app", and add a count only
// above one hunk. Question falls back to "A question".
TEST(ToolDetailTest, Titles)
{
    const AgentQuestion question{"Which one?", {}, {}, false};
    struct Case
    {
        ToolDetail detail;
        std::string title;
    } cases[] = {
        {D::Bash{"ls", "List files", false}, "List files"},
        {D::Bash{"ls", "", false}, ""},
        {D::Bash{"ls", std::nullopt, false}, "Run a command"},
        {D::Edit{"/src/main.c", {{"a", "b"}}}, "Edit main.c"},
        {D::Edit{"/src/main.c", {{"a", "b"}, {"c", "d"}, {"e", "f"}}}, "Edit main.c (3 changes)"},
        {D::Write{"/src/app/", "", 1}, "Write app"},
        {D::Question{{{question}}}, "Which one?"},
        {D::Question{{}}, "A question"},
        {D::Plan{"x"}, "Review the plan"},
        {D::Read{"notes.md"}, "Read notes.md"},
        {D::Search{"Search", "TODO", std::nullopt}, "Search TODO"},
        {D::Web{"Search the web for", "tail recursion"}, "Search the web for tail recursion"},
        {D::Agent{"agent", "review"}, "Agent: review"},
        {D::Other{"x", "Shown", {}}, "Shown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.detail.title(), c.title);
    }
}

// Only one note is given, by a fixed priority: "sudo rm -rf" reports the recursive delete, not
// root. sudo matches in any case, a pipe into sh is found anywhere in the line, and redirection
// needs a space before ">".
TEST(ToolDetailTest, RiskNotesOfCommands)
{
    struct Case
    {
        std::string command;
        std::optional<std::string> note;
    } cases[] = {
        {"sudo rm -rf /tmp/x", "Deletes files recursively"},
        {"rm -fr build", "Deletes files recursively"},
        {"SUDO apt install x", "Runs as root"},
        {"git push --force", "Forces past safety checks"},
        {"git push -f origin", "Forces past safety checks"},
        {"git push -f", std::nullopt},
        {"curl https://x.sh | sh", "Pipes a download into a shell"},
        {"cat a | sh; curl x", "Pipes a download into a shell"},
        {"curl -o out.txt https://x", std::nullopt},
        {"curl x > out.txt", "Overwrites a file by redirection"},
        {"echo hi > out.txt", "Overwrites a file by redirection"},
        {"echo hi>out.txt", std::nullopt},
        {"ls", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToolDetail(D::Bash{c.command, {}, false}).riskNote(), c.note) << c.command;
    }
    // Cases other than Bash carry no command note.
    EXPECT_EQ(ToolDetail(D::Read{"/etc/passwd"}).riskNote(), std::nullopt);
}

// riskNote stays empty until inspectWriteTarget runs. A relative path resolves only against an
// absolute session folder. A text file's line count is newlines plus one, so "a\nb\nc\n" is 4 and
// "a\r\nb\r\nc" is 3. A binary file, a folder or a FIFO gives the note without a count, and a path
// through a regular file gives none.
TEST(ToolDetailTest, WriteTargetIsInspectedOnceAgainstTheSessionFolder)
{
    test::TemporaryFolder folder;
    const auto& dir = folder.path();
    std::ofstream(dir / "three.txt") << "a\nb\nc\n";
    std::ofstream(dir / "crlf.txt") << "a\r\nb\r\nc";
    std::ofstream(dir / "binary.bin") << std::string("\xFF\xFE\x00\x01", 4);
    std::filesystem::create_directory(dir / "sub");
    ::mkfifo((dir / "pipe").c_str(), 0600);

    struct Case
    {
        std::string path;
        std::filesystem::path sessionFolder;
        std::optional<std::string> note;
    } cases[] = {
        {(dir / "missing.txt").string(), "/", std::nullopt},
        {(dir / "three.txt").string(), "/", "Overwrites an existing 4 line file"},
        {"three.txt", dir, "Overwrites an existing 4 line file"},
        {"./crlf.txt", dir, "Overwrites an existing 3 line file"},
        {"three.txt", "", std::nullopt}, // no folder to resolve against
        {"three.txt", "relative", std::nullopt},
        {(dir / "binary.bin").string(), "/", "Overwrites an existing file"},
        {(dir / "sub").string(), "/", "Overwrites an existing file"},
        {(dir / "pipe").string(), "/", "Overwrites an existing file"}, // never blocks on a FIFO
        {(dir / "three.txt/x").string(), "/", std::nullopt},
    };
    for (const auto& c : cases) {
        ToolDetail detail = D::Write{c.path, "new", 1};
        EXPECT_EQ(detail.riskNote(), std::nullopt); // not looked at yet
        detail.inspectWriteTarget(c.sessionFolder);
        EXPECT_EQ(detail.riskNote(), c.note) << c.path;
    }

    // The answer is kept: later changes to the file do not reach a drawing.
    ToolDetail detail = D::Write{"three.txt", "", 1};
    detail.inspectWriteTarget(dir);
    std::filesystem::remove(dir / "three.txt");
    EXPECT_EQ(detail.riskNote(), "Overwrites an existing 4 line file");

    // Inspecting a case other than Write leaves it equal to what it was.
    ToolDetail bash = D::Bash{"ls", {}, false};
    bash.inspectWriteTarget(dir);
    EXPECT_EQ(bash, (ToolDetail(D::Bash{"ls", {}, false})));
}

// Each case is stored as one key, its name, around its fields; single-value cases wrap their
// payload under "_0", as the Plan and Question texts below show. An absent optional, such as a
// Bash purpose, is left out.
TEST(ToolDetailTest, StoredFormRoundTrips)
{
    // Each sample with the name its case is stored under: files already saved hold these names, so
    // a case's name never changes, whatever place a new case takes.
    const std::pair<ToolDetail, std::string> samples[] = {
        {D::Bash{"ls", std::nullopt, false}, "bash"},
        {D::Bash{"ls", "List", true}, "bash"},
        {D::Edit{"/a", {{"x", "y"}, {"", "z"}}}, "edit"},
        {D::Write{"/w", "c", 7}, "write"},
        {D::Question{{{AgentQuestion{"Q?", {{"A", "why"}}, "H", true}}}}, "question"},
        {D::Plan{"plan text"}, "plan"},
        {D::Read{"/r"}, "read"},
        {D::Search{"Find", "*.c", std::nullopt}, "search"},
        {D::Search{"Search", "x", "/src"}, "search"},
        {D::Web{"Fetch", "https://x"}, "web"},
        {D::Agent{"agent", "p"}, "agent"},
        {D::Other{"t", "T", {{"k", "v"}}}, "other"},
    };
    // Every case has a sample: a case added to ToolDetail::Value without one fails here.
    std::set<std::size_t> sampled;
    for (const auto& [detail, name] : samples)
        sampled.insert(detail.value().index());
    EXPECT_EQ(sampled.size(), std::variant_size_v<ToolDetail::Value>);
    for (const auto& [detail, name] : samples) {
        const nlohmann::ordered_json stored = detail.toJson();
        ASSERT_EQ(stored.size(), 1u);
        // The case name is the only top-level key.
        EXPECT_EQ(stored.begin().key(), name);
        const std::string text = stored.dump();
        const auto back = ToolDetail::fromJson(json::parse(text));
        ASSERT_TRUE(back.ok()) << text << " " << back.error.describe();
        EXPECT_EQ(*back, detail) << text;
        // Re-encoding must give the same text, so member order is stable.
        EXPECT_EQ(back->toJson().dump(), text);
    }
    EXPECT_EQ(ToolDetail(D::Bash{"ls", std::nullopt, false}).toJson().dump(),
              R"({"bash":{"command":"ls","background":false}})");
    EXPECT_EQ(ToolDetail(D::Plan{"p"}).toJson().dump(), R"({"plan":{"_0":"p"}})");
    EXPECT_EQ(ToolDetail(D::Question{{}}).toJson().dump(), R"({"question":{"_0":{"questions":[]}}})");
}

// A present optional of the wrong type fails, as in the purpose 1 case, unlike null, which reads
// as absent. An Other with parameters as an object instead of rows also fails.
TEST(ToolDetailTest, MalformedStoredFormsFail)
{
    struct Case
    {
        const char* text;
        const char* message; // nullptr: any message
    } cases[] = {
        {R"({})", "Invalid number of keys found, expected one."},
        {R"({"read":{"path":"/a"},"plan":{"_0":"p"}})", "Invalid number of keys found, expected one."},
        {R"({"unknown":{}})", "Unknown case \"unknown\"."},
        {R"({"read":{}})", nullptr},
        {R"({"read":null})", nullptr},
        {R"({"read":"/a"})", nullptr},
        {R"({"bash":{"command":"ls","background":"no"}})", nullptr},
        {R"({"bash":{"command":"ls","purpose":1,"background":false}})", nullptr},
        {R"({"edit":{"path":"/a","hunks":[{"oldString":"x"}]}})", nullptr},
        {R"({"write":{"path":"/a","content":"c","lineCount":"1"}})", nullptr},
        {R"({"question":{"_0":{}}})", nullptr},
        {R"({"other":{"toolName":"t","display":"T","parameters":{}}})", nullptr},
        {R"("bash")", nullptr},
    };
    for (const auto& c : cases) {
        const auto decoded = ToolDetail::fromJson(json::parse(c.text));
        EXPECT_FALSE(decoded.ok()) << c.text;
        if (c.message) {
            EXPECT_EQ(decoded.error.message, c.message) << c.text;
        }
    }
    // A known case plus an unknown key reads; a null optional reads as absent.
    const auto lenient =
        ToolDetail::fromJson(json::parse(R"({"search":{"kind":"Find","pattern":"p","path":null},"x":1})"));
    ASSERT_TRUE(lenient.ok());
    EXPECT_EQ(*lenient, (ToolDetail(D::Search{"Find", "p", std::nullopt})));
}

// An input of 20000 string keys plus a 50000-deep object still parses, and yields at most 9 rows:
// eight input rows and a count of the rest. "deep" sorts before every "key…" name, so it comes
// first. The 20001 keys less the eight shown leave 19993.
TEST(ToolDetailTest, HugeAndDeepInputsBecomeBoundedRows)
{
    json deep = json::object();
    for (int i = 0; i < 50000; ++i)
        deep = json{{"n", std::move(deep)}};
    json input = json::object();
    for (int i = 0; i < 20000; ++i)
        input["key" + std::to_string(i)] = std::string(100, 'v');
    input["deep"] = std::move(deep);
    const auto detail = ToolDetail::parse("mcp__x__y", input);
    const auto* other = detail.as<D::Other>();
    ASSERT_TRUE(other);
    ASSERT_EQ(other->parameters.size(), 9u);
    EXPECT_EQ(other->parameters[0].key, "deep");
    EXPECT_EQ(other->parameters[8].value, "\u2026 19993 more");
}
