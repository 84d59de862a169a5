#include "Platform/Linux/KWinWindowSystem.h"

#include "support/FakeKWin.h"
#include "support/HeadlessDesktop.h"
#include "support/PrivateBus.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace velquist;

namespace {

// As the list script describes KWin's windows: a terminal on desktop 2 (KWin counts from 1) that
// is active and full screen, a minimised one of the same terminal, and an editor on every desktop.
const QString recordedWindows = QStringLiteral(R"([
  {"id": "{4c1d6a55-1111-4f7e-9c0e-aa0000000001}", "pid": 301, "title": "~/work: 3f2a9c1e claude",
   "resourceName": "konsole", "resourceClass": "org.kde.konsole", "desktop": 2, "x": 0, "y": 0,
   "width": 1920, "height": 1080, "fullScreen": true, "minimized": false, "active": true, "onCurrentDesktop": true},
  {"id": "{4c1d6a55-2222-4f7e-9c0e-aa0000000002}", "pid": 301, "title": "second", "resourceName": "konsole",
   "resourceClass": "org.kde.konsole", "desktop": 1, "x": 10.5, "y": 20, "width": 800, "height": 600,
   "fullScreen": false, "minimized": true, "active": false, "onCurrentDesktop": false},
  {"id": "{4c1d6a55-3333-4f7e-9c0e-aa0000000003}", "pid": 302, "title": "notes", "resourceName": "kate",
   "resourceClass": "org.kde.kate", "desktop": -1, "x": 100, "y": 100, "width": 640, "height": 480,
   "fullScreen": false, "minimized": false, "active": false, "onCurrentDesktop": true}
])");

// KWin on a private bus, answering from a thread of its own as the real one answers from its
// process while the client waits.
class KWinWindowSystemTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no dbus-daemon";
        kwinBus = bus.connect(QStringLiteral("kwin"));
        ASSERT_TRUE(kwinBus.registerService(QStringLiteral("org.kde.KWin")));
        kwin = new test::FakeKWin(kwinBus);
        kwin->setWindows(recordedWindows);
        kwin->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, kwin, &QObject::deleteLater);
        thread.start();
        ASSERT_TRUE(
            kwinBus.registerObject(QStringLiteral("/Scripting"), kwin, QDBusConnection::ExportAllSlots));
        // These tests are about which answer comes, not how soon: a loaded machine may take longer
        // than KWin's usual time over the bus round trips of a restart.
        windows = std::make_unique<KWinWindowSystem>(bus.connect(QStringLiteral("app")),
                                                     folder.path() / "scripts", std::chrono::seconds(60));
    }
    void TearDown() override
    {
        windows.reset();
        thread.quit();
        thread.wait();
    }

    // The loaded script run under node after `before` (its stand-ins for KWin's objects; a signal()
    // that connects and fires is there already), then `after`; what it printed, or none without
    // node.
    std::optional<std::string> runUnderNode(const QString& before, const QString& after)
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        if (node.isEmpty() || kwin->loadedScripts().size() != 1)
            return std::nullopt;
        const QString signal = QStringLiteral(R"JS(
function signal() {
    var slots = [];
    return {connect: function (f) { slots.push(f); }, fire: function (a) { slots.forEach(function (f) { f(a); }); }};
}
)JS");
        const auto file = folder.path() / "script-under-node.js";
        std::ofstream(file) << (signal + before + kwin->loadedScripts().front() + after).toStdString();
        QProcess run;
        run.start(node, {QString::fromStdString(file.string())});
        EXPECT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
        return run.readAllStandardOutput().trimmed().toStdString();
    }

    test::PrivateBus bus;
    QDBusConnection kwinBus{QString()};
    test::TemporaryFolder folder;
    QThread thread;
    test::FakeKWin* kwin = nullptr;
    std::unique_ptr<KWinWindowSystem> windows;
};

} // namespace

