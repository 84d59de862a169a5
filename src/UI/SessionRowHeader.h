#pragma once

#include <QColor>
#include <QString>

class QBoxLayout;
class QWidget;

namespace velquist {

struct SessionCard;
class ContextIndicator;
class ElapsedText;
class ElidedLabel;
class MetaPill;
class SessionMark;
class SubagentList;
class ViewTicker;

// The head of a session's card: its mark with the status pip, the title line (title, the
// demonstration's pill, the auto-approve shield, the detected name's and the terminal's pills, the
// context gauge, the time since it started), the status line and the running subagents. Its
// widgets are children of the row, laid out in the row's own layout.
class SessionRowHeader
{
  public:
    // Builds the head for `card` into `row`, at the end of `layout`.
    SessionRowHeader(const SessionCard& card, QWidget& row, QBoxLayout& layout, ViewTicker& ticker);

    // Shows `card`: `colour` is its signal; the mark turns only on a panel that is `panelVisible`.
    void show(const SessionCard& card, const QColor& colour, bool panelVisible, bool demo);
    QString statusText() const;

  private:
    SessionMark* m_mark;
    ElidedLabel* m_title;
    MetaPill* m_demoPill;
    QWidget* m_shield;
    MetaPill* m_detectedPill;
    MetaPill* m_appPill;
    ContextIndicator* m_contextIndicator;
    ElapsedText* m_elapsed;
    ElidedLabel* m_status;
    SubagentList* m_subagents;
};

} // namespace velquist
