/*
 * Decides whether privacy mode is in force from three inputs: a manual switch, a stored setting
 * that turns on suppression while the display is mirrored, and the mirroring state read from the
 * platform. The constructor loads that setting, clears the stored manual flag, subscribes to
 * display changes and makes a first query. Every state change runs inside observed(), which
 * compares isActive() and reason() before and after and emits stateChanged only when either
 * differs. The setters also persist what they set and emit changed. Switching privacy off while
 * mirrored records an override that lasts until mirroring clears.
 */
#include "Core/PrivacyGuard.h"

#include "Core/StoredSettings.h"
#include "Platform/DisplayMirroring.h"
#include "Platform/UserDefaults.h"
#include "Shared/Log.h"

namespace velquist {

PrivacyGuard::PrivacyGuard(UserDefaults& defaults, DisplayMirroring& mirroring, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_mirroring(mirroring)
{
    m_suppressWhenMirroring = StoredSettings::privacySuppressWhenMirroring.read(m_defaults);
    // Manual privacy never survives a relaunch.
    StoredSettings::privacyModeOn.write(m_defaults, false);
    m_mirroring.observeDisplayChanges(this, [this] { refreshMirroring(); });
    refreshMirroring();
}

bool PrivacyGuard::isActive() const
{
    // Mirroring counts only while its setting is on and the user has not switched privacy off
    // during the current mirroring spell.
    return m_isManuallyOn || (m_suppressWhenMirroring && m_isMirroring && !m_isMirroringOverridden);
}

std::optional<PrivacyGuard::Reason> PrivacyGuard::reason() const
{
    if (m_isManuallyOn)
        return Reason::manual;
    if (m_suppressWhenMirroring && m_isMirroring)
        return Reason::mirroring;
    return std::nullopt;
}

template <typename Change> void PrivacyGuard::observed(Change change)
{
    const bool wasActive = isActive();
    const auto wasReason = reason();
    change();
    // Comparing the reason as well catches a switch between manual and mirroring that leaves
    // isActive unchanged, such as turning manual on while already mirrored.
    if (wasActive != isActive() || wasReason != reason())
        Q_EMIT stateChanged();
}

void PrivacyGuard::setManuallyOn(bool value)
{
    observed([&] { m_isManuallyOn = value; });
    StoredSettings::privacyModeOn.write(m_defaults, value);
    Log::debug("privacy", value ? "manual on" : "manual off");
    Q_EMIT changed();
}

void PrivacyGuard::setActive(bool active)
{
    if (active) {
        // An earlier override is cleared first, so mirroring suppresses again once the manual
        // switch is later turned off through setManuallyOn.
        observed([&] { m_isMirroringOverridden = false; });
        setManuallyOn(true);
        return;
    }
    setManuallyOn(false);
    if (m_suppressWhenMirroring && m_isMirroring) {
        observed([&] { m_isMirroringOverridden = true; });
        Q_EMIT changed();
    }
}

void PrivacyGuard::setSuppressWhenMirroring(bool value)
{
    observed([&] { m_suppressWhenMirroring = value; });
    StoredSettings::privacySuppressWhenMirroring.write(m_defaults, value);
    Q_EMIT changed();
}

void PrivacyGuard::refreshMirroring()
{
    m_mirroring.queryMirroring(this, [this](std::optional<bool> mirrored) {
        // An unreadable display list leaves the state as it was.
        if (mirrored)
            applyMirroring(*mirrored);
    });
}

void PrivacyGuard::applyMirroring(bool mirrored)
{
    // Repeated reports of the same state emit nothing and log nothing.
    if (mirrored == m_isMirroring)
        return;
    observed([&] {
        m_isMirroring = mirrored;
        // The override belongs to one mirroring spell, so it ends when mirroring clears.
        if (!mirrored)
            m_isMirroringOverridden = false;
    });
    Log::debug("privacy", mirrored ? "mirroring detected" : "mirroring cleared");
    Q_EMIT changed();
}

} // namespace velquist
