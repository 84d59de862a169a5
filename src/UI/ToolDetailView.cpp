/*
 * Builds the read-only body of a waiting tool call as a vertical stack of widgets. The view holds
 * the detail, an accent and the current risk note. rebuild() empties the layout and re-creates an
 * optional warning line, then one widget per piece from ToolDetailContent::pieces, using the local
 * helpers for captions, option lists, parameter grids and the MCP chip. For write requests,
 * inspectTarget() looks up the target on the worker pool, and a generation counter drops answers
 * that arrive after the request changed; a new note rebuilds the view and emits riskNoteChanged.
 * All shown text passes through shown(), which cleans it and caps its length.
 */
#include "UI/ToolDetailView.h"

#include "Core/DisplayText.h"
#include "Platform/WorkerTask.h"
#include "UI/CodeWell.h"
#include "UI/DiffView.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/CodeFont.h"
#include "UI/Kit/ElidedLabel.h"
#include "UI/Kit/Glyph.h"
#include "UI/Kit/Palette.h"
#include "UI/ToolDetailContent.h"
#include "UI/WrappedLabel.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QtMath>

namespace velquist {

namespace {

constexpr qreal kCaptionPoints = 10.5;
constexpr std::size_t kCaptionCharacters = 2000;
// Wells scroll, so they keep far more text than one-line or two-line labels.
constexpr std::size_t kWellCharacters = 24000;
constexpr std::size_t kLabelCharacters = 300;
constexpr std::size_t kDetailCharacters = 400;
constexpr std::size_t kDetailLines = 4;
constexpr std::size_t kKeyCharacters = 40;
constexpr std::size_t kValueCharacters = 400;

QColor riskColour()
{
    return Palette::riskAmber();
}

// Line breaks become spaces by default; wells and option details pass Breaks::keep to keep their
// lines.
QString shown(const std::string& text, std::size_t limit,
              DisplayText::Breaks breaks = DisplayText::Breaks::toSpaces)
{
    return DisplayText::clean(text, limit, breaks);
}

// The warning line: a triangle and the note, on one line.
class RiskLine : public QWidget
{
  public:
    RiskLine(const QString& note, QWidget* parent) : QWidget(parent), m_note(note)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setAccessibleName(note);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Width = a square the size of the font height + 4 gap + the note. The glyph is drawn at
        // 0.8 of that height, so the hint leaves a little slack.
        return QSize(qCeil(metrics.height() + 4 + metrics.horizontalAdvance(m_note)),
                     qCeil(metrics.height()));
    }
    // A 40-point minimum lets the note shrink, since paintEvent elides it.
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QFont font = this->font();
        const QFontMetricsF metrics(font);
        // The glyph is 80% of the line height and centred vertically; the text starts 4 points
        // after it.
        const qreal side = metrics.height() * 0.8;
        Glyph::paint(painter, QRectF(0, (height() - side) / 2, side, side),
                     QStringLiteral("exclamationmark.triangle.fill"), riskColour());
        painter.setFont(font);
        painter.setPen(riskColour());
        const QRectF textRect(side + 4, 0, width() - side - 4, height());
        // The note is elided at its end to fit what remains after the glyph.
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(m_note, Qt::ElideRight, textRect.width()));
    }

  private:
    QString m_note;
};

// The number of an option on a circle of the accent colour.
// The mark before an option shown to be read, not chosen here: a small dim dot, so the list does
// not look like the answerable form's numbered keys.
class OptionMark : public QWidget
{
  public:
    // A fixed 13 by 13 box holding a dot of radius 2.5 at its centre.
    explicit OptionMark(QWidget* parent) : QWidget(parent) { setFixedSize(13, 13); }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::textFaint());
        painter.drawEllipse(QRectF(rect()).center(), 2.5, 2.5);
    }
};

// "MCP" on a small dim chip.
class McpChip : public QWidget
{
  public:
    explicit McpChip(QWidget* parent) : QWidget(parent)
    {
        setFont(AuroraStyle::font(8, QFont::Bold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("MCP"));
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Adds 4 points of padding either side of the text and 1 point above and below.
        return QSize(qCeil(metrics.horizontalAdvance(QStringLiteral("MCP")) + 8),
                     qCeil(metrics.height() + 2));
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::chipFill());
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
        painter.setPen(Palette::textFaint());
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("MCP"));
    }
};

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text format, so characters in tool text that look like markup are shown as written;
    // the colour is set through the WindowText palette role.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A wrapping text of a few lines: the rest of a longer one is cut and marked.
QString firstLines(const std::string& text, std::size_t maxLines, std::size_t maxCharacters)
{
    // Keeps up to maxLines lines joined by newlines and cleans them with breaks kept. If
    // DisplayText::lines reported more lines, it adds an ellipsis (U+2026), unless the cleaned
    // text already ends with one.
    bool cut = false;
    const auto lines = DisplayText::lines(text, maxLines, &cut);
    std::string kept;
    for (std::size_t i = 0; i < lines.size(); ++i)
        kept.append(i ? "\n" : "").append(lines[i]);
    QString result = shown(kept, maxCharacters, DisplayText::Breaks::keep);
    if (cut && !result.endsWith(QChar(0x2026)))
        result.append(QChar(0x2026));
    return result;
}

ElidedLabel* caption(const std::string& text, QWidget* parent)
{
    // The 2 passed here is the two-line limit for captions described in ToolDetailPiece.
    return new ElidedLabel(shown(text, kCaptionCharacters), codeFont(kCaptionPoints), Palette::secondary(), 2,
                           parent);
}

