/*
 * Parses plan text into blocks: fenced code, pipe tables with a delimiter row, headings of one to
 * six "#", bullet and numbered list items, and paragraphs. blocks() walks the lines once. It holds
 * an open paragraph and, between fences, an open code block, and any line that starts another
 * block first closes the paragraph. Each line is decoded and trimmed of blanks before it is
 * classified, but code and paragraph lines keep their raw text. Heading and list markers are read
 * by grapheme.
 */
#include "Core/PlanMarkdown.h"

#include "Core/DisplayText.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace velquist::PlanMarkdown {

namespace {

// Blanks: the space separators and the horizontal tab (no line breaks).
bool isBlank(char32_t c)
{
    return c == u'\t' || QChar::category(c) == QChar::Separator_Space;
}

// The code point at `i` of `s` (a surrogate pair read as one).
char32_t codePointAt(const QString& s, qsizetype i)
{
    const char16_t u = s[i].unicode();
    // A lone surrogate, or a high one at the end, is returned as the code unit itself.
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode()))
        return QChar::surrogateToUcs4(u, s[i + 1].unicode());
    return u;
}

QString trimmed(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s[begin].unicode()))
        ++begin;
    while (end > begin && isBlank(s[end - 1].unicode()))
        --end;
    return s.mid(begin, end - begin);
}

// Walks a text character by character (grapheme clusters), so a "#" or a digit that carries a
// combining mark is not taken for the bare sign.
class Characters
{
  public:
    explicit Characters(const QString& text) : m_text(text), m_finder(QTextBoundaryFinder::Grapheme, text) {}

    // The next character, or an empty string at the end; `position()` is then after it.
    QString next()
    {
        const qsizetype start = m_position;
        const qsizetype end = m_finder.toNextBoundary();
        // The finder returns -1 past the last boundary; either check ends the walk with an empty
        // string.
        if (end < 0 || start >= m_text.size())
            return QString();
        m_position = end;
        return m_text.mid(start, end - start);
    }
    qsizetype position() const { return m_position; }

  private:
    const QString& m_text;
    QTextBoundaryFinder m_finder;
    qsizetype m_position = 0;
};

std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

std::optional<PlanBlock> heading(const QString& t)
{
    Characters characters(t);
    int count = 0;
    qsizetype restStart = 0;
    for (;;) {
        const qsizetype before = characters.position();
        // Counts leading "#" graphemes; restStart stays at the first grapheme that is not one. For
        // "## Plan", the count is 2 and rest is " Plan".
        if (characters.next() != u"#") {
            restStart = before;
            break;
        }
        ++count;
    }
    // No marks, or more than six, is not a heading.
    if (count < 1 || count > 6)
        return std::nullopt;
    const QString rest = t.mid(restStart);
    // A space must follow the marks, so "#tag" stays paragraph text.
    if (!rest.startsWith(u' '))
        return std::nullopt;
    const QString text = trimmed(rest);
    if (text.isEmpty())
        return std::nullopt;
    return PlanBlock{PlanBlock::Heading{count, utf8(text)}};
}

std::optional<PlanBlock> listItem(const QString& t)
{
    Characters characters(t);
    const QString first = characters.next();
    // A bullet needs a following space: "-x" is no list item.
    if (first == u"-" || first == u"*") {
        const QString rest = t.mid(characters.position());
        if (!rest.startsWith(u' '))
            return std::nullopt;
        return PlanBlock{PlanBlock::ListItem{PlanListMarker::bullet(), utf8(trimmed(rest))}};
    }
    qsizetype runEnd = 0;
    // QChar::isNumber accepts any numeric character, not just ASCII digits. runEnd marks the end
    // of the last numeric grapheme.
    for (QString c = first; !c.isEmpty(); c = characters.next()) {
        if (!QChar::isNumber(codePointAt(c, 0)))
            break;
        runEnd = characters.position();
    }
    // The line does not start with a number.
    if (runEnd == 0)
        return std::nullopt;
    const QString rest = t.mid(runEnd);
    if (!rest.startsWith(u". "))
        return std::nullopt;
    // mid(1) drops the "." and trimming drops the space. "12. Buy" gives the marker "12" and the
    // text "Buy".
    return PlanBlock{
        PlanBlock::ListItem{PlanListMarker::number(utf8(t.left(runEnd))), utf8(trimmed(rest.mid(1)))}};
}

// The cells of a table row: split at each "|" not escaped by a backslash, one leading and one
// trailing "|" dropped, each cell trimmed. None when the line holds no unescaped "|".
std::optional<std::vector<QString>> tableCells(const QString& t)
{
    std::vector<QString> cells;
    QString cell;
    bool piped = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        // Only "\|" is unescaped; any other backslash stays in the cell.
        if (t[i] == u'\\' && i + 1 < t.size() && t[i + 1] == u'|') {
            cell += u'|';
            ++i;
        } else if (t[i] == u'|') {
            piped = true;
            cells.push_back(trimmed(cell));
            cell.clear();
        } else {
            cell += t[i];
        }
    }
    if (!piped)
        return std::nullopt;
    cells.push_back(trimmed(cell));
    // Edge pipes leave empty cells at the ends. "| a | b |" splits into "", "a", "b", "", and
    // drops to "a", "b".
    if (t.startsWith(u'|'))
        cells.erase(cells.begin());
    // A trailing "\|" is an escaped pipe inside the last cell, so that cell is kept.
    if (t.endsWith(u'|') && !t.endsWith(u"\\|") && !cells.empty())
        cells.pop_back();
    return cells;
}

