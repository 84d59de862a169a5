/*
 * Builds the plan-approval card: the agent's plan blocks are rendered into a read-only rich-text
 * well, followed by a row of action buttons that can swap for a feedback row. buildDocument turns
 * headings, list items, paragraphs, tables and code blocks into QTextDocument blocks and frames,
 * passing agent text through DisplayText::clean and PlanMarkdown's inline runs. The well sizes
 * itself by height-for-width up to PlanCard::kMaxWellHeight; for a long plan, a second, trimmed
 * probe document answers the height question without laying out the whole plan. Approve and
 * Approve in terminal send approvals through the Send callback, while Request changes opens a
 * freshly created text field whose trimmed text goes out as a denial with a message.
 */
#include "UI/PlanCard.h"

#include "Core/DisplayText.h"
#include "UI/CodeWell.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/CodeFont.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/PrimaryCapsule.h"
#include "UI/Kit/SecondaryCapsule.h"
#include "UI/Kit/SplitCapsule.h"
#include "UI/NotchTextField.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QVBoxLayout>
#include <QtMath>

namespace velquist {

namespace {

constexpr int kWellPadding = 10;
constexpr qreal kBlockSpacing = 7;
// The cut handed to DisplayText::clean for each line of plan text and code.
constexpr std::size_t kLineCharacters = 2000;
// The most characters the feedback field accepts.
constexpr std::size_t kFeedbackCharacters = 4000;
constexpr qreal kCodeRadius = 12;
constexpr qreal kCodePaddingX = 9;
constexpr qreal kCodePaddingY = 6;
// Marks the frames that hold a code block, so the well paints them rounded behind the text.
constexpr int kCodeFrameProperty = QTextFormat::UserProperty + 1;
// The plan's first blocks, laid out alone to learn whether the well reaches its cap: every block
// takes at least a line, so this many are taller than the cap at any width a card has.
constexpr std::size_t kProbeBlocks = 30;

// The plan well: as tall as the plan up to its cap, scrolling beyond.
class PlanWell : public QTextEdit
{
  public:
    // Read-only but selectable; a transparent base lets paintEvent's rounded fills show through,
    // no horizontal scroll bar makes text wrap to the width, and height-for-width makes the layout
    // ask heightForWidth.
    explicit PlanWell(QWidget* parent) : QTextEdit(parent)
    {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setViewportMargins(0, 0, 0, 0);
        // setProbe gives the probe this same margin, so both documents lay out text at the same
        // width and their heights compare.
        document()->setDocumentMargin(kWellPadding);
        viewport()->setAutoFillBackground(false);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Palette::cardText());
        setPalette(palette);
        CodeWell::styleScrollBar(verticalScrollBar());
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // A document holding the plan's first blocks, or none when those are the whole plan.
    void setProbe(QTextDocument* probe)
    {
        // The probe takes the well's margin and font, so its height matches what the real
        // document's start would measure.
        probe->setDocumentMargin(kWellPadding);
        probe->setDefaultFont(font());
        m_probe = probe;
    }

    bool hasHeightForWidth() const override { return true; }
    // At width 320, the probe's trimmed start is laid out first; if it reaches 260 the answer is
    // 260 at once, otherwise the full document is laid out and its height capped at 260.
    // setTextWidth is skipped when the width is unchanged, sparing a relayout.
    int heightForWidth(int width) const override
    {
        // A plan's start is never taller than the whole: when it reaches the cap, the whole plan
        // is not laid out at this width to learn the height.
        if (m_probe) {
            if (m_probe->textWidth() != width)
                m_probe->setTextWidth(width);
            if (qCeil(m_probe->size().height()) >= PlanCard::kMaxWellHeight)
                return PlanCard::kMaxWellHeight;
        }
        QTextDocument* doc = document();
        if (doc->textWidth() != width)
            doc->setTextWidth(width);
        return std::min(PlanCard::kMaxWellHeight, qCeil(doc->size().height()));
    }
    // The hint asks for a 320 width and whatever height the document needs at that width.
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }
    // The minimum height is 40, or the plan's own height when that is shorter.
    QSize minimumSizeHint() const override { return QSize(80, std::min(heightForWidth(320), 40)); }

  protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QPainter painter(viewport());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::codeBlockFill());
            // The whole viewport gets the rounded background first; the code frames are painted
            // over it, and the base class draws the text last.
            painter.drawRoundedRect(QRectF(viewport()->rect()), 8, 8);
            // A text frame can fill only a square band; the code wells are painted here instead.
            const QPointF scrolled(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
            painter.setBrush(Palette::wellFill());
            // Only direct children of the root frame are looked at, which is where buildDocument
            // inserts code frames; tables are frames too but lack the property, so they are
            // skipped.
            for (QTextFrame* frame : document()->rootFrame()->childFrames()) {
                if (!frame->frameFormat().boolProperty(kCodeFrameProperty))
                    continue;
                // Layout rects are in document coordinates; shifting by the scroll offsets puts
                // them in viewport coordinates.
                const QRectF box =
                    document()->documentLayout()->frameBoundingRect(frame).translated(scrolled);
                painter.drawRoundedRect(box, kCodeRadius, kCodeRadius);
            }
        }
        // Called once the painter's scope has closed, so the base class can open its own painter
        // on the viewport.
        QTextEdit::paintEvent(event);
    }

  private:
    QTextDocument* m_probe = nullptr;
};

QTextCharFormat runFormat(const PlanInlineRun& run, const QFont& base, const QColor& colour)
{
    QTextCharFormat format;
    // Code converts the base size from points to pixels (times 96/72) and takes one off: 11.5 pt
    // gives 15.33 − 1 = 14.33 passed to codeFont.
    QFont font = run.code ? codeFont(base.pointSizeF() * 96.0 / 72.0 - 1) : base;
    if (run.strong)
        font.setWeight(QFont::Bold);
    font.setItalic(run.emphasis);
    font.setStrikeOut(run.strikethrough);
    format.setFont(font);
    format.setForeground(colour);
    if (run.code)
        format.setBackground(Palette::inlineCodeFill());
    // A link overrides the passed colour and carries its target, cleaned and cut to 500
    // characters, as a tooltip.
    if (run.link) {
        format.setFontUnderline(true);
        format.setForeground(Palette::linkText());
        format.setToolTip(DisplayText::clean(*run.link, 500));
    }
    return format;
}

// The most of a table the card draws; an agent's table beyond it is cut.
constexpr std::size_t kMaxTableColumns = 8;
// Rows past 200 are dropped; the header adds one more table row on top.
constexpr std::size_t kMaxTableRows = 200;
constexpr qreal kTableCellPaddingX = 6;
constexpr qreal kTableCellPaddingY = 3;

// Inserts a line of plan text with its inline styling; agent text goes in as text, never markup.
void insertInline(QTextCursor& cursor, const std::string& text, const QFont& font, const QColor& colour)
{
    // Cleaning and cutting happen before run splitting, so the runs come from the already-cut
    // line.
    const std::string shown = DisplayText::clean(text, kLineCharacters).toStdString();
    for (const PlanInlineRun& run : PlanMarkdown::inlineRuns(shown))
        cursor.insertText(QString::fromStdString(run.text), runFormat(run, font, colour));
}

// Leading falls out of the switch to the left alignment after it.
Qt::Alignment alignmentOf(PlanBlock::Table::Align align)
{
    switch (align) {
    case PlanBlock::Table::Align::center:
        return Qt::AlignHCenter;
    case PlanBlock::Table::Align::trailing:
        return Qt::AlignRight;
    case PlanBlock::Table::Align::leading:
        break;
    }
    return Qt::AlignLeft;
}

