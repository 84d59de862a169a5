#pragma once

#include "Core/Scheduler.h"
#include "Core/SessionCardText.h"
#include "UI/CardColumn.h"
#include "UI/NotchMotion.h"
#include "Usage/UsageReading.h"

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace velquist {

struct SessionCard;
class EmptySessionsView;
class HiddenSessionsRow;
class PanelVisibility;
class SessionCardList;
class SessionRowSource;
class UsageStrip;
class Clock;

// The open panel's content: the cards of its view model's card list in a scrolling area that fades
// at its foot when they do not fit, the hidden-sessions switch and the usage strip; or an empty
// state. The card values are the list; row widgets exist only for the cards in view and a margin
// around them (and for a card the user is working in): the list keeps a height per card, measured
// again only once the card's value changed and it comes near the view, lays the cards out by those
// heights, and as it scrolls hands the rows that leave the view to the cards that enter it. An
// off-screen card costs its value and its height. The list's changes are gathered and applied at
// most once a frame, and not at all while the list is not shown (it catches up when it is). Every
// row learns whether the panel holding the list is on screen and it is scrolled into view, so
// nothing animates for nobody.
class ExpandedListView : public QWidget
{
    Q_OBJECT
  public:
    static constexpr qreal kWidth = 760;
    static constexpr qreal kListCap = 520;
    static constexpr qreal kFadeHeight = 32;
    static constexpr int kRowSpacing = 7;
    static constexpr int kPaddingX = 24;
    static constexpr int kPaddingTop = 8;
    static constexpr int kPaddingBottom = 16;

    // How long the card list's changes gather before the list applies them: a frame for every
    // `kRowsPerFrame` rows it holds, so a list of a few dozen follows every frame, a list of
    // thousands takes in its changes once or twice a second, and its work per second does not grow
    // with the number of sessions.
    static constexpr std::chrono::milliseconds kFrame{16};
    static constexpr std::size_t kRowsPerFrame = 50;
    // The wait before the next refresh of a list of `rows` rows.
    static std::chrono::milliseconds refreshDelay(std::size_t rows);

    // Without a scheduler every change of the cards is applied at once. The list becomes the card
    // list's reader.
    ExpandedListView(SessionCardList& cards, SessionRowSource& rows, QWidget* parent = nullptr,
                     const Clock* clock = nullptr, Scheduler* scheduler = nullptr);
    ~ExpandedListView() override;

    // The usage store's reading; none while there is no usage store (then no strip).
    void setUsage(const std::optional<UsageReading>& usage);
    // The most this view may be tall: the list gives way so the footer always fits with it.
    void setAvailableHeight(qreal height);

    // Applies what changed in the card list since the last refresh.
    void refresh();
    // Whether the list is shown in its panel (the panel is open); a list that is not shown does no
    // list work. True until told.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // How many refreshes have run.
    int refreshCount() const { return m_refreshCount; }

    bool showsEmptyState() const;
    // Whether the hosting panel is on screen, as last handed to the rows; true until known.
    bool isPanelVisible() const { return m_panelVisible; }
    // The scrolling area's height and the height of the rows it holds (with their padding).
    qreal listHeight() const;
    qreal contentHeight() const;
    bool fades() const;
    // How far around the viewport rows are kept, in lines above and below it.
    static constexpr int kRowMargin = 260;
    // Cards measured without a row per frame, after the cards in view.
    static constexpr int kMeasuresPerFrame = 200;
    // The most time a frame gives to measuring them.
    static constexpr std::chrono::milliseconds kMeasuringPerFrame{3};
    // How long after the list is shown they wait: the panel's opening, whose frames the user
    // watches, is left to the cards in view.
    static constexpr std::chrono::milliseconds kMeasuringAfterShown{NotchMotion::kDurationMs};
    // How many rows out of use are kept for the next cards to come into view.
    static constexpr std::size_t kSpareRows = 6;

    // The live rows in list order, and the row of one session (none while it has no row).
    std::vector<QWidget*> rows() const;
    QWidget* row(const std::string& id) const;
    // How many cards the list holds, and how many of them are still to be measured.
    std::size_t cardCount() const { return m_order.size(); }
    std::size_t unmeasuredCount() const { return m_toMeasure.size(); }
    // Where a card stands in the scrolling content (its row's margin included); none for a card the
    // list does not hold.
    std::optional<QRect> cardPlace(const std::string& id) const;
    HiddenSessionsRow* hiddenRow() const { return m_hidden; }
    UsageStrip* usageStrip() const { return m_strip; }
    QWidget* footer() const { return m_footer; }
    QScrollArea* scrollArea() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    using Key = std::uint32_t;
    // What the list knows of one card besides its value.
    struct Entry
    {
        // The card list holds a card of this key.
        bool used = false;
        std::size_t index = 0;
        int height = 0;
        // Never measured: the height is a guess from cards like it.
        bool guessed = true;
        // The value changed since the height was measured.
        bool stale = false;
        // It changed while it had no row: it is measured when it comes near the view.
        bool late = false;
    };

    bool isActive() const { return m_shown && m_panelVisible; }
    bool hasPending() const;
    void requestRefresh();
    void syncCards();
    void restack();
    int rowWidth() const;
    int rowX() const;
    int guess(const SessionCard& card) const;
    // Measures one card (from its row when it has one) and notes its height; returns how far the
    // cards below the viewport's first card moved because a guess was wrong.
    int measure(Key key, int firstInView);
    void measureSome(int most, bool timed);
    // The cards without a row wait kMeasuringAfterShown from now: the panel is opening.
    void waitWithMeasuring();
    void scheduleMeasuring();
    void placeRows();
    void stackInListOrder();
    std::pair<std::size_t, std::size_t> windowRows() const;
    int scrollY() const;
    QWidget* takeRow(const SessionCard& card);
    void releaseRow(QWidget* row);
    void syncFooter();
    void setPanelVisible(bool visible);
    bool isInView(const QWidget* row) const;
    void tellSeen(QWidget* row, bool seen);
    void syncRowsInView();
    void resizeList();
    void layOutWhileHidden();
    qreal listCap() const;

    SessionCardList& m_cards;
    SessionRowSource& m_rows;
    const Clock* m_clock;
    // By the card list's key.
    std::vector<Entry> m_entries;
    CardColumn m_column;
    // The rows in use by session id, and rows out of use (hidden) for the next cards in view.
    std::unordered_map<Key, QWidget*> m_live;
    std::vector<QWidget*> m_spare;
    // Cards whose height is to be measured without a row.
    std::set<Key> m_toMeasure;
    // The last measured height of a card of each kind of content, the guess for cards not yet
    // measured.
    std::map<SessionCardText::Content, int> m_guesses;
    // The rows last told that they are seen; every other row was told it is not.
    std::unordered_set<QWidget*> m_toldSeen;
    std::vector<Key> m_order;
    bool m_placing = false;
    bool m_placeAgain = false;
    bool m_measureLive = false;
    ScheduledTimer m_measuring;
    // Until then the cards without a row wait to be measured (the panel is opening).
    std::chrono::steady_clock::time_point m_measuringFrom{};
    std::optional<UsageReading> m_usage;
    qreal m_available = 1e9;
    bool m_panelVisible = true;
    bool m_shown = true;
    Scheduler* m_scheduler;
    ScheduledTimer m_frame;
    int m_refreshCount = 0;

    QVBoxLayout* m_layout;
    QScrollArea* m_scroll;
    QWidget* m_rowsBox;
    QWidget* m_fade;
    QWidget* m_footer;
    HiddenSessionsRow* m_hidden;
    UsageStrip* m_strip;
    EmptySessionsView* m_empty;
    PanelVisibility* m_visibility;
};

} // namespace velquist
