#include "UI/ExpandedListView.h"

#include "Core/SessionCardList.h"
#include "Platform/Clock.h"
#include "UI/EmptySessionsView.h"
#include "UI/HiddenSessionsRow.h"
#include "UI/Kit/KeptBackdrop.h"
#include "UI/Kit/Palette.h"
#include "UI/PanelVisibility.h"
#include "UI/RowHeight.h"
#include "UI/SessionRowSource.h"
#include "UI/UsageStrip.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace velquist {

static_assert(std::is_same_v<SessionCardList::Key, std::uint32_t>);

namespace {

// The foot of the scrolling area melting into the sheet when rows go on below it: one plain fill.
class FadeOverlay : public QWidget, public KeptBackdrop::FlatOverlay
{
  public:
    explicit FadeOverlay(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        QColor clear = Palette::sheet();
        clear.setAlphaF(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, Palette::sheet());
        painter.fillRect(rect(), gradient);
    }
};

} // namespace

ExpandedListView::ExpandedListView(SessionCardList& cards, SessionRowSource& rows, QWidget* parent,
                                   const Clock* clock, Scheduler* scheduler)
    : QWidget(parent), m_cards(cards), m_rows(rows), m_clock(clock), m_scheduler(scheduler),
      m_layout(new QVBoxLayout(this)), m_scroll(new QScrollArea), m_rowsBox(new QWidget), m_fade(nullptr),
      m_footer(new QWidget), m_hidden(new HiddenSessionsRow),
      m_strip(new UsageStrip(UsageReading{}, nullptr, clock)), m_empty(new EmptySessionsView),
      m_visibility(new PanelVisibility(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);

    // Each row keeps a clear margin around its card: the cards, not the margins, sit at the spacing
    // and padding, so these may be negative (a plain box layout would take the style's defaults).
    const int margin = rows.rowMargin();
    m_column.setPadding(kPaddingTop - margin, kPaddingBottom - margin);
    m_column.setGap(kRowSpacing - 2 * margin);
    m_rowsBox->setFixedWidth(int(kWidth));
    m_rowsBox->setAttribute(Qt::WA_TranslucentBackground);
    m_rowsBox->installEventFilter(this);

    m_scroll->setWidget(m_rowsBox);
    // setWidget() turns the background filling on; the rows sit on the sheet.
    m_rowsBox->setAutoFillBackground(false);
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedWidth(int(kWidth));
    // The sheet behind shows through: nothing here paints a background or claims to.
    for (QWidget* part : {static_cast<QWidget*>(m_scroll), m_scroll->viewport()}) {
        part->setAutoFillBackground(false);
        part->setAttribute(Qt::WA_TranslucentBackground);
    }
    m_fade = new FadeOverlay(m_scroll);
    m_scroll->viewport()->installEventFilter(this);

    auto* footerLayout = new QVBoxLayout(m_footer);
    footerLayout->setContentsMargins(kPaddingX, 0, kPaddingX, kPaddingBottom);
    footerLayout->setSpacing(0);
    footerLayout->addWidget(m_hidden, 0, Qt::AlignLeft);
    footerLayout->addWidget(m_strip, 0, Qt::AlignLeft);
    m_footer->setFixedWidth(int(kWidth));

    m_empty->setFixedWidth(int(kWidth));

    m_layout->addWidget(m_scroll);
    m_layout->addWidget(m_footer);
    m_layout->addWidget(m_empty);

    connect(m_hidden, &QAbstractButton::clicked, this,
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
    if (!isActive() || !m_cards.isReader(this))
        return;
    if (!m_scheduler) {
        refresh();
        return;
    }
    if (m_frame.isActive())
        return;
    m_frame = ScheduledTimer(*m_scheduler, m_scheduler->schedule(refreshDelay(m_order.size()), [this] {
        m_frame = ScheduledTimer();
        refresh();
    }));
}

std::chrono::milliseconds ExpandedListView::refreshDelay(std::size_t rows)
{
    const std::size_t frames = std::max<std::size_t>(1, (rows + kRowsPerFrame - 1) / kRowsPerFrame);
    return kFrame * static_cast<long>(frames);
}

void ExpandedListView::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    if (shown)
        waitWithMeasuring();
    if (!isActive()) {
        m_frame.cancel();
        m_measuring.cancel();
    } else if (hasPending()) {
        refresh();
    } else {
        scheduleMeasuring();
    }
}

