#pragma once

#include "Core/Scheduler.h"
#include "UI/CardScrollArea.h"
#include "UI/ListFooter.h"
#include "UI/RefreshPacer.h"
#include "UI/RowPlacer.h"
#include "Usage/UsageReading.h"

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace velquist {

struct SessionCard;
class EmptySessionsView;
class PanelVisibility;
class SessionCardList;
class SessionRowSource;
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

    // How long the card list's changes gather before the list applies them (see RefreshPacer).
    static constexpr std::chrono::milliseconds kFrame = RefreshPacer::kFrame;
    static std::chrono::milliseconds refreshDelay(std::size_t rows) { return RefreshPacer::delay(rows); }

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
    // How many rows out of use are kept for the next cards to come into view.
    static constexpr std::size_t kSpareRows = 6;

    // The live rows in list order, and the row of one session (none while it has no row).
    std::vector<QWidget*> rows() const { return m_placer.rows(); }
    QWidget* row(const std::string& id) const { return m_placer.row(id); }
    // How many cards the list holds, and how many of them are still to be measured.
    std::size_t cardCount() const { return m_placer.cardCount(); }
    std::size_t unmeasuredCount() const { return m_placer.measurer().unmeasuredCount(); }
    // Where a card stands in the scrolling content (its row's margin included); none for a card the
    // list does not hold.
    std::optional<QRect> cardPlace(const std::string& id) const { return m_placer.cardPlace(id); }
    HiddenSessionsRow* hiddenRow() const { return m_footer->hiddenRow(); }
    UsageStrip* usageStrip() const { return m_footer->usageStrip(); }
    QWidget* footer() const { return m_footer; }
    QScrollArea* scrollArea() const { return m_scroll; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    bool isActive() const { return m_shown && m_panelVisible; }
    bool hasPending() const;
    // Stops the list's work while it is not active, else catches up.
    void followActivity();
    void requestRefresh();
    // The cards without a row wait CardMeasurer::kMeasuringAfterShown from now: the panel is opening.
    void waitWithMeasuring();
    void scheduleMeasuring();
    void placeRows();
    void syncFooter();
    void setPanelVisible(bool visible);
    void syncRowsInView();
    void resizeList();
    void layOutWhileHidden();
    qreal listCap() const;

    SessionCardList& m_cards;
    ScheduledTimer m_measuring;
    std::optional<UsageReading> m_usage;
    qreal m_available = 1e9;
    bool m_panelVisible = true;
    bool m_shown = true;
    Scheduler* m_scheduler;
    RefreshPacer m_pacer;
    int m_refreshCount = 0;

    QVBoxLayout* m_layout;
    CardScrollArea* m_scroll;
    QWidget* m_rowsBox;
    RowPlacer m_placer;
    ListFooter* m_footer;
    EmptySessionsView* m_empty;
    PanelVisibility* m_visibility;
};

} // namespace velquist
