/*
 * Drives the panel's attention as a chain of continuations on one timed task. startLadder first
 * settles whether the session's tab is in front, runLadder then plays the sound and may open the
 * panel, and ladderStep schedules peeks at 60, 300 and 900 scaled seconds after the alert, each
 * waiting for the user to be back. Ladder, done flash and settle share m_ladder and a generation
 * counter, and every cancel raises the counter so callbacks of older tasks do nothing. Snooze,
 * text entry and the usage-warning peek are tracked beside the ladder. All changes go through
 * setPresentation.
 */
#include "Core/AttentionCoordinator.h"

#include "Core/PrivacyGuard.h"
#include "Core/SessionStore.h"
#include "Core/SoundSink.h"
#include "Core/StoredSettings.h"
#include "Core/TerminalApps.h"
#include "Platform/FrontmostApplication.h"
#include "Platform/ScreenLock.h"
#include "Platform/SystemIdle.h"
#include "Platform/UserDefaults.h"
#include "Shared/Log.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace velquist {

namespace {

using std::chrono::milliseconds;

constexpr std::array<double, 3> ladderSteps{60, 300, 900};
// How long the panel stays expanded after the attention sound before the first step is awaited.
constexpr double firstOpenSeconds = 8;
// The minimum gap between two peeks, shared by ladder peeks and the usage-warning peek through
// m_lastPeekAt.
constexpr double peekSpacingSeconds = 30;
constexpr double peekSeconds = 1.2;
// A floor applied after scaling, so a tiny time scale never gives a zero-length open or peek. A
// scale of 0.01 turns 1.2 s into 0.012 s, which is raised to 0.05 s.
constexpr double shortestSleep = 0.05;
constexpr milliseconds awayRecheck{5000};
constexpr milliseconds doneFlashLength{6000};
constexpr milliseconds settleDelay{1500};

std::string folderName(const std::string& cwd)
{
    // A cwd of exactly "unknown" reads as No folder. A path with an empty filename, such as "/" or
    // one ending in a slash, falls back to the whole cwd.
    if (cwd == "unknown")
        return "No folder";
    const auto name = std::filesystem::path(cwd).filename().string();
    return name.empty() ? cwd : name;
}

} // namespace

AttentionCoordinator::AttentionCoordinator(SessionStore& store, const UserDefaults& defaults,
                                           const Clock& clock, Scheduler& scheduler, Probes probes,
                                           QObject* parent)
    : QObject(parent), m_store(store), m_defaults(defaults), m_clock(clock), m_scheduler(scheduler),
      m_probes(probes)
{
}

AttentionCoordinator::~AttentionCoordinator() = default;

bool AttentionCoordinator::isSnoozed() const
{
    // A lapsed snooze stays in m_snoozedUntil, so its time must be compared and not just its
    // presence.
    return m_snoozedUntil && *m_snoozedUntil > m_clock.monotonic();
}

void AttentionCoordinator::handleAlert(AlertSignal signal)
{
    switch (signal) {
    case AlertSignal::attention:
        startLadder();
        break;
    case AlertSignal::doneFlash:
        flashDone();
        break;
    case AlertSignal::cleared:
        settle(settleDelay);
        break;
    case AlertSignal::sessionStarted:
        // Snooze and a terminal in front do not silence a new session; the panel is not touched.
        if (!isScreenLocked() && !isPrivacyActive() && m_sound)
            m_sound->play(SoundEvent::start);
        break;
    }
}

bool AttentionCoordinator::announceUsageWarning(const std::string& windowID)
{
    if (isSnoozed() || isScreenLocked() || isPrivacyActive())
        return false;
    Log::debug("attention", "usage warning for " + windowID);
    if (m_sound)
        m_sound->play(SoundEvent::done);
    // The usage peek runs on its own timer, so it neither cancels the ladder nor is cancelled by
    // it. beginPeek still enforces the spacing and starts only from a collapsed panel.
    if (beginPeek())
        m_usagePeek = ScheduledTimer(
            m_scheduler, m_scheduler.schedule(scaled(peekSeconds, shortestSleep), [this] { endPeek(); }));
    return true;
}

