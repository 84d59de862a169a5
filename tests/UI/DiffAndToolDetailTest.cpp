/*
 * Tests how an edit hunk becomes diff rows and how a tool call becomes the pieces a tool detail
 * view lays out. DiffView::rows is checked for line splitting, cleaning, and its per-side and
 * per-row caps. ToolDetailContent::pieces is checked for the kinds of piece each call gives, their
 * texts and height caps, and the bounds on parameters and options. A ToolDetailView built from a
 * question is checked for a single "choose any" label. rowsOf and numberedLines build expected
 * rows and numbered input.
 */
#include "UI/DiffView.h"
#include "UI/ToolDetailContent.h"
#include "UI/ToolDetailView.h"

#include <QLabel>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace velquist;

namespace {

using Role = DiffRow::Role;

// Turns role-and-text pairs into DiffRows to compare with DiffView::rows.
std::vector<DiffRow> rowsOf(std::vector<std::pair<Role, QString>> list)
{
    std::vector<DiffRow> rows;
    for (auto& [role, text] : list)
        rows.push_back({role, text});
    return rows;
}

std::string numberedLines(int count)
{
    std::string text;
    for (int i = 1; i <= count; ++i)
        text += (i > 1 ? "\n" : "") + std::to_string(i);
    return text;
}

} // namespace