// A table in the card's type: the header semibold on a faint band, cells ruled, as wide as the well.
QTextTable* insertTable(QTextCursor& cursor, const PlanBlock::Table& table, const QFont& font,
                        const QColor& colour, qreal topMargin)
{
    // The column count comes from the header alone, capped at 8, so cells beyond the header's
    // width in a row are not shown.
    const std::size_t columns = std::min(table.header.size(), kMaxTableColumns);
    const std::size_t rows = std::min(table.rows.size(), kMaxTableRows);
    QTextTableFormat format;
    format.setTopMargin(topMargin);
    format.setBorder(1);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderBrush(Palette::tableRule());
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setPadding(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setHeaderRowCount(1);
    QTextTable* drawn = cursor.insertTable(int(rows) + 1, int(columns), format);
    QFont headerFont = font;
    headerFont.setWeight(QFont::DemiBold);
    for (std::size_t r = 0; r <= rows; ++r) {
        // Row 0 reads the header; later rows are offset by one into table.rows.
        const std::vector<std::string>& cells = r == 0 ? table.header : table.rows[r - 1];
        for (std::size_t c = 0; c < columns; ++c) {
            QTextTableCell cell = drawn->cellAt(int(r), int(c));
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            cellFormat.setLeftPadding(kTableCellPaddingX);
            cellFormat.setRightPadding(kTableCellPaddingX);
            cellFormat.setTopPadding(kTableCellPaddingY);
            cellFormat.setBottomPadding(kTableCellPaddingY);
            if (r == 0)
                cellFormat.setBackground(Palette::tableHeaderFill());
            cell.setFormat(cellFormat);
            QTextCursor inCell = cell.firstCursorPosition();
            QTextBlockFormat alignment;
            // Columns beyond the listed alignments default to leading.
            alignment.setAlignment(
                alignmentOf(c < table.aligns.size() ? table.aligns[c] : PlanBlock::Table::Align::leading));
            inCell.setBlockFormat(alignment);
            // Header cells use the semibold font in the bright text colour; body cells use the
            // passed font and colour.
            insertInline(inCell, cells[c], r == 0 ? headerFont : font,
                         r == 0 ? Palette::textBright() : colour);
        }
    }
    return drawn;
}

} // namespace

PlanCard::PlanCard(std::vector<PlanBlock> blocks, const QColor& signal, Send send, Jump jump,
                   AttentionCoordinator* coordinator, FocusReturn* focusReturn, QWidget* parent)
    : QWidget(parent), m_send(std::move(send)), m_coordinator(coordinator), m_focusReturn(focusReturn),
      m_well(new PlanWell(this)), m_signal(signal)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kLeadingIndent, 0, 0, 0);
    layout->setSpacing(8);
    // The well's document gets at most kMaxBlocks blocks; any beyond become a count line at its
    // end.
    buildDocument(m_well->document(), blocks, std::min(blocks.size(), kMaxBlocks));
    // Puts the cursor at the start so the well opens scrolled to the top.
    m_well->moveCursor(QTextCursor::Start);
    // The plan's start: its first blocks, each with at most as many lines (a paragraph or code
    // block may run for thousands).
    std::vector<PlanBlock> start(blocks.begin(), blocks.begin() + std::min(blocks.size(), kProbeBlocks));
    // A probe is needed only when the start differs from the whole plan: more than 30 blocks, or a
    // paragraph or code block trimmed to 30 lines. Twelve blocks including one 500-line code block
    // yield a probe whose code block has 30 lines.
    bool cut = start.size() < blocks.size();
    for (PlanBlock& block : start) {
        std::vector<std::string>* lines = nullptr;
        if (auto* paragraph = std::get_if<PlanBlock::Paragraph>(&block.value))
            lines = &paragraph->lines;
        else if (auto* code = std::get_if<PlanBlock::Code>(&block.value))
            lines = &code->lines;
        if (lines && lines->size() > kProbeBlocks) {
            lines->resize(kProbeBlocks);
            cut = true;
        }
    }
    if (cut) {
        // Parented to the well, so it lives as long as the well whose heightForWidth uses it.
        auto* probe = new QTextDocument(m_well);
        static_cast<PlanWell*>(m_well)->setProbe(probe);
        // Built with count equal to the start's size, so no "more" line is added to the probe.
        buildDocument(probe, start, start.size());
    }
    layout->addWidget(m_well);

    m_buttonRow = new QWidget(this);
    auto* buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(7);
    m_requestChanges =
        new SecondaryCapsule(QStringLiteral("Request changes"), QStringLiteral("pencil"), true, m_buttonRow);
    // Request changes only opens the feedback row; nothing is sent until Send.
    connect(m_requestChanges, &QAbstractButton::clicked, this, [this] { setWriting(true); });
    SplitCapsule::Look look;
    look.mainLeading = 13;
    look.mainTrailing = 10;
    look.dividerHeight = 14;
    look.chevronPaddingX = 9;
    look.chevronPaddingY = 6;
    m_approve = new SplitCapsule(
        QStringLiteral("Approve"), signal,
        [this] {
            // Each approval checks m_send, which may be empty; plain Approve sends no mode, the
            // menu item sends "acceptEdits".
            if (m_send)
                m_send(ControlAction::approvePlan(std::nullopt));
        },
        {{QStringLiteral("Approve and auto-accept edits"),
          [this] {
              if (m_send)
                  m_send(ControlAction::approvePlan(std::string("acceptEdits")));
          }}},
        look, m_buttonRow);
    m_jump =
        new SecondaryCapsule(QStringLiteral("Jump"), QStringLiteral("arrow.right.circle"), true, m_buttonRow);
    m_jumpTo = std::move(jump);
    // m_jumpTo is read at click time, so an empty Jump callback makes the button do nothing.
    connect(m_jump, &QAbstractButton::clicked, this, [this] {
        if (m_jumpTo)
            m_jumpTo();
    });
    buttons->addWidget(m_requestChanges);
    buttons->addWidget(m_approve);
    buttons->addWidget(m_jump);
    // The trailing stretch keeps the buttons packed at the left.
    buttons->addStretch(1);
    layout->addWidget(m_buttonRow);

    m_feedbackRow = new QWidget(this);
    auto* feedback = new QVBoxLayout(m_feedbackRow);
    feedback->setContentsMargins(0, 0, 0, 0);
    feedback->setSpacing(7);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(7);
    m_cancel = new SecondaryCapsule(QStringLiteral("Cancel"), QStringLiteral("xmark"), true, m_feedbackRow);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { setWriting(false); });
    m_sendButton =
        new PrimaryCapsule(QStringLiteral("Send"), QStringLiteral("arrow.up"), signal, m_feedbackRow);
    connect(m_sendButton, &QAbstractButton::clicked, this, &PlanCard::send);
    actions->addWidget(m_cancel);
    actions->addWidget(m_sendButton);
    actions->addStretch(1);
    feedback->addLayout(actions);
    // Kept so setWriting can insert the field above the Cancel and Send row.
    m_feedbackLayout = feedback;
    layout->addWidget(m_feedbackRow);
    // The feedback row starts hidden; setWriting shows it and hides the button row, and back.
    m_feedbackRow->setVisible(false);
}

