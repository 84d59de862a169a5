/*
 * Derives one panel's presentation, collapsed-bar width and concealment from the shared store, the
 * coordinator, the privacy guard, the user's settings and this panel's own pointer and click
 * state. Every input change reaches recompute(), which compares each derived value with the last
 * one it saw and emits only for values that moved. Store changes are first gathered by
 * noteSessions() into a single scheduled frame. takeInSessions() then rebuilds the bar summary,
 * recomputes, and signals sessionsRefreshed. Hover reaches the state only through a delayed task,
 * and a click does different things under the click and hover triggers.
 */
#include "Core/NotchViewModel.h"

#include "Core/AgentGrouping.h"
#include "Core/AttentionCoordinator.h"
#include "Core/DefaultsWatch.h"
#include "Core/PrivacyGuard.h"
#include "Core/SessionStore.h"
#include "Core/StoredSettings.h"
#include "Platform/UserDefaults.h"
#include "Shared/Log.h"

#include <algorithm>
#include <cmath>

namespace velquist {

NotchViewModel::NotchViewModel(BarMetrics metrics, SessionStore& store, AttentionCoordinator& coordinator,
                               const PrivacyGuard* privacy, UserDefaults& defaults, Scheduler& scheduler,
                               std::function<bool()> hasUsageWindow, QObject* parent)
    : QObject(parent), m_metrics(metrics), m_store(store), m_coordinator(coordinator), m_privacy(privacy),
      m_defaults(defaults), m_scheduler(scheduler), m_hasUsageWindow(std::move(hasUsageWindow)),
      m_cards(store)
{
    // Everything the two derived values read tells this model, which tells its observers only when
    // a value really moved.
    connect(&m_coordinator, &AttentionCoordinator::desiredPresentationChanged, this,
            &NotchViewModel::recompute);
    connect(&m_coordinator, &AttentionCoordinator::textEntryActiveChanged, this, &NotchViewModel::recompute);
    connect(&m_coordinator, &AttentionCoordinator::snoozedUntilChanged, this, &NotchViewModel::recompute);
    connect(&m_store, &SessionStore::sessionsChanged, this, &NotchViewModel::noteSessions);
    connect(&m_store, &SessionStore::introIsRunningChanged, this, &NotchViewModel::noteSessions);
    if (privacy)
        connect(privacy, &PrivacyGuard::stateChanged, this, &NotchViewModel::recompute);
    auto* watch = new DefaultsWatch(
        m_defaults,
        {StoredSettings::expandTrigger, StoredSettings::selectedCharacterId, StoredSettings::hidesWhenIdle},
        this);
    connect(watch, &DefaultsWatch::changed, this, &NotchViewModel::recompute);
    // Seeds the last-seen values so that the first recompute emits only real changes. The summary
    // must be set first, because collapsedWidth() and hasRightWingItem() read it.
    m_barSummary = summarize();
    m_lastPresentation = presentation();
    m_lastWidth = collapsedWidth();
    m_lastConcealed = isBarConcealed();
}

NotchViewModel::~NotchViewModel() = default;

NotchViewModel::ExpandTrigger NotchViewModel::expandTrigger() const
{
    // Any stored value other than "click" selects hover.
    return StoredSettings::expandTrigger.stored(m_defaults) == "click" ? ExpandTrigger::click
                                                                       : ExpandTrigger::hover;
}

// Privacy beats every override; with the click trigger hovering alone never opens the panel.
PanelPresentation NotchViewModel::presentation() const
{
    if (m_privacy && m_privacy->isActive())
        return PanelPresentation::collapsed;
    if (m_holdOpen || m_coordinator.isTextEntryActive())
        return PanelPresentation::expanded;
    // Under click, only a click (or attention while hovering) opens the panel. Under hover, the
    // delayed hover state does. Otherwise the coordinator's wish decides.
    const bool open = expandTrigger() == ExpandTrigger::click ? m_isClickOpen : m_isHovering;
    return open ? PanelPresentation::expanded : m_coordinator.desiredPresentation();
}

double NotchViewModel::collapsedWidth() const
{
    // The icon is the bar height less 6, clamped to 13..20. A 24-point bar gives 18, a 32-point
    // bar gives 20, and a 16-point bar gives 13.
    const double icon = std::min(std::max(m_metrics.barHeight - 6, 13.0), 20.0);
    const auto groups = static_cast<double>(m_barSummary.groups.size());
    // Icons, 9-point gaps between groups, then 14 + 5 of padding. Two groups of 18-point icons
    // give 36 + 9 + 19 = 64.
    const double left = groups > 0 ? groups * icon + 9 * (groups - 1) + 14 + 5 : 0;
    const bool snoozed = isSnoozed();
    const bool item = hasRightWingItem();
    // A snooze mark of 10, a square item as wide as the bar is high, and 5 between them when both
    // are shown. On a 24-point bar that is 10 + 24 + 5 = 39, plus 14 of padding = 53.
    const double content = (snoozed ? 10 : 0) + (item ? m_metrics.barHeight : 0) + (snoozed && item ? 5 : 0);
    const double right = content > 0 ? content + 14 : 0;
    const double half = std::max({left, right, 0.0});
    // Both wings take the wider side, capped at wingWidth. With a gap of 200, a wing width of 120
    // and a half of 64, the width is 200 + 128 = 328.
    return m_metrics.centerGapWidth + 2 * std::min(m_metrics.wingWidth, half);
}

bool NotchViewModel::isBarConcealed(bool hideWhenIdle) const
{
    // m_isHovering follows the pointer only after the enter or leave delay, so the bar reappears a
    // moment after the pointer arrives.
    return hideWhenIdle && presentation() == PanelPresentation::collapsed && !m_isHovering &&
           m_store.displaySummary().asking == 0;
}

std::optional<Session> NotchViewModel::peekSession() const
{
    return m_store.attentionSession();
}

bool NotchViewModel::isBarConcealed() const
{
    return isBarConcealed(StoredSettings::hidesWhenIdle.read(m_defaults));
}

// The same rule the collapsed bar uses to pick its right-wing view: the usage ring when chosen
// and it has a window, otherwise the character whenever sessions are shown (room is kept even for
// the character "none").
bool NotchViewModel::hasRightWingItem() const
{
    // The usage ring takes the wing only when its window callback exists and reports a window;
    // without one, nothing is shown even when there are sessions.
    if (StoredSettings::selectedCharacterId.stored(m_defaults) == "usage")
        return m_hasUsageWindow && m_hasUsageWindow();
    return m_barSummary.hasSessions;
}

bool NotchViewModel::isSnoozed() const
{
    return m_coordinator.isSnoozed();
}

void NotchViewModel::setHovering(bool inside)
{
    // Each call replaces the pending task, so an enter quickly followed by a leave ends as a
    // leave.
    m_hoverTask =
        ScheduledTimer(m_scheduler, m_scheduler.schedule(inside ? enterDelay : leaveDelay, [this, inside] {
            // Leaving also closes a panel that a click had opened.
            if (!inside) {
                setIsHovering(false);
                setIsClickOpen(false);
                return;
            }
            setIsHovering(true);
            if (expandTrigger() == ExpandTrigger::click) {
                // Only a panel that opened itself for attention stays open under the pointer.
                if (m_coordinator.desiredPresentation() == PanelPresentation::expanded) {
                    setIsClickOpen(true);
                    m_coordinator.noteUserLooked();
                }
                return;
            }
            // Under the hover trigger, entering is itself taken as the user looking.
            m_coordinator.noteUserLooked();
        }));
}

void NotchViewModel::handleCollapsedClick()
{
    // A click on a panel that is already open does nothing here.
    if (presentation() == PanelPresentation::expanded)
        return;
    const bool click = expandTrigger() == ExpandTrigger::click;
    Log::debug("click", std::string("collapsed bar, trigger=") + (click ? "click" : "hover"));
    if (click) {
        setIsClickOpen(true);
        m_coordinator.noteUserLooked();
        return;
    }
    // Under hover, the click toggles snooze. It snoozes only while something asks, so with nothing
    // asking and no snooze it does nothing.
    if (m_coordinator.isSnoozed())
        m_coordinator.cancelSnooze();
    else if (m_store.displaySummary().asking > 0)
        m_coordinator.snooze();
}

void NotchViewModel::reportSheetHeight(double height)
{
    // `!(height > 0)` also rejects NaN. A report of 300.4 after 300 is ignored.
    if (!(height > 0) || std::abs(height - m_sheetHeight) <= 0.5)
        return;
    m_sheetHeight = height;
    Q_EMIT sheetHeightChanged();
}

void NotchViewModel::setHoldOpen(bool hold)
{
    if (m_holdOpen == hold)
        return;
    m_holdOpen = hold;
    Q_EMIT holdOpenChanged();
    recompute();
}

void NotchViewModel::setIsHovering(bool value)
{
    if (m_isHovering == value)
        return;
    m_isHovering = value;
    Q_EMIT hoveringChanged();
    recompute();
}

void NotchViewModel::setIsClickOpen(bool value)
{
    if (m_isClickOpen == value)
        return;
    m_isClickOpen = value;
    Q_EMIT clickOpenChanged();
    recompute();
}

void NotchViewModel::noteSessions()
{
    // The first change in a frame schedules the take-in; later ones before it runs fold into it.
    if (m_frame.isActive())
        return;
    m_frame = ScheduledTimer(m_scheduler, m_scheduler.schedule(kFrame, [this] {
        // Cleared before taking in, so a store change signalled from here on schedules a fresh
        // frame instead of being dropped.
        m_frame = ScheduledTimer();
        takeInSessions();
    }));
}

void NotchViewModel::takeInSessions()
{
    m_barSummary = summarize();
    recompute();
    Q_EMIT sessionsRefreshed();
}

NotchViewModel::BarSummary NotchViewModel::summarize() const
{
    const DisplaySummary& counts = m_store.displaySummary();
    BarSummary summary;
    summary.hasSessions = counts.displayed > 0;
    // Groups follow kind order and include only kinds with displayed sessions. Per-kind counts of
    // {0, 3, 1} give two groups, the second and third kinds, each carrying its waiting count.
    for (std::size_t index = 0; index < kAllAgentKinds.size(); ++index) {
        if (counts.perKind[index] > 0)
            summary.groups.push_back(AgentGroup{kAllAgentKinds[index], counts.waitingPerKind[index]});
    }
    return summary;
}

void NotchViewModel::recompute()
{
    const PanelPresentation now = presentation();
    if (now != m_lastPresentation) {
        m_lastPresentation = now;
        Q_EMIT presentationChanged();
    }
    const double width = collapsedWidth();
    // Exact comparison works because the same inputs always give the same width.
    if (width != m_lastWidth) {
        m_lastWidth = width;
        Q_EMIT collapsedWidthChanged();
    }
    const bool concealed = isBarConcealed();
    if (concealed != m_lastConcealed) {
        m_lastConcealed = concealed;
        Q_EMIT barConcealedChanged();
    }
}

} // namespace velquist
