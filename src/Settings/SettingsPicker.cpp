/*
 * Draws a combo box in three layers: the style's frame, the label cut to fit, then a chevron glyph
 * at the right end. The chevron rect, shownText and sizeHint share the same inset, side and
 * kChevronGap, so a change to one of them must match the others. Each index change also posts
 * accessibility events, because the picker's accessible name is its current text.
 */
#include "Settings/SettingsPicker.h"

#include "Settings/SettingsAccessibility.h"
#include "UI/Kit/Glyph.h"
#include "UI/Kit/MenuStyle.h"
#include "UI/Kit/SettingsStyle.h"

#include <QAccessible>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>

namespace velquist {

SettingsPicker::SettingsPicker(QWidget* parent) : QComboBox(parent)
{
    SettingsAccessibility::install();
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFont(SettingsStyle::bodyFont());
    MenuStyle::apply(*this);
    // What a reader names the picker by changes with the choice.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        // Both events are needed, since PickerAccessible returns the current text as the name and
        // as the value.
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        QAccessibleValueChangeEvent value(this, currentText());
        QAccessible::updateAccessibility(&value);
    });
}

QRectF SettingsPicker::chevronRect() const
{
    const qreal side = 8;
    // An 8-pixel square, 9 pixels in from the right edge and centred vertically. For a 120 by 24
    // picker this gives x 103, y 8.
    return QRectF(width() - 9 - side, (height() - side) / 2.0, side, side);
}

QString SettingsPicker::shownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The text ends before the chevron, with an ellipsis where it does not fit.
    const int right = std::min(field.right(), int(chevronRect().left()) - kChevronGap);
    // With a field running from 4 to 110 and the chevron starting at 103, right is min(110, 99) =
    // 99, leaving 96 pixels. The max keeps the width at zero or more on a very narrow picker.
    return fontMetrics().elidedText(option.currentText, Qt::ElideRight,
                                    std::max(0, right - field.left() + 1));
}

void SettingsPicker::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The label is drawn with the cut text, so the style's label never runs under the chevron.
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    painter.setRenderHint(QPainter::Antialiasing);
    Glyph::paint(painter, chevronRect(), QStringLiteral("chevron.down"),
                 isEnabled() ? SettingsStyle::secondaryText() : SettingsStyle::sectionStroke());
}

QSize SettingsPicker::sizeHint() const
{
    // Room for the longest choice and the chevron, which the window's style does not count.
    QSize size = QComboBox::sizeHint();
    // 9 + 8 + 4 = 21 pixels: the chevron's inset, its side and the gap, as chevronRect and
    // shownText use them.
    size.rwidth() += 9 + 8 + kChevronGap;
    return size;
}

} // namespace velquist
