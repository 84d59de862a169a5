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
#include <unordered_set>

namespace velquist {

ExpandedListView::ExpandedListView(SessionCardList& cards, SessionRowSource& rows, QWidget* parent,
                                   const Clock* clock, Scheduler* scheduler)
    : QWidget(parent), m_cards(cards), m_rows(rows), m_measurer(cards, rows, clock), m_scheduler(scheduler),
      m_pacer(scheduler, [this] { refresh(); }), m_layout(new QVBoxLayout(this)),
      m_scroll(new CardScrollArea(int(kWidth), int(kFadeHeight))), m_rowsBox(m_scroll->box()),
      m_recycler(rows, *m_rowsBox, kSpareRows),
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
    m_measurer.column().setPadding(kPaddingTop - margin, kPaddingBottom - margin);
    m_measurer.column().setGap(kRowSpacing - 2 * margin);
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
        m_pacer.request(m_order.size());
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
    syncCards();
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
        m_recycler.layOutRows();
}

bool ExpandedListView::showsEmptyState() const
{
    return m_order.empty() && m_cards.hiddenCount() < 1;
}

int ExpandedListView::rowWidth() const
{
    return int(kWidth) - 2 * rowX();
}

int ExpandedListView::rowX() const
{
    return kPaddingX - m_rows.rowMargin();
}

void ExpandedListView::syncCards()
{
    const SessionCardList::Update update = m_cards.update();
    m_measurer.setKeyLimit(m_cards.keyLimit());
    for (const Key key : update.removed) {
        m_measurer.forget(key);
        if (QWidget* row = m_recycler.leave(key))
            m_recycler.release(row);
    }
    for (const Key key : update.changed) {
        // A row in use shows the new value now and is measured as it is placed.
        QWidget* row = m_recycler.find(key);
        m_measurer.noteChanged(key, row != nullptr);
        if (row)
            m_rows.updateRow(row, *m_cards.card(key));
    }
    // Unless reordered, the order is the one this view took last time. The exception, a view that
    // lost the list to another and took it back once it had emptied, shows in the length.
    if (update.reordered || m_cards.order().size() != m_order.size()) {
        m_order = m_cards.order();
        m_measurer.restack(m_order);
    }
}

int ExpandedListView::scrollY() const
{
    return m_scroll->scrollY();
}

std::pair<std::size_t, std::size_t> ExpandedListView::windowRows() const
{
    // Before the scrolling area is laid out its viewport may be any height: the list's cap is as
    // much as it can show.
    const int shown = std::max(m_scroll->viewport()->height(), int(std::ceil(kListCap)));
    return m_measurer.column().rowsWithin(scrollY() - kRowMargin, scrollY() + shown + kRowMargin);
}

int ExpandedListView::firstInView() const
{
    return int(m_measurer.column().rowsWithin(scrollY(), scrollY()).first);
}

int ExpandedListView::measure(Key key, int first)
{
    return m_measurer.measure(key, m_recycler.find(key), rowWidth(), first);
}

void ExpandedListView::measureSome(int most, bool timed)
{
    const int shift = m_measurer.measureSome(most, timed, rowWidth(), firstInView(),
                                             [this](Key key) { return m_recycler.find(key); });
    m_scroll->scrollBy(shift);
}

void ExpandedListView::waitWithMeasuring()
{
    m_measurer.holdOff(CardMeasurer::kMeasuringAfterShown);
}

void ExpandedListView::scheduleMeasuring()
{
    if (m_measurer.unmeasuredCount() == 0 || !isActive() || m_measuring.isActive())
        return;
    if (!m_scheduler) {
        // Without a clock of frames the list measures every card at once.
        measureSome(INT_MAX, false);
        placeRows();
        return;
    }
    m_measuring = ScheduledTimer(*m_scheduler, m_scheduler->schedule(m_measurer.nextDelay(kFrame), [this] {
        m_measuring = ScheduledTimer();
        if (!isActive())
            return;
        measureSome(CardMeasurer::kMeasuresPerFrame, true);
        placeRows();
    }));
}

