/*
 * Checks that the collapsed bar's usage ring and the list's usage strip track a usage store's
 * reading through startup, a provider switch and disabling. Each held source answers only when the
 * test tells it to, so the test decides when a reading arrives, and each store change reaches the
 * view through refreshUsage.
 */
#include "Core/NotchViewModel.h"
#include "UI/CollapsedBarView.h"
#include "UI/ExpandedListView.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/NotchContainerView.h"
#include "UI/UsageStrip.h"
#include "Usage/UsageStore.h"
#include "support/AttentionWorld.h"
#include "support/HeldUsageSource.h"
#include "support/RecordingRowSource.h"

#include <gtest/gtest.h>

using namespace velquist;

namespace {

// A panel that reads its usage from a usage store, refreshed on the store's every change, as the
// application wires them.
class NotchContainerUsageTest : public ::testing::Test, public test::AttentionWorld
{
  protected:
    NotchContainerUsageTest()
        : model({32, 185, 128}, store, coordinator, &privacy, defaults, clock),
          usage(clock, clock, defaults, claude, codex)
    {
        geometry.centerGapWidth = 185;
        geometry.barHeight = 32;
        // Set before the view is built, so the view reads it on construction.
        defaults.setValue("selectedCharacterId", std::string("usage"));
        Session session;
        session.id = "claude:a";
        session.cwd = "/home/u/project";
        startQuietly(session);
        view = std::make_unique<NotchContainerView>(
            model, geometry,
            NotchContainerView::Services{coordinator,
                                         defaults,
                                         rows,
                                         clock,
                                         ticker,
                                         [this] { return std::optional<UsageReading>(usage.reading()); },
                                         {}});
        view->setAnimated(false);
        // Each readingChanged calls refreshUsage, which then asks the callback above for the new
        // reading.
        QObject::connect(&usage, &UsageStore::readingChanged, view.get(), &NotchContainerView::refreshUsage);
    }

    bool ringShows() const { return view->bar()->rightItem() == CollapsedBarView::RightItem::usageRing; }
    const UsageStrip& strip() const { return *view->list()->usageStrip(); }

    NotchGeometry geometry;
    NotchViewModel model;
    ViewTicker ticker{clock, clock};
    test::RecordingRowSource rows;
    test::HeldUsageSource claude;
    test::HeldUsageSource codex;
    UsageStore usage;
    std::unique_ptr<NotchContainerView> view;
};

} // namespace

TEST_F(NotchContainerUsageTest, RingAndStripFollowTheStoresReading)
{
    ASSERT_NE(view->list(), nullptr);
    EXPECT_FALSE(ringShows()) << "nothing read yet";
    EXPECT_FALSE(strip().isShowing());

    // Nothing shows until the store is started and the claude source answers.
    usage.start();
    claude.answer(test::quotaOf({{"session", 42}, {"weekly", 10}}));
    EXPECT_TRUE(ringShows());
    ASSERT_TRUE(strip().isShowing());
    EXPECT_EQ(strip().reading(), usage.reading());

    // The other account has not been read yet: its name stands alone, and nothing of the first
    // account's reading is left.
    usage.setProvider(UsageProvider::codex);
    EXPECT_FALSE(ringShows());
    EXPECT_FALSE(strip().isShowing());
    codex.answer(test::quotaOf({{"session", 70}}));
    EXPECT_TRUE(ringShows());
    EXPECT_EQ(strip().reading().provider, UsageProvider::codex);

    // Turning usage off hides both, even though readings are still held.
    usage.setEnabled(false);
    EXPECT_FALSE(ringShows());
    EXPECT_FALSE(strip().isShowing());
}
