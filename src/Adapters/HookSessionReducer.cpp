/*
 * Turns hook events into new session values, with no state of its own. `reduce` first copies
 * whatever folder and terminal details the event carries, then switches on the event's name to
 * small helpers that set status and last activity, track subagent runs, or raise a permission or
 * question. `showRequest`, `showWaitInTerminal`, `showWorking` and `withContext` let the adapter
 * put up one state without a full event. `showsRequest` rebuilds a request through the same
 * `requestOf` that `showRequest` used, so the fields it compares are built the same way.
 */
#include "Adapters/HookSessionReducer.h"

#include "Core/AlwaysAllowNote.h"
#include "Core/ToolText.h"
#include "Shared/Json.h"
#include "Shared/RequestTools.h"

#include <QString>
#include <QUuid>
#include <algorithm>
#include <cctype>

namespace velquist::HookSessionReducer {

namespace {

using Name = HookEvent::Name;

std::string lowered(std::string text)
{
    // Each byte goes through unsigned char, so bytes above 127 never reach tolower as negative
    // values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

void showQuestion(Session& s, const AgentInquiry& inquiry)
{
    s.status = SessionStatus::WaitingForInput{inquiry};
    // The first question's text becomes the last activity; an inquiry with no questions clears it.
    s.lastActivity = inquiry.questions.empty()
                         ? std::nullopt
                         : std::optional<std::string>(inquiry.questions.front().question);
}

void setWorking(Session& s, const std::optional<std::string>& activity)
{
    // Status and last activity always move together here; a nullopt activity clears the line.
    s.status = SessionStatus::Working{activity};
    s.lastActivity = activity;
}

void takeContext(Session& s, const HookEvent& event)
{
    // Only what the event carries overwrites; a missing field keeps the session's value. The
    // environment is replaced only when non-empty, so an event without it never wipes a known one.
    if (event.cwd)
        s.cwd = *event.cwd;
    if (event.permissionMode)
        s.permissionMode = event.permissionMode;
    if (event.tty)
        s.terminal.tty = event.tty;
    if (event.ttyOwnerPID)
        s.terminal.ownerPID = *event.ttyOwnerPID;
    if (event.transcriptPath)
        s.transcriptPath = event.transcriptPath;
    if (!event.terminalEnv.empty())
        s.terminal.env = event.terminalEnv;
}

bool namesPlan(const HookEvent& event)
{
    // Decides by the tool's name alone; `isPlan` also accepts a tool detail of the plan kind.
    return event.toolName && RequestTools::announcesPlan(*event.toolName);
}

// A tool event of a subagent that was announced moves only that subagent's activity.
bool recordSubagentActivity(Session& s, const HookEvent& event)
{
    // Questions and plans must reach the session's own status, so they are never filed under a
    // subagent. An unknown agent ID returns false and the event falls through to the session.
    if (question(event) || namesPlan(event) || !event.agentID || !event.activity)
        return false;
    for (auto& run : s.runningSubagents) {
        if (run.id == *event.agentID) {
            run.activity = event.activity;
            return true;
        }
    }
    return false;
}

bool isPlan(const HookEvent& event)
{
    return namesPlan(event) || (event.tool && event.tool->as<ToolDetail::Plan>());
}

void applyPreToolUse(Session& s, const HookEvent& event, const Traits& traits)
{
    // With this trait the event only marks the session working; the question and plan branches
    // below are skipped.
    if (traits.preToolUseFollowsDialog) {
        setWorking(s, event.activity);
        return;
    }
    if (const AgentInquiry* inquiry = question(event)) {
        showQuestion(s, *inquiry);
        return;
    }
    if (namesPlan(event)) {
        // A plan shows as a permission request with the fixed "Plan ready for review" summary;
        // always-allow is offered only when the traits forward permissions and the suggestions
        // parse.
        s.status = SessionStatus::NeedsPermission{PermissionRequest{std::string(RequestTools::kAnnouncedPlan),
                                                                    std::string(kPlanReady), event.tool,
                                                                    supportsAlwaysAllow(event, traits)}};
        s.lastActivity = std::string(kPlanReady);
        return;
    }
    setWorking(s, event.activity);
}

void applyPostToolUse(Session& s, const HookEvent& event)
{
    if (recordSubagentActivity(s, event))
        return;
    // A question tool, an asked question or a plan that ran puts the session back to "Thinking…"
    // whatever it showed. Otherwise only a working session or a terminal wait moves; a held
    // permission, a panel question, done or idle stays.
    if ((event.toolName && RequestTools::announcesQuestion(*event.toolName)) || question(event) ||
        isPlan(event)) {
        setWorking(s, std::string(kThinking));
    } else if (s.status.is<SessionStatus::Working>() || waitsInTerminal(s.status)) {
        // A tool that ran ends a wait that the terminal settles.
        setWorking(s, event.activity);
    }
}

void applyNotification(Session& s, const HookEvent& event)
{
    const std::string message = event.notificationMessage.value_or("");
    const std::string type = event.notificationType.value_or("");
    const std::string lower = lowered(message);

    if (announcesPermissionPrompt(event)) {
        // A request already on screen, put up by `showRequest` or an earlier notification, is
        // richer than this message and is kept.
        if (s.status.asksForUser())
            return;
        // Example: "needs permission to use Bash." names "Bash"; a message without the phrase
        // shows "a tool". No tool detail and no always-allow are known from a notification.
        const std::string tool = toolName(message).value_or("a tool");
        s.status = SessionStatus::NeedsPermission{PermissionRequest{tool, message, std::nullopt, false}};
        return;
    }
    if (type == "agent_needs_input" || type == "idle_prompt" ||
        (type.empty() && contains(lower, "waiting"))) {
        // Input notifications only turn a working session into a wait; done, idle or already
        // waiting sessions ignore them.
        if (!s.status.is<SessionStatus::Working>())
            return;
        s.status = SessionStatus::WaitingForInput{
            AgentInquiry{{AgentQuestion{"Waiting for your input", {}, {}, false}}}};
    }
}

void startSubagent(Session& s, const HookEvent& event, Clock::WallTime now)
{
    // A start without an ID still gets a listed run under a random UUID; a second start for a
    // known ID is ignored.
    const std::string id =
        event.agentID ? *event.agentID : QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const bool known = std::any_of(s.runningSubagents.begin(), s.runningSubagents.end(),
                                   [&](const SubagentRun& run) { return run.id == id; });
    if (known)
        return;
    const std::string name = event.agentType && !event.agentType->empty() ? *event.agentType : "subagent";
    s.runningSubagents.push_back(SubagentRun{id, name, std::nullopt, now});
}

void stopSubagent(Session& s, const HookEvent& event)
{
    auto& runs = s.runningSubagents;
    // With an ID, only that run goes (none if unknown); without one, the oldest run goes. Every
    // stop counts toward `subagentsDone`, even one that matched no run.
    if (event.agentID) {
        std::erase_if(runs, [&](const SubagentRun& run) { return run.id == *event.agentID; });
    } else if (!runs.empty()) {
        runs.erase(runs.begin());
    }
    s.subagentsDone += 1;
}

PermissionRequest requestOf(const HookEvent& request, const Traits& traits)
{
    PermissionRequest shown;
    shown.toolName = request.toolName.value_or("a tool");
    // The summary prefers the tool's title, then the event's activity, then a fixed text.
    shown.summary = request.tool ? request.tool->title() : request.activity.value_or("Needs your permission");
    shown.tool = request.tool;
    shown.supportsAlwaysAllow = supportsAlwaysAllow(request, traits);
    // `supportsAlwaysAllow` is true only when `suggestions` returned a value, so this dereference
    // always has one.
    if (shown.supportsAlwaysAllow)
        shown.alwaysAllowNote = AlwaysAllowNote::text(*suggestions(request));
    return shown;
}

} // namespace

bool announcesPermissionPrompt(const HookEvent& event)
{
    const std::string type = event.notificationType.value_or("");
    // Example: an untyped message "Needs Permission to use Bash" lowercases to contain
    // "permission" and counts; a typed notification counts only as "permission_prompt".
    return event.name == Name::notification &&
           (type == "permission_prompt" ||
            (type.empty() && contains(lowered(event.notificationMessage.value_or("")), "permission")));
}

Session fresh(const std::string& key, AgentKind agent, const HookEvent& event, Clock::WallTime now)
{
    Session session;
    session.id = key;
    session.agent = agent;
    // Whatever the event, a new session starts idle, in "unknown" when the event names no folder.
    session.cwd = event.cwd.value_or("unknown");
    session.status = SessionStatus::Idle{};
    session.startedAt = session.updatedAt = now;
    session.terminal.tty = event.tty;
    if (event.ttyOwnerPID)
        session.terminal.ownerPID = *event.ttyOwnerPID;
    session.terminal.env = event.terminalEnv;
    session.transcriptPath = event.transcriptPath;
    return session;
}

Session reduce(Session s, const HookEvent& event, const Traits& traits, Clock::WallTime now)
{
    // Context goes in before the switch, so every branch sees the updated folder and terminal.
    takeContext(s, event);
    switch (event.name) {
    case Name::sessionStart:
        break;
    case Name::userPromptSubmit:
        setWorking(s, std::string(kThinking));
        // Only the first non-empty prompt is kept; later prompts never replace it. The subagent
        // count restarts with each prompt.
        if (!s.firstPrompt && event.prompt && !event.prompt->empty())
            s.firstPrompt = event.prompt;
        s.subagentsDone = 0;
        break;
    case Name::preToolUse:
        // A tool event of a known subagent moves that subagent only and leaves the session's
        // status alone.
        if (!recordSubagentActivity(s, event))
            applyPreToolUse(s, event, traits);
        break;
    case Name::postToolUse:
        applyPostToolUse(s, event);
        break;
    case Name::permissionRequest:
        s = showRequest(std::move(s), event, traits);
        break;
    case Name::notification:
        applyNotification(s, event);
        break;
    case Name::stop:
        // A stop event marks done without a summary; ended is a separate state the adapter's
        // housekeeping removes later.
        s.status = SessionStatus::Done{};
        break;
    case Name::sessionEnd:
        s.status = SessionStatus::Ended{};
        break;
    case Name::subagentStart:
        startSubagent(s, event, now);
        break;
    case Name::subagentStop:
        stopSubagent(s, event);
        break;
    }
    return s;
}

Session withContext(Session s, const HookEvent& event)
{
    takeContext(s, event);
    return s;
}

Session showRequest(Session s, const HookEvent& request, const Traits& traits)
{
    // A question tool shows as a question even inside a permission request event.
    if (const AgentInquiry* inquiry = question(request)) {
        showQuestion(s, *inquiry);
        return s;
    }
    s.status = SessionStatus::NeedsPermission{requestOf(request, traits)};
    // Without a tool detail the previous last activity stays.
    if (request.tool)
        s.lastActivity = request.tool->title();
    return s;
}

Session showWaitInTerminal(Session s, const std::string& note)
{
    // One question without options: the shape `waitsInTerminal` recognises, so a later tool event
    // can move the session back to working.
    s.status = SessionStatus::WaitingForInput{AgentInquiry{{AgentQuestion{note, {}, {}, false}}}};
    s.lastActivity = note;
    return s;
}

bool waitsInTerminal(const SessionStatus& status)
{
    const auto* waiting = status.as<SessionStatus::WaitingForInput>();
    // The "Waiting for your input" wait built by `applyNotification` has this shape too and
    // counts.
    return waiting && waiting->inquiry.questions.size() == 1 &&
           waiting->inquiry.questions.front().options.empty();
}

Session showWorking(Session s, const std::optional<std::string>& activity)
{
    setWorking(s, activity);
    return s;
}

// The request's tool may learn more while it is shown (whether a write replaces a file), so a
// permission request is recognised by its tool's name and summary.
bool showsRequest(const SessionStatus& status, const HookEvent& request, const Traits& traits)
{
    if (const AgentInquiry* inquiry = question(request)) {
        const auto* waiting = status.as<SessionStatus::WaitingForInput>();
        // Questions must match whole; for permissions only name and summary are compared, so the
        // always-allow fields never decide it.
        return waiting && waiting->inquiry == *inquiry;
    }
    const auto* asking = status.as<SessionStatus::NeedsPermission>();
    if (!asking)
        return false;
    const PermissionRequest shown = requestOf(request, traits);
    return asking->request.toolName == shown.toolName && asking->request.summary == shown.summary;
}

const AgentInquiry* question(const HookEvent& event)
{
    // The pointer points into the event's tool, so it is valid only while `event` lives.
    const auto* asked = event.tool ? event.tool->as<ToolDetail::Question>() : nullptr;
    return asked ? &asked->inquiry : nullptr;
}

bool announcesPlan(const HookEvent& event)
{
    // Only a pre-tool event naming a plan, not also a question, and carrying raw plan text.
    return event.name == Name::preToolUse && namesPlan(event) && !question(event) &&
           event.rawPlan.has_value();
}

std::optional<nlohmann::json> suggestions(const HookEvent& event)
{
    if (!event.permissionSuggestionsJSON)
        return std::nullopt;
    auto list = Json::parse(*event.permissionSuggestionsJSON);
    // Unparsable text, a non-array, an empty array or any non-object element gives none: "[{}]" is
    // kept, "[{}, 3]" is not.
    if (!list || !list->is_array() || list->empty())
        return std::nullopt;
    for (const auto& element : *list) {
        if (!element.is_object())
            return std::nullopt;
    }
    return list;
}

bool supportsAlwaysAllow(const HookEvent& event, const Traits& traits)
{
    return traits.forwardsUpdatedPermissions && suggestions(event).has_value();
}

std::optional<std::string> toolName(std::string_view permissionMessage)
{
    constexpr std::string_view phrase = " to use ";
    // Only the first " to use " counts.
    const auto at = permissionMessage.find(phrase);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = permissionMessage.substr(at + phrase.size());
    const auto begin = rest.find_first_not_of(" \n");
    if (begin == std::string_view::npos)
        return std::nullopt;
    rest = rest.substr(begin);
    const std::string_view word = rest.substr(0, rest.find_first_of(" \n"));

    const QString text = QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
    qsizetype first = 0;
    qsizetype last = text.size();
    // Punctuation is trimmed on QString characters, so non-ASCII marks go too. Example: "to use
    // \"Bash\"." gives the word "\"Bash\"." and then "Bash"; a word of only punctuation gives an
    // empty name.
    while (first < last && text.at(first).isPunct())
        ++first;
    while (last > first && text.at(last - 1).isPunct())
        --last;
    return ToolDetail::boundedToolName(text.mid(first, last - first).toStdString());
}

std::string doneSummary(std::string_view text)
{
    return ToolText::truncated(ToolText::oneLine(text), 120, 119, "\u2026");
}

} // namespace velquist::HookSessionReducer
