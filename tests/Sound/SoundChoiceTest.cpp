/*
 * Checks that SoundCatalog::readableName turns a sound id into display text: dashes and
 * underscores become spaces, and only the first letter is capitalised.
 */
#include "Sound/SoundChoice.h"

#include <gtest/gtest.h>

using namespace velquist;

TEST(SoundChoiceTest, SoundNamesReadAsPeopleWriteThem)
{
    struct Case
    {
        const char* id;
        const char* shown;
    } cases[] = {
        {"alarm-clock-elapsed", "Alarm clock elapsed"},
        {"ask", "Ask"},
        {"message-new-instant", "Message new instant"},
        {"dialog_warning", "Dialog warning"},
        {"Bell", "Bell"},
        {"", ""},
        {"-", " "},
        {"2-beeps", "2 beeps"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoundCatalog::readableName(c.id), c.shown) << c.id;
}
