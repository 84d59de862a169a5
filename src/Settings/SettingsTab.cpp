/*
 * Holds one row per tab with its stored name, title, glyph name and colour getter. A compile-time
 * check keeps the rows in the order of `all`. Each lookup finds the tab's position in `all` with
 * `index` and reads the row at that position. fromRawValue goes the other way, scanning the stored
 * names for an exact match.
 */
#include "Settings/SettingsTab.h"

#include "UI/Kit/Palette.h"

#include <algorithm>

namespace velquist::SettingsTabs {

namespace {

struct TabFacts
{
    SettingsTab tab;
    const char* raw;
    const char* title;
    const char* symbol;
    // The row holds a function, not a colour, so iconColor reads the palette at each call.
    QColor (*tile)();
};

constexpr std::array<TabFacts, all.size()> kFacts{{
    {SettingsTab::general, "general", "General", "gearshape.fill", Palette::settingsTileGeneral},
    {SettingsTab::sounds, "sounds", "Sounds", "speaker.wave.2.fill", Palette::settingsTileSounds},
    {SettingsTab::usage, "usage", "Usage", "gauge.with.needle", Palette::settingsTileUsage},
    {SettingsTab::privacy, "privacy", "Privacy", "eye.slash.fill", Palette::settingsTilePrivacy},
    {SettingsTab::integrations, "integrations", "Integrations", "link", Palette::settingsTileIntegrations},
    {SettingsTab::filters, "filters", "Filters", "line.3.horizontal.decrease", Palette::settingsTileFilters},
}};

// One line per tab, in the order of `all`: a tab added there without its line here fails to compile.
static_assert(
    [] {
        for (std::size_t index = 0; index < all.size(); ++index) {
            // The lambda runs in a constant expression, so a row out of order, or a row with a
            // null name, stops the build.
            if (kFacts[index].tab != all[index] || !kFacts[index].raw)
                return false;
        }
        return true;
    }(),
    "kFacts needs one line per tab of SettingsTabs::all, in its order");

const TabFacts& facts(SettingsTab tab)
{
    return kFacts[std::size_t(index(tab))];
}

} // namespace

int index(SettingsTab tab)
{
    // This is a linear search. For example, integrations is at position 4.
    return int(std::find(all.begin(), all.end(), tab) - all.begin());
}

QString rawValue(SettingsTab tab)
{
    return QString::fromLatin1(facts(tab).raw);
}

std::optional<SettingsTab> fromRawValue(const QString& raw)
{
    for (const TabFacts& tab : kFacts) {
        // The comparison is exact, so "Sounds" or " sounds" gives no tab.
        if (raw == QLatin1String(tab.raw))
            return tab.tab;
    }
    return std::nullopt;
}

QString title(SettingsTab tab)
{
    return QString::fromLatin1(facts(tab).title);
}

QString symbol(SettingsTab tab)
{
    return QString::fromLatin1(facts(tab).symbol);
}

QColor iconColor(SettingsTab tab)
{
    return facts(tab).tile();
}

} // namespace velquist::SettingsTabs
