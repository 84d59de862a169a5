/*
 * Checks AlwaysAllowNote::text, which turns the permission suggestions sent with a request into a
 * note. The note says what "always allow" turns on beyond the command itself: added folders and a
 * permission mode. It returns no note when the suggestions hold only rules, are not a list, or
 * have no usable member. The first test reads recorded request inputs, and the second builds JSON
 * to cover folder counting, mode naming and bad members.
 */
#include "Core/AlwaysAllowNote.h"
#include "support/base/RecordedInput.h"

#include <gtest/gtest.h>

using namespace velquist;
using nlohmann::json;

// The suggestions Claude Code sent with its permission requests, for each kind of request.
TEST(AlwaysAllowNoteTest, SaysWhatClaudeCodesOwnSuggestionsKeepBeyondTheCommand)
{
    struct Case
    {
        const char* recording;
        std::optional<std::string> note;
    };
    // Recordings that add folders or set a mode get a note. Rules for the command alone get none.
    const Case cases[] = {
        {"permission-touch.json",
         "Always allow also adds the folder /tmp/a53/ccproj and turns on accept edits for this project"},
        {"permission-touch-outside.json", "Always allow also adds the folder /tmp/a53/mock/outside and turns "
                                          "on accept edits for this project"},
        {"permission-write.json", "Always allow also turns on accept edits for this project"},
        {"permission-write-outside.json", "Always allow also adds the folder /tmp/a53/mock/outside and turns "
                                          "on accept edits for this project"},
        // A rule for the command, even one reaching a little wider, is what the choice says.
        {"permission-npm.json", std::nullopt},
        {"permission-read-outside.json", std::nullopt},
        {"permission-webfetch.json", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recording);
        const json input = test::recordedInput(std::string("claude-code-2.1.345/") + c.recording);
        // Each recording must carry the suggestions field, or the comparison below would not test
        // the note at all.
        ASSERT_TRUE(input.contains("permission_suggestions"));
        EXPECT_EQ(AlwaysAllowNote::text(input["permission_suggestions"]), c.note);
    }
}

TEST(AlwaysAllowNoteTest, FoldersAndModesAsListedAndWhatCannotBeRead)
{
    // Five distinct folder strings after the repeated /a and the non-string 7 and empty entry are
    // dropped. Three are named and the other 2 counted.
    const json folders = {{{"type", "addDirectories"}, {"directories", {"/a", "/b", "/a"}}},
                          {{"type", "addDirectories"}, {"directories", {"/c", "/d", "/e", 7, ""}}}};
    const json modes = {{{"type", "setMode"}, {"mode", "plan"}},
                        {{"type", "setMode"}, {"mode", "bypassPermissions"}}};
    // A 500-character mode name exercises the 64-character bound in the note.
    const json unknownMode = {{{"type", "setMode"}, {"mode", std::string(500, 'm')}}};
    struct Case
    {
        const char* name;
        json suggestions;
        std::optional<std::string> note;
    };
    // Two folders are joined with "and". A setMode of default reads as asking each time. A bare
    // object is not a list and gives no note, and a list whose members all have wrong types gives
    // none either.
    const Case cases[] = {
        {"repeated folders once, past three counted", folders,
         "Always allow also adds the folders /a, /b, /c and 2 more for this project"},
        {"the last mode holds", modes, "Always allow also turns on bypass permissions for this project"},
        {"a mode it has no words for is named, bounded", unknownMode,
         "Always allow also turns on the mode \u201c" + std::string(64, 'm') + "\u201d for this project"},
        {"two folders", json::array({{{"type", "addDirectories"}, {"directories", {"/a", "/b"}}}}),
         "Always allow also adds the folders /a and /b for this project"},
        {"back to asking", json::array({{{"type", "setMode"}, {"mode", "default"}}}),
         "Always allow also goes back to asking each time for this project"},
        {"not a list", json::object({{"type", "setMode"}, {"mode", "plan"}}), std::nullopt},
        {"mistyped members",
         json::array({{{"type", "addDirectories"}, {"directories", "/a"}},
                      {{"type", 3}},
                      {{"type", "setMode"}, {"mode", 1}},
                      {{"type", "setMode"}, {"mode", ""}},
                      "setMode"}),
         std::nullopt},
        {"rules only",
         json::array({{{"type", "addRules"}, {"rules", {{{"toolName", "Bash"}}}}, {"behavior", "allow"}}}),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AlwaysAllowNote::text(c.suggestions), c.note);
    }
}