PlanCard::~PlanCard() = default;

void PlanCard::setSignal(const QColor& signal)
{
    m_signal = signal;
    // Approve and its terminal replacement may each be null: m_approve after approveInTerminal,
    // m_approveInTerminal before it.
    if (m_approve)
        m_approve->setSignal(signal);
    if (m_approveInTerminal)
        m_approveInTerminal->setSignal(signal);
    m_sendButton->setSignal(signal);
}

void PlanCard::dismiss()
{
    setWriting(false);
}

QString PlanCard::feedback() const
{
    // Empty while no field is open.
    return m_field ? m_field->text() : QString();
}

void PlanCard::setWriting(bool writing)
{
    // A repeat of the current state returns early, so opening twice never makes a second field and
    // closing with no field does nothing.
    if (writing == m_writing)
        return;
    m_writing = writing;
    m_buttonRow->setVisible(!writing);
    m_feedbackRow->setVisible(writing);
    if (writing) {
        // A fresh field each time: it takes the keyboard when shown and gives it back when it goes.
        m_field = new NotchTextField(m_coordinator, m_focusReturn, m_feedbackRow);
        m_field->setPlaceholderText(QStringLiteral("What should change?"));
        m_field->setMaxLength(int(kFeedbackCharacters));
        m_field->setFont(AuroraStyle::font(12));
        m_field->setTextMargins(10, 7, 10, 7);
        QColor outline = m_signal;
        // The outline is the signal colour at 35% opacity, written into the style sheet as
        // #AARRGGBB.
        outline.setAlphaF(0.35f);
        m_field->setStyleSheet(
            QStringLiteral("QLineEdit { background: rgba(255, 255, 255, 18); color: white; "
                           "border: 1px solid %1; border-radius: 8px; }")
                .arg(outline.name(QColor::HexArgb)));
        // Return in the field submits through the same send() as the Send button.
        connect(m_field, &NotchTextField::submitted, this, &PlanCard::send);
        // Index 0 puts the field above the Cancel and Send row.
        m_feedbackLayout->insertWidget(0, m_field);
        m_field->show();
        m_field->setFocus(Qt::OtherFocusReason);
    } else if (m_field) {
        // Deleted later: Return in the field itself may have brought us here.
        m_field->hide();
        m_field->deleteLater();
        // Cleared at once, so feedback() and send() see no field from here on.
        m_field = nullptr;
    }
}

