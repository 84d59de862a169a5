// The cards of each agent's own questions and plans: what the panel shows where the answer goes to
// the agent's terminal, and what an always-allow grant keeps beyond the command.

#include "RenderRegistry.h"
#include "RowServices.h"

#include "Actions/ActionDispatcher.h"
#include "Actions/StoreCardActions.h"
#include "Core/AlwaysAllowNote.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/SessionRow.h"

#include <QThreadPool>

namespace velquist::render {
namespace {

// The width each row is laid out at and captured at.
constexpr int kRowWidth = 460;

// The helper passes false as the fourth field; `chooseAny` sets `multiSelect` afterwards because
// the helper has no parameter for it.
AgentQuestion question(std::string text, std::string header, std::vector<QuestionOption> options)
{
    return AgentQuestion{std::move(text), std::move(options), std::move(header), false};
}

// A waiting status whose single question is only the note, with no options and no header.
SessionStatus waitingNote(const std::string& note)
{
    return SessionStatus::WaitingForInput{AgentInquiry{{AgentQuestion{note, {}, {}, false}}}};
}

const RenderRegistration requests("agent-request", [](const RenderContext& context, RenderSink& sink) {
    RowServices services(context);
    const SessionRowContext& rowContext = services.rowContext;

    // The second question has no options, so its card shows only the text.
    const AgentInquiry twoQuestions{{question("Which database should the service use?", "Database",
                                              {{"Postgres", "Relational, runs in a container"},
                                               {"SQLite", "A file next to the service"}}),
                                     question("Anything else to know?", "Notes", {})}};
    const AgentInquiry oneQuestion{{question("Which test runner?", "Runner",
                                             {{"Vitest", "Fast, ESM first"}, {"Jest", "The usual one"}})}};
    AgentInquiry chooseAny{
        {question("Which checks should run before a merge?", "Checks",
                  {{"Unit tests", "About a minute"}, {"Lint", std::nullopt}, {"Type check", std::nullopt}})}};
    chooseAny.questions.front().multiSelect = true;
    // Claude Code's own suggestions for a `touch` in the project.
    PermissionRequest touch{"Bash", "Create a file",
                            ToolDetail::Bash{"touch made.txt", "Create a file", false}, true};
    // The note is made from the suggestions list as JSON: a directory to add and a mode to set,
    // both for the session.
    touch.alwaysAllowNote = AlwaysAllowNote::text(nlohmann::json::parse(
        R"([{"type":"addDirectories","directories":["/home/dev/shop"],"destination":"session"},
            {"type":"setMode","mode":"acceptEdits","destination":"session"}])"));
    // One capture: `state` names the picture and makes the session id unique.
    struct Look
    {
        const char* state;
        AgentKind agent;
        SessionStatus status;
    };
    const Look looks[] = {
        {"gemini-question", AgentKind::gemini, SessionStatus::WaitingForInput{twoQuestions}},
        {"qwen-question", AgentKind::qwen, SessionStatus::WaitingForInput{oneQuestion}},
        {"codex-question", AgentKind::codex, SessionStatus::WaitingForInput{oneQuestion}},
        {"qwen-question-choose-any", AgentKind::qwen, SessionStatus::WaitingForInput{chooseAny}},
        // As read from the file Gemini names in its plans folder.
        {"gemini-plan", AgentKind::gemini,
         SessionStatus::NeedsPermission{PermissionRequest{
             "exit_plan_mode", "Review the plan",
             ToolDetail::Plan{"# Add tests\n\n## Steps\n1. Add vitest to the dev dependencies\n2. Write the "
                              "tests for `parse()`\n3. Run them in CI\n"},
             false}}},
        // Found through OpenCode's pending lists: its folder is read from the session at once.
        {"opencode-listed-permission", AgentKind::opencode,
         SessionStatus::NeedsPermission{
             PermissionRequest{"bash", "Create a file",
                               ToolDetail::Bash{"touch made-by-mock.txt", std::nullopt, false}, false}}},
        {"qwen-plan", AgentKind::qwen,
         SessionStatus::NeedsPermission{PermissionRequest{
             "exit_plan_mode", "Review the plan",
             ToolDetail::Plan{"## Tests\n1. Add vitest\n2. Write the tests for `parse()`"}, false}}},
        {"answer-in-terminal", AgentKind::qwen, waitingNote("Answer in the terminal")},
        {"gemini-asks-again", AgentKind::gemini, waitingNote("Gemini asks once more in its terminal")},
        {"claude-always-allow-keeps", AgentKind::claudeCode, SessionStatus::NeedsPermission{touch}},
        {"gemini-enter-plan-mode", AgentKind::gemini,
         SessionStatus::NeedsPermission{
             PermissionRequest{"enter_plan_mode", "Switch to plan mode",
                               ToolDetail::parse("enter_plan_mode",
                                                 nlohmann::json{{"reason", "The change touches five files"}}),
                               false}}},
        // Claude Code asking to leave plan mode with no plan written.
        {"claude-leave-plan-mode", AgentKind::claudeCode,
         SessionStatus::NeedsPermission{
             PermissionRequest{"ExitPlanMode", "Leave plan mode",
                               ToolDetail::parse("ExitPlanMode", nlohmann::json::object()), false}}},
        {"gemini-allow", AgentKind::gemini,
         SessionStatus::NeedsPermission{
             PermissionRequest{"run_shell_command", "Run a command",
                               ToolDetail::Bash{"npm test", "Run the tests", false}, false}}},
    };
    for (const Look& look : looks) {
        // Each look starts from a copy of the context's first session, so the context must hold at
        // least one.
        Session session = context.sessions.front();
        session.id = std::string("render:") + look.state;
        session.agent = look.agent;
        session.status = look.status;
        // Only the OpenCode look gets a working folder.
        if (look.agent == AgentKind::opencode)
            session.cwd = "/home/dev/shop";
        SessionRow row(SessionCard::of(session), rowContext);
        // `heightForWidth` is -1 when a widget's height does not follow its width, which is Qt's
        // default, so the size hint's height stands in.
        sink.widget(look.state, row,
                    QSize(kRowWidth, row.heightForWidth(kRowWidth) > 0 ? row.heightForWidth(kRowWidth)
                                                                       : row.sizeHint().height()));
    }
});

} // namespace
} // namespace velquist::render