QWidget* optionList(const std::vector<QuestionOption>& options, bool multiSelect, QWidget* parent)
{
    auto* list = new QWidget(parent);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    if (multiSelect)
        rows->addWidget(plainLabel(QStringLiteral("choose any"), AuroraStyle::font(10, QFont::Medium),
                                   Palette::secondary(), list));
    for (const QuestionOption& option : options) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        // Aligned to the top, so the dot sits beside the first line of a label that wraps.
        row->addWidget(new OptionMark(list), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(new WrappedLabel(shown(option.label, kLabelCharacters),
                                          AuroraStyle::font(11, QFont::Medium), Palette::textEmphasis(),
                                          list));
        // An option's detail is optional and is cut to 4 lines and 400 characters, with an
        // ellipsis when cut.
        if (option.detail)
            texts->addWidget(new WrappedLabel(firstLines(*option.detail, kDetailLines, kDetailCharacters),
                                              AuroraStyle::font(10), Palette::textFaint(), list));
        row->addLayout(texts, 1);
        rows->addLayout(row);
    }
    return list;
}

QWidget* parameterGrid(const std::vector<ToolParameter>& parameters, QWidget* parent)
{
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(3);
    int row = 0;
    for (const ToolParameter& parameter : parameters) {
        QLabel* key = plainLabel(shown(parameter.key, kKeyCharacters), codeFont(kCaptionPoints),
                                 Palette::secondary(), grid);
        // The key column is as wide as its text, and column 1's stretch gives values the rest of
        // the width.
        key->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        auto* value = new ElidedLabel(shown(parameter.value, kValueCharacters), codeFont(kCaptionPoints),
                                      Palette::textSoft(), 2, grid);
        // Values can be selected so their text can be copied; keys cannot.
        value->setSelectable(true);
        layout->addWidget(key, row, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(value, row, 1, Qt::AlignTop);
        ++row;
    }
    layout->setColumnStretch(1, 1);
    return grid;
}

} // namespace

ToolDetailView::ToolDetailView(const ToolDetail& detail, const QColor& accent,
                               std::filesystem::path sessionFolder, QThreadPool& workers, QWidget* parent)
    : QWidget(parent), m_detail(detail), m_accent(accent), m_sessionFolder(std::move(sessionFolder)),
      m_workers(workers), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    setFont(AuroraStyle::font(10, QFont::Medium));
    // The risk note starts as what the detail itself reports; a look-up of the write target may
    // replace it later.
    m_riskNote = m_detail.riskNote();
    rebuild();
    // rebuild() runs first, so the body shows at once and the look-up's answer only adds the
    // warning.
    inspectTarget();
}

void ToolDetailView::setDetail(const ToolDetail& detail, const QColor& accent)
{
    // The same request again only rebuilds when the accent changes and starts no new look-up, so a
    // warning already found is kept.
    if (detail == m_detail) {
        if (accent != m_accent) {
            m_accent = accent;
            rebuild();
        }
        return;
    }
    m_detail = detail;
    m_accent = accent;
    // A new request resets the note to the detail's own before the fresh look-up starts.
    m_riskNote = m_detail.riskNote();
    rebuild();
    inspectTarget();
}

void ToolDetailView::inspectTarget()
{
    // The counter rises even for details that are not writes, so an answer still pending for an
    // earlier write is dropped when it arrives.
    ++m_generation;
    if (!m_detail.as<ToolDetail::Write>())
        return;
    const std::uint64_t generation = m_generation;
    runOnWorker<std::optional<std::string>>(
        m_workers, this,
        [detail = m_detail, folder = m_sessionFolder]() mutable {
            detail.inspectWriteTarget(folder);
            return detail.riskNote();
        },
        [this, generation](std::optional<std::string> note) {
            // Example: request A starts a look-up at generation 1, then setDetail(B) raises it to
            // 2, so A's answer, tagged 1, is ignored. An unchanged note also skips the rebuild and
            // the signal.
            if (generation != m_generation || note == m_riskNote)
                return;
            m_riskNote = std::move(note);
            rebuild();
            Q_EMIT riskNoteChanged();
        });
}

void ToolDetailView::rebuild()
{
    // takeAt(0) repeats until the layout is empty. Each widget is hidden at once and freed later
    // through deleteLater, and each layout item is deleted here, since takeAt hands it back to the
    // caller.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The warning line, when present, always comes first, above every piece.
    if (m_riskNote) {
        auto* risk = new RiskLine(shown(*m_riskNote, kCaptionCharacters), this);
        risk->setFont(AuroraStyle::font(10, QFont::Medium));
        m_layout->addWidget(risk);
    }
    using Kind = ToolDetailPiece::Kind;
    for (const ToolDetailPiece& piece : ToolDetailContent::pieces(m_detail)) {
        switch (piece.kind) {
        case Kind::caption:
            m_layout->addWidget(caption(piece.text, this));
            break;
        case Kind::well:
            m_layout->addWidget(new CodeWell(shown(piece.text, kWellCharacters, DisplayText::Breaks::keep),
                                             piece.monospaced, piece.heightCap, this));
            break;
        case Kind::diff:
            m_layout->addWidget(new DiffView(piece.hunk, this));
            break;
        case Kind::options:
            m_layout->addWidget(optionList(piece.options, piece.multiSelect, this));
            break;
        case Kind::mcpChip:
            // Left alignment keeps the chip at its fixed size instead of letting it span the row.
            m_layout->addWidget(new McpChip(this), 0, Qt::AlignLeft);
            break;
        case Kind::parameters:
            m_layout->addWidget(parameterGrid(piece.parameters, this));
            break;
        }
    }
    // The set of child widgets changed, so the parent must take a new size hint.
    updateGeometry();
}

} // namespace velquist
