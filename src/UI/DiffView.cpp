/*
 * Shows one edit hunk as a compact diff: every line of the old text as a removed row, then every
 * line of the new text as an added row, each side capped at kMaxLinesPerSide lines. The rows are
 * built once in the constructor and painted in a rounded well, each with a coloured wash, a bold
 * sign and the text cut with an ellipsis to fit.
 */
#include "UI/DiffView.h"

#include "Core/DisplayText.h"
#include "UI/Kit/CodeFont.h"
#include "UI/Kit/Palette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace velquist {

namespace {

constexpr qreal kPaddingX = 12;
constexpr qreal kPaddingY = 2;
constexpr qreal kSignSpacing = 7;
constexpr qreal kCornerRadius = 12;
constexpr qreal kPoints = 10.5;

// The sign and colours for one row role.
struct RoleLook
{
    QString sign;
    QColor tint;
    QColor wash;
};

RoleLook look(DiffRow::Role role)
{
    if (role == DiffRow::Role::removed)
        return {QStringLiteral("-"), Palette::diffRemovedText(), Palette::diffRemovedFill()};
    // Any role other than removed is drawn as added.
    return {QStringLiteral("+"), Palette::diffAddedText(), Palette::diffAddedFill()};
}

} // namespace

DiffView::DiffView(const EditHunk& hunk, QWidget* parent) : QWidget(parent), m_rows(rows(hunk))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

std::vector<std::string_view> DiffView::lines(std::string_view text)
{
    return DisplayText::lines(text, kMaxLinesPerSide);
}

std::vector<DiffRow> DiffView::rows(const EditHunk& hunk)
{
    std::vector<DiffRow> result;
    // Each line is cleaned and cut to kMaxRowCharacters; a line that comes out empty becomes one
    // space, so it still shows as a row.
    const auto add = [&result](std::string_view text, DiffRow::Role role) {
        for (const std::string_view line : lines(text)) {
            QString shown = DisplayText::clean(line, kMaxRowCharacters);
            result.push_back({role, shown.isEmpty() ? QStringLiteral(" ") : shown});
        }
    };
    // Removed lines always come before added lines, whatever their order in the hunk.
    add(hunk.oldString, DiffRow::Role::removed);
    add(hunk.newString, DiffRow::Role::added);
    return result;
}

int DiffView::rowHeight() const
{
    // A row is the code font's line height plus 2 pixels above and below, rounded up.
    return qCeil(QFontMetricsF(codeFont(kPoints)).height() + 2 * kPaddingY);
}

QSize DiffView::sizeHint() const
{
    // The height is exactly rows × row height, so a hunk with no lines asks for zero height; 240
    // and 60 are only width preferences.
    return QSize(240, rowHeight() * int(m_rows.size()));
}

QSize DiffView::minimumSizeHint() const
{
    return QSize(60, rowHeight() * int(m_rows.size()));
}

void DiffView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, Palette::wellFill());
    painter.save();
    // The clip keeps the square row washes inside the well's rounded corners.
    painter.setClipPath(shape);

    const QFont textFont = codeFont(kPoints);
    const QFont signFont = codeFont(kPoints, QFont::Bold);
    const QFontMetricsF signMetrics(signFont);
    const QFontMetricsF textMetrics(textFont);
    const int height = rowHeight();
    qreal y = 0;
    for (const DiffRow& row : m_rows) {
        const RoleLook role = look(row.role);
        const QRectF rowRect(0, y, bounds.width(), height);
        painter.fillRect(rowRect, role.wash);
        const QRectF inner = rowRect.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
        painter.setFont(signFont);
        painter.setPen(role.tint);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, role.sign);
        // The text starts after the sign's own width plus kSignSpacing, so a wider sign glyph
        // moves it right.
        const qreal textX = signMetrics.horizontalAdvance(role.sign) + kSignSpacing;
        const QRectF textRect = inner.adjusted(textX, 0, 0, 0);
        painter.setFont(textFont);
        painter.setPen(Palette::cardText());
        const QString shown = textMetrics.elidedText(row.text, Qt::ElideRight, textRect.width());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
        y += height;
    }
    // Restoring drops the clip before the border is stroked, so the stroke is not cut in half.
    painter.restore();
    painter.setPen(QPen(Palette::wellStroke(), 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-pixel line on whole pixels inside the widget, and the radius
    // shrinks by the same amount to stay concentric.
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5, kCornerRadius - 0.5);
}

} // namespace velquist