TEST(DiffViewTest, RowsShowTheOldThenTheNewText)
{
    // Every removed row comes before every added row. An empty side still gives one row holding a
    // single space, and a final line feed adds such a row. CR LF and a lone CR both split lines,
    // and colour escape sequences and NUL bytes are stripped.
    struct Case
    {
        const char* name;
        EditHunk hunk;
        std::vector<DiffRow> expected;
    } cases[] = {
        {"one word each", {"old", "new"}, rowsOf({{Role::removed, "old"}, {Role::added, "new"}})},
        {"pure insertion keeps an empty removed row",
         {"", "a\nb"},
         rowsOf({{Role::removed, " "}, {Role::added, "a"}, {Role::added, "b"}})},
        {"empty new text", {"a", ""}, rowsOf({{Role::removed, "a"}, {Role::added, " "}})},
        {"final line feed gives an empty last row",
         {"a", "b\n"},
         rowsOf({{Role::removed, "a"}, {Role::added, "b"}, {Role::added, " "}})},
        {"CR LF line ends split",
         {"a\r\nb", "c\r\nd\r\n"},
         rowsOf({{Role::removed, "a"},
                 {Role::removed, "b"},
                 {Role::added, "c"},
                 {Role::added, "d"},
                 {Role::added, " "}})},
        {"lone CR splits",
         {"a\rb", "c"},
         rowsOf({{Role::removed, "a"}, {Role::removed, "b"}, {Role::added, "c"}})},
        {"escapes and NUL removed",
         {"\x1b[31mred\x1b[0m", std::string("a\0b", 3)},
         rowsOf({{Role::removed, "red"}, {Role::added, "ab"}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiffView::rows(c.hunk), c.expected) << c.name;
    }
}

TEST(DiffViewTest, EachSideShowsAtMostEightLinesAndABoundedRow)
{
    // Twenty old lines are cut to eight (rows 0 to 7, the last reading 8), and the nine new lines
    // to eight (rows 8 to 15, reading 1 to 8), 16 rows in all.
    const auto rows = DiffView::rows({numberedLines(20), numberedLines(9)});
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows[7].text, "8");
    EXPECT_EQ(rows[7].role, Role::removed);
    EXPECT_EQ(rows[8].text, "1");
    EXPECT_EQ(rows[15].text, "8");

    // A 4000-character line is cut to exactly kMaxRowCharacters.
    const auto longLine = DiffView::rows({std::string(4000, 'x'), "y"});
    EXPECT_EQ(std::size_t(longLine[0].text.size()), DiffView::kMaxRowCharacters);
}

TEST(ToolDetailContentTest, PiecesByKindOfCall)
{
    using Kind = ToolDetailPiece::Kind;
    const auto kinds = [](const ToolDetail& detail) {
        std::vector<Kind> result;
        for (const auto& piece : ToolDetailContent::pieces(detail))
            result.push_back(piece.kind);
        return result;
    };
    // Four hunks, one more than the three diffs an edit shows.
    const std::vector<EditHunk> four(4, EditHunk{"a", "b"});
    AgentInquiry twoQuestions{
        {AgentQuestion{"Which?", {{"A", std::nullopt}, {"B", "the second"}}, std::nullopt, false},
         AgentQuestion{"Other?", {{"X", std::nullopt}}, std::nullopt, false}}};
    // Up to three hunks each get a diff, and a fourth adds a trailing caption. A background bash
    // adds a caption. A search gives a caption with a path and a well without one. An mcp__ tool
    // gets a chip, plus parameters when it has any. Any other tool without parameters gives no
    // piece at all.
    struct Case
    {
        const char* name;
        ToolDetail detail;
        std::vector<Kind> expected;
    } cases[] = {
        {"bash", ToolDetail::Bash{"ls", "List", false}, {Kind::well}},
        {"bash in background", ToolDetail::Bash{"ls", std::nullopt, true}, {Kind::well, Kind::caption}},
        {"edit, three hunks",
         ToolDetail::Edit{"/a.c", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
         {Kind::caption, Kind::diff, Kind::diff, Kind::diff}},
        {"edit, four hunks",
         ToolDetail::Edit{"/a.c", four},
         {Kind::caption, Kind::diff, Kind::diff, Kind::diff, Kind::caption}},
        {"edit, no hunks", ToolDetail::Edit{"/a.c", {}}, {Kind::caption}},
        {"write", ToolDetail::Write{"/a.txt", "x", 1}, {Kind::caption, Kind::well}},
        {"question",
         ToolDetail::Question{twoQuestions},
         {Kind::caption, Kind::options, Kind::caption, Kind::options}},
        {"plan", ToolDetail::Plan{"# Plan"}, {Kind::well}},
        {"read", ToolDetail::Read{"/a"}, {Kind::caption}},
        {"search with path", ToolDetail::Search{"Search", "TODO", "/src"}, {Kind::caption}},
        {"search without path", ToolDetail::Search{"Search", "TODO", std::nullopt}, {Kind::well}},
        {"web", ToolDetail::Web{"Fetch", "https://a"}, {Kind::caption}},
        {"agent", ToolDetail::Agent{"explorer", "look"}, {Kind::caption}},
        {"mcp without parameters", ToolDetail::Other{"mcp__db__query", "Query", {}}, {Kind::mcpChip}},
        {"mcp with parameters",
         ToolDetail::Other{"mcp__db__query", "Query", {{"sql", "select 1"}}},
         {Kind::mcpChip, Kind::parameters}},
        {"other without parameters", ToolDetail::Other{"Thing", "Thing", {}}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kinds(c.detail), c.expected) << c.name;
    }
}

// A question card that cannot answer says "choose any" over the options of the question that takes
// several (the options themselves are marked as read-only; tools/render-panel shows them).
TEST(ToolDetailContentTest, ReadOnlyOptionsAreListedAndSayWhichQuestionTakesSeveral)
{
    AgentInquiry inquiry{
        {AgentQuestion{"Which checks?", {{"Lint", std::nullopt}, {"Tests", std::nullopt}}, "Checks", true},
         AgentQuestion{"Which branch?", {{"main", std::nullopt}}, "Branch", false},
         AgentQuestion{"Anything else?", {}, std::nullopt, true}}};
    const auto pieces = ToolDetailContent::pieces(ToolDetail::Question{inquiry});
    // Collects multiSelect from each options piece. The third question has no options and so gives
    // no options piece, which leaves two flags.
    std::vector<bool> several;
    for (const auto& piece : pieces)
        if (piece.kind == ToolDetailPiece::Kind::options)
            several.push_back(piece.multiSelect);
    EXPECT_EQ(several, (std::vector<bool>{true, false})) << "a question without options has no list to mark";

    QThreadPool workers;
    // The view built from the same inquiry shows "choose any" once, over the only multi-select
    // question that has options.
    ToolDetailView view(ToolDetail::Question{inquiry}, Qt::blue, "/tmp", workers);
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_EQ(texts.count(QStringLiteral("choose any")), 1) << texts.join(" | ").toStdString();
}

TEST(ToolDetailContentTest, TextsOfThePieces)
{
    const auto pieces = [](const ToolDetail& detail) { return ToolDetailContent::pieces(detail); };

    // The command goes in a monospaced well capped at kCommandWellCap, followed by the background
    // caption.
    const auto bash = pieces(ToolDetail::Bash{"make", std::nullopt, true});
    EXPECT_EQ(bash[0].text, "make");
    EXPECT_EQ(bash[0].heightCap, ToolDetailContent::kCommandWellCap);
    EXPECT_TRUE(bash[0].monospaced);
    EXPECT_EQ(bash[1].text, "Runs in the background");

    // Five hunks: the path caption, three diffs, and a caption counting the 2 left over.
    const auto edit = pieces(ToolDetail::Edit{"/src/a.c", std::vector<EditHunk>(5, EditHunk{"a", "b"})});
    EXPECT_EQ(edit.front().text, "/src/a.c");
    EXPECT_EQ(edit.back().text, "+2 more changes");

    // The caption joins path and line count with a middle dot, and the well below it is capped at
    // kWriteWellCap.
    const auto write = pieces(ToolDetail::Write{"/a.txt", "one", 1});
    EXPECT_EQ(write[0].text, "/a.txt \u00b7 1 lines");
    EXPECT_EQ(write[1].heightCap, ToolDetailContent::kWriteWellCap);

    // A plan's well uses a proportional font and its own cap.
    const auto plan = pieces(ToolDetail::Plan{"text"});
    EXPECT_FALSE(plan[0].monospaced);
    EXPECT_EQ(plan[0].heightCap, ToolDetailContent::kPlanWellCap);

    EXPECT_EQ(pieces(ToolDetail::Agent{"explorer", "look"})[0].text, "subagent: explorer");
    EXPECT_EQ(pieces(ToolDetail::Search{"Find", "*.c", std::nullopt})[0].text, "*.c");

    AgentInquiry inquiry{{AgentQuestion{"Which?", {{"A", std::nullopt}, {"B", "b"}}, std::nullopt, false},
                          AgentQuestion{"Else?", {{"X", std::nullopt}}, std::nullopt, false}}};
    // Each of several questions is named above its options; one alone is the card's heading.
    EXPECT_EQ(pieces(ToolDetail::Question{inquiry})[0].text, "Which?");
    // Pieces 1 and 3 are the option lists of the first and second questions, after their captions
    // at 0 and 2.
    EXPECT_EQ(pieces(ToolDetail::Question{inquiry})[1].options, inquiry.questions[0].options);
    EXPECT_EQ(pieces(ToolDetail::Question{inquiry})[3].options, inquiry.questions[1].options);
    // A single question gives just its options piece, so the size is 1.
    EXPECT_EQ(pieces(ToolDetail::Question{AgentInquiry{{inquiry.questions[0]}}}).size(), 1u);
    // An inquiry with no questions still yields a first piece, one with no options.
    EXPECT_TRUE(pieces(ToolDetail::Question{AgentInquiry{}})[0].options.empty());

    // Stored requests are not clipped again on reading: the lists the view lays out are bounded.
    std::vector<ToolParameter> many(1000, ToolParameter{"k", "v"});
    // 1000 parameters are cut to kMaxParameters, and below, 500 options to kMaxOptions.
    EXPECT_EQ(pieces(ToolDetail::Other{"T", "T", many})[0].parameters.size(),
              ToolDetailContent::kMaxParameters);
    std::vector<QuestionOption> options(500, QuestionOption{"o", std::nullopt});
    AgentInquiry big{{AgentQuestion{"Q", options, std::nullopt, false}}};
    EXPECT_EQ(pieces(ToolDetail::Question{big})[0].options.size(), ToolDetailContent::kMaxOptions);
}
