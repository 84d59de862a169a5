#include "Shared/MachineLoad.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;

TEST(MachineLoadTest, ADeadlineIsNeverCutAndStretchesWithinItsBound)
{
    const double load = MachineLoad::perCore();
    const auto deadline = MachineLoad::stretched(2000ms);
    EXPECT_GE(load, 0.0);
    EXPECT_GE(deadline, 2000ms);
    EXPECT_LE(deadline, 32000ms);
    if (load > 1.0 && load < 16.0) {
        // The reading moves every few seconds; between the two above it has barely moved.
        EXPECT_NEAR(static_cast<double>(deadline.count()), 2000.0 * load, 1000.0);
    }
}