void PlanCard::send()
{
    if (!m_field)
        return;
    // "  tighten tests \n" is sent as "tighten tests"; whitespace alone sends nothing and leaves
    // the field open.
    const QString trimmed = m_field->text().trimmed();
    if (trimmed.isEmpty())
        return;
    if (m_send)
        m_send(ControlAction::denyWithMessage(trimmed.toStdString()));
    // A sent message closes the field and brings the buttons back.
    setWriting(false);
}

QAbstractButton* PlanCard::requestChangesButton() const
{
    return m_requestChanges;
}

void PlanCard::approveInTerminal()
{
    // Runs once; later calls return because the button already exists.
    if (m_approveInTerminal)
        return;
    m_approveInTerminal =
        new PrimaryCapsule(QStringLiteral("Approve in terminal"), QStringLiteral("arrow.right.circle.fill"),
                           m_signal, m_buttonRow);
    // The approval goes out before the jump, and each step is skipped when its callback is empty.
    connect(m_approveInTerminal, &QAbstractButton::clicked, this, [this] {
        // Approving hands the request back, so the agent's dialog asks in its terminal.
        if (m_send)
            m_send(ControlAction::approvePlan(std::nullopt));
        if (m_jumpTo)
            m_jumpTo();
    });
    // The layout hands back the item that held the old button, for its caller to delete.
    delete m_buttonRow->layout()->replaceWidget(m_approve, m_approveInTerminal);
    m_approve->hide();
    m_approve->deleteLater();
    // Nulled so setSignal and approveControl skip the old control.
    m_approve = nullptr;
}

QAbstractButton* PlanCard::approveInTerminalButton() const
{
    return m_approveInTerminal;
}

QAbstractButton* PlanCard::jumpButton() const
{
    return m_jump;
}

QAbstractButton* PlanCard::cancelButton() const
{
    return m_cancel;
}

QAbstractButton* PlanCard::sendButton() const
{
    return m_sendButton;
}

