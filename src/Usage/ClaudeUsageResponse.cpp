/*
 * Decodes the usage endpoint's JSON body into ClaudeUsageResponse and turns it into QuotaWindow
 * lists. Member lookup compares keys after UsageText::camelCaseKey. Each typed reader throws the
 * local Mismatch on a present value of the wrong type, and decode catches it once, so any bad
 * field rejects the whole reply. windowsFromLimits maps the limits array to windows with unique
 * ids, and windowsFromLegacyFields maps the fiveHour and sevenDay objects.
 */
#include "Usage/ClaudeUsageResponse.h"

#include "Usage/UsageDate.h"

#include "Shared/Json.h"
#include "Usage/UsageText.h"

#include <QDateTime>
#include <algorithm>
#include <map>
#include <set>

namespace velquist {

namespace {

using JsonValue = nlohmann::json;

// Thrown inside decoding when a present field has the wrong type; caught at the top.
struct Mismatch
{
};

// The member whose key, in camel case, is `field`; nullptr when absent or null.
const JsonValue* member(const JsonValue& object, std::string_view field)
{
    // Scans every key instead of calling find, so spellings that normalise to the same camel-case
    // name match. When several do, the last in iteration order wins; a null value counts as
    // absent.
    const JsonValue* found = nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (UsageText::camelCaseKey(it.key()) == field)
            found = &it.value();
    }
    return found && !found->is_null() ? found : nullptr;
}

// Expects a non-null pointer; callers pass only what member returned non-null, or the address of a
// reference.
const JsonValue& object(const JsonValue* value)
{
    if (!value->is_object())
        throw Mismatch{};
    return *value;
}

// Any JSON number, integer or floating, is accepted and read as a double.
std::optional<double> number(const JsonValue& in, std::string_view field)
{
    const JsonValue* value = member(in, field);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throw Mismatch{};
    return value->get<double>();
}

std::optional<std::string> text(const JsonValue& in, std::string_view field)
{
    const JsonValue* value = member(in, field);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw Mismatch{};
    return value->get<std::string>();
}

// A date string that parseDate refuses rejects the whole reply, whereas an absent one is just
// empty.
std::optional<Clock::WallTime> date(const JsonValue& in, std::string_view field)
{
    const auto value = text(in, field);
    if (!value)
        return std::nullopt;
    const auto parsed = ClaudeUsageResponse::parseDate(*value);
    if (!parsed)
        throw Mismatch{};
    return parsed;
}

std::optional<ClaudeUsageResponse::UsageWindow> usageWindow(const JsonValue& in, std::string_view field)
{
    const JsonValue* value = member(in, field);
    if (!value)
        return std::nullopt;
    const JsonValue& window = object(value);
    return ClaudeUsageResponse::UsageWindow{number(window, "utilization"), date(window, "resetsAt")};
}

// Every field of a limit is optional. The model name comes from scope.model.displayName, and scope
// and model must be objects when present.
ClaudeUsageResponse::Limit limit(const JsonValue& value)
{
    const JsonValue& in = object(&value);
    ClaudeUsageResponse::Limit result{text(in, "kind"), text(in, "group"), number(in, "percent"),
                                      date(in, "resetsAt"), std::nullopt};
    if (const JsonValue* scope = member(in, "scope")) {
        if (const JsonValue* model = member(object(scope), "model")) {
            // The value is discarded but still type-checked, so a non-string model id rejects the
            // reply.
            text(object(model), "id");
            result.modelName = text(*model, "displayName");
        }
    }
    return result;
}

// Replaces each occurrence of one character with a string, which may be longer than one byte.
std::string replaced(std::string text, char from, std::string_view to)
{
    std::string result;
    for (char c : text) {
        if (c == from)
            result += to;
        else
            result += c;
    }
    return result;
}

// Lowers ASCII letters only; bytes at or above 0x80 pass through, so multi-byte UTF-8 is left
// intact.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return text;
}

} // namespace

