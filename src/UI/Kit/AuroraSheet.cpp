/*
 * Fills its whole area with the palette's sheet colour, and tells Qt it does, so no background is
 * erased first.
 */
#include "UI/Kit/AuroraSheet.h"

#include "UI/Kit/Palette.h"

#include <QPainter>

namespace velquist {

AuroraSheet::AuroraSheet(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AuroraSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::sheet());
}

} // namespace velquist