void ExpandedListView::placeRows()
{
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    // Rows measured in view may change the heights the window was found with, and a guess found
    // wrong above the view scrolls it: a few rounds settle both.
    std::pair<std::size_t, std::size_t> window{0, 0};
    // Rows whose cards left the window, for the cards that came into it: a jump across the list
    // hands every row on rather than making new ones.
    std::vector<QWidget*> free;
    for (int round = 0; round < 4; ++round) {
        m_placeAgain = false;
        window = windowRows();
        std::vector<Key> leaving;
        for (const auto& [key, row] : m_recycler.live()) {
            const std::size_t index = m_measurer.entry(key).index;
            if ((index < window.first || index >= window.second) && !m_rows.holdsInput(row))
                leaving.push_back(key);
        }
        for (const Key key : leaving)
            free.push_back(m_recycler.leave(key));
        const int first = firstInView();
        int shift = 0;
        for (std::size_t index = window.first; index < window.second; ++index) {
            const Key key = m_order[index];
            const CardMeasurer::Entry& entry = m_measurer.entry(key);
            bool fresh = false;
            if (!m_recycler.contains(key)) {
                QWidget* row = nullptr;
                if (!free.empty()) {
                    row = free.back();
                    free.pop_back();
                    m_rows.updateRow(row, *m_cards.card(key));
                } else {
                    row = m_recycler.take(*m_cards.card(key));
                }
                m_recycler.use(key, row);
                fresh = true;
            }
            if (fresh || entry.guessed || entry.stale || m_measureLive)
                shift += measure(key, first);
        }
        // A row kept out of view for what the user does in it is measured as the others.
        for (const auto& [key, row] : m_recycler.live()) {
            const CardMeasurer::Entry& entry = m_measurer.entry(key);
            const bool outside = entry.index < window.first || entry.index >= window.second;
            if (outside && (m_measureLive || entry.guessed || entry.stale))
                shift += measure(key, first);
        }
        m_measureLive = false;
        m_scroll->setContentHeight(int(std::ceil(contentHeight())));
        m_scroll->scrollBy(shift);
        if (!m_placeAgain && shift == 0 && windowRows() == window)
            break;
    }
    for (QWidget* row : free)
        m_recycler.release(row);
    const CardColumn& column = m_measurer.column();
    for (const auto& [key, row] : m_recycler.live()) {
        const std::size_t index = m_measurer.entry(key).index;
        const QRect place(rowX(), column.top(index), rowWidth(), column.height(index));
        if (row->geometry() != place)
            row->setGeometry(place);
        if (row->isHidden())
            row->show();
    }
    m_recycler.stackInOrder(rows());
    resizeList();
    syncRowsInView();
    m_placing = false;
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

bool ExpandedListView::isInView(const QWidget* row) const
{
    return m_scroll->shows(row);
}

void ExpandedListView::syncRowsInView()
{
    // A row scrolled out of the list is as unseen as one in a hidden panel; only the rows in use
    // are looked at.
    std::unordered_set<QWidget*> seen;
    if (m_panelVisible) {
        for (const auto& [key, row] : m_recycler.live()) {
            if (isInView(row))
                seen.insert(row);
        }
    }
    m_recycler.tellSeen(seen);
}

void ExpandedListView::syncFooter()
{
    m_footer->sync(m_cards.hiddenCount(), m_cards.revealsHidden(), showsEmptyState(), m_usage);
    resizeList();
}

qreal ExpandedListView::contentHeight() const
{
    return m_measurer.column().contentHeight();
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

std::vector<QWidget*> ExpandedListView::rows() const
{
    return m_recycler.inOrder([this](Key key) { return m_measurer.entry(key).index; });
}

QWidget* ExpandedListView::row(const std::string& id) const
{
    const std::optional<Key> key = m_cards.keyOf(id);
    return key ? m_recycler.find(*key) : nullptr;
}

std::optional<QRect> ExpandedListView::cardPlace(const std::string& id) const
{
    const std::optional<Key> key = m_cards.keyOf(id);
    if (!key || !m_measurer.holds(*key))
        return std::nullopt;
    const std::size_t index = m_measurer.entry(*key).index;
    return QRect(rowX(), m_measurer.column().top(index), rowWidth(), m_measurer.column().height(index));
}

QSize ExpandedListView::sizeHint() const
{
    return m_layout->sizeHint();
}

bool ExpandedListView::eventFilter(QObject* watched, QEvent* event)
{
    // A row in use asks to be laid out again when its content changed size.
    if (watched == m_rowsBox && event->type() == QEvent::LayoutRequest) {
        m_measureLive = true;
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
