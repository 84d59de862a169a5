/*
 * Checks that AppDelegate starts the intro tour at launch unless the stored introMoviePlayed
 * setting is true, that an answer on the demonstration session moves the tour on, and that
 * quitting mid-tour leaves the setting unset. IntroHarness gives the world one 1280x800 screen,
 * and launch builds a delegate from the world's services and runs its finish-launching step. Each
 * test ends with applicationWillTerminate.
 */
#include "App/AppDelegate.h"
#include "Intro/IntroDirector.h"

#include "Core/StoredSettings.h"
#include "support/DelegateWorld.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace {

// A delegate with one screen, so the tour has somewhere to play.
struct IntroHarness : test::DelegateWorld
{
    IntroHarness()
    {
        ScreenInfo screen;
        screen.geometry = QRect(0, 0, 1280, 800);
        screens.attached = {screen};
    }
    std::unique_ptr<AppDelegate> launch()
    {
        auto delegate = std::make_unique<AppDelegate>(services());
        delegate->applicationDidFinishLaunching({});
        return delegate;
    }
};

class AppDelegateIntroTest : public ::testing::Test, protected IntroHarness
{
};

} // namespace

TEST_F(AppDelegateIntroTest, TheFirstLaunchPlaysTheTourAndALaterOneDoesNot)
{
    struct Case
    {
        const char* what;
        std::optional<nlohmann::json> played;
        bool starts;
    };
    // Only a stored true counts as played: a missing value, false and the string "yes" all start
    // the tour.
    const Case cases[] = {
        {"never played", std::nullopt, true},
        {"played false", false, true},
        {"played", true, false},
        {"stored as another type", "yes", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The defaults carry over from one case to the next, so each pass sets or removes the key
        // itself.
        if (c.played)
            defaults.setValue(StoredSettings::introMoviePlayed.key, *c.played);
        else
            defaults.remove(StoredSettings::introMoviePlayed.key);
        auto delegate = launch();
        EXPECT_EQ(delegate->intro().step().has_value(), c.starts);
        EXPECT_EQ(delegate->store().introIsRunning(), c.starts);
        // Terminating has to stop the tour and remove the demonstration session, whichever case
        // ran.
        delegate->applicationWillTerminate();
        EXPECT_FALSE(delegate->store().introIsRunning());
        EXPECT_EQ(delegate->store().session(IntroDirector::kDemoID), nullptr);
    }
}

TEST_F(AppDelegateIntroTest, AnyAnswerOnTheDemonstrationMovesTheTourOn)
{
    auto delegate = launch();
    IntroDirector& intro = delegate->intro();
    // Two advances from the start reach the permission step, where the demonstration session
    // exists.
    intro.advance();
    intro.advance();
    ASSERT_EQ(intro.step(), IntroStep::permission);
    const Session* demo = delegate->store().session(IntroDirector::kDemoID);
    ASSERT_NE(demo, nullptr);
    // A deny is used here to show that an answer other than Allow still moves the tour on.
    delegate->dispatcher().perform(ControlAction::deny(), *demo);
    ASSERT_TRUE(test::waitUntil([&] { return intro.isPressingAllow(); }));
    // The test clock, not wall time, takes the tour past the pressed Allow to the quiet step.
    clock.advance(3s);
    EXPECT_EQ(intro.step(), IntroStep::quiet);
    intro.skip();
    // Skipping the tour stores it as played.
    EXPECT_EQ(defaults.boolValue(StoredSettings::introMoviePlayed.key), true);
    delegate->applicationWillTerminate();
}

TEST_F(AppDelegateIntroTest, QuittingMidTourOffersItAgainNextTime)
{
    {
        auto delegate = launch();
        delegate->intro().advance();
        delegate->applicationWillTerminate();
    }
    // Quitting after one step stores nothing at all, not even false, so the next launch starts
    // again at welcome.
    EXPECT_EQ(defaults.boolValue(StoredSettings::introMoviePlayed.key), std::nullopt);
    auto again = launch();
    EXPECT_EQ(again->intro().step(), IntroStep::welcome);
    again->applicationWillTerminate();
}
