#pragma once

#include "Usage/UsageReading.h"

#include <QWidget>
#include <optional>

namespace velquist {

class Clock;
class HiddenSessionsRow;
class UsageStrip;

// The open list's foot: the hidden-sessions switch and the usage strip, each shown only when it has
// something to say, and neither under an empty list.
class ListFooter : public QWidget
{
  public:
    ListFooter(int width, int paddingX, int paddingBottom, const Clock* clock, QWidget* parent = nullptr);

    HiddenSessionsRow* hiddenRow() const { return m_hidden; }
    UsageStrip* usageStrip() const { return m_strip; }

    // `hidden` sessions are hidden, shown again when `reveals`; `usage` is the last reading, none
    // without a usage store.
    void sync(int hidden, bool reveals, bool listEmpty, const std::optional<UsageReading>& usage);

  private:
    HiddenSessionsRow* m_hidden;
    UsageStrip* m_strip;
};

} // namespace velquist
