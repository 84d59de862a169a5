/*
 * Clips a widget-local rectangle by the widget and by each ancestor's rectangle up to its window,
 * returning what is left in the widget's coordinates.
 */
#include "UI/Kit/ShownPart.h"

#include <QWidget>

namespace velquist {

QRect shownPart(const QWidget& widget, const QRect& area)
{
    QRect shown = area & widget.rect();
    QPoint offset;
    // Each step moves the rectangle into the parent's coordinates and clips it there. `offset`
    // sums these moves so the result can be moved back.
    for (const QWidget* at = &widget; !shown.isEmpty() && !at->isWindow();) {
        const QWidget* parent = at->parentWidget();
        if (!parent)
            break;
        offset += at->pos();
        shown = shown.translated(at->pos()) & parent->rect();
        at = parent;
    }
    return shown.translated(-offset);
}

} // namespace velquist
