#pragma once

#include "Platform/WorkAreaSource.h"

namespace velquist {

// For a desktop whose panels cannot be read: the screens keep what the toolkit reports.
class UnavailableWorkAreaSource final : public WorkAreaSource
{
  public:
    bool canReadWorkAreas() const override { return false; }
    std::vector<WorkArea> workAreas() const override { return {}; }
    void setChangeHandler(std::function<void()>) override {}
};

} // namespace velquist
