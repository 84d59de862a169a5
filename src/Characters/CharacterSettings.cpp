/*
 * Maps the stored character choice to a pack. resolve falls back from the chosen id to the default
 * id and then to the first pack, and effectiveChoice reports the id that fallback lands on.
 */
#include "Characters/CharacterSettings.h"

#include "Characters/CharacterCatalog.h"
#include "Core/StoredSettings.h"
#include "Platform/UserDefaults.h"

namespace velquist::CharacterSettings {

std::string selectedId(const UserDefaults& defaults)
{
    return StoredSettings::selectedCharacterId.read(defaults);
}

const NotchCharacter* resolve(std::string_view id, const std::vector<NotchCharacter>& characters)
{
    // These two choices return null before any search, even if a pack carries one of those ids.
    if (id == kNone || id == kUsage)
        return nullptr;
    for (const NotchCharacter& character : characters) {
        if (character.id == id)
            return &character;
    }
    for (const NotchCharacter& character : characters) {
        if (character.id == CharacterCatalog::kDefaultId)
            return &character;
    }
    // For a missing id and no default pack, the first pack is used; an empty list gives null. The
    // pointer is into `characters` and lasts only as long as that vector.
    return characters.empty() ? nullptr : &characters.front();
}

std::string effectiveChoice(std::string_view id, const std::vector<NotchCharacter>& characters)
{
    if (id == kUsage)
        return kUsage;
    const NotchCharacter* shown = resolve(id, characters);
    return shown ? shown->id : kNone;
}

} // namespace velquist::CharacterSettings
