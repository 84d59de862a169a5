#include "Settings/SettingsPicker.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace velquist;

// A choice is shown whole where it fits and otherwise cut with an ellipsis before the chevron,
// never in the middle of a letter; the picker asks for room for its longest choice and the chevron.
TEST(SettingsPickerTest, AChoiceTooLongForThePickerEndsInAnEllipsis)
{
    SettingsPicker picker;
    picker.addItem(QStringLiteral("Off"));
    picker.addItem(QStringLiteral("Message new instant"));
    picker.setCurrentIndex(1);
    picker.resize(picker.sizeHint());
    picker.show();
    EXPECT_EQ(picker.shownText(), QStringLiteral("Message new instant")) << "at its own size it fits";

    picker.setFixedWidth(picker.sizeHint().width() / 2);
    const QString shown = picker.shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(QStringLiteral("Message new instant").startsWith(shown.chopped(1)));

    picker.setCurrentIndex(0);
    EXPECT_EQ(picker.shownText(), QStringLiteral("Off"));
}
