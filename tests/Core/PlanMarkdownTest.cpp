/*
 * Tests PlanMarkdown's two parsers. blocks reads plan text line by line into headings, list items,
 * paragraphs, fenced code and pipe tables. inlineRuns splits one line into runs that each carry
 * style flags, or a link target. The local helpers build expected PlanBlock and PlanInlineRun
 * values, so each case compares the whole parse result by equality. Both parsers are also run on
 * large and hostile inputs, where only counts and lengths are checked.
 */
#include "Core/PlanMarkdown.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace velquist;

namespace {

// The level is the number of hashes, and the text is already trimmed.
PlanBlock heading(int level, std::string text)
{
    return {PlanBlock::Heading{level, std::move(text)}};
}
PlanBlock bullet(std::string text)
{
    // A bullet marker carries no run. A numbered marker keeps its digit run as a string, so
    // non-ASCII digits compare as written.
    return {PlanBlock::ListItem{PlanListMarker::bullet(), std::move(text)}};
}
PlanBlock numbered(std::string run, std::string text)
{
    return {PlanBlock::ListItem{PlanListMarker::number(std::move(run)), std::move(text)}};
}
PlanBlock paragraph(std::vector<std::string> lines)
{
    return {PlanBlock::Paragraph{std::move(lines)}};
}
// Every style flag keeps its default, and callers set the one they need.
PlanInlineRun textRun(std::string text)
{
    PlanInlineRun run;
    run.text = std::move(text);
    return run;
}
PlanBlock code(std::vector<std::string> lines)
{
    return {PlanBlock::Code{std::move(lines)}};
}
using Align = PlanBlock::Table::Align;
// Each row holds one cell per header column, and each column has its own alignment.
PlanBlock table(std::vector<std::string> header, std::vector<Align> aligns,
                std::vector<std::vector<std::string>> rows)
{
    return {PlanBlock::Table{std::move(header), std::move(aligns), std::move(rows)}};
}

} // namespace

TEST(PlanMarkdownTest, BlocksFollowTheLineGrammar)
{
    // A heading needs one to six hashes and then a space, not a tab. Bullets are only "-" or "*"
    // followed by a space. A numbered item is any Unicode decimal digits, then "." and a space.
    // Fences may be indented or longer, their language word is dropped, and an unclosed fence runs
    // to the end. A table needs a delimiter row of the header's width. Short rows are padded,
    // extra cells are dropped, and the table ends at a line with no pipe.
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<PlanBlock> expected;
    } cases[] = {
        {"empty", "", {}},
        {"blank lines only", "\n  \n\t\n", {}},
        {"lone fence", "```", {}},
        {"fence then closing fence", "```\n```", {}},
        {"fenced code keeps indentation, drops language",
         "```swift\nlet a = 1\n    return a\n```",
         {code({"let a = 1", "    return a"})}},
        {"unclosed fence runs to the end", "text\n```\nx\n\ny", {paragraph({"text"}), code({"x", "", "y"})}},
        {"indented and longer fences", "  ````\n# not a heading\n  ```", {code({"# not a heading"})}},
        {"paragraph keeps lines as written",
         "first line\n  second line  ",
         {paragraph({"first line", "  second line  "})}},
        {"items end a paragraph",
         "Intro\n- one\n* two",
         {paragraph({"Intro"}), bullet("one"), bullet("two")}},
        {"blank line splits paragraphs", "a\n\nb", {paragraph({"a"}), paragraph({"b"})}},
        {"no continuation after an item", "- item\nmore", {bullet("item"), paragraph({"more"})}},
        {"heading trimmed", "##   Word   ", {heading(2, "Word")}},
        {"heading levels", "# One\n###### Six", {heading(1, "One"), heading(6, "Six")}},
        {"hash without space", "#word", {paragraph({"#word"})}},
        {"seven hashes", "####### seven", {paragraph({"####### seven"})}},
        {"lone hash", "#", {paragraph({"#"})}},
        {"hash and blanks", "#   ", {paragraph({"#   "})}},
        {"hash and tab", "#\tword", {paragraph({"#\tword"})}},
        {"heading after paragraph", "text\n# Title", {paragraph({"text"}), heading(1, "Title")}},
        {"dash without space", "-word", {paragraph({"-word"})}},
        {"lone dash", "-", {paragraph({"-"})}},
        {"dash and blanks", "-   ", {paragraph({"-   "})}},
        {"asterisk item", "* word", {bullet("word")}},
        {"bold opener is text", "**bold** text", {paragraph({"**bold** text"})}},
        {"plus is not a bullet", "+ item", {paragraph({"+ item"})}},
        {"bullet character is not a bullet", "\u2022 item", {paragraph({"\u2022 item"})}},
        {"numbered", "12. Twelve", {numbered("12", "Twelve")}},
        {"numbered item trimmed", "  3.   spaced  ", {numbered("3", "spaced")}},
        {"decimal number", "1.5 litres", {paragraph({"1.5 litres"})}},
        {"closing parenthesis", "1) first", {paragraph({"1) first"})}},
        {"number without space", "1.first", {paragraph({"1.first"})}},
        {"full-width digit", "\uFF11. one", {numbered("\uFF11", "one")}},
        {"arabic-indic digits", "\u0661\u0662. twelve", {numbered("\u0661\u0662", "twelve")}},
        {"crlf line ends",
         "# Title\r\n- a\r\n\r\ntext\r\n",
         {heading(1, "Title"), bullet("a"), paragraph({"text"})}},
        {"lone cr line ends", "a\rb", {paragraph({"a", "b"})}},
        {"no-break space is a blank", "\u00A0- item", {bullet("item")}},
        {"pipe table",
         "| File | Change |\n|---|:-:|\n| a.cpp | add `x` |\n|b.h|drop|",
         {table({"File", "Change"}, {Align::leading, Align::center},
                {{"a.cpp", "add `x`"}, {"b.h", "drop"}})}},
        {"table ends at a line without a pipe, rows fit the header",
         "Intro\nA | B\n--: | ---\n1 | 2 | 3\n4\n\nafter",
         {paragraph({"Intro"}), table({"A", "B"}, {Align::trailing, Align::leading}, {{"1", "2"}}),
          paragraph({"4"}), paragraph({"after"})}},
        {"short row padded, escaped pipe kept",
         "| a | b |\n| --- | --- |\n| x \\| y |",
         {table({"a", "b"}, {Align::leading, Align::leading}, {{"x | y", ""}})}},
        {"no delimiter row: text", "| a | b |\n| c | d |", {paragraph({"| a | b |", "| c | d |"})}},
        {"delimiter of another width: text", "| a | b |\n|---|", {paragraph({"| a | b |", "|---|"})}},
        {"pipes in code stay code", "```\n| a |\n|---|\n```", {code({"| a |", "|---|"})}},
    };
    for (const auto& c : cases) {
        // The name is printed on failure, since the cases share one loop.
        EXPECT_EQ(PlanMarkdown::blocks(c.text), c.expected) << c.name;
    }
}

