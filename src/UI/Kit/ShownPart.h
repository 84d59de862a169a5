#pragma once

#include <QRect>

class QWidget;

namespace velquist {

// The part of `area` (in `widget`'s coordinates) that neither the widget nor any parent up to its
// window cuts away: the most a paint of `area` could change in the window. A widget scrolled out
// of a list, or a row's part under the list's edge, has nothing there. Masks and widgets on top
// are not taken into account, so the part may be larger than what shows, never smaller.
QRect shownPart(const QWidget& widget, const QRect& area);

} // namespace velquist
