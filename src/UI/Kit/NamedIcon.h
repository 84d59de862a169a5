#pragma once

#include <QIcon>
#include <QString>

namespace velquist::NamedIcon {

// `pictures` that also carry the name of a theme icon. A host that draws icons itself (a tray of
// the desktop's panel) looks the name up in its icon theme, where it can colour a symbolic icon
// for its background; one that does not know the name, or paints what it is given, shows the
// pictures.
QIcon make(const QString& themeName, const QIcon& pictures);

} // namespace velquist::NamedIcon