// The alignments of a delimiter row ("---", ":--", "--:", ":-:" cells), or none for another row.
std::optional<std::vector<PlanBlock::Table::Align>> delimiterRow(const QString& t)
{
    const auto cells = tableCells(t);
    if (!cells || cells->empty())
        return std::nullopt;
    std::vector<PlanBlock::Table::Align> aligns;
    for (const QString& cell : *cells) {
        const bool leading = cell.startsWith(u':');
        const bool trailing = cell.endsWith(u':');
        const QString dashes =
            cell.mid(leading ? 1 : 0, cell.size() - (leading ? 1 : 0) - (trailing ? 1 : 0));
        // A cell must hold at least one "-" and nothing else between its optional colons. ":-:" is
        // center, "--:" trailing, and "---" leading.
        if (dashes.isEmpty() || dashes.count(u'-') != dashes.size())
            return std::nullopt;
        aligns.push_back(leading && trailing ? PlanBlock::Table::Align::center
                         : trailing          ? PlanBlock::Table::Align::trailing
                                             : PlanBlock::Table::Align::leading);
    }
    return aligns;
}

std::vector<std::string> rowOf(const std::vector<QString>& cells, std::size_t columns)
{
    std::vector<std::string> row;
    // Rows are fitted to the header's width: missing cells become empty strings, and extra cells
    // are dropped.
    for (std::size_t i = 0; i < columns; ++i)
        row.push_back(i < cells.size() ? utf8(cells[i]) : std::string());
    return row;
}

// Builds the block in place where the compiler can (GCC 14's optimiser reports a moved temporary
// block as possibly uninitialised); clang before 16 cannot build an aggregate from parentheses.
template <typename Case> void append(std::vector<PlanBlock>& result, Case&& block)
{
#if defined(__cpp_aggregate_paren_init)
    result.emplace_back(std::forward<Case>(block));
#else
    result.push_back(PlanBlock{std::forward<Case>(block)});
#endif
}

} // namespace

std::vector<PlanBlock> blocks(std::string_view text)
{
    std::vector<PlanBlock> result;
    std::vector<std::string> paragraph;
    std::optional<std::vector<std::string>> code;

    const auto flushParagraph = [&] {
        if (!paragraph.empty()) {
            append(result, PlanBlock::Paragraph{std::move(paragraph)});
            paragraph.clear();
        }
    };

    const std::vector<std::string_view> lines = DisplayText::lines(text);
    const auto trimmedLine = [&](std::size_t i) {
        // Lines arrive as raw UTF-8 views. Each is decoded and trimmed anew whenever it is
        // classified.
        return trimmed(QString::fromUtf8(lines[i].data(), static_cast<qsizetype>(lines[i].size())));
    };
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        const QString t = trimmedLine(index);
        // A line that starts with ``` opens or closes a fence, and anything after the backticks is
        // ignored. An opening fence ends the paragraph, and a fence with no lines makes no block.
        if (t.startsWith(u"```")) {
            if (code) {
                if (!code->empty())
                    append(result, PlanBlock::Code{std::move(*code)});
                code.reset();
            } else {
                flushParagraph();
                code.emplace();
            }
            continue;
        }
        if (code) {
            // Code keeps the raw, untrimmed line, so its indentation survives.
            code->emplace_back(line);
            continue;
        }
        if (t.isEmpty()) {
            flushParagraph();
            continue;
        }
        // A table needs a piped line with a next line to read. That next line must be a delimiter
        // row with exactly as many cells as the header.
        if (const auto header = t.contains(u'|') && index + 1 < lines.size() ? tableCells(t) : std::nullopt) {
            if (const auto aligns = delimiterRow(trimmedLine(index + 1));
                aligns && aligns->size() == header->size()) {
                flushParagraph();
                PlanBlock::Table table{rowOf(*header, header->size()), *aligns, {}};
                // Skips the header and delimiter. Body rows run until a blank line or a line
                // without an unescaped pipe.
                index += 2;
                for (; index < lines.size(); ++index) {
                    const QString row = trimmedLine(index);
                    const auto cells = row.isEmpty() ? std::nullopt : tableCells(row);
                    if (!cells)
                        break;
                    table.rows.push_back(rowOf(*cells, header->size()));
                }
                // Steps back one line, because the outer loop's increment would otherwise skip the
                // line that stopped the table.
                --index;
                result.push_back(PlanBlock{std::move(table)});
                continue;
            }
        }
        // Heading is tried before list item.
        std::optional<PlanBlock> block = heading(t);
        if (!block)
            block = listItem(t);
        if (block) {
            flushParagraph();
            result.push_back(std::move(*block));
            continue;
        }
        // The line matched no other block, so it joins the open paragraph as raw text.
        paragraph.emplace_back(line);
    }
    // A fence still open at the end is kept as code when it holds lines.
    if (code && !code->empty())
        append(result, PlanBlock::Code{std::move(*code)});
    flushParagraph();
    return result;
}

} // namespace velquist::PlanMarkdown
