/*
 * Joins a mood director and a character view into one square widget sized to the bar. New session
 * counts reach the stored summary and the director at once, but the director's recompute runs
 * later, through a single timer that fires at most once per kFrame. Its mood then reaches the view
 * through moodChanged. The stored character choice and the panel's visibility both lead back to
 * updateActivity, which lets the view animate only while the panel is visible, some session is
 * displayed and a pack is shown.
 */
#include "Characters/CharacterLayer.h"

#include "Characters/CharacterCatalog.h"
#include "Characters/CharacterDirector.h"
#include "Characters/CharacterSettings.h"
#include "Characters/CharacterView.h"
#include "Core/DefaultsWatch.h"
#include "Core/StoredSettings.h"
#include "Platform/UserDefaults.h"
#include "UI/PanelVisibility.h"

namespace velquist {

// The height is clamped at zero once here, and the view's box and the fixed size both use that
// clamped value.
CharacterLayer::CharacterLayer(const DisplaySummary& summary, UserDefaults& defaults,
                               const CharacterCatalog& catalog, ViewTicker& ticker, Scheduler& scheduler,
                               int height, QWidget* parent)
    : QWidget(parent), m_summary(summary), m_defaults(defaults), m_catalog(catalog),
      m_height(std::max(height, 0)), m_director(new CharacterDirector(summary, scheduler, this)),
      m_view(new CharacterView(ticker, this)), m_visibility(new PanelVisibility(this)), m_scheduler(scheduler)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(m_height, m_height);
    m_view->setBox(m_height);
    m_view->setWorkers(catalog.workers());
    // The view takes the director's current mood before the connection below exists, so it starts
    // in the right mood instead of waiting for a first moodChanged.
    m_view->setMood(m_director->mood());
    // resolveCharacter ends in updateActivity, which reads m_visibility and m_summary; both are
    // already set by the initializer list.
    resolveCharacter();

    connect(m_director, &CharacterDirector::moodChanged, m_view, &CharacterView::setMood);
    connect(m_visibility, &PanelVisibility::visibleChanged, this, &CharacterLayer::updateActivity);
    // The settings window may write from anywhere; the choice is applied on the main thread.
    auto* watch = new DefaultsWatch(m_defaults, {StoredSettings::selectedCharacterId}, this);
    connect(watch, &DefaultsWatch::changed, this, &CharacterLayer::resolveCharacter);
    // The initial visibility and summary decide whether the view animates from the start, without
    // waiting for a first change.
    updateActivity();
}

CharacterLayer::~CharacterLayer() = default;

void CharacterLayer::setHeight(int height)
{
    height = std::max(height, 0);
    // A negative height has become 0 by now; an unchanged one returns before any relayout is
    // requested.
    if (height == m_height)
        return;
    m_height = height;
    setFixedSize(height, height);
    m_view->setBox(height);
    updateGeometry();
}

CharacterMood CharacterLayer::mood() const
{
    return m_director->mood();
}

bool CharacterLayer::showsCharacter() const
{
    return m_view->character().has_value();
}

bool CharacterLayer::isPanelVisible() const
{
    return m_visibility->isVisible();
}

void CharacterLayer::showSessions(const DisplaySummary& summary)
{
    m_summary = summary;
    m_director->setSummary(summary);
    // Whether anything is displayed is a count: the animation follows it at once.
    updateActivity();
    if (m_frame.isActive())
        return;
    // Only one timer is pending at a time, and later calls in the same frame only update the
    // summary and director. The callback clears m_frame first so the next showSessions can
    // schedule again. For example, three calls 5 ms apart lead to one recompute 16 ms after the
    // first.
    m_frame = ScheduledTimer(m_scheduler, m_scheduler.schedule(kFrame, [this] {
        m_frame = ScheduledTimer();
        takeInSessions();
    }));
}

void CharacterLayer::handleAlert(std::int64_t revision, std::optional<AlertSignal> signal)
{
    m_director->handleAlert(revision, signal);
}

void CharacterLayer::takeInSessions()
{
    m_director->recompute();
    updateActivity();
}

void CharacterLayer::resolveCharacter()
{
    const NotchCharacter* pack =
        CharacterSettings::resolve(CharacterSettings::selectedId(m_defaults), m_catalog.packs());
    // A null pack (for "none", "usage" or an empty catalog) becomes an empty optional, so the view
    // draws nothing while the layer keeps its fixed square.
    m_view->setCharacter(pack ? std::optional<NotchCharacter>(*pack) : std::nullopt);
    updateActivity();
}

void CharacterLayer::updateActivity()
{
    // All three conditions must hold; a visible panel with displayed at 0 still leaves the view
    // inactive.
    m_view->setActive(m_visibility->isVisible() && m_summary.displayed > 0 && showsCharacter());
}

} // namespace velquist