TEST_F(KWinWindowSystemTest, ReadsTheWindowsTheScriptReports)
{
    ASSERT_TRUE(windows->canListWindows());
    EXPECT_TRUE(windows->canWatchActiveWindow());

    const auto active = windows->activeWindow();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->pid, 301);
    EXPECT_EQ(active->title, "~/work: 3f2a9c1e claude");
    EXPECT_EQ(active->instance, "konsole");
    EXPECT_EQ(active->windowClass, "org.kde.konsole");
    EXPECT_EQ(active->desktop, 1u);
    EXPECT_TRUE(active->isFullScreen);
    EXPECT_EQ(active->frame, QRect(0, 0, 1920, 1080));

    const auto konsole = windows->windowsOf(301);
    ASSERT_EQ(konsole.size(), 2u);
    EXPECT_EQ(konsole[0].id, active->id) << "ids stay the same from one reading to the next";
    EXPECT_EQ(konsole[1].desktop, 0u);
    EXPECT_EQ(konsole[1].frame, QRect(10, 20, 800, 600));
    EXPECT_EQ(windows->windowsOf(302).at(0).desktop, WindowSystem::allDesktops);

    // The minimised window on another desktop is not on screen.
    const auto shown = windows->shownWindows();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].pid, 301);
    EXPECT_EQ(shown[1].pid, 302);

    // One script answered every question.
    EXPECT_EQ(kwin->loadedScripts().size(), 1);
    EXPECT_EQ(kwin->questions().size(), 4);
}

TEST_F(KWinWindowSystemTest, ActivatesTheWindowByKWinsOwnId)
{
    const auto second = windows->windowsOf(301).at(1);
    ASSERT_TRUE(windows->activate(second.id));
    EXPECT_TRUE(kwin->questions().back().contains(
        QStringLiteral(R"("ask":"activate")") +
        QStringLiteral(R"(,"id":"2","target":"{4c1d6a55-2222-4f7e-9c0e-aa0000000002}")")));

    // Gone from KWin's list, the window is refused by the script.
    kwin->setWindows(QStringLiteral("[]"));
    EXPECT_FALSE(windows->activate(second.id));
    const auto asked = kwin->questions().size();
    EXPECT_FALSE(windows->activate(4242)) << "an id never handed out";
    EXPECT_EQ(kwin->questions().size(), asked);
}

// Callers on many threads at once, their questions waiting together until the script fetches them:
// each gets the answer to its own question, and every question is answered.
TEST_F(KWinWindowSystemTest, ManyCallersAtOnceEachGetTheAnswerToTheirOwnQuestion)
{
    const WindowId editor = windows->windowsOf(302).at(0).id;
    kwin->hold(true);
    constexpr int callers = 20;
    std::vector<std::optional<bool>> results(callers);
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        threads.emplace_back([&, i] {
            // Lists and activations alternate, so an answer handed to the wrong caller shows.
            results[static_cast<std::size_t>(i)] =
                i % 2 ? windows->activate(editor) : windows->windowsOf(301).size() == 2;
        });
    }
    ASSERT_TRUE(test::pollUntil([&] { return kwin->questions().size() == callers + 1; }));
    kwin->hold(false);
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < callers; ++i)
        EXPECT_EQ(results[static_cast<std::size_t>(i)], true) << "caller " << i;
    EXPECT_EQ(kwin->loadedScripts().size(), 1);
}

// KWin started again while a question was out: the question goes to the script loaded into the
// new KWin rather than being lost with the old one.
TEST_F(KWinWindowSystemTest, AQuestionOutWhenKWinStartsAgainIsAnsweredByTheNewScript)
{
    kwin->hold(true);
    std::optional<WindowInfo> active;
    std::thread caller([&] { active = windows->activeWindow(); });
    ASSERT_TRUE(test::pollUntil([&] { return kwin->questions().size() == 1; }));
    kwin->restart();
    ASSERT_TRUE(kwinBus.unregisterService(QStringLiteral("org.kde.KWin")));
    ASSERT_TRUE(kwinBus.registerService(QStringLiteral("org.kde.KWin")));
    ASSERT_TRUE(test::waitUntil([&] { return kwin->loadedScripts().size() == 2; }));
    caller.join();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->pid, 301);
    EXPECT_EQ(kwin->questions().size(), 2) << "the same question, fetched again";
}

