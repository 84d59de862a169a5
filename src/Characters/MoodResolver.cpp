/*
 * Picks the base mood from counts: any asking session means alert, which outranks working, and
 * otherwise resting.
 */
#include "Characters/MoodResolver.h"

#include "Core/DisplaySummary.h"

namespace velquist::MoodResolver {

CharacterMood baseMood(const DisplaySummary& summary)
{
    if (summary.asking > 0)
        return CharacterMood::alert;
    if (summary.working > 0)
        return CharacterMood::active;
    return CharacterMood::resting;
}

} // namespace velquist::MoodResolver
