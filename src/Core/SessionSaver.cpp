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
                           const std::map<std::string, Session>& sessions)
    : m_clock(clock), m_scheduler(scheduler), m_sessions(sessions),
      m_ownPool(saves ? nullptr : ownSavePool()), m_file(std::move(file), saves ? *saves : *m_ownPool)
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
}

void SessionSaver::disable()
{
    m_disabled = true;
    m_timer.cancel();
    // A save still queued on the pool would bring the file back.
    m_file.discard();
}

// The table and the copies are both in id order: one walk through the two finds each session's
// copy, and a copy of a session touched, or of one that went, is replaced or dropped. Only the
// sessions touched are read: comparing each with its copy would read every text of the table.
SessionSnapshot SessionSaver::snapshot()
{
    SessionSnapshot persisted;
    persisted.reserve(m_sessions.size());
    auto copy = m_savedCopies.begin();
    for (const auto& [id, session] : m_sessions) {
        if (!isPersisted(id))
            continue;
        while (copy != m_savedCopies.end() && copy->first < id)
            copy = m_savedCopies.erase(copy);
        if (copy == m_savedCopies.end() || copy->first != id)
            copy = m_savedCopies.emplace_hint(copy, id, nullptr);
        if (!copy->second || m_touched.contains(&session))
            copy->second = std::make_shared<const Session>(session);
        persisted.push_back(copy->second);
        ++copy;
    }
    m_savedCopies.erase(copy, m_savedCopies.end());
    m_touched.clear();
    return persisted;
}

void SessionSaver::saveNow()
{
    if (m_disabled)
        return;
    m_timer.cancel();
    m_unsavedSince.reset();
    m_file.write(snapshot());
}

// Only the copy is made here; the file encodes and writes it on the pool.
void SessionSaver::saveInBackground()
{
    if (m_disabled)
        return;
    m_unsavedSince.reset();
    m_file.writeInBackground(snapshot());
}

} // namespace velquist
