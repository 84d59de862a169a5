/*
 * Fetches account usage in three stages. readLocal reads the credentials file, an optional version
 * lookup and the global configuration on a worker thread. Back on the provider's thread it checks
 * the token, then either schedules one reread or hands the result to send. send issues one GET
 * with a bearer token, a time-out timer and a guard on body size. finish maps the HTTP outcome to
 * a UsageError, or decodes the body on a worker into QuotaData. The static helpers hold no state;
 * errors and data both leave through the same Completion.
 */
#include "Usage/ClaudeUsageProvider.h"

#include "Platform/Clock.h"
#include "Platform/WorkerTask.h"
#include "Shared/FileUtil.h"
#include "Shared/Json.h"
#include "Shared/Log.h"
#include "Usage/ClaudeUsageResponse.h"
#include "Usage/UsageText.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimeZone>
#include <algorithm>
#include <memory>

namespace velquist {

namespace {

// Upper bound in bytes handed to FileUtil::read for the credentials file: 1 << 20 is 1,048,576.
constexpr std::size_t kCredentialsLimit = 1 << 20;
// Claude Code's global configuration holds its project history and grows large.
constexpr std::size_t kGlobalConfigLimit = 64 << 20;
// Used in the User-Agent when Options::claudeVersion is unset or yields nothing.
constexpr const char* kFallbackVersion = "2.0.0";

// Thrown inside decoding when a present field has the wrong type.
struct Mismatch
{
};

// Reads one optional member with a strict type. Absent or null gives nullopt, and a present value
// of the wrong type throws Mismatch so the caller can reject the whole object. Only three Value
// types are handled: std::string, std::int64_t, and, in the final branch, a vector of strings.
template <typename Value> std::optional<Value> field(const nlohmann::json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if constexpr (std::is_same_v<Value, std::string>) {
        if (!found->is_string())
            throw Mismatch{};
    } else if constexpr (std::is_same_v<Value, std::int64_t>) {
        // is_number_integer rejects 1.5 for expiresAt but accepts both signed and unsigned
        // integers.
        if (!found->is_number_integer())
            throw Mismatch{};
    } else {
        // An empty array passes, because all_of over no elements is true, and yields an empty
        // scope list.
        if (!found->is_array() ||
            !std::all_of(found->begin(), found->end(), [](const auto& e) { return e.is_string(); }))
            throw Mismatch{};
    }
    return found->get<Value>();
}

// A non-object, or any single mistyped field, yields nullopt. Absent fields just stay empty, so an
// object with none of the keys still gives an OAuth whose members are all empty.
std::optional<ClaudeUsageProvider::OAuth> oauthFrom(const nlohmann::json& object)
{
    if (!object.is_object())
        return std::nullopt;
    try {
        return ClaudeUsageProvider::OAuth{
            field<std::string>(object, "accessToken"), field<std::string>(object, "refreshToken"),
            field<std::int64_t>(object, "expiresAt"), field<std::vector<std::string>>(object, "scopes"),
            field<std::string>(object, "subscriptionType")};
    } catch (const Mismatch&) {
        return std::nullopt;
    }
}

} // namespace

// What a fetch learns from this machine before it asks the endpoint; read on a worker.
struct ClaudeUsageProvider::Local
{
    // The credentials file exists and was read, but did not decode: perhaps caught mid-rewrite.
    bool undecodable = false;
    std::optional<OAuth> oauth;
    std::string version = kFallbackVersion;
    std::optional<std::string> plan;
};

ClaudeUsageProvider::ClaudeUsageProvider(Clock& clock, Scheduler& scheduler, QThreadPool& workers,
                                         Options options, QObject* parent)
    : QObject(parent), m_clock(clock), m_scheduler(scheduler), m_workers(workers),
      m_options(std::move(options)), m_network(new QNetworkAccessManager(this))
{
    // The endpoint never redirects; a redirect must not carry the token anywhere else.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ClaudeUsageProvider::~ClaudeUsageProvider() = default;

// Tries the claudeAiOauth member first. If that member is missing, null, not an object or
// mistyped, the top-level object itself is read as bare credentials. Example: {"claudeAiOauth": 5}
// falls through, and the outer object's own keys are looked up instead.
std::optional<ClaudeUsageProvider::OAuth> ClaudeUsageProvider::decodeOAuth(std::string_view bytes)
{
    const auto parsed = Json::parse(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    if (const auto envelope = parsed->find("claudeAiOauth");
        envelope != parsed->end() && !envelope->is_null()) {
        if (auto inner = oauthFrom(*envelope))
            return inner;
    }
    return oauthFrom(*parsed);
}

// Scans every top-level key and compares it after UsageText::camelCaseKey, so any spelling that
// function normalises to the same name also matches. The first string subscriptionType inside a
// matching object is returned capitalised. Non-object matches and non-string entries are skipped
// rather than failing the read.
std::optional<std::string> ClaudeUsageProvider::planName(std::string_view globalConfig)
{
    const auto parsed = Json::parse(globalConfig);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    for (auto account = parsed->begin(); account != parsed->end(); ++account) {
        if (UsageText::camelCaseKey(account.key()) != "oauthAccount" || !account->is_object())
            continue;
        for (auto entry = account->begin(); entry != account->end(); ++entry) {
            if (UsageText::camelCaseKey(entry.key()) == "subscriptionType" && entry->is_string())
                return UsageText::capitalizedWords(entry->get<std::string>());
        }
    }
    return std::nullopt;
}

// Returns seconds to wait, kept within 1..3600 whenever a value is returned. Empty input and text
// that is neither form give nullopt.
std::optional<double> ClaudeUsageProvider::retryAfter(std::string_view value,
                                                      std::chrono::system_clock::time_point now)
{
    constexpr double kMinimum = 1;
    constexpr double kMaximum = 3600;
    if (value.empty())
        return std::nullopt;
    // Only digits and at most one dot, with no dot at either end. So "30" and "2.5" qualify, while
    // "-1", ".5", "1." and "1e3" go to the date branch. Example: "0.2" clamps to 1 and "7200" to
    // 3600.
    const bool plainNumber =
        std::all_of(value.begin(), value.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
        std::count(value.begin(), value.end(), '.') <= 1 && value.front() != '.' && value.back() != '.';
    if (plainNumber)
        return std::clamp(std::stod(std::string(value)), kMinimum, kMaximum);
    // The one date form HTTP sends: "Wed, 21 Oct 2026 07:28:00 GMT".
    QDateTime date =
        QLocale::c().toDateTime(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())),
                                QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!date.isValid())
        return std::nullopt;
    // The parsed wall time is pinned to UTC, keeping its date and time, to match the literal GMT
    // before converting. Example: a date 90 seconds after now gives 90; a date already past gives
    // a negative value that clamps to 1.
    date.setTimeZone(QTimeZone::utc());
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const double seconds = static_cast<double>(date.toMSecsSinceEpoch() - nowMs) / 1000.0;
    return std::clamp(seconds, kMinimum, kMaximum);
}

// Accepts only a non-empty URL that is valid in strict mode, has a host and carries no user info.
// Then https is allowed with any host, and http only when the host is a loopback address or the
// literal name localhost. Other schemes give nullopt.
std::optional<QUrl> ClaudeUsageProvider::usageURLOverride(std::string_view value)
{
    const QUrl url(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())), QUrl::StrictMode);
    if (value.empty() || !url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    if (url.scheme() == QLatin1String("https"))
        return url;
    // A host name that is not an IP literal yields a QHostAddress that is not loopback, which is
    // why localhost is also compared by name.
    const QHostAddress host(url.host());
    if (url.scheme() == QLatin1String("http") &&
        (host.isLoopback() || url.host() == QLatin1String("localhost")))
        return url;
    return std::nullopt;
}

// A first attempt; the isRetry flag is what limits rereading a half-written credentials file to
// one extra try.
void ClaudeUsageProvider::fetch(Completion done)
{
    readLocal(std::move(done), false);
}

void ClaudeUsageProvider::readLocal(Completion done, bool isRetry)
{
    runOnWorker<Local>(
        m_workers, this,
        [options = m_options] {
            Local local;
            const FileRead credentials = FileUtil::read(options.credentialsFile, kCredentialsLimit);
            // A missing or unreadable file leaves oauth empty and undecodable false, which later
            // reports notAuthenticated. Only a file that was read but failed decodeOAuth is marked
            // undecodable.
            if (credentials.ok()) {
                local.oauth = decodeOAuth(credentials.bytes);
                local.undecodable = !local.oauth;
            }
            if (options.claudeVersion) {
                if (const auto version = options.claudeVersion())
                    local.version = *version;
            }
            const FileRead config = FileUtil::read(options.globalConfigFile, kGlobalConfigLimit);
            // A missing or unparsable config only leaves plan empty; the plan never makes a fetch
            // fail.
            if (config.ok())
                local.plan = planName(config.bytes);
            return local;
        },
        [this, done = std::move(done), isRetry](Local local) mutable {
            // On the first attempt, an undecodable file is read again after rereadDelay with
            // isRetry true, so a second failure falls through to notAuthenticated instead of
            // looping. m_reread holds the handle of that scheduled call.
            if (local.undecodable && !isRetry) {
                m_reread = ScheduledTimer(
                    m_scheduler, m_scheduler.schedule(m_options.rereadDelay, [this, done = std::move(done)] {
                        readLocal(done, true);
                    }));
                return;
            }
            const OAuth* oauth = local.oauth ? &*local.oauth : nullptr;
            // Checks run in a fixed order: no token gives notAuthenticated, then a missing
            // kProfileScope, then expiry. Only a token that passes all three is sent.
            if (!oauth || !oauth->accessToken)
                return done(UsageError::notAuthenticated());
            const auto& scopes = oauth->scopes;
            // An absent scopes list counts the same as a list without the scope.
            if (!scopes || std::find(scopes->begin(), scopes->end(), kProfileScope) == scopes->end())
                return done(UsageError::missingProfileScope());
            const auto nowMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now().time_since_epoch())
                    .count();
            // expiresAt is compared in epoch milliseconds against the Clock, and equality already
            // counts as expired: expiresAt 5000 with now 5000 reports loginExpired. An absent
            // expiresAt skips the check and leaves the decision to the server.
            if (oauth->expiresAt && *oauth->expiresAt <= nowMs) {
                // Claude Code refreshes its own token when it next runs; the next fetch reads it.
                Log::debug("usage", "access token expired");
                return done(UsageError::loginExpired());
            }
            send(local, std::move(done));
        });
}