void ExpandedListView::refresh()
{
    m_frame.cancel();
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
    if (isVisible())
        return;
    for (const auto& [key, row] : m_live) {
        QLayout* layout = row->layout();
        if (!layout)
            continue;
        layout->activate();
        // A hidden row placed since its layout last ran keeps its resize for when it is shown.
        const QRect inside = row->contentsRect();
        if (layout->geometry() != inside)
            layout->setGeometry(inside);
    }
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

int ExpandedListView::guess(const SessionCard& card) const
{
    if (const auto found = m_guesses.find(card.content); found != m_guesses.end())
        return found->second;
    if (const auto found = m_guesses.find(SessionCardText::Content::none); found != m_guesses.end())
        return found->second;
    return m_guesses.empty() ? 60 + 2 * m_rows.rowMargin() : m_guesses.begin()->second;
}

void ExpandedListView::syncCards()
{
    const SessionCardList::Update update = m_cards.update();
    m_entries.resize(m_cards.keyLimit());
    for (const Key key : update.removed) {
        m_entries[key] = Entry{};
        m_toMeasure.erase(key);
        if (const auto found = m_live.find(key); found != m_live.end()) {
            QWidget* row = found->second;
            m_live.erase(found);
            releaseRow(row);
        }
    }
    for (const Key key : update.changed) {
        Entry& entry = m_entries[key];
        if (!entry.used) {
            entry.used = true;
            entry.height = guess(*m_cards.card(key));
        } else {
            entry.stale = true;
        }
        // A row in use shows the new value now and is measured as it is placed. A new card is
        // measured from its value over the next frames. A card measured before keeps its height
        // until it comes near the view: with many sessions at work, most changes are to cards
        // nobody sees, and the next one may come before anybody scrolls there.
        if (const auto found = m_live.find(key); found != m_live.end())
            m_rows.updateRow(found->second, *m_cards.card(key));
        else if (entry.guessed)
            m_toMeasure.insert(key);
        else
            entry.late = true;
    }
    // Unless reordered, the order is the one this view took last time. The exception, a view that
    // lost the list to another and took it back once it had emptied, shows in the length.
    if (update.reordered || m_cards.order().size() != m_order.size()) {
        m_order = m_cards.order();
        restack();
    }
}

void ExpandedListView::restack()
{
    std::vector<int> heights;
    heights.reserve(m_order.size());
    for (std::size_t index = 0; index < m_order.size(); ++index) {
        Entry& entry = m_entries[m_order[index]];
        entry.index = index;
        heights.push_back(entry.height);
    }
    m_column.setHeights(std::move(heights));
}

int ExpandedListView::scrollY() const
{
    return m_scroll->verticalScrollBar()->value();
}

std::pair<std::size_t, std::size_t> ExpandedListView::windowRows() const
{
    // Before the scrolling area is laid out its viewport may be any height: the list's cap is as
    // much as it can show.
    const int shown = std::max(m_scroll->viewport()->height(), int(std::ceil(kListCap)));
    return m_column.rowsWithin(scrollY() - kRowMargin, scrollY() + shown + kRowMargin);
}

int ExpandedListView::measure(Key key, int firstInView)
{
    Entry& entry = m_entries[key];
    const SessionCard* card = m_cards.card(key);
    int height = -1;
    if (const auto live = m_live.find(key); live != m_live.end())
        height = rowHeight(*live->second, rowWidth());
    else if (card)
        height = m_rows.measure(*card, rowWidth());
    m_toMeasure.erase(key);
    if (height < 0)
        return 0;
    // Measured for the first time, or after a change it was not measured for.
    const bool late = entry.guessed || entry.late;
    entry.guessed = false;
    entry.stale = false;
    entry.late = false;
    if (card)
        m_guesses[card->content] = height;
    const int moved = height - entry.height;
    if (moved == 0)
        return 0;
    entry.height = height;
    m_column.setHeight(entry.index, height);
    // A card above the view whose height was only guessed, or is measured long after it changed,
    // moves what the user sees unless the view moves with it; a card whose row showed its change
    // moves the cards below it at once, as it always did.
    return late && int(entry.index) < firstInView ? moved : 0;
}

void ExpandedListView::measureSome(int most, bool timed)
{
    if (m_toMeasure.empty())
        return;
    const Clock::Monotonic started = m_clock ? m_clock->monotonic() : Clock::Monotonic{};
    const int firstInView = int(m_column.rowsWithin(scrollY(), scrollY()).first);
    int shift = 0;
    int measured = 0;
    while (!m_toMeasure.empty() && measured < most) {
        // A frame's share of the work, however costly the cards.
        if (timed && m_clock && measured > 0 && m_clock->monotonic() - started > kMeasuringPerFrame)
            break;
        const Key key = *m_toMeasure.begin();
        m_toMeasure.erase(m_toMeasure.begin());
        ++measured;
        if (m_entries[key].used)
            shift += measure(key, firstInView);
    }
    if (shift != 0)
        m_scroll->verticalScrollBar()->setValue(scrollY() + shift);
}

void ExpandedListView::waitWithMeasuring()
{
    if (m_clock)
        m_measuringFrom = m_clock->monotonic() + kMeasuringAfterShown;
}

void ExpandedListView::scheduleMeasuring()
{
    if (m_toMeasure.empty() || !isActive() || m_measuring.isActive())
        return;
    if (!m_scheduler) {
        // Without a clock of frames the list measures every card at once.
        measureSome(INT_MAX, false);
        placeRows();
        return;
    }
    std::chrono::milliseconds delay = kFrame;
    if (m_clock) {
        const auto now = m_clock->monotonic();
        if (now < m_measuringFrom)
            delay = std::max(kFrame, std::chrono::ceil<std::chrono::milliseconds>(m_measuringFrom - now));
    }
    m_measuring = ScheduledTimer(*m_scheduler, m_scheduler->schedule(delay, [this] {
        m_measuring = ScheduledTimer();
        if (!isActive())
            return;
        measureSome(kMeasuresPerFrame, true);
        placeRows();
    }));
}

QWidget* ExpandedListView::takeRow(const SessionCard& card)
{
    if (!m_spare.empty()) {
        QWidget* row = m_spare.back();
        m_spare.pop_back();
        m_rows.updateRow(row, card);
        return row;
    }
    QWidget* row = m_rows.makeRow(card);
    row->setParent(m_rowsBox);
    // Until it is found in view, as the spare rows were told when they left it.
    m_rows.setRowPanelVisible(row, false);
    return row;
}

void ExpandedListView::releaseRow(QWidget* row)
{
    tellSeen(row, false);
    row->hide();
    if (m_spare.size() < kSpareRows) {
        m_spare.push_back(row);
        return;
    }
    // Later: the press that let the card go may still be running in one of its buttons.
    row->deleteLater();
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
        for (const auto& [key, row] : m_live) {
            const std::size_t index = m_entries[key].index;
            if ((index < window.first || index >= window.second) && !m_rows.holdsInput(row))
                leaving.push_back(key);
        }
        for (const Key key : leaving) {
            free.push_back(m_live.at(key));
            m_live.erase(key);
        }
        const int firstInView = int(m_column.rowsWithin(scrollY(), scrollY()).first);
        int shift = 0;
        for (std::size_t index = window.first; index < window.second; ++index) {
            const Key key = m_order[index];
            const Entry& entry = m_entries[key];
            bool fresh = false;
            if (!m_live.contains(key)) {
                QWidget* row = nullptr;
                if (!free.empty()) {
                    row = free.back();
                    free.pop_back();
                    m_rows.updateRow(row, *m_cards.card(key));
                } else {
                    row = takeRow(*m_cards.card(key));
                }
                m_live.emplace(key, row);
                fresh = true;
            }
            if (fresh || entry.guessed || entry.stale || m_measureLive)
                shift += measure(key, firstInView);
        }
        // A row kept out of view for what the user does in it is measured as the others.
        for (const auto& [key, row] : m_live) {
            const Entry& entry = m_entries[key];
            const bool outside = entry.index < window.first || entry.index >= window.second;
            if (outside && (m_measureLive || entry.guessed || entry.stale))
                shift += measure(key, firstInView);
        }
        m_measureLive = false;
        const int content = int(std::ceil(contentHeight()));
        if (m_rowsBox->height() != content)
            m_rowsBox->resize(int(kWidth), content);
        if (shift != 0)
            m_scroll->verticalScrollBar()->setValue(scrollY() + shift);
        if (!m_placeAgain && shift == 0 && windowRows() == window)
            break;
    }
    for (QWidget* row : free)
        releaseRow(row);
    for (const auto& [key, row] : m_live) {
        const std::size_t index = m_entries[key].index;
        const QRect place(rowX(), m_column.top(index), rowWidth(), m_column.height(index));
        if (row->geometry() != place)
            row->setGeometry(place);
        if (row->isHidden())
            row->show();
    }
    stackInListOrder();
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
    if (!isActive()) {
        m_frame.cancel();
        m_measuring.cancel();
    } else if (hasPending()) {
        refresh();
    } else {
        scheduleMeasuring();
    }
}

