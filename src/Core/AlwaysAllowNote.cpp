/*
 * Builds the always-allow note from the agent's permission suggestions. Each addDirectories entry
 * adds cut, de-duplicated folder paths, and each setMode entry sets the mode, the last non-empty
 * one winning. Non-object items, other types and malformed members are skipped. The folder and
 * mode parts are then joined into one sentence by listed.
 */
#include "Core/AlwaysAllowNote.h"

#include "Core/ToolDetail.h"
#include "Shared/Json.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace velquist::AlwaysAllowNote {

namespace {

constexpr std::size_t kFoldersNamed = 3;
// The longest prefix of an unknown mode name that is quoted back into the sentence.
constexpr std::size_t kModeCharacters = 64;

struct ModeText
{
    std::string_view mode;
    std::string_view text;
};

// The agent's modes in the words its own dialog uses for them.
constexpr ModeText kModes[] = {
    {"acceptEdits", "turns on accept edits"}, {"bypassPermissions", "turns on bypass permissions"},
    {"plan", "turns on plan mode"},           {"auto", "turns on auto mode"},
    {"dontAsk", "turns on don't ask"},        {"default", "goes back to asking each time"},
};

std::string modeText(const std::string& mode)
{
    for (const ModeText& known : kModes) {
        if (known.mode == mode)
            return std::string(known.text);
    }
    return "turns on the mode \u201c" + mode.substr(0, kModeCharacters) + "\u201d";
}

// Items are joined with commas, with "and" before the last item only when nothing is counted
// beyond it. For example, {a, b, c} with 0 more gives "a, b and c", and with 2 more gives "a, b, c
// and 2 more".
std::string listed(const std::vector<std::string>& items, std::size_t more)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += (i + 1 == items.size() && more == 0) ? " and " : ", ";
        text += items[i];
    }
    if (more > 0)
        text += " and " + std::to_string(more) + " more";
    return text;
}

} // namespace

std::optional<std::string> text(const nlohmann::json& suggestions)
{
    if (!suggestions.is_array())
        return std::nullopt;
    std::vector<std::string> folders;
    std::size_t moreFolders = 0;
    std::optional<std::string> mode;
    for (const auto& suggestion : suggestions) {
        if (!suggestion.is_object())
            continue;
        const std::string type = Json::string(suggestion, "type").value_or("");
        const nlohmann::json* directories = Json::member(suggestion, "directories");
        if (type == "addDirectories" && directories && directories->is_array()) {
            for (const auto& folder : *directories) {
                if (!folder.is_string() || folder.get_ref<const std::string&>().empty())
                    continue;
                // Duplicates are compared on the cut form, and a duplicate is neither named nor
                // counted.
                std::string path = ToolDetail::cutPath(folder.get<std::string>());
                if (std::find(folders.begin(), folders.end(), path) != folders.end())
                    continue;
                // Only the first three distinct folders are named, and each later one only raises
                // the count. Five distinct folders give three names and "2 more".
                if (folders.size() < kFoldersNamed)
                    folders.push_back(std::move(path));
                else
                    ++moreFolders;
            }
        } else if (type == "setMode") {
            // The last mode set is the one that holds.
            if (auto named = Json::string(suggestion, "mode"); named && !named->empty())
                mode = std::move(named);
        }
    }
    std::vector<std::string> parts;
    if (!folders.empty())
        parts.push_back(
            std::string(folders.size() + moreFolders == 1 ? "adds the folder " : "adds the folders ") +
            listed(folders, moreFolders));
    if (mode)
        parts.push_back(modeText(*mode));
    // Suggestions that add neither a folder nor a mode give no note at all.
    if (parts.empty())
        return std::nullopt;
    return "Always allow also " + listed(parts, 0) + " for this project";
}

} // namespace velquist::AlwaysAllowNote
