/*
 * Paints an 11 by 11 pixel shield glyph in green at 80% opacity, with the same words as tooltip
 * and accessible name.
 */
#include "UI/ShieldMark.h"

#include "UI/Kit/Glyph.h"
#include "UI/Kit/Palette.h"

#include <QPainter>

namespace velquist {

ShieldMark::ShieldMark(QWidget* parent) : QWidget(parent)
{
    setFixedSize(11, 11);
    setToolTip(QStringLiteral("Auto-approving this session"));
    setAccessibleName(QStringLiteral("Auto-approving this session"));
}

void ShieldMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor green = Palette::systemGreen();
    green.setAlphaF(0.8f);
    Glyph::paint(painter, QRectF(rect()), QStringLiteral("checkmark.shield.fill"), green);
}

} // namespace velquist
