#include "UI/ExpandedListView.h"

#include "Core/SessionCardList.h"
#include "Platform/Clock.h"
#include "UI/CardScrollArea.h"
#include "UI/EmptySessionsView.h"
#include "UI/HiddenSessionsRow.h"
#include "UI/ListFooter.h"
#include "UI/PanelVisibility.h"
#include "UI/SessionRowSource.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace velquist {

ExpandedListView::ExpandedListView(SessionCardList& cards, SessionRowSource& rows, QWidget* parent,
                                   const Clock* clock, Scheduler* scheduler)
    : QWidget(parent), m_cards(cards), m_scheduler(scheduler), m_pacer(scheduler, [this] { refresh(); }),
      m_layout(new QVBoxLayout(this)), m_scroll(new CardScrollArea(int(kWidth), int(kFadeHeight))),
      m_rowsBox(m_scroll->box()),
      m_placer(cards, rows, *m_scroll, clock,
               {int(kWidth), kPaddingX, kRowMargin, int(std::ceil(kListCap)), kSpareRows}),
      m_footer(new ListFooter(int(kWidth), kPaddingX, kPaddingBottom, clock)), m_empty(new EmptySessionsView),
      m_visibility(new PanelVisibility(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);

    // Each row keeps a clear margin around its card: the cards, not the margins, sit at the spacing
    // and padding, so these may be negative (a plain box layout would take the style's defaults).
    const int margin = rows.rowMargin();
    m_placer.measurer().column().setPadding(kPaddingTop - margin, kPaddingBottom - margin);
    m_placer.measurer().column().setGap(kRowSpacing - 2 * margin);
    m_rowsBox->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);

    m_empty->setFixedWidth(int(kWidth));

    m_layout->addWidget(m_scroll);
    m_layout->addWidget(m_footer);
    m_layout->addWidget(m_empty);

    connect(m_footer->hiddenRow(), &QAbstractButton::clicked, this,
            [this] { m_cards.setRevealsHidden(!m_cards.revealsHidden()); });
    // The view moves over the rows as the list scrolls (after the area has moved them).
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeRows(); });
    m_cards.attach(this);
    connect(&m_cards, &SessionCardList::changed, this, &ExpandedListView::requestRefresh);
    connect(m_visibility, &PanelVisibility::visibleChanged, this, &ExpandedListView::setPanelVisible);
    // Built shown, the list opens with the panel (out of a peek, say); one built closed is told so
    // at once and waits from its showing.
    waitWithMeasuring();
    refresh();
}

ExpandedListView::~ExpandedListView()
{
    // The rows and the scrolling area go after this object's own parts: nothing they say on the way
    // may reach it.
    m_measuring.cancel();
    m_scroll->verticalScrollBar()->disconnect(this);
    m_rowsBox->removeEventFilter(this);
    m_scroll->viewport()->removeEventFilter(this);
}

void ExpandedListView::setUsage(const std::optional<UsageReading>& usage)
{
    if (usage == m_usage)
        return;
    m_usage = usage;
    syncFooter();
}

void ExpandedListView::setAvailableHeight(qreal height)
{
    if (height == m_available)
        return;
    m_available = height;
    resizeList();
}

bool ExpandedListView::hasPending() const
{
    return m_cards.hasPending();
}

void ExpandedListView::requestRefresh()
{
    if (isActive() && m_cards.isReader(this))
        m_pacer.request(m_placer.cardCount());
}

void ExpandedListView::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown)
        waitWithMeasuring();
    followActivity();
}

void ExpandedListView::followActivity()
{
    if (!isActive()) {
        m_pacer.cancel();
        m_measuring.cancel();
    } else if (hasPending()) {
        refresh();
    } else {
        scheduleMeasuring();
    }
}