// Each line carries inline markup, which blocks leaves unparsed. Items take no continuation lines,
// so every line becomes its own block.
TEST(PlanMarkdownTest, LargePlansParseIntoOneBlockPerStep)
{
    std::string plan;
    for (int i = 0; i < 2000; ++i)
        plan += "- step " + std::to_string(i) + " with **bold** and `code`\n";
    EXPECT_EQ(PlanMarkdown::blocks(plan).size(), 2000u);
}

TEST(PlanMarkdownTest, InlineRunsStyleMarkupAndKeepTheRest)
{
    // Each builder differs from a plain run in one flag only. So a run with a stray flag, or with
    // flags combined, fails the comparison.
    const auto plain = [](std::string text) { return textRun(std::move(text)); };
    const auto strong = [](std::string text) {
        PlanInlineRun run = textRun(std::move(text));
        run.strong = true;
        return run;
    };
    const auto emphasis = [](std::string text) {
        PlanInlineRun run = textRun(std::move(text));
        run.emphasis = true;
        return run;
    };
    const auto codeRun = [](std::string text) {
        PlanInlineRun run = textRun(std::move(text));
        run.code = true;
        return run;
    };
    PlanInlineRun struck = textRun("old");
    struck.strikethrough = true;
    PlanInlineRun link = textRun("docs");
    // The label goes in text and the target in link, and the brackets and parentheses are not
    // kept.
    link.link = "https://example.org/a";

    // Emphasis uses "*" or "_", but underscores inside a word stay text, and asterisks with spaces
    // around them are plain. Code spans are not parsed further, and a double-backtick span may
    // hold a single backtick. A backslash drops itself and keeps the next character. An unclosed
    // marker stays as text, and leading and inner blanks are kept.
    struct Case
    {
        std::string text;
        std::vector<PlanInlineRun> expected;
    } cases[] = {
        {"", {}},
        {"plain words", {plain("plain words")}},
        {"use **bold** and `x`", {plain("use "), strong("bold"), plain(" and "), codeRun("x")}},
        {"# not a heading", {plain("# not a heading")}},
        {"  kept  blanks ", {plain("  kept  blanks ")}},
        {"*it* _em_", {emphasis("it"), plain(" "), emphasis("em")}},
        {"snake_case_name", {plain("snake_case_name")}},
        {"~~old~~", {struck}},
        {"see [docs](https://example.org/a)", {plain("see "), link}},
        {"`**not bold**`", {codeRun("**not bold**")}},
        {"\\*literal\\*", {plain("*literal*")}},
        {"unclosed **bold", {plain("unclosed **bold")}},
        {"2 * 3 * 4", {plain("2 * 3 * 4")}},
        {"``a ` b``", {codeRun("a ` b")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlanMarkdown::inlineRuns(c.text), c.expected) << c.text;
    }
}

TEST(PlanMarkdownTest, InlineRunsOfHostileLinesStayBounded)
{
    // These are long runs of one marker, plus a line of many "**" openers, to stress pairing.
    const std::vector<std::string> hostile = {
        std::string(20000, '*'),
        std::string(20000, '['),
        std::string(10000, '`') + "x",
        std::string(10000, '_') + "a",
        [] {
            std::string s;
            for (int i = 0; i < 5000; ++i)
                s += "**a ";
            return s;
        }(),
    };
    for (const auto& text : hostile) {
        const auto runs = PlanMarkdown::inlineRuns(text);
        std::string joined;
        for (const auto& run : runs)
            joined += run.text;
        // Markers that pair up are not text; everything else is kept.
        EXPECT_GT(joined.size(), 0u);
        // Runs only drop marker characters and never add any, so the joined text can never outgrow
        // the input.
        EXPECT_LE(joined.size(), text.size());
    }
}
