#pragma once

#include "Platform/WorkAreaSource.h"

#include <functional>
#include <vector>

namespace velquist::test {

// Work areas the test sets; a change is announced by hand, as a desktop's panel coming or going is.
class RecordingWorkAreaSource final : public WorkAreaSource
{
  public:
    bool canReadWorkAreas() const override { return readable; }
    std::vector<WorkArea> workAreas() const override { return areas; }
    void setChangeHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

    // Replaces the work areas and tells the handler.
    void change(std::vector<WorkArea> next)
    {
        areas = std::move(next);
        if (m_handler)
            m_handler();
    }

    std::vector<WorkArea> areas;
    bool readable = true;

  private:
    std::function<void()> m_handler;
};

} // namespace velquist::test
