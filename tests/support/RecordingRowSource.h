#pragma once

#include "UI/SessionRowSource.h"

#include <QWidget>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace velquist::test {

// Rows of a fixed size (or a size per session) that note which sessions they were made, refreshed
// and measured for, and whether they were last told that the panel is on screen.
class RecordingRowSource final : public SessionRowSource
{
  public:
    QWidget* makeRow(const SessionCard& card) override
    {
        made.push_back(card.session.id);
        auto* row = new QWidget;
        row->setFixedSize(712 + 2 * margin, heightOf(card.session.id));
        shows[row] = card.session.id;
        return row;
    }
    void updateRow(QWidget* row, const SessionCard& card) override
    {
        updated.push_back(card.session.id);
        row->setFixedSize(712 + 2 * margin, heightOf(card.session.id));
        shows[row] = card.session.id;
    }
    void setRowPanelVisible(QWidget* row, bool visible) override { panelVisible[row] = visible; }
    int rowMargin() const override { return margin; }
    int measure(const SessionCard& card, int) override
    {
        measured.push_back(card.session.id);
        return measures ? heightOf(card.session.id) : -1;
    }
    bool holdsInput(const QWidget* row) const override
    {
        const auto found = shows.find(row);
        return found != shows.end() && holding.contains(found->second);
    }

    int heightOf(const std::string& id) const
    {
        const auto found = heights.find(id);
        return found == heights.end() ? height : found->second;
    }

    int height = 60;
    // Heights of particular sessions' rows.
    std::map<std::string, int> heights;
    // The clear margin a row keeps around its card, as real rows keep one for their glow.
    int margin = 0;
    // Whether cards can be measured without a row.
    bool measures = true;
    // Sessions whose rows hold the user's input.
    std::set<std::string> holding;
    std::vector<std::string> made;
    std::vector<std::string> updated;
    std::vector<std::string> measured;
    std::map<const QWidget*, bool> panelVisible;
    // The session each row last showed.
    std::map<const QWidget*, std::string> shows;
};

} // namespace velquist::test
