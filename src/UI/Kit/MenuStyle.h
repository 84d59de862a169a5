#pragma once

#include <QString>

class QMenu;
class QMenuBar;
class QComboBox;
class QWidget;

namespace velquist {

// Pop-up menus in the panel's kit: dark, rounded, the accent behind the item under the pointer,
// whatever the desktop's own style would draw. Used by the panel's menus and the tray menu.
namespace MenuStyle {

QString styleSheet();
// Styles `menu` and rounds its window; call once, before it is first shown.
void apply(QMenu& menu);
// Styles a menu bar to sit on the settings window's dark background.
void apply(QMenuBar& bar);
// Styles the list a combo box drops down as one of these menus: the same fill, frame, rounded
// window, padded rows, accent and thin separators.
void apply(QComboBox& box);
// Cuts `window` to the menus' rounded outline whenever it is shown or resized.
void cutRound(QWidget& window);

// The menus' measures, for lists drawn like them.
constexpr int kItemPaddingX = 12;
constexpr int kItemPaddingY = 4;
constexpr int kItemRadius = 5;
constexpr int kSeparatorMarginX = 8;
constexpr int kSeparatorMarginY = 4;

} // namespace MenuStyle

} // namespace velquist
