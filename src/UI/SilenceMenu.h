#pragma once

class QMenu;
class QWidget;

namespace velquist {

class CardActions;
struct Session;

// The menu a session's card opens on a right click: hide the sessions in its folder, or those
// starting with the same prompt. Each item adds an enabled prefix rule to the silence rules.
namespace SilenceMenu {

// A new menu for `session`, owned by `parent`; the actions must outlive it.
QMenu* make(const Session& session, CardActions& actions, QWidget* parent);

} // namespace SilenceMenu
} // namespace velquist