void AttentionCoordinator::setTextEntryActive(bool active)
{
    if (active) {
        // Only the first field to open acts; nested ones just raise the count.
        if (m_textEntries++ > 0)
            return;
        Log::debug("attention", "text entry began");
        Q_EMIT textEntryActiveChanged();
        // The ladder is cleared so that no later peek or collapse undoes the expanded panel while
        // the user types.
        clearLadder();
        setPresentation(PanelPresentation::expanded);
        return;
    }
    // An end with no field open is ignored, keeping the count from going negative. Only the last
    // field to close emits and may settle.
    if (m_textEntries == 0 || --m_textEntries > 0)
        return;
    Log::debug("attention", "text entry ended");
    Q_EMIT textEntryActiveChanged();
    if (!needsAttention())
        settle(settleDelay);
}

void AttentionCoordinator::noteUserLooked()
{
    // With no task stored, a look leaves the presentation as it is.
    if (!m_ladderStored)
        return;
    clearLadder();
    setPresentation(PanelPresentation::collapsed);
}

void AttentionCoordinator::snooze()
{
    clearLadder();
    // Each snooze counts from now, so a second snooze restarts the full fifteen minutes.
    m_snoozedUntil = m_clock.monotonic() + snoozeLength;
    // A lapsed snooze stays stored and simply stops counting: nothing is announced when it lapses,
    // only the views are told, so the bar stops showing it.
    m_snoozeEnd = ScheduledTimer(
        m_scheduler, m_scheduler.schedule(snoozeLength, [this] { Q_EMIT snoozedUntilChanged(); }));
    Log::debug("attention", "snoozed for 15m");
    Q_EMIT snoozedUntilChanged();
    setPresentation(PanelPresentation::collapsed);
}

void AttentionCoordinator::cancelSnooze()
{
    // Only a running snooze is cancelled; a lapsed one stays stored and nothing is restarted.
    if (!isSnoozed())
        return;
    m_snoozeEnd.cancel();
    m_snoozedUntil.reset();
    Q_EMIT snoozedUntilChanged();
    // A request still waiting after the snooze is announced now, through a fresh ladder.
    if (needsAttention())
        startLadder();
}

void AttentionCoordinator::privacyModeDidTurnOff()
{
    if (!isSnoozed() && needsAttention())
        startLadder();
}

void AttentionCoordinator::startLadder()
{
    // No ladder starts while snoozed; cancelSnooze starts one later if attention is still needed.
    if (isSnoozed())
        return;
    cancelLadder();
    m_ladderStored = true;
    // The alert time is taken before any lookup, so the steps count from the alert and not from
    // when the terminal answered.
    const Clock::Monotonic raisedAt = m_clock.monotonic();
    m_probes.idle.refresh();
    const std::uint64_t generation = m_ladderGeneration;
    // The lookup may answer after another cancel; the captured generation turns the call into
    // nothing then.
    auto run = [this, generation, raisedAt] {
        if (generation == m_ladderGeneration)
            runLadder(raisedAt);
    };
    // Whether the terminal is in front is asked of a kept answer; a session not looked up yet is
    // looked up first, off the main thread, and the ladder starts when the answer is there.
    const auto session = m_store.attentionSession();
    // Only a known owner PID without a cached answer needs the lookup off the main thread.
    // Otherwise the chain goes straight on.
    if (session && session->terminal.ownerPID && !m_probes.terminals.cached(*session->terminal.ownerPID))
        m_probes.terminals.lookUp(*session->terminal.ownerPID, session->terminal.env, this,
                                  [this, run] { whenTabKnown(run); });
    else
        whenTabKnown(run);
}

void AttentionCoordinator::whenTabKnown(Continuation next)
{
    const auto session = m_store.attentionSession();
    // The tab matters only when the session's window is in front, so otherwise the continuation
    // runs at once.
    if (!session || !isSessionWindowFrontmost()) {
        next();
        return;
    }
    const std::uint64_t generation = m_ladderGeneration;
    m_probes.terminals.lookUpTab(*session->terminal.ownerPID, session->terminal.env, this,
                                 [this, generation, next = std::move(next)] {
                                     if (generation == m_ladderGeneration)
                                         next();
                                 });
}

void AttentionCoordinator::runLadder(Clock::Monotonic raisedAt)
{
    // Suppressed cases skip the sound and the open but still schedule the steps, and each step
    // checks these conditions again when it falls due.
    if (isSessionTerminalFrontmost() || isScreenLocked() || isPrivacyActive()) {
        setPresentation(PanelPresentation::collapsed);
        ladderStep(raisedAt, 0);
        return;
    }
    const bool opens = opensOnAttention();
    playAttentionSound();
    if (!opens) {
        setPresentation(PanelPresentation::collapsed);
        ladderStep(raisedAt, 0);
        return;
    }
    setPresentation(PanelPresentation::expanded);
    // The panel stays expanded for 8 scaled seconds and then collapses. Step 0 is still timed from
    // raisedAt, so this open counts toward its 60 s.
    sleep(scaled(firstOpenSeconds, shortestSleep), [this, raisedAt] {
        setPresentation(PanelPresentation::collapsed);
        ladderStep(raisedAt, 0);
    });
}

