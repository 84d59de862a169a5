/*
 * Turns a tool call's detail into an ordered list of display pieces, without touching any widget.
 * pieces() visits the detail variant and, for each kind of call, appends captions, code wells,
 * diffs, option lists, an MCP chip or a parameter grid. The small builders set only the fields
 * their piece kind reads. firstOf trims each list to the caps declared in the header. The view
 * then turns each piece into one widget, in this order.
 */
#include "UI/ToolDetailContent.h"

#include "Shared/Overloaded.h"

namespace velquist::ToolDetailContent {

namespace {

ToolDetailPiece caption(std::string text)
{
    ToolDetailPiece piece;
    piece.kind = ToolDetailPiece::Kind::caption;
    piece.text = std::move(text);
    return piece;
}

// Pieces are monospaced by default; the plan well is the only caller here that passes false.
ToolDetailPiece well(std::string text, int heightCap, bool monospaced = true)
{
    ToolDetailPiece piece;
    piece.kind = ToolDetailPiece::Kind::well;
    piece.text = std::move(text);
    piece.heightCap = heightCap;
    piece.monospaced = monospaced;
    return piece;
}

// Copies at most count leading items; an empty input or a count of 0 gives an empty vector.
// Example: five items with count 3 give items 0 to 2.
template <typename T> std::vector<T> firstOf(const std::vector<T>& items, std::size_t count)
{
    return {items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(count, items.size()))};
}

} // namespace

std::vector<ToolDetailPiece> pieces(const ToolDetail& detail)
{
    using D = ToolDetail;
    using Kind = ToolDetailPiece::Kind;
    std::vector<ToolDetailPiece> result;
    std::visit(
        Overloaded{
            [&result](const D::Bash& c) {
                // The command goes in a well capped at the command height; a background run adds a
                // caption under it.
                result.push_back(well(c.command, kCommandWellCap));
                if (c.background)
                    result.push_back(caption("Runs in the background"));
            },
            [&result](const D::Edit& c) {
                result.push_back(caption(c.path));
                for (const EditHunk& hunk : firstOf(c.hunks, kMaxDiffs)) {
                    ToolDetailPiece piece;
                    piece.kind = Kind::diff;
                    piece.hunk = hunk;
                    result.push_back(std::move(piece));
                }
                // Example: 5 hunks show the first 3 as diffs, then the caption "+2 more changes".
                if (c.hunks.size() > kMaxDiffs)
                    result.push_back(
                        caption("+" + std::to_string(c.hunks.size() - kMaxDiffs) + " more changes"));
            },
            [&result](const D::Write& c) {
                // The caption joins the path and the line count with a middle dot, for example
                // "a.txt · 12 lines", above the content well.
                result.push_back(caption(c.path + " \u00b7 " + std::to_string(c.lineCount) + " lines"));
                result.push_back(well(c.content, kWriteWellCap));
            },
            [&result](const D::Question& c) {
                // The first question is the card's heading; with more, each is named above its options.
                const bool several = c.inquiry.questions.size() > 1;
                // With no questions, one empty options piece is still pushed, so the card keeps an
                // options block.
                if (c.inquiry.questions.empty()) {
                    ToolDetailPiece none;
                    none.kind = Kind::options;
                    result.push_back(std::move(none));
                }
                for (const AgentQuestion& question : firstOf(c.inquiry.questions, kMaxQuestions)) {
                    // With more than one question, each gets a caption: "header: question" when it
                    // has a header, otherwise the bare question.
                    if (several)
                        result.push_back(caption(question.header ? *question.header + ": " + question.question
                                                                 : question.question));
                    ToolDetailPiece piece;
                    piece.kind = Kind::options;
                    piece.options = firstOf(question.options, kMaxOptions);
                    // The "choose any" note is only requested when there are options to choose
                    // among.
                    piece.multiSelect = question.multiSelect && !piece.options.empty();
                    // With several questions, a question with no options keeps only its caption. A
                    // lone question always keeps its options piece, even when it is empty.
                    if (!piece.options.empty() || !several)
                        result.push_back(std::move(piece));
                }
            },
            [&result](const D::Plan& c) { result.push_back(well(c.text, kPlanWellCap, false)); },
            [&result](const D::Read& c) { result.push_back(caption(c.path)); },
            [&result](const D::Search& c) {
                // A search with a path shows the path; without one, the pattern goes into a
                // command-sized well.
                if (c.path)
                    result.push_back(caption(*c.path));
                else
                    result.push_back(well(c.pattern, kCommandWellCap));
            },
            [&result](const D::Web& c) { result.push_back(caption(c.target)); },
            [&result](const D::Agent& c) { result.push_back(caption("subagent: " + c.kind)); },
            [&result](const D::Other& c) {
                // Tool names starting with "mcp__" get the chip first, before any parameters.
                if (c.toolName.starts_with("mcp__")) {
                    ToolDetailPiece piece;
                    piece.kind = Kind::mcpChip;
                    result.push_back(std::move(piece));
                }
                // An empty parameter list adds no grid, so a non-MCP tool without parameters
                // yields no pieces at all.
                if (!c.parameters.empty()) {
                    ToolDetailPiece piece;
                    piece.kind = Kind::parameters;
                    piece.parameters = firstOf(c.parameters, kMaxParameters);
                    result.push_back(std::move(piece));
                }
            },
        },
        detail.value());
    return result;
}

} // namespace velquist::ToolDetailContent