TEST_F(KWinWindowSystemTest, AbandonedQueriesAreNotAsked)
{
    windows->abandonQueries();
    EXPECT_FALSE(windows->activeWindow());
    EXPECT_FALSE(windows->askActiveWindow().answered);
    EXPECT_TRUE(kwin->questions().isEmpty());
}

TEST_F(KWinWindowSystemTest, HearsChangesFromItsWatchingScriptAndRefusesAGarbledReport)
{
    QSignalSpy active(windows.get(), &WindowSystem::activeWindowChanged);
    QSignalSpy stacking(windows.get(), &WindowSystem::stackingChanged);
    QMetaObject::invokeMethod(kwin, [this] { kwin->announce(QStringLiteral("active")); });
    ASSERT_TRUE(test::waitUntil([&] { return active.count() == 1; }));
    QMetaObject::invokeMethod(kwin, [this] { kwin->announce(QStringLiteral("stacking")); });
    ASSERT_TRUE(test::waitUntil([&] { return stacking.count() == 1; }));

    // A report that is not a window list gives no window rather than a guess.
    KWinWindowSystem silent(bus.connect(QStringLiteral("other")), folder.path() / "silent");
    kwin->setWindows(QStringLiteral("not json"));
    EXPECT_FALSE(silent.activeWindow());
    EXPECT_FALSE(silent.askActiveWindow().answered);
}

// The script as KWin 5 would run it, here under node with a workspace made of signals: it fetches
// questions with its load number until told it was replaced, answers them under their numbers,
// brings a window on another desktop forward with its desktop, and reports a window open before it
// started and one opened later going full screen.
TEST_F(KWinWindowSystemTest, TheScriptAnswersItsQuestionsAndReportsChanges)
{
    ASSERT_EQ(kwin->loadedScripts().size(), 1);
    const auto printed = runUnderNode(QStringLiteral(R"JS(
var told = [];
var answers = {};
var fetches = 0;
var loads = [];
var questions = JSON.stringify([{id: "7", ask: "list"}, {id: "8", ask: "activate", target: "{b}"},
                                {id: "9", ask: "activate", target: "{gone}"}, {id: "10", ask: "unheard of"}]);
function callDBus(service, path, iface, method, a, b) {
    if (method === "next") {
        loads.push(a);
        var replies = [questions, "[]", "replaced"];
        if (fetches < replies.length) b(replies[fetches++]);
    }
    else if (method === "answer") answers[a] = b;
    else told.push(a);
}
function window(id, desktop) {
    return {internalId: id, pid: 301, caption: "konsole " + id, resourceName: "konsole",
            resourceClass: "org.kde.konsole", normalWindow: true, desktop: desktop, onAllDesktops: false,
            frameGeometry: {x: 0, y: 0, width: 800, height: 600}, fullScreen: false, minimized: false,
            fullScreenChanged: signal(), desktopChanged: signal()};
}
var early = window("{a}", 1);
var late = window("{b}", 2);
var workspace = {currentDesktop: 1, activeClient: early, clientList: function () { return [early, late]; },
                 clientActivated: signal(), clientAdded: signal(), clientRemoved: signal(),
                 currentDesktopChanged: signal()};
)JS"),
                                      QStringLiteral(R"JS(
var list = JSON.parse(answers["7"]);
console.log(list.length, list[0].id, list[0].active, list[0].onCurrentDesktop, list[1].desktop, list[1].onCurrentDesktop);
console.log(answers["8"], workspace.currentDesktop, workspace.activeClient === late, answers["9"], JSON.stringify(answers["10"]), fetches, JSON.stringify(loads));
told = [];
early.fullScreenChanged.fire();
var later = window("{c}", 1);
workspace.clientAdded.fire(later);
later.fullScreenChanged.fire();
late.desktopChanged.fire();
console.log(told.join(","));
)JS"));
    if (!printed)
        GTEST_SKIP() << "no node to run the script with";
    EXPECT_EQ(*printed, "2 {a} true true 2 false\n"
                        "true 2 true false \"\" 3 [\"1\",\"1\",\"1\"]\n"
                        "stacking,stacking,stacking,stacking");
}

TEST(KWinWorkAreasTest, EachScreenWithItsClientAreaAndNothingMalformed)
{
    struct Case
    {
        const char* name;
        const char* answer;
        std::vector<WorkArea> areas;
    };
    const Case cases[] = {
        {"a panel along the top of the first screen only",
         R"([{"screen": {"x": 0, "y": 0, "width": 1920, "height": 1080},
              "area": {"x": 0, "y": 44, "width": 1920, "height": 1036}},
             {"screen": {"x": 1920, "y": 0, "width": 1280, "height": 1024},
              "area": {"x": 1920, "y": 0, "width": 1280, "height": 1024}}])",
         {{QRect(0, 0, 1920, 1080), QRect(0, 44, 1920, 1036)},
          {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}}},
        {"an entry without its area is left out",
         R"([{"screen": {"x": 0, "y": 0, "width": 1920, "height": 1080}},
             {"screen": {"x": 0, "y": 0, "width": 800, "height": 600},
              "area": {"x": 0, "y": 0, "width": 800, "height": 560}}])",
         {{QRect(0, 0, 800, 600), QRect(0, 0, 800, 560)}}},
        {"not a list", R"({"screen": 1})", {}},
        {"not JSON", "nothing to see", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KWinWindowSystem::workAreasFrom(c.answer), c.areas);
    }
}

