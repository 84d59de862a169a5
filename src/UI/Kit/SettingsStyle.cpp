/*
 * Supplies the settings window's colours, fonts and style sheet, each colour or font taken from
 * Palette or AuroraStyle so callers share one source. apply() puts these on a window in three
 * ways: it sets the sheet, sets the palette roles plain widgets read, and hooks application focus
 * changes. The hook sets a keyboardFocus property on push buttons, and the sheet's property rule
 * uses it to draw a button's ring only when the keyboard moved focus there.
 */
#include "UI/Kit/SettingsStyle.h"

#include "UI/Kit/AuroraStyle.h"
#include "UI/Kit/Palette.h"

#include <QApplication>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

namespace velquist::SettingsStyle {

namespace {

constexpr const char* kKeyboardFocus = "keyboardFocus";

} // namespace

QColor windowBackground()
{
    return Palette::settingsWindow();
}

QColor sectionFill()
{
    return Palette::settingsSectionFill();
}

QColor sectionStroke()
{
    return Palette::settingsSectionStroke();
}

QColor primaryText()
{
    return Palette::textPrimary();
}

QColor secondaryText()
{
    return Palette::secondary();
}

QColor selectionFill()
{
    return Palette::settingsSelection();
}

QColor accent()
{
    return Palette::systemBlue();
}

QFont bodyFont()
{
    return AuroraStyle::font(13);
}

QFont calloutFont()
{
    return AuroraStyle::font(11.5);
}

QFont headerFont()
{
    return AuroraStyle::font(12, QFont::DemiBold);
}

QFont tabTitleFont()
{
    return AuroraStyle::font(11);
}

QString styleSheet()
{
    using Palette::css;
    // The first arg call fills %1 to %9. The second then fills the lowest placeholders left, %10
    // to %13, in order. %4, the selection blue, serves text selection, the line edit's focus
    // border and the keyboard-focus button border alike.
    return QStringLiteral(R"(
QComboBox, QLineEdit {
    color: %1;
    background: %2;
    border: 1px solid %3;
    border-radius: 5px;
    padding: 2px 8px;
    min-height: 20px;
    selection-background-color: %4;
}
QComboBox { padding-right: 22px; combobox-popup: 0; }
QLineEdit:focus { border: 1px solid %4; }
QComboBox::drop-down { border: none; width: 18px; }
QPushButton {
    color: %1;
    background: %6;
    border: 1px solid %7;
    border-radius: 5px;
    padding: 3px 12px;
}
QPushButton:hover { background: %8; }
QPushButton:pressed { background: %9; }
QPushButton[keyboardFocus="true"] { border: 1px solid %4; }
QPushButton[destructive="true"] { color: %10; }
QPushButton[flat="true"] { background: transparent; border: none; padding: 2px; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 8px; }
QScrollBar::handle:vertical { background: %11; border-radius: 4px; min-height: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; }
QToolTip { color: %12; background: %5; border: 1px solid %13; }
)")
        .arg(css(Palette::controlText()), css(Palette::controlFill()), css(Palette::controlStroke()),
             css(Palette::selectionBlue()), css(Palette::popupFill()), css(Palette::buttonFill()),
             css(Palette::buttonStroke()), css(Palette::buttonHover()), css(Palette::buttonPressed()))
        .arg(css(Palette::destructiveText()), css(Palette::scrollHandle()), css(Palette::tooltipText()),
             css(Palette::tooltipStroke()));
}

namespace {

// Buttons take the focus on a click too; their ring shows only for focus the keyboard moved.
void markKeyboardFocus(QWidget* widget, bool on)
{
    // Non-buttons are skipped, and so is an unchanged value, which saves a needless repolish on
    // every focus change.
    if (!qobject_cast<QPushButton*>(widget) || widget->property(kKeyboardFocus).toBool() == on)
        return;
    widget->setProperty(kKeyboardFocus, on);
    // A style sheet matches property selectors when a widget is polished, so setting the property
    // alone would not restyle the button. Unpolish and polish make it match again.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace

void apply(QWidget& widget)
{
    widget.setStyleSheet(styleSheet());
    // With `widget` as the context object the connection ends when the window is destroyed, so the
    // captured reference is not used after that. Comparing window() to &widget only matches if
    // `widget` is itself a window, and it keeps other windows' focus changes out.
    QObject::connect(qApp, &QApplication::focusChanged, &widget, [&widget](QWidget* old, QWidget* now) {
        if (old && old->window() == &widget)
            markKeyboardFocus(old, false);
        // The window remembers the last keyboard move even when this focus came from a click.
        if (now && now->window() == &widget)
            markKeyboardFocus(now, showsFocusRing(*now) && QGuiApplication::mouseButtons() == Qt::NoButton);
    });
    // The palette covers roles the sheet does not style, such as the window's own background and
    // placeholder text.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, windowBackground());
    palette.setColor(QPalette::WindowText, primaryText());
    palette.setColor(QPalette::Text, primaryText());
    palette.setColor(QPalette::PlaceholderText, secondaryText());
    widget.setPalette(palette);
}

// True only while the widget holds focus and its window's last focus move came from the keyboard.
// Mouse clicks do not clear that window attribute, so callers add their own test.
bool showsFocusRing(const QWidget& widget)
{
    const QWidget* window = widget.window();
    return widget.hasFocus() && window && window->testAttribute(Qt::WA_KeyboardFocusChange);
}

} // namespace velquist::SettingsStyle
