/*
 * Reads the saved sessions back and writes them whole, on the caller's thread or as a pool task.
 * Each write takes a higher generation from m_generation, and writePending writes only if that
 * generation beats the newest one written, so a slower older write never lands over a newer one.
 * Background writes wait in State::pending. A task takes whatever is pending and counts itself in
 * `writing`, and flush and discard wait on `idle` until that count is zero. Tasks hold State by
 * shared pointer, so a queued task that runs after the file object is gone still finds it.
 */
#include "Core/SessionFile.h"

#include "Shared/FileUtil.h"
#include "Shared/Json.h"
#include "Shared/Log.h"

#include <QThreadPool>

namespace velquist {

namespace {

std::string encodeSessions(const SessionSnapshot& sessions)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& session : sessions)
        array.push_back(session->toJson());
    return Json::dump(array);
}

} // namespace

SessionFile::SessionFile(std::filesystem::path path, QThreadPool& pool)
    : m_state(std::make_shared<State>(std::move(path))), m_pool(pool)
{
}

SessionFile::~SessionFile()
{
    flush();
}

const std::filesystem::path& SessionFile::path() const
{
    return m_state->file.path();
}

std::vector<Session> SessionFile::load()
{
    std::vector<Session> sessions;
    const FileRead read = FileUtil::read(path(), 64 * 1024 * 1024);
    // A missing file is an empty table, not an error.
    if (read.status == FileRead::Status::missing)
        return sessions;
    // A failed read and bytes that are not a JSON array are handled the same way.
    const auto parsed = read.ok() ? Json::parse(read.bytes) : std::nullopt;
    if (!parsed || !parsed->is_array()) {
        // Keep the user's file: the next write must not go over what we could not read.
        std::lock_guard lock(m_state->mutex);
        m_state->file.keepOriginal();
        Log::debug("store", "sessions file unreadable; it will be kept aside");
        return sessions;
    }
    for (const auto& record : *parsed) {
        auto decoded = Session::fromJson(record);
        if (!decoded) {
            // The next write would drop it for good: the file that holds it goes aside first.
            Log::debug("store", "skipping a saved session: " + decoded.error.describe());
            std::lock_guard lock(m_state->mutex);
            m_state->file.keepOriginal();
            continue;
        }
        sessions.push_back(std::move(*decoded.value));
    }
    return sessions;
}

void SessionFile::writePending(State& state, Pending pending)
{
    // Encoding happens outside the lock, and the generation check under it. Example: a background
    // write of generation 3 that finishes after a direct write of generation 4 finds `written` at
    // 4 and drops its bytes.
    const std::string bytes = encodeSessions(pending.sessions);
    std::lock_guard lock(state.mutex);
    if (pending.generation > state.written) {
        state.file.write(bytes);
        state.written = pending.generation;
    }
}

void SessionFile::write(SessionSnapshot sessions)
{
    const std::uint64_t generation = ++m_generation;
    {
        // A pending write is older than this one and would be dropped anyway.
        std::lock_guard lock(m_state->mutex);
        m_state->pending.reset();
    }
    writePending(*m_state, Pending{generation, std::move(sessions)});
}

void SessionFile::writeInBackground(SessionSnapshot sessions)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->pending = Pending{++m_generation, std::move(sessions)};
    }
    // The task holds its own shared pointer to the state.
    m_pool.start([state = m_state] {
        std::optional<Pending> pending;
        {
            std::lock_guard lock(state->mutex);
            // A later task or flush already took the pending write, so there is nothing left for
            // this one.
            if (!state->pending)
                return;
            pending.swap(state->pending);
            // The task is counted under the same lock that takes the pending write, so flush never
            // sees zero writers between the take and the write.
            ++state->writing;
        }
        writePending(*state, std::move(*pending));
        std::lock_guard lock(state->mutex);
        if (--state->writing == 0)
            state->idle.notify_all();
    });
}

void SessionFile::flush()
{
    std::optional<Pending> pending;
    {
        std::lock_guard lock(m_state->mutex);
        pending.swap(m_state->pending);
    }
    if (pending)
        writePending(*m_state, std::move(*pending));
    std::unique_lock lock(m_state->mutex);
    // Also covers a task that took its write before this call swapped out the pending one.
    m_state->idle.wait(lock, [this] { return m_state->writing == 0; });
}

void SessionFile::discard()
{
    std::unique_lock lock(m_state->mutex);
    m_state->pending.reset();
    // A task already past its take still writes; this only waits for it to finish.
    m_state->idle.wait(lock, [this] { return m_state->writing == 0; });
}

} // namespace velquist