// KWin itself runs the script: each screen's client area comes back, a screen without panels whole.
TEST(KWinWorkAreasTest, HeadlessKWinAnswersTheWorkAreas)
{
    test::HeadlessDesktop session(test::HeadlessDesktop::Kind::kwin);
    if (!session.isRunning())
        GTEST_SKIP() << "headless KWin cannot start here: " << session.failure();
    KWinWindowSystem windows(session.bus(QStringLiteral("app")), session.userFolder("velquist-kwin"));
    ASSERT_TRUE(windows.canReadWorkAreas());
    windows.setChangeHandler([] {});
    EXPECT_EQ(windows.workAreas(), (std::vector<WorkArea>{{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)}}))
        << session.log();
    windows.setChangeHandler({});
}

// The script as KWin 6 would run it, under node: screens are outputs there, and a panel added or
// a screen changed is told as a change of the work areas.
TEST_F(KWinWindowSystemTest, TheScriptTellsKWin6sWorkAreasAndTheirChanges)
{
    ASSERT_EQ(kwin->loadedScripts().size(), 1);
    const auto printed = runUnderNode(QStringLiteral(R"JS(
var told = [];
var answers = {};
var fetched = false;
function callDBus(service, path, iface, method, a, b) {
    if (method === "next" && !fetched) { fetched = true; b(JSON.stringify([{id: "1", ask: "workAreas"}])); }
    else if (method === "answer") answers[a] = b;
    else if (method === "changed") told.push(a);
}
var KWin = {MaximizeArea: 2, ScreenArea: 7};
var left = {geometry: {x: 0, y: 0, width: 1920, height: 1080}};
var right = {geometry: {x: 1920, y: 0, width: 1280, height: 1024}};
var workspace = {currentDesktop: {}, activeWindow: null, stackingOrder: [], screens: [left, right],
                 clientArea: function (option, output, desktop) {
                     var g = output.geometry;
                     return output === left && option === KWin.MaximizeArea
                         ? {x: g.x, y: g.y + 44, width: g.width, height: g.height - 44} : g;
                 },
                 windowActivated: signal(), windowAdded: signal(), windowRemoved: signal(),
                 currentDesktopChanged: signal(), screensChanged: signal()};
)JS"),
                                      QStringLiteral(R"JS(
console.log(answers["1"]);
workspace.windowAdded.fire({dock: true});
workspace.windowAdded.fire({dock: false});
workspace.screensChanged.fire();
console.log(told.join(","));
)JS"));
    if (!printed)
        GTEST_SKIP() << "no node to run the script with";
    const QStringList lines = QString::fromStdString(*printed).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(KWinWindowSystem::workAreasFrom(lines[0].toStdString()),
              (std::vector<WorkArea>{{QRect(0, 0, 1920, 1080), QRect(0, 44, 1920, 1036)},
                                     {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}}));
    EXPECT_EQ(lines[1].toStdString(), "stacking,workAreas,stacking,workAreas");
}