// The steps count from the alert, so after a long absence the later ones fall due at once and the
// peek spacing lets only the first of them show.
void AttentionCoordinator::ladderStep(Clock::Monotonic raisedAt, std::size_t step)
{
    // After the third step the ladder ends, and the task stays stored until it is cleared.
    if (step >= ladderSteps.size())
        return;
    auto test = [this, raisedAt, step] {
        // Once no session needs attention the chain stops and no further step is scheduled.
        if (!needsAttention())
            return;
        waitForUserToReturn([this, raisedAt, step] {
            whenTabKnown([this, raisedAt, step] {
                if (beginPeek())
                    sleep(scaled(peekSeconds, shortestSleep), [this, raisedAt, step] {
                        endPeek();
                        ladderStep(raisedAt, step + 1);
                    });
                else
                    ladderStep(raisedAt, step + 1);
            });
        });
    };
    // Suppose the user is away until 1000 s. Step 0 peeks at 1000 s, and 1.2 s later step 1 is
    // overdue and runs at once, but its peek falls within the 30 s spacing and is refused. Step 2
    // goes the same way.
    const auto target = raisedAt + scaled(ladderSteps[step]);
    const auto now = m_clock.monotonic();
    // The remaining wait is rounded up to whole milliseconds, so the timer never fires before the
    // target.
    if (target > now)
        sleep(std::chrono::ceil<milliseconds>(target - now), test);
    else
        test();
}

void AttentionCoordinator::waitForUserToReturn(Continuation next)
{
    // While idle time exceeds 120 s the check repeats every 5 s, refreshing the idle probe before
    // each wait. The wait runs on m_ladder, so a cancel ends it too.
    if (m_probes.idle.seconds() <= awaySeconds) {
        next();
        return;
    }
    m_probes.idle.refresh();
    sleep(awayRecheck, [this, next = std::move(next)]() mutable { waitForUserToReturn(std::move(next)); });
}

bool AttentionCoordinator::beginPeek()
{
    if (!opensOnAttention() || isSnoozed() || isSessionTerminalFrontmost() || isScreenLocked() ||
        isPrivacyActive())
        return false;
    const auto now = m_clock.monotonic();
    if (m_lastPeekAt && now - *m_lastPeekAt < scaled(peekSpacingSeconds))
        return false;
    // A panel that is already expanded or peeking is left alone, and the spacing timestamp is not
    // used up.
    if (m_presentation != PanelPresentation::collapsed)
        return false;
    m_lastPeekAt = now;
    setPresentation(PanelPresentation::peeking);
    return true;
}

void AttentionCoordinator::endPeek()
{
    // Only a peek is collapsed, so an expansion set in the meantime, by text entry or a done
    // flash, outlives the peek's end.
    if (m_presentation == PanelPresentation::peeking)
        setPresentation(PanelPresentation::collapsed);
}

// A finished session never interrupts one that still waits for the user.
void AttentionCoordinator::flashDone()
{
    if (needsAttention() || isSnoozed() || isScreenLocked() || isPrivacyActive())
        return;
    if (m_sound)
        m_sound->play(SoundEvent::done);
    // With opening off the sound still plays, but the running ladder is left as it is.
    if (!opensOnAttention())
        return;
    // The flash replaces any running ladder and stays stored after its 6 s, so noteUserLooked can
    // still clear it.
    cancelLadder();
    m_ladderStored = true;
    setPresentation(PanelPresentation::expanded);
    sleep(doneFlashLength, [this] { setPresentation(PanelPresentation::collapsed); });
}

void AttentionCoordinator::settle(std::chrono::milliseconds delay)
{
    cancelLadder();
    m_ladderStored = true;
    // After the delay the panel collapses only if no session still needs attention.
    sleep(delay, [this] {
        if (!needsAttention())
            setPresentation(PanelPresentation::collapsed);
    });
}

