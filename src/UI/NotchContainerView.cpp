/*
 * Keeps one panel's body in step with its view model. The constructor wires model, coordinator and
 * settings signals to the apply methods, then runs each once so the first frame matches the model.
 * applyPresentation picks the sheet's content, a PeekView while peeking and an ExpandedListView
 * otherwise, and hands it to the body, which owns and deletes the one it replaces. Heights go
 * round a loop: the body reports the content's natural height, the model settles on a sheet
 * height, and the body animates to it.
 */
#include "UI/NotchContainerView.h"

#include "Core/AttentionCoordinator.h"
#include "Core/DefaultsWatch.h"
#include "Core/NotchViewModel.h"
#include "Core/StoredSettings.h"
#include "Platform/UserDefaults.h"
#include "UI/CollapsedBarView.h"
#include "UI/ExpandedListView.h"
#include "UI/NotchBody.h"
#include "UI/PeekView.h"

namespace velquist {

NotchContainerView::NotchContainerView(NotchViewModel& model, const NotchGeometry& geometry,
                                       Services services, QWidget* parent)
    : QWidget(parent), m_model(model), m_services(std::move(services)), m_bar(new CollapsedBarView(geometry))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_body = new NotchBody(geometry, m_bar, m_services.ticker, this);

    connect(m_body, &NotchBody::barClicked, &m_model, &NotchViewModel::handleCollapsedClick);
    connect(m_body, &NotchBody::sheetHeightChanged, this, &NotchContainerView::reportSheetHeight);
    // A model height is applied only while there is content to fill it, so an emptied sheet keeps
    // the 0 set by reportSheetHeight.
    connect(&m_model, &NotchViewModel::sheetHeightChanged, this, [this] {
        if (m_body->naturalSheetHeight() > 0)
            m_body->setSheetHeight(m_model.sheetHeight());
    });
    connect(&m_model, &NotchViewModel::presentationChanged, this, &NotchContainerView::applyPresentation);
    connect(&m_model, &NotchViewModel::collapsedWidthChanged, this,
            [this] { m_body->setCollapsedWidth(m_model.collapsedWidth()); });
    connect(&m_model, &NotchViewModel::barConcealedChanged, this, &NotchContainerView::applyConcealment);
    connect(&m_model, &NotchViewModel::sessionsRefreshed, this, &NotchContainerView::applySessions);
    connect(&m_services.coordinator, &AttentionCoordinator::snoozedUntilChanged, this,
            &NotchContainerView::applySnooze);
    // Applied after the pass that changed the setting, never inside it.
    auto* watch = new DefaultsWatch(m_services.defaults, {StoredSettings::selectedCharacterId}, this);
    connect(watch, &DefaultsWatch::changed, this, &NotchContainerView::applySettings, Qt::QueuedConnection);

    // Set before applyPresentation so the first retarget uses the model's width, not the
    // geometry's gap width the body starts with.
    m_body->setCollapsedWidth(m_model.collapsedWidth());
    applySettings();
    applySnooze();
    applySessions();
    applyPresentation();
}

NotchContainerView::~NotchContainerView() = default;

PeekView* NotchContainerView::peek() const
{
    return m_peek.data();
}
ExpandedListView* NotchContainerView::list() const
{
    return m_list.data();
}

void NotchContainerView::setAnimated(bool animated)
{
    m_body->setAnimated(animated);
}

void NotchContainerView::setCharacterLayer(QWidget* layer)
{
    m_bar->setCharacterLayer(layer);
}

std::optional<UsageReading> NotchContainerView::usage() const
{
    // An unset function and one returning nullopt both mean no reading.
    return m_services.usage ? m_services.usage() : std::nullopt;
}

void NotchContainerView::refreshUsage()
{
    const auto reading = usage();
    m_bar->setUsage(reading);
    // While the intro plays the list gets no reading, but the bar still does.
    const bool intro = m_services.introIsPlaying && m_services.introIsPlaying();
    if (m_list)
        m_list->setUsage(intro ? std::nullopt : reading);
}

void NotchContainerView::applyPresentation()
{
    const PanelPresentation presentation = m_model.presentation();
    const bool peeking = presentation == PanelPresentation::peeking;
    if (peeking) {
        const auto attention = m_model.peekSession();
        if (!attention) {
            // The body deletes the old content later; clearing m_peek drops the pointer now rather
            // than after that deferred deletion.
            m_body->setSheetContent(nullptr);
            m_peek = nullptr;
        } else if (m_peek) {
            m_peek->setSession(*attention, m_services.clock.now());
        } else {
            m_peek = new PeekView(*attention, m_services.clock.now());
            m_body->setSheetContent(m_peek);
        }
        // Any list has been replaced by the body, so its pointer is cleared without waiting for
        // the deletion.
        m_list = nullptr;
    } else if (!m_list) {
        // The list is built even while collapsed: opening then only grows the sheet from 0.
        m_list = new ExpandedListView(m_model.cards(), m_services.rows, nullptr, &m_services.clock,
                                      &m_model.scheduler());
        // Set before setSheetContent, which measures the content at once.
        m_list->setAvailableHeight(m_body->availableSheetHeight());
        m_body->setSheetContent(m_list);
        m_peek = nullptr;
        // The new list has no reading yet.
        refreshUsage();
    }
    // A closed list does no list work; opening it catches up before the sheet measures it.
    if (m_list)
        m_list->setShown(presentation != PanelPresentation::collapsed);
    m_body->setOpen(presentation != PanelPresentation::collapsed);
    applyConcealment();
}

void NotchContainerView::applySessions()
{
    const NotchViewModel::BarSummary& summary = m_model.barSummary();
    m_bar->setSummary(summary.groups, summary.hasSessions);
    // The peek's session comes from the refreshed sessions, so the peek content is redone.
    if (m_model.presentation() == PanelPresentation::peeking)
        applyPresentation();
    applyConcealment();
}

void NotchContainerView::applySettings()
{
    m_bar->setSelectedCharacterId(
        QString::fromStdString(StoredSettings::selectedCharacterId.read(m_services.defaults)));
    applyConcealment();
}

void NotchContainerView::applyConcealment()
{
    m_body->setConcealed(m_model.isBarConcealed());
}

void NotchContainerView::applySnooze()
{
    const auto until = m_services.coordinator.snoozedUntil();
    // Snoozed only while the end is still ahead on the monotonic clock; a past or missing end
    // clears it.
    m_bar->setSnoozed(until && *until > m_services.clock.monotonic());
}

void NotchContainerView::reportSheetHeight(qreal height)
{
    m_model.reportSheetHeight(height);
    // An emptied sheet closes at once rather than staying at the last height the model kept.
    m_body->setSheetHeight(height > 0 ? m_model.sheetHeight() : 0);
}

void NotchContainerView::resizeEvent(QResizeEvent*)
{
    m_body->setGeometry(rect());
}

} // namespace velquist
