/*
 * Reads rate limits by running the codex binary with app-server and exchanging newline-delimited
 * JSON-RPC over the child's input and output. fetch runs the binary lookup and the exchange on a
 * worker thread, then converts the outcome to QuotaData on the provider's thread. The exchange is
 * strictly ordered: initialize with id 1 must be answered before the rate-limit read with id 2 is
 * sent. The child is ended afterwards whatever happened. Replies decode into an Envelope with a
 * throw-and-catch Mismatch, and unrelated lines are skipped by id.
 */
#include "Usage/CodexUsageProvider.h"

#include "Usage/UsageDate.h"

#include "Core/CommandLookup.h"
#include "Platform/Clock.h"
#include "Platform/ProcessRunner.h"
#include "Platform/WorkerTask.h"
#include "Shared/FileUtil.h"
#include "Shared/Json.h"
#include "Shared/Log.h"
#include "Usage/UsageText.h"

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

namespace velquist {

namespace {

using JsonValue = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// Thrown inside decoding when a present member has the wrong type.
struct Mismatch
{
};

// A member that is absent or null counts as absent.
const JsonValue* member(const JsonValue& object, const char* key)
{
    // Absent and null both give nullptr, so optional members may arrive as null.
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

const JsonValue& asObject(const JsonValue* value)
{
    if (!value->is_object())
        throw Mismatch{};
    return *value;
}

// usedPercent may be any number. resetsAt must be an integer count of seconds that
// UsageDate::fromSeconds can represent, otherwise the whole reply is rejected.
std::optional<CodexUsageProvider::RateLimits::Window> window(const JsonValue& limits, const char* key)
{
    const JsonValue* value = member(limits, key);
    if (!value)
        return std::nullopt;
    const JsonValue& in = asObject(value);
    CodexUsageProvider::RateLimits::Window result;
    if (const JsonValue* used = member(in, "usedPercent")) {
        if (!used->is_number())
            throw Mismatch{};
        result.usedPercent = used->get<double>();
    }
    if (const JsonValue* resets = member(in, "resetsAt")) {
        // A moment the wall clock cannot hold is refused with the reply.
        if (!resets->is_number_integer() || !UsageDate::fromSeconds(resets->get<std::int64_t>()))
            throw Mismatch{};
        result.resetsAt = resets->get<std::int64_t>();
    }
    return result;
}

CodexUsageProvider::RateLimits rateLimits(const JsonValue& value)
{
    const JsonValue& in = asObject(&value);
    // planType is optional but must be a string when present.
    CodexUsageProvider::RateLimits limits{window(in, "primary"), window(in, "secondary"), std::nullopt};
    if (const JsonValue* plan = member(in, "planType")) {
        if (!plan->is_string())
            throw Mismatch{};
        limits.planType = plan->get<std::string>();
    }
    return limits;
}

// One JSON-RPC message as far as we read it.
struct Envelope
{
    // Absent on notifications, which therefore never match an awaited id.
    std::optional<std::int64_t> id;
    // Set whenever a result object is present, even one without limits, so pick can tell a reply
    // from other messages.
    bool hasResult = false;
    std::optional<CodexUsageProvider::RateLimits> limits;
    // Entries follow the order in which the JSON object iterates its keys.
    std::optional<std::vector<std::pair<std::string, CodexUsageProvider::RateLimits>>> limitsById;
};

// Gives nullopt for a non-object or any mistyped member. A message without result decodes with
// hasResult false.
std::optional<Envelope> decodeEnvelope(const JsonValue& message)
{
    if (!message.is_object())
        return std::nullopt;
    try {
        Envelope envelope;
        if (const JsonValue* id = member(message, "id")) {
            if (!id->is_number_integer())
                throw Mismatch{};
            envelope.id = id->get<std::int64_t>();
        }
        if (const JsonValue* result = member(message, "result")) {
            const JsonValue& in = asObject(result);
            envelope.hasResult = true;
            if (const JsonValue* limits = member(in, "rateLimits"))
                envelope.limits = rateLimits(*limits);
            if (const JsonValue* byId = member(in, "rateLimitsByLimitId")) {
                envelope.limitsById.emplace();
                for (auto it = asObject(byId).begin(); it != byId->end(); ++it)
                    envelope.limitsById->emplace_back(it.key(), rateLimits(it.value()));
            }
        }
        return envelope;
    } catch (const Mismatch&) {
        return std::nullopt;
    }
}

// Per-limit entries take precedence over the plain rateLimits field. The entry keyed codex is
// chosen, otherwise the first entry. An empty map gives nullopt even when rateLimits is present.
std::optional<CodexUsageProvider::RateLimits> pick(const Envelope& envelope)
{
    if (!envelope.hasResult)
        return std::nullopt;
    if (envelope.limitsById) {
        for (const auto& [id, limits] : *envelope.limitsById) {
            if (id == "codex")
                return limits;
        }
        if (envelope.limitsById->empty())
            return std::nullopt;
        return envelope.limitsById->front().second;
    }
    return envelope.limits;
}

// Reads the child's output line by line until the line with the awaited id.
class ReplyReader
{
  public:
    ReplyReader(RunningProcess& child, std::size_t lineLimit) : m_child(child), m_lineLimit(lineLimit) {}

    // Returns the first parsed line whose id equals id. Empty lines, non-JSON lines, undecodable
    // messages and other ids are skipped. Any read status other than data, such as reaching the
    // deadline, ends with nullopt.
    std::optional<JsonValue> await(std::int64_t id, SteadyClock::time_point deadline)
    {
        // Bytes after the awaited line belong to no request of ours.
        std::string buffer;
        bool discarding = false;
        std::size_t scanned = 0;
        for (;;) {
            if (m_child.read(buffer, deadline) != RunningProcess::ReadStatus::data)
                return std::nullopt;
            for (;;) {
                // scanned marks where the last search stopped, so each buffered byte is searched
                // for a newline only once.
                const auto end = buffer.find('\n', scanned);
                if (end == std::string::npos)
                    break;
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                scanned = 0;
                // After an over-long line was dropped, the next complete line is that line's tail
                // and is thrown away once.
                if (std::exchange(discarding, false) || line.empty())
                    continue;
                if (auto message = Json::parse(line)) {
                    const auto envelope = decodeEnvelope(*message);
                    if (envelope && envelope->id == id)
                        return message;
                }
            }
            scanned = buffer.size();
            // A partial line longer than the limit is cleared. With a limit of 100, after 150
            // bytes without a newline the buffer empties, and the rest of that line, up to its
            // newline, is discarded.
            if (buffer.size() > m_lineLimit) {
                Log::debug("usage", "codex wrote an over-long line; dropped");
                buffer.clear();
                scanned = 0;
                discarding = true;
            }
        }
    }

  private:
    RunningProcess& m_child;
    const std::size_t m_lineLimit;
};

// Writes one request as a single JSON line, omitting params when null; false means the write
// failed.
bool send(RunningProcess& child, std::int64_t id, const char* method, const JsonValue* params)
{
    JsonValue message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (params)
        message["params"] = *params;
    return child.write(Json::dump(message) + "\n");
}

} // namespace

CodexUsageProvider::CodexUsageProvider(Clock& clock, ProcessRunner& runner, CommandLookup& lookup,
                                       QThreadPool& workers, Options options, QObject* parent)
    : QObject(parent), m_clock(clock), m_runner(runner), m_lookup(lookup), m_workers(workers),
      m_options(options)
{
}

// A cached path that is no longer an executable file is forgotten, so the next lookup searches
// afresh.
std::optional<std::string> CodexUsageProvider::binaryPath()
{
    const auto path = m_lookup.find("codex");
    if (!path)
        return std::nullopt;
    if (!FileUtil::isExecutableFile(*path)) {
        // Removed since it was found: search again next time.
        m_lookup.forget("codex");
        return std::nullopt;
    }
    return path;
}

// The binary's own folder goes first on the child's PATH, or is the whole PATH when the inherited
// one is unset or empty. TERM is set to dumb.
UsageResult<CodexUsageProvider::RateLimits> CodexUsageProvider::readRateLimits(const std::string& codex)
{
    const std::string folder = std::filesystem::path(codex).parent_path().string();
    const char* inherited = std::getenv("PATH");
    const EnvironmentOverrides environment{
        {"TERM", "dumb"}, {"PATH", inherited && *inherited ? folder + ":" + inherited : folder}};
    auto child =
        m_runner.start(ProcessRequest{codex, {"app-server"}, m_options.replyTimeout, 0}, environment);
    if (!child)
        return UsageError::transport();

    // Every failure along the way, whether a write, a missed deadline or an unusable reply, leaves
    // this transport error.
    UsageResult<RateLimits> outcome = UsageError::transport();
    ReplyReader reader(*child, m_options.lineLimit);
    const JsonValue initialize{{"clientInfo", {{"name", "Velquist"}, {"version", "1.0"}}},
                               {"capabilities", nullptr}};
    // Short-circuiting keeps the order, so the rate-limit request is sent only after initialize is
    // answered. Each wait gets a fresh replyTimeout from the moment it starts.
    if (send(*child, 1, "initialize", &initialize) &&
        reader.await(1, SteadyClock::now() + m_options.replyTimeout) &&
        send(*child, 2, "account/rateLimits/read", nullptr)) {
        if (const auto reply = reader.await(2, SteadyClock::now() + m_options.replyTimeout)) {
            if (auto limits = limitsFromReply(*reply))
                outcome = std::move(*limits);
        }
    }
    // The started child is ended on every path, with exitGrace given to end.
    child->end(m_options.exitGrace);
    return outcome;
}

std::optional<CodexUsageProvider::RateLimits> CodexUsageProvider::limitsFromReply(const nlohmann::json& reply)
{
    const auto envelope = decodeEnvelope(reply);
    return envelope ? pick(*envelope) : std::nullopt;
}

// primary becomes the session window and secondary the weekly one. resetsAt seconds become a
// WallTime, a missing usedPercent shows as 0, and a plan type is capitalised.
QuotaData CodexUsageProvider::quota(const RateLimits& limits, std::chrono::system_clock::time_point now)
{
    QuotaData data;
    const auto add = [&data](const std::optional<RateLimits::Window>& window, const char* id,
                             const char* name) {
        if (!window)
            return;
        std::optional<Clock::WallTime> resets;
        if (window->resetsAt)
            resets = UsageDate::fromSeconds(*window->resetsAt);
        data.windows.push_back({id, name, window->usedPercent.value_or(0), resets});
    };
    add(limits.primary, "session", "Session");
    add(limits.secondary, "weekly", "Weekly");
    if (limits.planType)
        data.planName = UsageText::capitalizedWords(*limits.planType);
    data.fetchedAt = now;
    return data;
}

// A missing codex binary is reported as notAuthenticated rather than as a transport error.
void CodexUsageProvider::fetch(Completion done)
{
    runOnWorker<UsageResult<RateLimits>>(
        m_workers, this,
        [this]() -> UsageResult<RateLimits> {
            const auto path = binaryPath();
            if (!path)
                return UsageError::notAuthenticated();
            return readRateLimits(*path);
        },
        [this, done = std::move(done)](UsageResult<RateLimits> outcome) {
            if (const auto* error = std::get_if<UsageError>(&outcome))
                return done(*error);
            done(quota(std::get<RateLimits>(outcome), m_clock.now()));
        });
}

} // namespace velquist
