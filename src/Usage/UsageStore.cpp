/*
 * Drives the usage reading. `start` and the repeating timer call `refresh`, which picks the chosen
 * account's source and hands it a callback; that callback reaches `complete` only while the shared
 * `m_alive` flag still holds. `complete` keeps the quota or applies the error, frees the source
 * and runs a reading left waiting. Three pieces of state keep stale outcomes out: `m_fetch` marks
 * this run's fetch in flight, `m_generation` is bumped by `stop` and `setProvider` so an older
 * run's outcome is ignored, and `m_busySources` holds a source until its own fetch lands. The
 * setters emit their signals only on a real change.
 */
#include "Usage/UsageStore.h"

#include "Core/StoredSettings.h"
#include "Platform/UserDefaults.h"
#include "Shared/Log.h"
#include "Usage/UsageSource.h"

#include <QDateTime>
#include <algorithm>
#include <limits>
#include <memory>

namespace velquist {

namespace {

// Trims trailing zeros, then a lone point: std::to_string(120.0) gives "120.000000", which becomes
// "120." and then "120"; 2.5 gives "2.5".
std::string formatted(double value)
{
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.'))
        text.pop_back();
    return text;
}

// "rateLimited(120)", "http(403)", "transport", for traces.
std::string describe(const UsageError& error)
{
    switch (error.kind) {
    case UsageError::Kind::rateLimited:
        return error.retryAfter ? "rateLimited(" + formatted(*error.retryAfter) + ")" : "rateLimited";
    case UsageError::Kind::http:
        return "http(" + std::to_string(error.status) + ")";
    case UsageError::Kind::notAuthenticated:
        return "notAuthenticated";
    case UsageError::Kind::loginExpired:
        return "loginExpired";
    case UsageError::Kind::missingProfileScope:
        return "missingProfileScope";
    case UsageError::Kind::transport:
        // Transport falls out of the switch to the shared return, as does any kind the cases do
        // not list.
        break;
    }
    return "transport";
}

} // namespace

// Any stored provider other than exactly "codex" selects claude.
UsageStore::UsageStore(Clock& clock, Scheduler& scheduler, UserDefaults& defaults, UsageSource& claude,
                       UsageSource& codex, QObject* parent)
    : QObject(parent), m_clock(clock), m_scheduler(scheduler), m_defaults(defaults), m_claude(claude),
      m_codex(codex),
      m_provider(StoredSettings::usageProvider.stored(defaults) == "codex" ? UsageProvider::codex
                                                                           : UsageProvider::claude),
      m_enabled(StoredSettings::usageEnabled.read(defaults)),
      m_alertThreshold(StoredSettings::usageAlertThreshold.read(defaults))
{
}

UsageStore::~UsageStore()
{
    *m_alive = false;
}

std::string_view UsageStore::toString(UsageProvider provider)
{
    return provider == UsageProvider::codex ? "codex" : "claude";
}

UsageSource& UsageStore::source(UsageProvider provider) const
{
    return provider == UsageProvider::codex ? m_codex : m_claude;
}

void UsageStore::start()
{
    if (!m_enabled)
        return;
    // Stopping first cancels a previous timer and bumps the generation, so a second start neither
    // leaves two timers nor keeps the earlier run's outcome.
    stop();
    m_timer =
        ScheduledTimer(m_scheduler, m_scheduler.scheduleRepeating(kRefreshInterval, [this] { refresh(); }));
    // Reads at once rather than after the first five-minute interval.
    refresh();
}

void UsageStore::stop()
{
    m_timer.cancel();
    m_fetch = 0;
    m_refreshWaiting = false;
    ++m_generation;
}

void UsageStore::refresh()
{
    if (!m_enabled)
        return;
    // A cool-down that has passed stays set until the next success clears it, but it no longer
    // blocks.
    if (m_cooldownUntil && *m_cooldownUntil > m_clock.now())
        return;
    if (m_fetch != 0)
        return;
    UsageSource* const asked = &source(m_provider);
    // Raised before the busy check, so a reading left waiting also shows as refreshing; `complete`
    // lowers it only when nothing is in flight or waiting.
    setRefreshing(true);
    // A fetch of an earlier run may still be out on this source; a second must not overlap it, so
    // this one runs as soon as that one lands.
    if (m_busySources.contains(asked)) {
        m_refreshWaiting = true;
        return;
    }
    m_busySources.insert(asked);
    // Fetch ids start at 1, so 0 can mean that none is in flight.
    const std::uint64_t fetch = m_nextFetch++;
    const std::uint64_t generation = m_generation;
    m_fetch = fetch;
    std::weak_ptr<bool> alive = m_alive;
    asked->fetch([this, alive, fetch, generation, asked](UsageResult<QuotaData> outcome) {
        if (const auto live = alive.lock(); live && *live)
            complete(fetch, generation, asked, std::move(outcome));
    });
}

void UsageStore::complete(std::uint64_t fetch, std::uint64_t generation, UsageSource* asked,
                          UsageResult<QuotaData> outcome)
{
    // The source is freed whatever the generation: its fetch is over even when its outcome is
    // dropped.
    m_busySources.erase(asked);
    if (generation == m_generation) {
        if (auto* data = std::get_if<QuotaData>(&outcome)) {
            setQuota(*data);
            setError(std::nullopt);
            // A success lifts any cool-down at once.
            m_cooldownUntil.reset();
            checkThresholds(*data);
        } else {
            apply(std::get<UsageError>(outcome));
        }
    }
    // Only this fetch's own handle is let go: a newer fetch may be in flight already.
    if (m_fetch == fetch)
        m_fetch = 0;
    // Only a landing on the chosen account's source releases the wait. The `refresh` it runs sets
    // `m_fetch` again, so the check below keeps the refreshing state on.
    if (m_refreshWaiting && asked == &source(m_provider)) {
        m_refreshWaiting = false;
        refresh();
    }
    if (m_fetch == 0 && !m_refreshWaiting)
        setRefreshing(false);
}

void UsageStore::apply(const UsageError& error)
{
    setError(error);
    if (error.kind == UsageError::Kind::rateLimited) {
        // With retryAfter 120 the cool-down ends 120 s from now; without one it is 900 s, fifteen
        // minutes.
        const double seconds = error.retryAfter.value_or(kDefaultCooldownSeconds);
        m_cooldownUntil = m_clock.now() + std::chrono::duration_cast<Clock::WallTime::duration>(
                                              std::chrono::duration<double>(seconds));
        Log::debug("usage",
                   "rate limited, backing off until " +
                       QDateTime::fromSecsSinceEpoch(std::chrono::duration_cast<std::chrono::seconds>(
                                                         m_cooldownUntil->time_since_epoch())
                                                         .count())
                           .toString(Qt::ISODate)
                           .toStdString());
    }
    Log::debug("usage", "fetch failed (" + describe(error) + ")");
}

void UsageStore::checkThresholds(const QuotaData& data)
{
    // A threshold above 100 returns before any window is looked at, leaving the warned set as it
    // was.
    if (m_alertThreshold > 100)
        return;
    for (const QuotaWindow& window : data.windows) {
        // The negated comparison counts a NaN percent as below. A window below the threshold loses
        // its warning, so its next crossing warns again.
        if (!(window.usagePercent >= static_cast<double>(m_alertThreshold))) {
            m_warned.erase(window.id);
            continue;
        }
        // With threshold 80, readings of 85 then 90 warn once; a reading of 70 clears the warning,
        // and a later 82 warns again.
        if (!m_warned.insert(window.id).second)
            continue;
        Log::debug("usage", window.id + " crossed " + formatted(m_alertThreshold) + "%");
        // A warning the callback reports as not delivered is forgotten, so the next reading still
        // at the threshold offers it again.
        if (onThresholdCrossed && !onThresholdCrossed(window))
            m_warned.erase(window.id);
    }
}

void UsageStore::setProvider(UsageProvider provider)
{
    if (provider == m_provider)
        return;
    m_provider = provider;
    StoredSettings::usageProvider.write(m_defaults, std::string(toString(provider)));
    // The old account's reading goes before anyone hears of the new account, so no view shows it
    // under the new name.
    const bool hadQuota = m_quota.has_value();
    // Reset directly rather than through `setQuota`, so that `quotaChanged` fires only if there
    // was a reading, while `readingChanged` always fires because the account changed.
    m_quota.reset();
    Q_EMIT providerChanged();
    if (hadQuota)
        Q_EMIT quotaChanged();
    Q_EMIT readingChanged();
    setError(std::nullopt);
    m_warned.clear();
    m_cooldownUntil.reset();
    // The previous account's reading in flight would stand under the new one: drop it, and read
    // the new account at once.
    m_fetch = 0;
    m_refreshWaiting = false;
    // The old source stays in `m_busySources` until its fetch lands; the new source is not blocked
    // by it.
    ++m_generation;
    refresh();
}

void UsageStore::setEnabled(bool enabled)
{
    StoredSettings::usageEnabled.write(m_defaults, enabled);
    // The signals follow a real change only, but the store is started or stopped either way.
    if (enabled != m_enabled) {
        m_enabled = enabled;
        Q_EMIT isEnabledChanged();
        Q_EMIT readingChanged();
    }
    if (enabled)
        start();
    else
        stop();
}

void UsageStore::setAlertThreshold(int threshold)
{
    StoredSettings::usageAlertThreshold.write(m_defaults, threshold);
    // No reading is taken here; the new threshold applies from the next reading.
    if (threshold != m_alertThreshold) {
        m_alertThreshold = threshold;
        Q_EMIT alertThresholdChanged();
    }
}

void UsageStore::setQuota(std::optional<QuotaData> quota)
{
    // An identical reading emits nothing.
    if (quota == m_quota)
        return;
    m_quota = std::move(quota);
    Q_EMIT quotaChanged();
    Q_EMIT readingChanged();
}

void UsageStore::setError(std::optional<UsageError> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void UsageStore::setRefreshing(bool refreshing)
{
    if (refreshing == m_refreshing)
        return;
    m_refreshing = refreshing;
    Q_EMIT isRefreshingChanged();
}

} // namespace velquist
