/*
 * Fills the widget with a top-to-bottom gradient of the sheet colour, clear at the top and opaque
 * at the bottom.
 */
#include "UI/ListFade.h"

#include "UI/Kit/Palette.h"

#include <QLinearGradient>
#include <QPainter>

namespace velquist {

ListFade::ListFade(QWidget* parent) : QWidget(parent)
{
    // Mouse events go to whatever lies beneath, so the fade never takes a press.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ListFade::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    QColor clear = Palette::sheet();
    clear.setAlphaF(0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(1, Palette::sheet());
    painter.fillRect(rect(), gradient);
}

} // namespace velquist
