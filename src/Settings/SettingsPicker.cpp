#include "Settings/SettingsPicker.h"

#include "Settings/SettingsAccessibility.h"
#include "UI/Kit/Glyph.h"
#include "UI/Kit/MenuStyle.h"
#include "UI/Kit/SettingsStyle.h"

#include <QAccessible>
#include <QPainter>

namespace velquist {

SettingsPicker::SettingsPicker(QWidget* parent) : QComboBox(parent)
{
    SettingsAccessibility::install();
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setFont(SettingsStyle::bodyFont());
    MenuStyle::apply(*this);
    // What a reader names the picker by changes with the choice.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        QAccessibleEvent named(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&named);
        QAccessibleValueChangeEvent value(this, currentText());
        QAccessible::updateAccessibility(&value);
    });
}

void SettingsPicker::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = 8;
    const QRectF chevron(width() - 9 - side, (height() - side) / 2.0, side, side);
    Glyph::paint(painter, chevron, QStringLiteral("chevron.down"),
                 isEnabled() ? SettingsStyle::secondaryText() : SettingsStyle::sectionStroke());
}

} // namespace velquist
