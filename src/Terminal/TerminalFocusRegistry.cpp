/*
 * Builds the list of terminal focus strategies and answers which of them serves a given
 * application identifier. The list's order decides ties: the lookup walks it from the front and
 * returns the first strategy whose identifiers include the one asked for. Each strategy stays
 * owned by the registry, so the pointers it hands out stay valid only while the registry lives.
 */
#include "Terminal/TerminalFocusRegistry.h"

#include "Terminal/AccessibleTabStrategy.h"
#include "Terminal/AlacrittyStrategy.h"
#include "Terminal/GnomeTerminalStrategy.h"
#include "Terminal/KittyStrategy.h"
#include "Terminal/KonsoleStrategy.h"
#include "Terminal/QterminalStrategy.h"
#include "Terminal/TilixStrategy.h"
#include "Terminal/WarpStrategy.h"
#include "Terminal/WezTermStrategy.h"

#include <algorithm>

namespace velquist {

// Registers nine strategies, all sharing `tools`. If two strategies list the same identifier, the
// one registered earlier wins.
TerminalFocusRegistry::TerminalFocusRegistry(const TerminalTools& tools)
{
    m_strategies.push_back(std::make_unique<WezTermStrategy>(tools));
    m_strategies.push_back(std::make_unique<KittyStrategy>(tools));
    m_strategies.push_back(std::make_unique<AlacrittyStrategy>(tools));
    m_strategies.push_back(std::make_unique<WarpStrategy>(tools));
    m_strategies.push_back(std::make_unique<GnomeTerminalStrategy>(tools));
    m_strategies.push_back(std::make_unique<KonsoleStrategy>(tools));
    m_strategies.push_back(std::make_unique<TilixStrategy>(tools));
    m_strategies.push_back(std::make_unique<QterminalStrategy>(tools));
    m_strategies.push_back(std::make_unique<AccessibleTabStrategy>(tools));
}

// Takes a ready-made list and keeps it in the given order, so the same first-match rule applies.
TerminalFocusRegistry::TerminalFocusRegistry(std::vector<std::unique_ptr<TerminalFocusStrategy>> strategies)
    : m_strategies(std::move(strategies))
{
}

TerminalFocusStrategy* TerminalFocusRegistry::strategy(const std::optional<std::string>& bundleID) const
{
    // Without an identifier no strategy can match, and the list is not searched.
    if (!bundleID)
        return nullptr;
    for (const auto& strategy : m_strategies) {
        const auto ids = strategy->bundleIDs();
        if (std::find(ids.begin(), ids.end(), *bundleID) != ids.end())
            return strategy.get();
    }
    // No strategy claims the identifier; callers get null, not a default strategy.
    return nullptr;
}

} // namespace velquist
