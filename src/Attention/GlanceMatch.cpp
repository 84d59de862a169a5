/*
 * Picks the one unread candidate session the front terminal shows by trying kinds of evidence in a
 * fixed order, strongest first. Each kind runs the same scan over all candidates. Exactly one
 * match yields its id, two or more yield none, and no match lets the next kind try. The terminal's
 * own list of front sessions and the selected tab device end the search whatever they find. Title
 * and document folder fall through when nothing matches.
 */
#include "Attention/GlanceMatch.h"

#include "Terminal/WindowMatching.h"

#include <QString>
#include <algorithm>
#include <functional>

namespace velquist::GlanceMatch {

namespace {

// Some tier's verdict: the one id, none (stop), or no match (try the next tier).
enum class Verdict { one, ambiguous, none };

// Scans every candidate so a second match is caught. id is written only when exactly one matched,
// so callers must pass it empty.
Verdict tier(const std::vector<Session>& candidates, const std::function<bool(const Session&)>& matches,
             std::optional<std::string>& id)
{
    const Session* found = nullptr;
    for (const auto& candidate : candidates) {
        if (!matches(candidate))
            continue;
        if (found)
            return Verdict::ambiguous;
        found = &candidate;
    }
    if (!found)
        return Verdict::none;
    id = found->id;
    return Verdict::one;
}

bool titleHolds(const QString& title, const std::string& needle)
{
    return title.contains(QString::fromStdString(needle), Qt::CaseInsensitive);
}

} // namespace

std::optional<std::string> seenSession(const std::vector<Session>& candidates, const Observation& observation)
{
    std::optional<std::string> id;
    if (candidates.empty())
        return std::nullopt;

    // An ambiguous answer here still returns the empty id instead of trying weaker evidence.
    if (!observation.shownSessions.empty()) {
        const auto& shown = observation.shownSessions;
        tier(
            candidates,
            [&](const Session& s) { return std::find(shown.begin(), shown.end(), s.id) != shown.end(); }, id);
        return id;
    }

    if (observation.selectedTTY) {
        tier(
            candidates,
            [&](const Session& s) {
                // The session holds the bare device name; e.g. "pts/3" matches a selected
                // "/dev/pts/3".
                return s.terminal.tty && "/dev/" + *s.terminal.tty == *observation.selectedTTY;
            },
            id);
        return id;
    }

    if (observation.focusedTitle) {
        const QString title = QString::fromStdString(*observation.focusedTitle);
        const auto verdict = tier(
            candidates,
            [&](const Session& s) {
                if (s.aiTitle) {
                    const QString trimmed = QString::fromStdString(*s.aiTitle).trimmed();
                    // A title of one or two characters would match too many window titles, so such
                    // sessions fall back to their id key.
                    if (trimmed.size() >= 3)
                        return title.contains(trimmed, Qt::CaseInsensitive);
                }
                const auto key = WindowMatching::sessionIDKey(s.id);
                return key && titleHolds(title, *key);
            },
            id);
        if (verdict != Verdict::none)
            return id;
    }

    const bool fewTabs = !observation.tabsUncounted && (!observation.tabCount || *observation.tabCount < 2);
    if (observation.focusedDocument && (!observation.tabCount || *observation.tabCount < 2)) {
        const auto verdict = tier(
            candidates, [&](const Session& s) { return s.cwd == *observation.focusedDocument; }, id);
        if (verdict != Verdict::none)
            return id;
    }

    // An unknown window count never equals 1, so this last resort needs the count read.
    if (observation.windowCount == 1 && fewTabs && candidates.size() == 1)
        return candidates.front().id;
    return std::nullopt;
}

} // namespace velquist::GlanceMatch