void ExpandedListView::refresh()
{
    m_pacer.cancel();
    // A list that another took over (it is going) leaves the cards to its successor.
    if (!m_cards.isReader(this))
        return;
    ++m_refreshCount;
    m_placer.syncCards();
    const bool empty = showsEmptyState();
    m_scroll->setVisible(!empty);
    m_empty->setVisible(empty);
    syncFooter();
    placeRows();
    layOutWhileHidden();
}

void ExpandedListView::layOutWhileHidden()
{
    // A widget's layout waits for it to be shown: the first opening would lay out every row in
    // view in one frame. A list that is not on screen lays its rows out now instead, so opening
    // only shows them.
    if (!isVisible())
        m_placer.layOutRows();
}

bool ExpandedListView::showsEmptyState() const
{
    return m_placer.isEmpty() && m_cards.hiddenCount() < 1;
}

void ExpandedListView::waitWithMeasuring()
{
    m_placer.measurer().holdOff(CardMeasurer::kMeasuringAfterShown);
}

void ExpandedListView::scheduleMeasuring()
{
    if (m_placer.measurer().unmeasuredCount() == 0 || !isActive() || m_measuring.isActive())
        return;
    if (!m_scheduler) {
        // Without a clock of frames the list measures every card at once.
        m_placer.measureSome(INT_MAX, false);
        placeRows();
        return;
    }
    const std::chrono::milliseconds delay = m_placer.measurer().nextDelay(kFrame);
    m_measuring = ScheduledTimer(*m_scheduler, m_scheduler->schedule(delay, [this] {
        m_measuring = ScheduledTimer();
        if (!isActive())
            return;
        m_placer.measureSome(CardMeasurer::kMeasuresPerFrame, true);
        placeRows();
    }));
}

void ExpandedListView::placeRows()
{
    if (m_placer.place([this] {
            resizeList();
            syncRowsInView();
        }))
        scheduleMeasuring();
}

void ExpandedListView::setPanelVisible(bool visible)
{
    if (visible == m_panelVisible)
        return;
    m_panelVisible = visible;
    syncRowsInView();
    followActivity();
}

void ExpandedListView::syncRowsInView()
{
    m_placer.tellSeen(m_panelVisible);
}

void ExpandedListView::syncFooter()
{
    m_footer->sync(m_cards.hiddenCount(), m_cards.revealsHidden(), showsEmptyState(), m_usage);
    resizeList();
}

qreal ExpandedListView::contentHeight() const
{
    return m_placer.measurer().column().contentHeight();
}

qreal ExpandedListView::listCap() const
{
    qreal footer = 0;
    if (m_footer->isVisibleTo(const_cast<ExpandedListView*>(this)))
        footer = m_footer->sizeHint().height();
    // The footer must stay inside the panel with the list: the list gives up what the footer needs.
    return std::max(1.0, std::min(kListCap, m_available - footer));
}

qreal ExpandedListView::listHeight() const
{
    return std::min(std::max(contentHeight(), 1.0), listCap());
}

bool ExpandedListView::fades() const
{
    return contentHeight() > listCap();
}

void ExpandedListView::resizeList()
{
    m_scroll->setHeights(int(std::ceil(contentHeight())), int(std::ceil(listHeight())), fades());
    updateGeometry();
}

QSize ExpandedListView::sizeHint() const
{
    return m_layout->sizeHint();
}

bool ExpandedListView::eventFilter(QObject* watched, QEvent* event)
{
    // A row in use asks to be laid out again when its content changed size.
    if (watched == m_rowsBox && event->type() == QEvent::LayoutRequest) {
        m_placer.measureRowsInUse();
        placeRows();
        layOutWhileHidden();
    }
    // The view grows or shrinks over the rows.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        placeRows();
    return QWidget::eventFilter(watched, event);
}

void ExpandedListView::resizeEvent(QResizeEvent*)
{
    m_scroll->raiseFade();
}

void ExpandedListView::showEvent(QShowEvent*)
{
    // The first showing finds the panel as it is, which need not be a change of what it was.
    setPanelVisible(m_visibility->isVisible());
}

} // namespace velquist
