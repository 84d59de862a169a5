#pragma once

#include "Characters/CharacterMood.h"
#include "Core/AlertSignal.h"
#include "Core/DisplaySummary.h"
#include "Core/Scheduler.h"
#include "Platform/Clock.h"

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

class CharacterCatalog;
class CharacterDirector;
class CharacterView;
class PanelVisibility;
class UserDefaults;
class ViewTicker;
struct Session;

// What the collapsed bar puts in its right wing: the character the user chose, in the mood of
// the displayed sessions, whose counts and alerts it is handed (`CharacterFeed` hands them on from
// the store). It owns the mood director and feeds it those, follows "selectedCharacterId" at once,
// and animates only while its panel can be seen and some session is displayed; otherwise it sets
// no timer. For "none" it draws nothing but keeps its place. Changes of the sessions are taken in
// at most once a frame.
class CharacterLayer final : public QWidget
{
    Q_OBJECT
  public:
    // `summary`: the counts of the displayed sessions now.
    CharacterLayer(const DisplaySummary& summary, UserDefaults& defaults, const CharacterCatalog& catalog,
                   ViewTicker& ticker, Scheduler& scheduler, int height, QWidget* parent = nullptr);
    ~CharacterLayer() override;

    // The displayed sessions changed: their counts now.
    void showSessions(const DisplaySummary& summary);
    // The sessions raised the alert of `revision`; each revision is handled once.
    void handleAlert(std::int64_t revision, std::optional<AlertSignal> signal);

    // The side of the character's square: the bar's height.
    void setHeight(int height);
    int height() const { return m_height; }

    CharacterMood mood() const;
    // Whether a pack is shown ("none", "usage" and an empty catalog show none).
    bool showsCharacter() const;
    bool isPanelVisible() const;
    const CharacterView& view() const { return *m_view; }
    const CharacterDirector& director() const { return *m_director; }

    QSize sizeHint() const override { return {m_height, m_height}; }

    // How long the store's changes gather before the layer takes them in.
    static constexpr std::chrono::milliseconds kFrame{16};

  private:
    void takeInSessions();
    void resolveCharacter();
    void updateActivity();

    DisplaySummary m_summary;
    UserDefaults& m_defaults;
    const CharacterCatalog& m_catalog;
    int m_height;
    CharacterDirector* m_director;
    CharacterView* m_view;
    PanelVisibility* m_visibility;
    Scheduler& m_scheduler;
    ScheduledTimer m_frame;
};

} // namespace velquist