void AttentionCoordinator::playAttentionSound()
{
    const auto session = m_store.attentionSession();
    if (!session || !m_sound)
        return;
    // Sessions in other states get no attention sound.
    if (session->status.is<SessionStatus::NeedsPermission>())
        m_sound->play(SoundEvent::permission);
    else if (session->status.is<SessionStatus::WaitingForInput>())
        m_sound->play(SoundEvent::question);
}

bool AttentionCoordinator::opensOnAttention() const
{
    return StoredSettings::opensOnAttention.read(m_defaults);
}

// The session's own window must be in front, not just any window of its terminal: a terminal
// that runs all its windows in one process shows other sessions in its other windows. A session
// whose terminal or window is unknown never counts as in front, so its alert is never suppressed.
bool AttentionCoordinator::isSessionWindowFrontmost() const
{
    const auto session = m_store.attentionSession();
    if (!session || !session->terminal.ownerPID)
        return false;
    const auto owner = *session->terminal.ownerPID;
    const auto cached = m_probes.terminals.cached(owner);
    // An owner that was looked up with no terminal found counts the same as one not looked up yet.
    if (!cached || !*cached) {
        Log::debug("attention", "no terminal binding for " + folderName(session->cwd) + ", cannot suppress");
        return false;
    }
    const RunningApp& app = **cached;
    const auto window = m_probes.terminals.cachedWindow(owner);
    const auto front = m_probes.frontmost.frontmostPid();
    const auto frontWindow = m_probes.frontmost.frontmostWindow();
    // Both the process and the window must match, and an unknown window never matches.
    const bool inFront = front && *front == app.pid && window && frontWindow == window;
    Log::debug("attention", "session terminal=" + app.localizedName.value_or(app.identifier) +
                                " frontmost=" + (front ? std::to_string(*front) : "?") +
                                " window=" + (window ? std::to_string(*window) : "?") +
                                " in front=" + (inFront ? "true" : "false"));
    return inFront;
}

// In the session's window, the tab in front must be the session's where the terminal tells it.
bool AttentionCoordinator::isSessionTerminalFrontmost() const
{
    if (!isSessionWindowFrontmost())
        return false;
    // isSessionWindowFrontmost returns true only for a session with an owner PID, which this
    // dereference relies on.
    const bool otherTab = m_probes.terminals.cachedOtherTab(*m_store.attentionSession()->terminal.ownerPID);
    Log::debug("attention", std::string("another tab in front=") + (otherTab ? "true" : "false"));
    return !otherTab;
}

bool AttentionCoordinator::isScreenLocked() const
{
    return m_probes.screenLock.isScreenLocked();
}

bool AttentionCoordinator::isPrivacyActive() const
{
    return m_privacy && m_privacy->isActive();
}

bool AttentionCoordinator::needsAttention() const
{
    return m_store.hasAttention();
}

void AttentionCoordinator::setPresentation(PanelPresentation presentation)
{
    // An equal value emits nothing, so overlapping paths that collapse the panel cause only one
    // signal.
    if (m_presentation == presentation)
        return;
    m_presentation = presentation;
    Q_EMIT desiredPresentationChanged();
}

std::chrono::milliseconds AttentionCoordinator::scaled(double seconds, double atLeast) const
{
    // At scale 0.5 the 60 s step becomes 30000 ms; adding half before truncating rounds to the
    // nearest millisecond.
    const double value = std::max(seconds * m_timeScale, atLeast);
    return milliseconds(static_cast<std::int64_t>(value * 1000.0 + 0.5));
}

void AttentionCoordinator::cancelLadder()
{
    m_ladder.cancel();
    // The raised generation makes the scheduled callbacks and pending lookups of the old task see
    // a mismatch and return.
    ++m_ladderGeneration;
}

void AttentionCoordinator::clearLadder()
{
    cancelLadder();
    m_ladderStored = false;
}

// Every wake-up checks that its task is still the current one, so a cancelled task never changes
// the presentation that a newer one set.
void AttentionCoordinator::sleep(std::chrono::milliseconds delay, Continuation next)
{
    // The generation is captured when the sleep is scheduled, so a cancel before the wake-up keeps
    // next from running. Assigning m_ladder replaces the one stored task.
    const std::uint64_t generation = m_ladderGeneration;
    m_ladder =
        ScheduledTimer(m_scheduler, m_scheduler.schedule(delay, [this, generation, next = std::move(next)] {
            if (generation == m_ladderGeneration)
                next();
        }));
}

} // namespace velquist
