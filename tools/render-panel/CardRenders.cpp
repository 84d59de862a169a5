// The pieces of a session card: tool details by kind, diffs, subagents, the accent, the elapsed
// pill, the question form and the plan card.

#include "RenderRegistry.h"

#include "Core/PlanMarkdown.h"
#include "Core/QtScheduler.h"
#include "UI/CardFrame.h"
#include "UI/DiffView.h"
#include "UI/Kit/ElapsedText.h"
#include "UI/Kit/Palette.h"
#include "UI/Kit/ViewTicker.h"
#include "UI/NotchTextField.h"
#include "UI/PlanCard.h"
#include "UI/QuestionForm.h"
#include "UI/SubagentList.h"
#include "UI/ToolDetailView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QThreadPool>
#include <QVBoxLayout>

namespace velquist::render {
namespace {

// The width each card piece below is laid out at.
constexpr int kCardWidth = 400;

QColor orange()
{
    return Palette::systemOrange();
}
// Question pieces take this colour, and the other pieces take orange.
QColor blue()
{
    return Palette::signalWaiting();
}

// The view gets work onto the local pool. The pool is declared first so that it is destroyed after
// the view.
void tool(RenderSink& sink, const QString& state, const ToolDetail& detail, const QColor& accent = orange())
{
    QThreadPool workers;
    ToolDetailView view(detail, accent, "/", workers);
    view.setFixedWidth(kCardWidth);
    // The look at a write target arrives before the picture is taken.
    workers.waitForDone();
    // `waitForDone` only finishes the pool's tasks; this delivers the events they posted, so the
    // view shows their result when captured.
    QCoreApplication::sendPostedEvents();
    sink.widget(state, view,
                QSize(kCardWidth, view.heightForWidth(kCardWidth) > 0 ? view.heightForWidth(kCardWidth)
                                                                      : view.sizeHint().height()));
}

// Two questions: one with a header and three options, some with descriptions, and one with no
// header and true as its last field.
AgentInquiry inquiry()
{
    return AgentInquiry{{AgentQuestion{"Which database should the cache use?",
                                       {{"SQLite", "Small and embedded, one file on disk"},
                                        {"Postgres", std::nullopt},
                                        {"Keep flat files", "No new dependency"}},
                                       "Storage",
                                       false},
                         AgentQuestion{"Which tests should run?",
                                       {{"Unit", std::nullopt}, {"Integration", "Needs the mock server"}},
                                       std::nullopt,
                                       true}}};
}

std::string hostile()
{
    return "\x1b[1;31mred\x1b[0m " + std::string(600, 'w') +
           " \u05E9\u05DC\u05D5\u05DD \u202Egnp.exe z\u0336\u0336\u0336";
}

// Each call captures one tool detail at the card width, with the orange accent unless another is
// given.
const RenderRegistration tools("tool-detail", [](const RenderContext&, RenderSink& sink) {
    tool(sink, "bash", ToolDetail::Bash{"npm run build && npm test", "Build and test", false});
    tool(sink, "bash-risky-background",
         ToolDetail::Bash{"sudo rm -rf /tmp/build && make -j8 install", {}, true});
    // Builds forty lines, from "echo step 0" to "echo step 39".
    std::string forty;
    for (int i = 0; i < 40; ++i)
        forty += "echo step " + std::to_string(i) + "\n";
    tool(sink, "bash-long", ToolDetail::Bash{forty, {}, false});
    // A long path and four hunks: one whose new text ends in a newline, one with empty old text,
    // one with CRLF line ends and a one-letter change.
    tool(sink, "edit-four-hunks",
         ToolDetail::Edit{"/home/user/projects/velquist/src/UI/a/very/long/path/to/the/edited/SessionRow.cpp",
                          {{"let a = 1\nlet b = 2", "let a = 10\nlet b = 20\n"},
                           {"", "inserted()"},
                           {"crlf\r\nlines", "one"},
                           {"x", "y"}}});
    tool(sink, "write-over-existing", ToolDetail::Write{"/etc/hostname", "new-host\n", 2});
    tool(sink, "question", ToolDetail::Question{inquiry()}, blue());
    tool(sink, "plan", ToolDetail::Plan{"# Plan\n\n1. Read the store\n2. Move saving to a worker"});
    tool(sink, "read", ToolDetail::Read{"/home/user/projects/velquist/README.md"});
    tool(sink, "search-path", ToolDetail::Search{"Search", "TODO", "/home/user/projects/velquist/src"});
    // With no path, the search names only its pattern.
    tool(sink, "search-pattern", ToolDetail::Search{"Find", "**/*.cpp", std::nullopt});
    tool(sink, "web", ToolDetail::Web{"Fetch", "https://example.org/docs/api"});
    tool(sink, "agent", ToolDetail::Agent{"explorer", "Find the settings code"});
    // A tool outside the known kinds: its raw name, a title and a list of name and value fields.
    tool(sink, "mcp",
         ToolDetail::Other{"mcp__tracker__create_issue",
                           "Create issue",
                           {{"title", "The panel opens on the wrong screen after a monitor is unplugged"},
                            {"labels", "bug, ui"}}});
    // The long mixed text from `hostile` goes in as the command.
    tool(sink, "hostile", ToolDetail::Bash{hostile(), {}, false});
});

// Each hunk alone in a `DiffView`, whose height comes from its size hint.
const RenderRegistration diffs("diff", [](const RenderContext&, RenderSink& sink) {
    const std::pair<const char*, EditHunk> hunks[] = {
        {"one-word", {"old", "new"}},
        {"insertion", {"", "first\nsecond"}},
        {"crlf", {"a\r\nb\r\n", "c"}},
        {"twenty-lines-and-a-long-one",
         {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20",
          std::string(300, 'x') + " end of a very long line"}},
    };
    for (const auto& [state, hunk] : hunks) {
        DiffView view(hunk);
        sink.widget(state, view, QSize(kCardWidth, view.sizeHint().height()));
    }
});

const RenderRegistration subagents("subagents", [](const RenderContext& context, RenderSink& sink) {
    // Every run starts at the context clock's current time.
    const auto run = [&context](std::string id, std::string name, std::optional<std::string> activity) {
        return SubagentRun{std::move(id), std::move(name), std::move(activity), context.clock.now()};
    };
    // The last two runs share a name and an activity and differ only by id.
    const std::vector<SubagentRun> five{
        run("1", "explorer", "Reading src/Core/Session.cpp"), run("2", "test-writer", std::nullopt),
        run("3", "reviewer", "Checking the whole diff of a change that is far too long to fit on the line"),
        run("4", "x", "y"), run("5", "x", "y")};
    // Each case is a state name, the running list and the count given as done, down to an empty
    // list with two done.
    const std::tuple<const char*, std::vector<SubagentRun>, int> cases[] = {
        {"done-only", {}, 2},
        {"two-running-one-done", {five[0], five[1]}, 1},
        {"five-running-two-done", five, 2}};
    for (const auto& [state, runs, done] : cases) {
        SubagentList list;
        list.setSubagents(runs, done);
        sink.widget(state, list, QSize(kCardWidth, list.sizeHint().height()));
    }
});

// The frame in its still accents, and then the accent drawn by hand at two levels.
const RenderRegistration accents("card-accent", [](const RenderContext& context, RenderSink& sink) {
    QtScheduler scheduler;
    ViewTicker ticker(scheduler, context.clock);
    const std::pair<const char*, CardAccent> cases[] = {
        {"none", CardAccent{}},
        {"attention", CardAccent{orange(), false}},
        {"done-unread", CardAccent{Palette::systemGreen(), false}},
    };
    for (const auto& [state, accent] : cases) {
        CardFrame card(ticker);
        // The layout, the pill and the diff are children of the card and go with it at the end of
        // each turn.
        auto* layout = new QVBoxLayout(&card);
        layout->setContentsMargins(0, 0, 0, 0);
        // The pill starts 75 minutes before the clock's current time.
        auto* elapsed = new ElapsedText(context.clock.now() - std::chrono::minutes(75), ticker, &card);
        layout->addWidget(elapsed, 0, Qt::AlignRight);
        layout->addWidget(new DiffView({"old line", "new line"}, &card));
        card.setAccent(accent);
        // The width has room for the glow margin on both sides of the card.
        sink.widget(state, card, QSize(kCardWidth + 2 * CardFrame::kGlowMargin, card.sizeHint().height()));
    }
    // The states are named "breathing-50" and "breathing-100".
    for (const double level : {0.5, 1.0}) {
        sink.painted(QStringLiteral("breathing-%1").arg(int(level * 100)), QSize(kCardWidth, 90),
                     [level](QPainter& painter) {
                         const CardAccent accent{Palette::systemGreen(), true};
                         // The card rectangle is inset by the glow margin on every side of the 400
                         // by 90 picture, so the glow drawn around it fits.
                         const QRectF card(CardFrame::kGlowMargin, CardFrame::kGlowMargin,
                                           kCardWidth - 2 * CardFrame::kGlowMargin,
                                           90 - 2 * CardFrame::kGlowMargin);
                         // The glow is painted first so that the outline lies over it.
                         accent.paintBehind(painter, card, level);
                         accent.paintOutline(painter, card, level);
                     });
    }
});

const RenderRegistration elapsed("elapsed", [](const RenderContext& context, RenderSink& sink) {
    QtScheduler scheduler;
    ViewTicker ticker(scheduler, context.clock);
    using namespace std::chrono;
    // The three cases lie 4 minutes, 2 hours 5 minutes and 3 days 5 hours (4620 minutes) before
    // now.
    const std::pair<const char*, minutes> cases[] = {
        {"minutes", minutes(4)}, {"hours", minutes(125)}, {"days", minutes(3 * 1440 + 5 * 60)}};
    for (const auto& [state, ago] : cases) {
        ElapsedText pill(context.clock.now() - ago, ticker);
        sink.widget(state, pill);
    }
});

const RenderRegistration forms("question-form", [](const RenderContext&, RenderSink& sink) {
    // The same form is captured twice, so the second picture keeps the first selection. The
    // callbacks do nothing.
    QuestionForm two(
        inquiry(), blue(), [](const ControlAction&) {}, [] {});
    two.select(0, 0, false);
    sink.widget("two-questions-first-answered", two, QSize(kCardWidth, two.sizeHint().height()));
    two.select(1, 1, true);
    sink.widget("two-questions-answered", two, QSize(kCardWidth, two.sizeHint().height()));
    QuestionForm single(
        AgentInquiry{{inquiry().questions[0]}}, blue(), [](const ControlAction&) {}, [] {});
    sink.widget("single-choice", single, QSize(kCardWidth, single.sizeHint().height()));
    AgentQuestion six = inquiry().questions[0];
    // Copies the three options and adds "Option 4" to "Option 6", since i runs from 3 to 5.
    for (int i = int(six.options.size()); i < 6; ++i)
        six.options.push_back({"Option " + std::to_string(i + 1), std::nullopt});
    QuestionForm more(
        AgentInquiry{{six}}, blue(), [](const ControlAction&) {}, [] {});
    sink.widget("six-options", more, QSize(kCardWidth, more.sizeHint().height()));
});

const RenderRegistration plans("plan-card", [](const RenderContext&, RenderSink& sink) {
    // A heading, a paragraph with bold, a numbered list that jumps from 2 to 10, a bullet, and a
    // fenced block with asterisks that stay inside code.
    const std::string plan =
        "# Move saving off the main thread\n\nThe store writes **sessions.json** on the main "
        "thread; a slow disk stalls the panel.\n\n## Steps\n1. Add a `SaveQueue`\n2. Post the "
        "snapshot to it\n10. Check the crash-safety test\n- keep the one-second debounce\n\n"
        "```cpp\nqueue.post(snapshot); // **verbatim**\n```";
    PlanCard card(
        PlanMarkdown::blocks(plan), orange(), [](const ControlAction&) {}, [] {});
    sink.widget("buttons", card, QSize(kCardWidth, card.sizeHint().height()));
    // The click and the typed text change this same card, and it is captured again.
    card.requestChangesButton()->click();
    card.feedbackField()->setText("Keep the debounce at two seconds");
    sink.widget("feedback", card, QSize(kCardWidth, card.sizeHint().height()));
    // The plan starts with a fenced block.
    PlanCard codeFirst(
        PlanMarkdown::blocks("```\nmake test\nctest --output-on-failure\n```\nThen ship it."), orange(),
        [](const ControlAction&) {}, [] {});
    sink.widget("code-first", codeFirst, QSize(kCardWidth, codeFirst.sizeHint().height()));
    // The last row of the table has one cell fewer than the header, and a plain line follows the
    // table.
    PlanCard table(
        PlanMarkdown::blocks("## Files\n| File | Change | Lines |\n|---|---|--:|\n| "
                             "`SessionStore.cpp` | post the **snapshot** | 42 |\n| SaveQueue.h | "
                             "new | 120 |\n| README.md | note the queue |\nDone."),
        orange(), [](const ControlAction&) {}, [] {});
    sink.widget("table", table, QSize(kCardWidth, table.sizeHint().height()));
    std::string longPlan;
    // 2000 numbered lines, "1. step" to "2000. step", for the height of a very tall card.
    for (int i = 1; i <= 2000; ++i)
        longPlan += std::to_string(i) + ". step\n";
    PlanCard tall(
        PlanMarkdown::blocks(longPlan), orange(), [](const ControlAction&) {}, [] {});
    sink.widget("two-thousand-lines", tall, QSize(kCardWidth, tall.sizeHint().height()));
});

} // namespace
} // namespace velquist::render