// Only reached after readLocal confirmed that oauth and accessToken are present, which the
// dereference below relies on.
void ClaudeUsageProvider::send(const Local& local, Completion done)
{
    QNetworkRequest request(m_options.usageURL);
    request.setRawHeader("Authorization",
                         QByteArray("Bearer ") + QByteArray::fromStdString(*local.oauth->accessToken));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", QByteArray("claude-code/") + QByteArray::fromStdString(local.version));
    request.setRawHeader("anthropic-beta", "oauth-2025-04-20");
    // Manual redirects are also set on the request itself, matching the manager-wide policy set in
    // the constructor.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Extra CA certificates are added to a copy of the default configuration for this request
    // only, leaving the application-wide default unchanged.
    if (!m_options.extraTrustedCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_options.extraTrustedCertificates);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = m_network->get(request);

    // The QPointer lets the timer callback skip abort once the reply is gone. The timer is shared
    // so the finished handler can cancel it.
    QPointer<QNetworkReply> guard(reply);
    auto timeout =
        std::make_shared<ScheduledTimer>(m_scheduler, m_scheduler.schedule(m_options.requestTimeout, [guard] {
            if (guard)
                guard->abort();
        }));
    // Aborts as soon as more than kBodyLimit bytes have arrived, so an oversized reply is never
    // buffered in full; finish then reports it.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kBodyLimit)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, timeout, plan = local.plan, done = std::move(done)]() mutable {
                timeout->cancel();
                // deleteLater defers deletion to the event loop, so finish can still read the
                // reply synchronously below.
                reply->deleteLater();
                finish(reply, plan, std::move(done));
            });
}