bool ExpandedListView::isInView(const QWidget* row) const
{
    return m_scroll->viewport()->rect().intersects(row->geometry().translated(m_rowsBox->pos()));
}

void ExpandedListView::tellSeen(QWidget* row, bool seen)
{
    m_rows.setRowPanelVisible(row, seen);
    if (seen)
        m_toldSeen.insert(row);
    else
        m_toldSeen.erase(row);
}

void ExpandedListView::syncRowsInView()
{
    // A row scrolled out of the list is as unseen as one in a hidden panel; only the rows in use
    // are looked at.
    std::unordered_set<QWidget*> seen;
    if (m_panelVisible) {
        for (const auto& [key, row] : m_live) {
            if (isInView(row))
                seen.insert(row);
        }
    }
    std::vector<QWidget*> left;
    for (QWidget* row : m_toldSeen) {
        if (!seen.contains(row))
            left.push_back(row);
    }
    for (QWidget* row : left)
        tellSeen(row, false);
    for (QWidget* row : seen) {
        if (!m_toldSeen.contains(row))
            tellSeen(row, true);
    }
}

void ExpandedListView::syncFooter()
{
    const bool reveals = m_cards.revealsHidden();
    const int hidden = m_cards.hiddenCount();
    const bool empty = showsEmptyState();
    m_hidden->setState(hidden, reveals);
    m_hidden->setVisible(!empty && (hidden > 0 || reveals));
    if (m_usage)
        m_strip->setReading(*m_usage);
    m_strip->setVisible(!empty && m_usage && UsageStrip::shows(*m_usage));
    m_footer->setVisible(!empty);
    resizeList();
}

