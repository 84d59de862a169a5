/*
 * Draws a compact list of running subagents: one row per visible run, with its name and any
 * activity, then an optional tally line, all beside a thin vertical rule. setSubagents turns the
 * runs into cleaned rows and a tally string. It stores them only when something changed, then asks
 * for a new layout and a repaint. sizeHint and paintEvent both read the stored rows and use the
 * same line height and spacing constants, so the drawn stack fills the height the hint reports.
 * The widget starts hidden and is shown once a run is in progress or finished.
 */
#include "UI/SubagentList.h"

#include "Core/DisplayText.h"
#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/Palette.h"
#include "UI/SubagentDisplay.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace velquist {

namespace {

constexpr qreal kPoints = 10.5;
constexpr qreal kLeadingPadding = 1;
constexpr qreal kRuleWidth = 1;
constexpr qreal kRuleSpacing = 7;
constexpr qreal kRowSpacing = 2;
constexpr qreal kNameSpacing = 5;

QFont nameFont()
{
    return AuroraStyle::font(kPoints, QFont::Medium);
}

QFont textFont()
{
    return AuroraStyle::font(kPoints);
}

} // namespace

SubagentList::SubagentList(QWidget* parent) : QWidget(parent)
{
    // The height is fixed at the hint, so the parent gives exactly the lines sizeHint counts; only
    // the width follows the layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setHidden(true);
}

void SubagentList::setSubagents(const std::vector<SubagentRun>& running, std::int64_t done)
{
    std::vector<Row> rows;
    for (const SubagentRun& run : SubagentDisplay::visible(running)) {
        rows.push_back(
            {DisplayText::clean(run.name, kMaxNameCharacters),
             run.activity ? DisplayText::clean(*run.activity, kMaxActivityCharacters) : QString()});
    }
    // The summary is given the size of the whole running list, not the number of rows kept by
    // visible(), so the tally need not match the row count.
    const auto summary = SubagentDisplay::summary(std::int64_t(running.size()), done);
    const QString tally = summary ? QString::fromStdString(*summary) : QString();
    const bool hasRule = !running.empty();
    // An identical state pushed again returns early, with no relayout or repaint.
    if (rows == m_rows && tally == m_tally && hasRule == m_hasRule)
        return;
    m_rows = std::move(rows);
    m_tally = tally;
    m_hasRule = hasRule;
    // The widget is hidden only with nothing running and done below 1. The rule follows running
    // alone, so a list with only finished runs shows its tally without the rule.
    setHidden(running.empty() && done < 1);
    // The number of lines may have changed, and with it the fixed height the parent must give.
    updateGeometry();
    update();
}

qreal SubagentList::lineHeight() const
{
    // Every line, name rows and tally alike, takes the name font's height, so rows keep an even
    // pitch.
    return QFontMetricsF(nameFont()).height();
}

QSize SubagentList::sizeHint() const
{
    const int lines = int(m_rows.size()) + (m_tally.isEmpty() ? 0 : 1);
    if (lines == 0)
        return QSize(0, 0);
    // Gaps fall only between lines. Example: two rows and a tally make 3 lines, so the height is 3
    // * lineHeight + 2 * 2 points.
    const qreal height = lines * lineHeight() + (lines - 1) * kRowSpacing;
    qreal width = 0;
    const QFontMetricsF names(nameFont());
    const QFontMetricsF texts(textFont());
    for (const Row& row : m_rows) {
        qreal w = names.horizontalAdvance(row.name);
        if (!row.activity.isEmpty())
            w += kNameSpacing + texts.horizontalAdvance(row.activity);
        width = std::max(width, w);
    }
    width = std::max(width, texts.horizontalAdvance(m_tally));
    // Content wider than 320 is capped here, so a long activity does not widen the parent;
    // paintEvent elides the activity to whatever width it gets.
    return QSize(qCeil(kLeadingPadding + kRuleWidth + kRuleSpacing + std::min<qreal>(width, 320)),
                 qCeil(height));
}

QSize SubagentList::minimumSizeHint() const
{
    // The widget may shrink to 40 wide but never below its full height, since rows do not wrap.
    return QSize(40, sizeHint().height());
}

void SubagentList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal h = lineHeight();
    if (m_hasRule) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::trackLine());
        // The rule runs the full widget height at x = 1 and is one point wide.
        painter.drawRoundedRect(QRectF(kLeadingPadding, 0, kRuleWidth, height()), 0.5, 0.5);
    }
    // With a rule, text starts at 1 + 1 + 7 = 9; without one, right after the 1-point padding.
    const qreal x = kLeadingPadding + (m_hasRule ? kRuleWidth + kRuleSpacing : 0);
    const qreal available = width() - x;
    const QFontMetricsF names(nameFont());
    const QFontMetricsF texts(textFont());
    qreal y = 0;
    for (const Row& row : m_rows) {
        // The name stays whole; the activity takes what is left and is cut at its end.
        painter.setFont(nameFont());
        painter.setPen(Palette::subagentText());
        const qreal nameWidth = names.horizontalAdvance(row.name);
        painter.drawText(QRectF(x, y, available, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         row.name);
        if (!row.activity.isEmpty()) {
            const qreal ax = x + nameWidth + kNameSpacing;
            // Clamped at zero when the name alone overruns the width, so elidedText never gets a
            // negative width.
            const qreal aw = std::max<qreal>(0, width() - ax);
            painter.setFont(textFont());
            painter.setPen(Palette::secondary());
            painter.drawText(QRectF(ax, y, aw, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             texts.elidedText(row.activity, Qt::ElideRight, aw));
        }
        y += h + kRowSpacing;
    }
    if (!m_tally.isEmpty()) {
        painter.setFont(textFont());
        painter.setPen(Palette::sectionLabel());
        painter.drawText(QRectF(x, y, available, h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         m_tally);
    }
}

} // namespace velquist