void PlanCard::buildDocument(QTextDocument* doc, const std::vector<PlanBlock>& blocks, std::size_t count)
{
    // Cleared first so the document is built from nothing; `first` tracks the document's initial
    // empty block, which is reused rather than followed by a new one.
    doc->clear();
    QTextCursor cursor(doc);
    const QColor body = Palette::cardText();
    const QFont bodyFont = AuroraStyle::font(11.5);
    bool first = true;
    bool afterFrame = false;
    // The first block gets no top margin, later ones kBlockSpacing plus any extra. After a table
    // or code frame the cursor already sits on the block Qt keeps after the frame, so that block
    // is formatted instead of inserting another, which would add an empty block.
    const auto startBlock = [&](qreal extraTop = 0) {
        QTextBlockFormat format;
        format.setTopMargin((first ? 0 : kBlockSpacing) + extraTop);
        if (first || afterFrame)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format);
        first = false;
        afterFrame = false;
        return format;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const PlanBlock& block = blocks[i];
        if (const auto* heading = block.as<PlanBlock::Heading>()) {
            startBlock(3);
            // Levels 1 and 2 take the larger size; deeper levels keep body size but stay semibold,
            // and every heading gets 3 extra above.
            QFont font = AuroraStyle::font(heading->level <= 2 ? 13.5 : 11.5, QFont::DemiBold);
            insertInline(cursor, heading->text, font, Palette::textBright());
        } else if (const auto* item = block.as<PlanBlock::ListItem>()) {
            QTextBlockFormat format = startBlock();
            const QString marker = item->marker.isBullet()
                                       ? QStringLiteral("\u2022")
                                       : DisplayText::clean(*item->marker.ordered, 12) + QStringLiteral(".");
            // The marker column is at least 11 wide. A "12." measuring 15 puts a right tab at 15
            // and the text at 21; a left margin of 21 with indent −21 starts the first line at 0
            // and lines wrapped lines up under the text.
            const qreal markerWidth = std::max<qreal>(11, QFontMetricsF(bodyFont).horizontalAdvance(marker));
            // The marker right-aligned in its column, the text after it, wrapped lines under the text.
            format.setTabPositions({QTextOption::Tab(markerWidth, QTextOption::RightTab),
                                    QTextOption::Tab(markerWidth + 6, QTextOption::LeftTab)});
            format.setLeftMargin(markerWidth + 6);
            format.setTextIndent(-(markerWidth + 6));
            cursor.setBlockFormat(format);
            QTextCharFormat markerFormat;
            markerFormat.setFont(bodyFont);
            markerFormat.setForeground(Palette::listMarker());
            // The first tab right-aligns the marker against its column; the second starts the
            // text.
            cursor.insertText(QStringLiteral("\t") + marker + QStringLiteral("\t"), markerFormat);
            insertInline(cursor, item->text, bodyFont, body);
        } else if (const auto* paragraph = block.as<PlanBlock::Paragraph>()) {
            // Each paragraph line becomes its own block; only the first gets the spacing, later
            // lines a default format with no top margin.
            for (std::size_t l = 0; l < paragraph->lines.size(); ++l) {
                if (l == 0) {
                    startBlock();
                } else {
                    cursor.insertBlock(QTextBlockFormat());
                }
                insertInline(cursor, paragraph->lines[l], bodyFont, body);
            }
        } else if (const auto* table = block.as<PlanBlock::Table>()) {
            if (first) {
                // As before a code block: the document's first block stays, made nothing.
                QTextBlockFormat none;
                none.setLineHeight(0, QTextBlockFormat::FixedHeight);
                cursor.setBlockFormat(none);
            }
            // A table opening the document gets no top margin, like any first block.
            QTextTable* drawn = insertTable(cursor, *table, bodyFont, body, first ? 0 : kBlockSpacing);
            // Steps past the table onto the block after it; afterFrame makes the next startBlock
            // format that block.
            cursor.setPosition(drawn->lastPosition() + 1);
            first = false;
            afterFrame = true;
        } else if (const auto* code = block.as<PlanBlock::Code>()) {
            // A frame of its own, padded, full width; the well paints its rounded fill.
            QTextFrameFormat well;
            well.setProperty(kCodeFrameProperty, true);
            well.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            well.setTopMargin(first ? 0 : kBlockSpacing);
            well.setPadding(kCodePaddingY);
            if (first) {
                // The block a document always starts with stays before the frame: make it nothing.
                QTextBlockFormat none;
                none.setLineHeight(0, QTextBlockFormat::FixedHeight);
                cursor.setBlockFormat(none);
            }
            QTextFrame* frame = cursor.insertFrame(well);
            QTextCharFormat text;
            text.setFont(codeFont(10.5));
            text.setForeground(body);
            QTextBlockFormat line;
            // The horizontal margins add to the frame's padding: 6 + 3 gives 9, kCodePaddingX, on
            // each side.
            line.setLeftMargin(kCodePaddingX - kCodePaddingY);
            line.setRightMargin(kCodePaddingX - kCodePaddingY);
            for (std::size_t l = 0; l < code->lines.size(); ++l) {
                if (l > 0)
                    cursor.insertBlock();
                cursor.setBlockFormat(line);
                // Each code line is its own block, cleaned with any breaks turned to spaces so a
                // line never wraps into two blocks.
                cursor.insertText(
                    DisplayText::clean(code->lines[l], kLineCharacters, DisplayText::Breaks::toSpaces), text);
            }
            // Out of the frame, onto the block the document keeps after it; the next block reuses it.
            cursor.setPosition(frame->lastPosition() + 1);
            first = false;
            afterFrame = true;
        }
    }
    // 1600 blocks with a count of 1500 adds "… 100 more" in the secondary colour.
    if (blocks.size() > count) {
        startBlock();
        QTextCharFormat more;
        more.setFont(bodyFont);
        more.setForeground(Palette::secondary());
        cursor.insertText(QStringLiteral("\u2026 %1 more").arg(blocks.size() - count), more);
    }
}

} // namespace velquist
