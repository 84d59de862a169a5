/*
 * A clickable row showing a glyph beside either a count of hidden sessions or a note that hidden
 * sessions are being shown. setState stores the two values, then refreshes the button text, the
 * measured size and the paint. sizeHint and paintEvent lay out padding, a glyph frame, spacing and
 * the label from the same constants, so changing one constant moves both the measured size and the
 * drawing.
 */
#include "UI/HiddenSessionsRow.h"

#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/Glyph.h"
#include "UI/Kit/Palette.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace velquist {
namespace {
QFont labelFont()
{
    return AuroraStyle::font(11.5);
}
constexpr qreal kPaddingX = 15, kPaddingY = 5, kGlyphFrame = 20, kGlyphSide = 11, kSpacing = 11;
} // namespace

HiddenSessionsRow::HiddenSessionsRow(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The text is what assistive technology reads; the row paints it itself.
    setText(label(m_hiddenCount, m_reveals));
}

void HiddenSessionsRow::setState(int hiddenCount, bool revealsHidden)
{
    // An unchanged state returns early, so no relayout or repaint happens.
    if (hiddenCount == m_hiddenCount && revealsHidden == m_reveals)
        return;
    m_hiddenCount = hiddenCount;
    m_reveals = revealsHidden;
    setText(label(m_hiddenCount, m_reveals));
    // The label's width changes with the count, so the layout has to measure the row again.
    updateGeometry();
    update();
}

QString HiddenSessionsRow::label(int hiddenCount, bool revealsHidden)
{
    if (revealsHidden)
        return QStringLiteral("Showing hidden sessions");
    // Only a count of one takes the singular: 1 gives "1 hidden session", while 0 and 3 give "0
    // hidden sessions" and "3 hidden sessions".
    return QStringLiteral("%1 hidden session%2").arg(hiddenCount).arg(hiddenCount == 1 ? "" : "s");
}

QSize HiddenSessionsRow::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // The width is 2·15 + 20 + 11 = 61 plus the label's advance. The height is 10 plus the taller
    // of the font's line and the 11-point glyph.
    return QSize(int(std::ceil(2 * kPaddingX + kGlyphFrame + kSpacing +
                               metrics.horizontalAdvance(label(m_hiddenCount, m_reveals)))),
                 int(std::ceil(2 * kPaddingY + std::max(metrics.height(), kGlyphSide))));
}

void HiddenSessionsRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor colour = Palette::secondary();
    const QRectF glyphFrame(kPaddingX, 0, kGlyphFrame, height());
    Glyph::paint(painter,
                 QRectF(glyphFrame.center().x() - kGlyphSide / 2, glyphFrame.center().y() - kGlyphSide / 2,
                        kGlyphSide, kGlyphSide),
                 glyph(m_reveals), colour, false);
    painter.setFont(labelFont());
    painter.setPen(colour);
    painter.drawText(QRectF(glyphFrame.right() + kSpacing, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label(m_hiddenCount, m_reveals));
}

} // namespace velquist