// The order of classification matters. No status at all means no HTTP reply arrived, which is a
// transport error. A 429, 401/403 or other non-200 status is reported even if the transfer was
// aborted later. Only a 200 goes on to the error-flag and body checks.
void ClaudeUsageProvider::finish(QNetworkReply* reply, const std::optional<std::string>& plan,
                                 Completion done)
{
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool failed = reply->error() != QNetworkReply::NoError;
    if (!statusValue.isValid()) {
        Log::debug("usage", "usage request failed: " + reply->errorString().toStdString());
        return done(UsageError::transport());
    }
    const int status = statusValue.toInt();
    // A missing Retry-After header gives an empty value, so the rate-limit error carries no wait.
    if (status == 429) {
        const QByteArray header = reply->rawHeader("Retry-After");
        return done(UsageError::rateLimited(retryAfter(header.toStdString(), m_clock.now())));
    }
    // The token was refused: Claude Code has to sign in or refresh it; we never spend its refresh token.
    if (status == 401 || status == 403)
        return done(UsageError::loginExpired());
    if (status != 200)
        return done(UsageError::http(status));
    // Cut short (time-out, too large) after the status arrived.
    if (failed)
        return done(UsageError::transport());
    // Reads one byte beyond the limit, so a body of exactly kBodyLimit bytes passes and one byte
    // more is caught.
    std::string body = reply->read(kBodyLimit + 1).toStdString();
    if (static_cast<qint64>(body.size()) > kBodyLimit)
        return done(UsageError::transport());
    // The body is decoded on a worker; the plan from the config read is carried along into the
    // result.
    runOnWorker<std::optional<ClaudeUsageResponse>>(
        m_workers, this, [body = std::move(body)] { return ClaudeUsageResponse::decode(body); },
        [this, plan, done = std::move(done)](std::optional<ClaudeUsageResponse> response) {
            if (!response) {
                Log::debug("usage", "usage reply did not decode");
                return done(UsageError::transport());
            }
            QuotaData data;
            data.windows = response->windowsFromLimits();
            // The limits list wins when it yields any window. Only an empty result, meaning no
            // limits or none with a kind, falls back to the fiveHour and sevenDay fields.
            if (data.windows.empty())
                data.windows = response->windowsFromLegacyFields();
            data.planName = plan;
            data.fetchedAt = m_clock.now();
            done(std::move(data));
        });
}

} // namespace velquist
