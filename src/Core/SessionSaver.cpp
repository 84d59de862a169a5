#include "Core/SessionSaver.h"

#include <QThreadPool>
#include <algorithm>
#include <array>
#include <string_view>

namespace velquist {

namespace {

constexpr std::array<std::string_view, 4> kNeverSaved = {"debug-", "detected:", "opencode:", "intro-"};

std::unique_ptr<QThreadPool> ownSavePool()
{
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(1);
    return pool;
}

} // namespace

SessionSaver::SessionSaver(Clock& clock, Scheduler& scheduler, std::filesystem::path file, QThreadPool* saves,
                           const std::map<std::string, Session>& sessions, std::chrono::milliseconds copyTurn)
    : m_clock(clock), m_scheduler(scheduler), m_sessions(sessions),
      m_ownPool(saves ? nullptr : ownSavePool()), m_file(std::move(file), saves ? *saves : *m_ownPool),
      m_copyTurn(copyTurn)
{
}

SessionSaver::~SessionSaver() = default;

bool SessionSaver::isPersisted(const std::string& id)
{
    return std::none_of(kNeverSaved.begin(), kNeverSaved.end(),
                        [&](std::string_view prefix) { return id.starts_with(prefix); });
}

void SessionSaver::changed()
{
    if (m_disabled)
        return;
    const auto now = m_clock.monotonic();
    if (!m_unsavedSince)
        m_unsavedSince = now;
    m_lastChange = now;
    // A running timer looks again when it fires: a steady stream of changes costs no timer each.
    if (!m_timer.isActive())
        arm(now);
}

// A quiet second after the last change, but never later than the longest delay after the first
// change not yet saved, however steadily changes come.
Clock::Monotonic SessionSaver::saveDue() const
{
    return std::min(m_lastChange + kSaveDelay, *m_unsavedSince + kMaxSaveDelay);
}

void SessionSaver::arm(Clock::Monotonic now)
{
    const auto delay = std::max(std::chrono::ceil<std::chrono::milliseconds>(saveDue() - now),
                                std::chrono::milliseconds::zero());
    m_timer = ScheduledTimer(m_scheduler, m_scheduler.schedule(delay, [this] {
        m_timer = ScheduledTimer();
        const auto now = m_clock.monotonic();
        if (m_unsavedSince && now < saveDue()) {
            arm(now);
            return;
        }
        saveInBackground();
    }));
}

void SessionSaver::cancelPending()
{
    m_timer.cancel();
    m_unsavedSince.reset();
    stopCopying();
}

void SessionSaver::disable()
{
    m_disabled = true;
    m_timer.cancel();
    stopCopying();
    // A save still queued on the pool would bring the file back.
    m_file.discard();
}

// What was touched before the copying began is the copying's to copy; what is touched from then on
// is the next save's.
void SessionSaver::startCopying()
{
    m_copying.emplace();
    m_copying->sessions.reserve(m_sessions.size());
    m_copying->touched.swap(m_touched);
}

void SessionSaver::stopCopying()
{
    if (!m_copying)
        return;
    m_nextTurn.cancel();
    m_touched.merge(m_copying->touched);
    m_copying.reset();
}

// The table and the copies are both in id order: one walk through the two finds each session's
// copy, and a copy of a session touched, or of one that went, is replaced or dropped. Only the
// sessions touched are read: comparing each with its copy would read every text of the table. A
// walk cut short goes on after the last id it looked at, whatever came or went meanwhile: a copy
// dropped or a session missed behind it is due in the next save.
bool SessionSaver::copySome(std::optional<std::chrono::milliseconds> turn)
{
    Copying& copying = *m_copying;
    auto session = copying.after ? m_sessions.upper_bound(*copying.after) : m_sessions.begin();
    auto copy = copying.after ? m_savedCopies.upper_bound(*copying.after) : m_savedCopies.begin();
    const auto started = m_clock.monotonic();
    for (bool first = true; session != m_sessions.end(); ++session, first = false) {
        if (turn && !first && m_clock.monotonic() - started >= *turn) {
            copying.after = std::prev(session)->first;
            return false;
        }
        const auto& [id, current] = *session;
        if (!isPersisted(id))
            continue;
        while (copy != m_savedCopies.end() && copy->first < id)
            copy = m_savedCopies.erase(copy);
        if (copy == m_savedCopies.end() || copy->first != id)
            copy = m_savedCopies.emplace_hint(copy, id, nullptr);
        if (!copy->second || copying.touched.contains(&current) || m_touched.contains(&current))
            copy->second = std::make_shared<const Session>(current);
        copying.sessions.push_back(copy->second);
        ++copy;
    }
    m_savedCopies.erase(copy, m_savedCopies.end());
    return true;
}

void SessionSaver::saveNow()
{
    if (m_disabled)
        return;
    m_timer.cancel();
    m_unsavedSince.reset();
    stopCopying();
    startCopying();
    copySome(std::nullopt);
    SessionSnapshot sessions = std::move(m_copying->sessions);
    m_copying.reset();
    m_file.write(std::move(sessions));
}

// Only the copies are made here, a turn at a time; the file encodes and writes them on the pool.
void SessionSaver::saveInBackground()
{
    // A save still copying saves again once it is done, changes having come meanwhile.
    if (m_disabled || m_copying)
        return;
    m_unsavedSince.reset();
    startCopying();
    copyTurn();
}

void SessionSaver::copyTurn()
{
    if (!copySome(m_copyTurn)) {
        m_nextTurn = ScheduledTimer(m_scheduler, m_scheduler.schedule(kCopyPause, [this] {
            m_nextTurn = ScheduledTimer();
            copyTurn();
        }));
        return;
    }
    m_file.writeInBackground(std::move(m_copying->sessions));
    m_copying.reset();
    // What changed while it copied is due in a save of its own.
    if (m_unsavedSince && !m_timer.isActive())
        arm(m_clock.monotonic());
}

} // namespace velquist