// Requires an explicit zone: a trailing Z or z, or an offset such as +02:00, whose sign sits six
// characters from the end and whose colon sits three. It also needs at least 20 characters and a
// 'T' at index 10, right after a YYYY-MM-DD date, before Qt parses the text as ISO with optional
// milliseconds.
std::optional<Clock::WallTime> ClaudeUsageResponse::parseDate(std::string_view text)
{
    // A date-time without a zone would be read as local time: refuse it.
    const bool zoned = text.ends_with('Z') || text.ends_with('z') ||
                       (text.size() > 6 && (text[text.size() - 6] == '+' || text[text.size() - 6] == '-') &&
                        text[text.size() - 3] == ':');
    if (!zoned || text.size() < 20 || text[10] != 'T')
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(
        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    // A year the wall clock cannot hold is refused like any other bad date.
    return UsageDate::fromMilliseconds(parsed.toMSecsSinceEpoch());
}

// A body that is not a JSON object gives nullopt without throwing; every other rejection comes
// through Mismatch.
std::optional<ClaudeUsageResponse> ClaudeUsageResponse::decode(std::string_view body)
{
    const auto parsed = Json::parse(body);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    try {
        ClaudeUsageResponse response;
        response.fiveHour = usageWindow(*parsed, "fiveHour");
        response.sevenDay = usageWindow(*parsed, "sevenDay");
        if (const JsonValue* limits = member(*parsed, "limits")) {
            if (!limits->is_array())
                throw Mismatch{};
            // A present but empty limits array still gives an engaged, empty list, which
            // windowsFromLimits turns into no windows.
            response.limits.emplace();
            for (const JsonValue& entry : *limits)
                response.limits->push_back(limit(entry));
        }
        return response;
    } catch (const Mismatch&) {
        return std::nullopt;
    }
}

// Limits without a kind are skipped. weekly_scoped builds its id from the model name: "Big Model"
// gives weekly-big-model and "Big Model Weekly". Any other unknown kind keeps its text as the id,
// with underscores turned to spaces for the display name. A missing percent shows as 0.
std::vector<QuotaWindow> ClaudeUsageResponse::windowsFromLimits() const
{
    std::vector<QuotaWindow> windows;
    if (!limits)
        return windows;
    std::map<std::string, int> uses;
    std::set<std::string> taken;
    for (const Limit& limit : *limits) {
        if (!limit.kind)
            continue;
        QuotaWindow window;
        const std::string& kind = *limit.kind;
        if (kind == "session") {
            window.id = "session";
            window.displayName = "Session (5h)";
        } else if (kind == "weekly_all") {
            window.id = "weekly";
            window.displayName = "Weekly";
        } else if (kind == "weekly_scoped") {
            const std::string model = limit.modelName.value_or("Model");
            window.id = "weekly-" + lowered(replaced(model, ' ', "-"));
            window.displayName = model + " Weekly";
        } else {
            window.id = kind;
            window.displayName = UsageText::capitalizedWords(replaced(kind, '_', " "));
        }
        // A second limit of the same id (two scoped limits without a model) gets its own, so
        // that each window's warning is remembered on its own.
        if (!taken.insert(window.id).second) {
            // Duplicates get -2, -3 and so on per base id: a second weekly-model becomes
            // weekly-model-2 and a third weekly-model-3. The loop skips any suffix another limit
            // already took.
            const std::string base = window.id;
            int& count = uses[base];
            do
                window.id = base + "-" + std::to_string(++count + 1);
            while (!taken.insert(window.id).second);
        }
        window.usagePercent = limit.percent.value_or(0);
        window.resetsAt = limit.resetsAt;
        windows.push_back(std::move(window));
    }
    return windows;
}

// A missing utilization shows as 0; an absent window is left out entirely.
std::vector<QuotaWindow> ClaudeUsageResponse::windowsFromLegacyFields() const
{
    std::vector<QuotaWindow> windows;
    if (fiveHour)
        windows.push_back({"session", "Session (5h)", fiveHour->utilization.value_or(0), fiveHour->resetsAt});
    if (sevenDay)
        windows.push_back({"weekly", "Weekly", sevenDay->utilization.value_or(0), sevenDay->resetsAt});
    return windows;
}

} // namespace velquist
