/*
 * Runs the intro tour as a sequence of IntroStep values and drives a demo session shown on the
 * stage. start() enters welcome; advance, declineAndAdvance, goBack and skip move between steps,
 * and all but skip cancel any pending beat first. enter() sets the step, places or removes the
 * demo and its status, and then shows or refreshes the card. Timed beats live in the single m_beat
 * handle, and a repeating watchdog ends the tour once a real session has waited long enough.
 * endTour and shutDown both tear everything down, but only endTour records the tour as played.
 */
#include "Intro/IntroDirector.h"

#include "Core/SoundSink.h"
#include "Core/StoredSettings.h"
#include "Platform/PointerSource.h"
#include "Platform/ScreenProvider.h"
#include "Platform/UserDefaults.h"

#include <QPointer>
#include <array>
#include <cmath>

namespace velquist {
namespace {

constexpr std::array<const char*, 3> kActivities = {
    "Reading Sources/App/ContentView", "Editing Sources/App/ContentView", "Writing tests for the new view"};
constexpr const char* kFinished = "All 42 tests passed";
constexpr const char* kRunningTests = "Running the test suite";

// The beats of the tour, in seconds before scaling.
constexpr double kBetweenActivities = 2.4;
constexpr double kAllowPressShown = 0.55;
constexpr double kTestsRunning = 1.4;
constexpr double kDoneShown = 0.5;
// Floor on every pause after scaling, so even a time scale of zero still waits 20 ms.
constexpr double kShortestPause = 0.02;

PermissionRequest demoRequest()
{
    PermissionRequest request;
    request.toolName = "Bash";
    request.summary = "Run the test suite";
    request.tool = ToolDetail(ToolDetail::Bash{"npm test -- --coverage", "Run the test suite", false});
    request.supportsAlwaysAllow = false;
    return request;
}

} // namespace

IntroDirector::IntroDirector(Services services, QObject* parent)
    : DemoPressSource(parent), m_services(std::move(services))
{
}

IntroDirector::~IntroDirector() = default;

// A fixed demo session under kDemoID, working on the first activity, with its start and update
// times both set to now.
Session IntroDirector::demoSession(Clock::WallTime now)
{
    Session session;
    session.id = kDemoID;
    session.agent = AgentKind::claudeCode;
    session.cwd = "/home/you/Velquist Demo";
    session.status = SessionStatus(SessionStatus::Working{kActivities[0]});
    session.startedAt = now;
    session.updatedAt = now;
    session.context = ContextUsage{231000, 1000000, "claude-opus-4-8"};
    return session;
}

std::optional<IntroStepContent> IntroDirector::stepContent() const
{
    if (!m_step)
        return std::nullopt;
    std::vector<FoundAgent> agents;
    // Agents are looked up only for the ready step, and the unreachable desktop only for jump;
    // every other step passes empty values.
    if (*m_step == IntroStep::ready && m_services.findAgents)
        agents = m_services.findAgents();
    std::string desktop;
    if (*m_step == IntroStep::jump && m_unreachableDesktop)
        desktop = m_unreachableDesktop();
    return IntroStepTexts::content(*m_step, agents, desktop);
}

void IntroDirector::start()
{
    // Does nothing if a tour is already running, the stage reports a real session already waiting,
    // or there is no screen for the card.
    if (m_step || m_services.stage.realSessionHasBeenWaiting(0) || m_services.screens.screens().empty())
        return;
    m_services.stage.setIntroIsRunning(true);
    if (m_sound)
        m_sound->play(InterfaceSound::welcome);
    if (m_onHold)
        m_onHold(true);
    enter(IntroStep::welcome, IntroDirection::forward);
    // The watchdog starts after the first step is entered, so its first tick sees m_step set.
    startWatchdog();
}

void IntroDirector::enter(IntroStep step, IntroDirection direction)
{
    // With window access granted the jump step is passed over: going forward lands on ready, going
    // back lands on local.
    if (step == IntroStep::jump && m_accessibilityIsGranted && m_accessibilityIsGranted()) {
        enter(direction == IntroDirection::forward ? IntroStep::ready : IntroStep::local, direction);
        return;
    }
    // setStep comes first, so stepChanged fires before the stage and the card update.
    setStep(step);
    IntroStage& stage = m_services.stage;
    switch (step) {
    case IntroStep::welcome:
    case IntroStep::ready:
        stage.removeDemo(kDemoID);
        break;
    case IntroStep::working:
        stage.placeDemo(demoSession(m_services.clock.now()));
        cycleActivity(0);
        break;
    case IntroStep::permission:
        stage.placeDemo(demoSession(m_services.clock.now()));
        setDemo(SessionStatus(SessionStatus::NeedsPermission{demoRequest()}));
        // The permission sound plays only when this step is reached going forward, not when
        // backing into it.
        if (direction == IntroDirection::forward && m_sound)
            m_sound->play(SoundEvent::permission);
        break;
    case IntroStep::quiet:
    case IntroStep::local:
    case IntroStep::jump:
        stage.placeDemo(demoSession(m_services.clock.now()));
        setDemo(SessionStatus(SessionStatus::Done{kFinished}));
        break;
    }
    presentCard();
}

void IntroDirector::advance()
{
    tap();
    // The beat is cancelled before the step changes, so a pending activity or Allow beat cannot
    // fire into the new step.
    cancelBeat();
    if (!m_step)
        return;
    switch (*m_step) {
    case IntroStep::welcome:
        enter(IntroStep::working, IntroDirection::forward);
        break;
    case IntroStep::working:
        enter(IntroStep::permission, IntroDirection::forward);
        break;
    case IntroStep::permission:
        // Advancing from permission plays the same timed Allow sequence as a click, instead of
        // jumping straight to quiet.
        resolvePermission();
        break;
    case IntroStep::quiet:
        enter(IntroStep::local, IntroDirection::forward);
        break;
    case IntroStep::local:
        enter(IntroStep::jump, IntroDirection::forward);
        break;
    case IntroStep::jump:
        // Nothing to ask the system for: the desktop either gives window access or does not.
        enter(IntroStep::ready, IntroDirection::forward);
        break;
    case IntroStep::ready:
        endTour();
        break;
    }
}

void IntroDirector::declineAndAdvance()
{
    // An empty step compares unequal to jump, so this also returns when no tour runs.
    if (m_step != IntroStep::jump)
        return;
    tap();
    cancelBeat();
    enter(IntroStep::ready, IntroDirection::forward);
}

void IntroDirector::goBack()
{
    if (!m_step)
        return;
    const auto previous = previousStep(*m_step);
    if (!previous)
        return;
    tap();
    cancelBeat();
    // Backing out in the middle of the Allow sequence clears the pressed look that its beat would
    // otherwise reset.
    setPressingAllow(false);
    enter(*previous, IntroDirection::back);
}

void IntroDirector::skip()
{
    if (!m_step)
        return;
    tap();
    endTour();
}

void IntroDirector::userClickedAllow()
{
    // Ignored off the permission step or while the Allow sequence already runs, so a second click
    // cannot restart it.
    if (m_step != IntroStep::permission || m_isPressingAllow)
        return;
    cancelBeat();
    resolvePermission();
}

void IntroDirector::resolvePermission()
{
    // Three chained beats, before scaling: the Allow press for 0.55 s, the tests running for 1.4 s
    // and the done state for 0.5 s, then the quiet step.
    setPressingAllow(true);
    pause(kAllowPressShown, [this] {
        setPressingAllow(false);
        setDemo(SessionStatus(SessionStatus::Working{kRunningTests}));
        pause(kTestsRunning, [this] {
            setDemo(SessionStatus(SessionStatus::Done{kFinished}));
            pause(kDoneShown, [this] { enter(IntroStep::quiet, IntroDirection::forward); });
        });
    });
}

void IntroDirector::cycleActivity(std::size_t shown)
{
    setDemo(SessionStatus(SessionStatus::Working{kActivities[shown]}));
    // Stops after the last activity; with three activities that makes two beats of 2.4 s each.
    if (shown + 1 >= kActivities.size())
        return;
    pause(kBetweenActivities, [this, shown] { cycleActivity(shown + 1); });
}

void IntroDirector::pause(double seconds, std::function<void()> then)
{
    // Scaled by m_timeScale, then floored: 2.4 s at scale 0.5 gives 1200 ms.
    const double scaled = std::max(seconds * m_timeScale, kShortestPause);
    const auto delay = std::chrono::milliseconds(std::llround(scaled * 1000));
    m_beat = ScheduledTimer(m_services.scheduler,
                            m_services.scheduler.schedule(delay, [this, then = std::move(then)] {
                                // A beat that fires after teardown does nothing, since teardown
                                // clears the step.
                                if (m_step)
                                    then();
                            }));
}

void IntroDirector::startWatchdog()
{
    m_watchdog =
        ScheduledTimer(m_services.scheduler, m_services.scheduler.scheduleRepeating(kWatchdogTick, [this] {
            // The watchdog cancels itself once the tour has ended by another path.
            if (!m_step) {
                m_watchdog.cancel();
                return;
            }
            // A real session waiting kStandDownAfter ends the tour through endTour, so it also
            // counts as played.
            if (m_services.stage.realSessionHasBeenWaiting(kStandDownAfter))
                endTour();
        }));
}

void IntroDirector::endTour()
{
    tearDown();
    StoredSettings::introMoviePlayed.write(m_services.defaults, true);
}

void IntroDirector::shutDown()
{
    // Not marked played: the next launch offers the tour again.
    if (m_step)
        tearDown();
}

void IntroDirector::tearDown()
{
    // Timers are cancelled first, so no beat or watchdog tick runs in the middle of teardown.
    m_beat.cancel();
    m_watchdog.cancel();
    setPressingAllow(false);
    setStep(std::nullopt);
    m_services.stage.removeDemo(kDemoID);
    m_services.stage.setIntroIsRunning(false);
    if (m_card) {
        // Emptying the handle after closing means a later presentCard makes a new card.
        m_card->close();
        m_card.reset();
    }
    if (m_onHold)
        m_onHold(false);
}

void IntroDirector::presentCard()
{
    // Nothing shows without m_showsCard, step content, a card factory and a screen.
    if (!m_showsCard)
        return;
    const auto content = stepContent();
    if (!content)
        return;
    // An existing card is refreshed in place, so it can ease to the new step instead of reopening.
    if (m_card) {
        m_card->refresh(*content);
        return;
    }
    if (!m_services.cards)
        return;
    const auto screen = cardScreen();
    if (!screen)
        return;
    // The card may outlive the director while it fades out.
    QPointer<IntroDirector> self(this);
    IntroCardCallbacks callbacks{
        [self] {
            if (self)
                self->advance();
        },
        [self] {
            if (self)
                self->declineAndAdvance();
        },
        [self] {
            if (self)
                self->goBack();
        },
        [self] {
            if (self)
                self->skip();
        },
    };
    m_card = m_services.cards->create(*screen, *content, std::move(callbacks));
}

std::optional<QRect> IntroDirector::cardScreen() const
{
    const auto screens = m_services.screens.screens();
    if (screens.empty())
        return std::nullopt;
    // The card keeps clear of the desktop's own panels.
    const auto area = [](const ScreenInfo& screen) {
        // An empty available area falls back to the screen's full geometry.
        return screen.availableGeometry.isEmpty() ? screen.geometry : screen.availableGeometry;
    };
    // Prefers the screen under the pointer; without a pointer source, a known position or a
    // matching screen, the first screen is used.
    if (m_services.pointer) {
        if (const auto at = m_services.pointer->position()) {
            for (const ScreenInfo& screen : screens)
                if (screen.geometry.contains(*at))
                    return area(screen);
        }
    }
    return area(screens.front());
}

void IntroDirector::setStep(std::optional<IntroStep> step)
{
    // Signals only on a real change of step.
    if (step == m_step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
}

void IntroDirector::setPressingAllow(bool pressing)
{
    // Signals only when the pressed state actually flips.
    if (pressing == m_isPressingAllow)
        return;
    m_isPressingAllow = pressing;
    Q_EMIT isPressingAllowChanged();
}

void IntroDirector::tap()
{
    if (m_sound)
        m_sound->play(InterfaceSound::tap);
}

void IntroDirector::setDemo(SessionStatus status)
{
    // Every status change addresses the demo by kDemoID, the same id that placeDemo and removeDemo
    // use.
    m_services.stage.setDemoStatus(kDemoID, std::move(status));
}

} // namespace velquist