qreal ExpandedListView::contentHeight() const
{
    return m_column.contentHeight();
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
    const int content = int(std::ceil(contentHeight()));
    m_rowsBox->resize(int(kWidth), content);
    const int shown = int(std::ceil(listHeight()));
    if (m_scroll->height() != shown)
        m_scroll->setFixedHeight(shown);
    const bool fading = fades();
    m_fade->setVisible(fading);
    if (fading)
        m_fade->setGeometry(0, shown - int(kFadeHeight), int(kWidth), int(kFadeHeight));
    m_fade->raise();
    updateGeometry();
}

void ExpandedListView::stackInListOrder()
{
    // Neighbouring rows overlap by their glow: a later card lies over the one before it, whichever
    // row each card was handed. The box's children run from the bottom of the stack up.
    const std::vector<QWidget*> inOrder = rows();
    auto next = inOrder.begin();
    for (const QObject* child : m_rowsBox->children()) {
        if (next != inOrder.end() && child == *next)
            ++next;
        else if (std::find(next, inOrder.end(), child) != inOrder.end())
            break;
    }
    if (next == inOrder.end())
        return;
    for (QWidget* row : inOrder)
        row->raise();
}

std::vector<QWidget*> ExpandedListView::rows() const
{
    std::vector<std::pair<std::size_t, QWidget*>> live;
    live.reserve(m_live.size());
    for (const auto& [key, row] : m_live)
        live.emplace_back(m_entries[key].index, row);
    std::sort(live.begin(), live.end());
    std::vector<QWidget*> result;
    result.reserve(live.size());
    for (const auto& [index, row] : live)
        result.push_back(row);
    return result;
}

QWidget* ExpandedListView::row(const std::string& id) const
{
    const std::optional<Key> key = m_cards.keyOf(id);
    if (!key)
        return nullptr;
    const auto found = m_live.find(*key);
    return found == m_live.end() ? nullptr : found->second;
}

std::optional<QRect> ExpandedListView::cardPlace(const std::string& id) const
{
    const std::optional<Key> key = m_cards.keyOf(id);
    if (!key || *key >= m_entries.size() || !m_entries[*key].used)
        return std::nullopt;
    const std::size_t index = m_entries[*key].index;
    return QRect(rowX(), m_column.top(index), rowWidth(), m_column.height(index));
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
    m_fade->raise();
}

void ExpandedListView::showEvent(QShowEvent*)
{
    // The first showing finds the panel as it is, which need not be a change of what it was.
    setPanelVisible(m_visibility->isVisible());
}

} // namespace velquist
