/*
 * Rewrites a stored built-in-only placement into the display tag of the first built-in screen in
 * the given list, and reads the attention flag. migratePlacement changes the defaults at most once
 * per call.
 */
#include "Settings/AppSettings.h"

#include "Core/StoredSettings.h"
#include "Platform/UserDefaults.h"
#include "Windows/NotchPlacement.h"

namespace velquist::AppSettings {

bool opensOnAttention(const UserDefaults& defaults)
{
    return StoredSettings::opensOnAttention.read(defaults);
}

void migratePlacement(const std::vector<ScreenDescription>& screens, UserDefaults& defaults)
{
    const NotchPlacement placement(StoredSettings::displayMode.stored(defaults));
    if (placement.kind != NotchPlacement::Kind::builtInOnly)
        return;
    for (const auto& screen : screens) {
        if (!DisplayIdentity::isBuiltIn(screen))
            continue;
        // Only the first built-in screen is considered: if no identity can be derived for it, the
        // loop still returns and the stored value stays as it is.
        if (auto id = DisplayIdentity::id(screen))
            StoredSettings::displayMode.write(defaults, NotchPlacement::display(*id).stored());
        return;
    }
}

} // namespace velquist::AppSettings
