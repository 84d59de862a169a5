#include "Terminal/AlacrittyStrategy.h"
#include "Terminal/BusNames.h"
#include "Terminal/GnomeTerminalStrategy.h"
#include "Terminal/KittyStrategy.h"
#include "Terminal/KonsoleStrategy.h"
#include "Terminal/TerminalFocusRegistry.h"
#include "Terminal/TilixStrategy.h"
#include "Terminal/Tmux.h"
#include "Terminal/WarpStrategy.h"
#include "Terminal/WezTermStrategy.h"

#include "Core/Session.h"
#include "Platform/Linux/LinuxProcessRunner.h"
#include "support/FakeKittySocket.h"
#include "support/RecordingSessionBus.h"
#include "support/RecordingUrlOpener.h"
#include "support/RecordingWindowSystem.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <QObject>
#include <QThreadPool>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

using namespace velquist;
namespace fs = std::filesystem;

namespace {

// Stand-ins for the terminals' tools: each logs its arguments, one line a run, fails when its
// arguments match the given shell pattern, and otherwise prints the given output.
class StrategyFixture : public ::testing::Test
{
  protected:
    void standIn(const std::string& name, const std::string& failWhen = "@never@",
                 const std::string& output = {})
    {
        const auto path = folder.path() / name;
        std::ofstream(folder.path() / (name + ".out")) << output;
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << log().string() << "'\n"
                            << "case \"$*\" in *" << failWhen << "*) exit 1;; esac\n"
                            << "cat '" << (folder.path() / (name + ".out")).string() << "'\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    // Runs before any member is destroyed, so tool runs still on the workers finish while the
    // folder and its log exist.
    ~StrategyFixture() override { workers.waitForDone(); }

    fs::path log() const { return folder.path() / "argv.log"; }
    // Returns an empty list when nothing has been logged yet, because reading from a missing file
    // yields no lines.
    std::vector<std::string> logged() const
    {
        std::ifstream in(log());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Returns nullopt when the callback never arrives within waitUntil's default timeout. The
    // shared QObject is the context the strategy is handed for its callback.
    std::optional<bool> run(TerminalFocusStrategy& strategy, const Session& session)
    {
        std::optional<bool> result;
        strategy.focus(session, app, &context, [&result](bool focused) { result = focused; });
        test::waitUntil([&result] { return result.has_value(); });
        return result;
    }

    test::TemporaryFolder folder;
    LinuxProcessRunner runner;
    test::RecordingWindowSystem windows;
    test::RecordingUrlOpener urls;
    test::RecordingSessionBus bus;
    QThreadPool workers;
    TerminalTools tools{runner,
                        windows,
                        urls,
                        [this](const std::string& name, const RunningApp&) -> std::optional<std::string> {
                            const auto path = folder.path() / name;
                            return fs::exists(path) ? std::optional(path.string()) : std::nullopt;
                        },
                        &bus,
                        workers};
    // Pid 777 is the same owner the Alacritty test gives its windows.
    RunningApp app{777, "x", "X", true};
    QObject context;
};

// The default folder holds a dot, a space and parentheses, so strategies that build patterns or
// titles from it must escape it. The tty pts/4 matches the second WezTerm pane listed below.
Session session(TerminalEnvironment env, std::optional<std::int64_t> pid = 4321,
                std::string cwd = "/home/me/a.b (1)")
{
    Session s;
    s.id = "claude:3f2a9c1e-1111";
    s.cwd = std::move(cwd);
    s.terminal.ownerPID = pid;
    s.terminal.tty = "pts/4";
    s.terminal.env = std::move(env);
    return s;
}

} // namespace

TEST(TerminalFocusRegistryTest, FindsAStrategyByExactIdentifier)
{
    RunningApp none;
    LinuxProcessRunner runner;
    test::RecordingWindowSystem windows;
    test::RecordingUrlOpener urls;
    QThreadPool workers;
    // This registry has no tool locator and no bus; only lookup by identifier is exercised.
    TerminalFocusRegistry registry(TerminalTools{runner, windows, urls, {}, nullptr, workers});
    // Each identifier is paired with the first bundle ID of the strategy that should serve it, or
    // null for none. Both Warp identifiers resolve to the same strategy, and lookup is
    // case-sensitive: "ORG.ALACRITTY" finds nothing.
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {"dev.warp.Warp", "dev.warp.Warp-Stable"},
        {"dev.warp.Warp-Stable", "dev.warp.Warp-Stable"},
        {"net.kovidgoyal.kitty", "net.kovidgoyal.kitty"},
        {"com.github.wez.wezterm", "com.github.wez.wezterm"},
        {"org.alacritty", "org.alacritty"},
        {"ORG.ALACRITTY", nullptr},
        {"org.gnome.Terminal", "org.gnome.Terminal"},
        {"org.kde.konsole", "org.kde.konsole"},
        {"com.gexperts.Tilix", "com.gexperts.Tilix"},
        {"xterm", nullptr},
        {std::nullopt, nullptr},
    };
    for (const auto& [id, served] : cases) {
        const auto* strategy = registry.strategy(id);
        EXPECT_EQ(strategy ? std::optional(strategy->bundleIDs().front()) : std::nullopt,
                  served ? std::optional<std::string>(served) : std::nullopt)
            << id.value_or("none");
    }
}

TEST_F(StrategyFixture, KittyTriesWindowIdThenPidThenAnchoredFolder)
{
    KittyStrategy kitty(tools);
    // No remote-control address: nothing runs.
    standIn("kitten");
    // KITTY_LISTEN_ON is absent, so the strategy fails without running kitten at all.
    EXPECT_EQ(run(kitty, session({})), false);
    EXPECT_TRUE(logged().empty());

    const TerminalEnvironment env{{"KITTY_LISTEN_ON", "unix:/tmp/kitty-1"}, {"KITTY_WINDOW_ID", "7"}};
    // With a window id in the environment, the first match (id:7) succeeds and nothing else runs.
    EXPECT_EQ(run(kitty, session(env)), true);
    EXPECT_EQ(logged(), (std::vector<std::string>{"@ --to unix:/tmp/kitty-1 focus-window --match id:7"}));

    // Every earlier match fails: the folder, escaped and anchored, is the last try.
    fs::remove(log());
    standIn("kitten", "--match\\ [ip]");
    EXPECT_EQ(run(kitty, session(env)), true);
    // The folder try escapes regex characters and anchors the pattern: "/home/me/a.b (1)" becomes
    // ^/home/me/a\.b \(1\)$.
    EXPECT_EQ(logged(), (std::vector<std::string>{
                            "@ --to unix:/tmp/kitty-1 focus-window --match id:7",
                            "@ --to unix:/tmp/kitty-1 focus-window --match pid:4321",
                            "@ --to unix:/tmp/kitty-1 focus-window --match cwd:^/home/me/a\\.b \\(1\\)$",
                        }));

    // All fail: the strategy reports failure. Without kitten, kitty itself is asked.
    fs::remove(log());
    fs::remove(folder.path() / "kitten");
    standIn("kitty", "focus-window");
    // There is no window id and no pid, so the only match left to try is the folder. It is run
    // once, by kitty itself, and that one failure ends in false.
    EXPECT_EQ(run(kitty, session({{"KITTY_LISTEN_ON", "unix:/tmp/kitty-1"}}, std::nullopt)), false);
    EXPECT_EQ(logged().size(), 1u);
}

// kitty's socket answers in milliseconds where its tools take half a second to start: a kitty that
// speaks on it is asked there only, match after match, and its refusal is final.
TEST_F(StrategyFixture, KittyIsAskedOnItsSocketWhereItListens)
{
    KittyStrategy kitty(tools);
    standIn("kitten");
    // The fake socket accepts focus-window only for match pid:4321 and refuses every other match
    // with kitty's error body.
    test::FakeKittySocket socket(folder.path() / "kitty.sock", [](const std::string& command) {
        const bool found = nlohmann::json::parse(command)["payload"]["match"] == "pid:4321";
        return std::optional(test::FakeKittySocket::framed(
            found ? R"({"ok": true})" : R"({"ok": false, "error": "No matching windows"})"));
    });
    const TerminalEnvironment env{{"KITTY_LISTEN_ON", socket.address()}, {"KITTY_WINDOW_ID", "7"}};
    EXPECT_EQ(run(kitty, session(env)), true);
    std::vector<std::string> matches;
    for (const auto& command : socket.commands()) {
        const auto body = nlohmann::json::parse(command);
        EXPECT_EQ(body["cmd"], "focus-window");
        matches.push_back(body["payload"]["match"]);
    }
    // id:7 is refused and pid:4321 accepted, so exactly two requests go out and neither tool is
    // started.
    EXPECT_EQ(matches, (std::vector<std::string>{"id:7", "pid:4321"}));
    EXPECT_TRUE(logged().empty()) << "no tool was started";

    // Without a pid, the id and folder matches are refused on the socket, and the strategy stops
    // there instead of falling back to kitten.
    EXPECT_EQ(run(kitty, session(env, std::nullopt, "/elsewhere")), false);
    EXPECT_TRUE(logged().empty()) << "kitty said no: its tools would say the same";
}

TEST_F(StrategyFixture, WezTermActivatesThePaneFromTheEnvironmentOrTheList)
{
    WezTermStrategy wezterm(tools);
    // Pane 1 shares the session's folder, while pane 2 sits on the session's tty /dev/pts/4.
    standIn("wezterm", "@never@",
            R"js([{"pane_id":1,"cwd":"file://host/home/me/a.b (1)","tty_name":"/dev/pts/9"},)js"
            R"js({"pane_id":2,"cwd":"file://host/other","tty_name":"/dev/pts/4"}])js");
    // A numeric WEZTERM_PANE is used directly, without listing panes.
    EXPECT_EQ(run(wezterm, session({{"WEZTERM_PANE", "12"}})), true);
    EXPECT_EQ(logged(), (std::vector<std::string>{"cli activate-pane --pane-id 12"}));

    fs::remove(log());
    // "12; rm" is not an integer, so the pane list is read. Pane 2 is chosen by tty even though
    // pane 1 matches the folder.
    EXPECT_EQ(run(wezterm, session({{"WEZTERM_PANE", "12; rm"}})), true);
    EXPECT_EQ(logged(),
              (std::vector<std::string>{"cli list --format json", "cli activate-pane --pane-id 2"}));

    // A failed activation is no success.
    fs::remove(log());
    // Only activate-pane fails, so the pane is found but the strategy still reports false.
    standIn("wezterm", "activate-pane");
    EXPECT_EQ(run(wezterm, session({{"WEZTERM_PANE", "12"}})), false);
}

TEST(WezTermStrategyTest, PaneIdPrefersTheTtyThenTheFolder)
{
    // Panes 1 and 2 share /proj. Pane 3's id is a string, and pane 4's cwd is a number.
    const std::string list = R"([{"pane_id":1,"cwd":"file://h/proj","tty_name":"/dev/pts/1"},)"
                             R"({"pane_id":2,"cwd":"file://h/proj","tty_name":"/dev/pts/2"},)"
                             R"({"pane_id":"3","cwd":"file://h/str","tty_name":"/dev/pts/3"},)"
                             R"({"pane_id":4,"cwd":7}])";
    struct Case
    {
        std::string json;
        std::optional<std::string> tty;
        std::string cwd;
        std::optional<std::int64_t> pane;
    };
    // A known tty picks its pane. With no tty, or an unknown tty such as pts/9, the first pane in
    // the folder wins (pane 1). Non-array, non-object or unparseable JSON gives no pane.
    const Case cases[] = {
        {list, "pts/2", "/proj", 2},
        {list, std::nullopt, "/proj", 1},
        {list, "pts/9", "/proj", 1},
        {list, "pts/3", "/str", std::nullopt}, // found, but its id is no integer
        {list, std::nullopt, "/none", std::nullopt},
        {"{}", "pts/1", "/proj", std::nullopt},
        {"[1]", "pts/1", "/proj", std::nullopt},
        {"not json", "pts/1", "/proj", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WezTermStrategy::paneID(c.json, c.tty, c.cwd), c.pane) << c.tty.value_or("-") << c.cwd;
}

TEST_F(StrategyFixture, AlacrittyRaisesItsOnlyWindowOrTheFirstNamingTheFolder)
{
    AlacrittyStrategy alacritty(tools);
    // With no windows at all there is nothing to raise.
    EXPECT_EQ(run(alacritty, session({})), false); // no window at all

    // A single window is raised whatever its title.
    windows.setWindows({{11, 777, "anything", "a", "A", 0, {}, false}});
    EXPECT_EQ(run(alacritty, session({})), true);
    windows.setWindows({{21, 777, "other", "a", "A", 0, {}, false},
                        {22, 777, "~/A.B (1): zsh", "a", "A", 0, {}, false},
                        {23, 777, "a.b (1) again", "a", "A", 0, {}, false}});
    // The expected 22 shows that the folder's last element, "a.b (1)", matches the title "~/A.B
    // (1): zsh" regardless of case, and the earlier of the two matching windows is chosen.
    EXPECT_EQ(run(alacritty, session({})), true);
    EXPECT_EQ(windows.activated(), (std::vector<WindowId>{11, 22}));
    // Three windows, none naming "nowhere": nothing is raised.
    EXPECT_EQ(run(alacritty, session({}, 1, "/nowhere")), false);
}

TEST_F(StrategyFixture, WarpOpensOnlyItsOwnScheme)
{
    WarpStrategy warp(tools);
    // Only a URL with the warp scheme from WARP_FOCUS_URL is opened. Other schemes, non-URLs and a
    // missing variable fail, and the opener records the single URL that was opened.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"warp://session/5", true},    {"https://evil.example/", false},
        {"file:///etc/passwd", false}, {"not a url", false},
        {std::nullopt, false},
    };
    for (const auto& [url, opened] : cases) {
        TerminalEnvironment env;
        if (url)
            env["WARP_FOCUS_URL"] = *url;
        EXPECT_EQ(run(warp, session(env)), opened) << url.value_or("none");
    }
    EXPECT_EQ(urls.opened(), (std::vector<std::string>{"warp://session/5"}));
}

TEST(BusNamesTest, OnlyWellFormedNamesFromAnAgentsEnvironmentAreCalled)
{
    // Object paths must start with "/" and contain no empty or trailing element (except "/"
    // itself), and their elements take no "-" or space.
    const std::pair<const char*, bool> paths[] = {
        {"/", true},
        {"/Sessions/3", true},
        {"/org/gnome/Terminal/screen/2ce6cfcd_44f7_4aca", true},
        {"", false},
        {"Sessions/3", false},
        {"/Sessions/", false},
        {"/Sessions//3", false},
        {"/Sessions/3-4", false},
        {"/Sessions/3 ", false},
    };
    for (const auto& [path, valid] : paths)
        EXPECT_EQ(BusNames::isObjectPath(path), valid) << path;
    // Unique names start with ":". Well-known names need two or more non-empty elements, none
    // starting with a digit, and no "/". "-" is allowed. A name 264 characters long is rejected.
    const std::pair<std::string, bool> names[] = {
        {":1.42", true},
        {"org.kde.konsole-4242", true},
        {"org.gnome.Terminal", true},
        {"", false},
        {":", false},
        {"konsole", false},
        {"org..kde", false},
        {"org.kde.", false},
        {"org.1kde", false},
        {"org.kde/konsole", false},
        {"org." + std::string(260, 'a'), false},
    };
    for (const auto& [name, valid] : names)
        EXPECT_EQ(BusNames::isBusName(name), valid) << name;
}

TEST_F(StrategyFixture, GnomeTerminalSelectsTheScreenThroughItsServerWhenTheScreenExists)
{
    GnomeTerminalStrategy gnome(tools);
    const std::string screen = "/org/gnome/Terminal/screen/2ce6cfcd_44f7_4aca_9e64_f78c5a9ded08";
    // The id is the last path element with "_" turned into "-". An empty last element, another
    // object kind, a nested path or a hyphen is rejected.
    EXPECT_EQ(GnomeTerminalStrategy::screenId(screen), "2ce6cfcd-44f7-4aca-9e64-f78c5a9ded08");
    for (const char* other : {"/org/gnome/Terminal/screen/", "/org/gnome/Terminal/window/1",
                              "/org/gnome/Terminal/screen/a/b", "/org/gnome/Terminal/screen/a-b"})
        EXPECT_FALSE(GnomeTerminalStrategy::screenId(other)) << other;

    // No screen variable: nothing is asked.
    EXPECT_EQ(run(gnome, session({})), false);
    EXPECT_TRUE(bus.calls().empty());

    // The tab's own server answers for the screen and selects it.
    std::vector<std::string> answering{":1.4"};
    // Answers with an empty reply only for services listed in answering; every other service gets
    // no answer.
    bus.respond([&](const BusCall& call) -> std::optional<QVariantList> {
        if (std::find(answering.begin(), answering.end(), call.service) == answering.end())
            return std::nullopt;
        return QVariantList{};
    });
    const TerminalEnvironment env{{"GNOME_TERMINAL_SCREEN", screen}, {"GNOME_TERMINAL_SERVICE", ":1.4"}};
    EXPECT_EQ(run(gnome, session(env)), true);
    EXPECT_FALSE(gnome.remedy());
    const auto calls = bus.calls();
    // The first call asks the screen's own server for the screen object's properties to confirm it
    // exists. The second activates the screen through the search provider with its id, an empty
    // term list and timestamp 0.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (BusCall{":1.4",
                                 screen,
                                 "org.freedesktop.DBus.Properties",
                                 "GetAll",
                                 {QStringLiteral("org.gnome.Terminal.Terminal0")}}));
    EXPECT_EQ(calls[1],
              (BusCall{":1.4",
                       "/org/gnome/Terminal/SearchProvider",
                       "org.gnome.Shell.SearchProvider2",
                       "ActivateResult",
                       {QStringLiteral("2ce6cfcd-44f7-4aca-9e64-f78c5a9ded08"), QStringList(), 0u}}));

    // The screen is gone from every server: its tab cannot be selected, and nothing is activated.
    answering.clear();
    EXPECT_EQ(run(gnome, session(env)), false);
    // Two more GetAll calls are made, one per server asked, and no ActivateResult follows.
    EXPECT_EQ(bus.calls().size(), 4u) << "its own server, then the one with the terminal's name";
    EXPECT_FALSE(gnome.remedy()) << "no setting brings a closed tab back";

    // The screen is there but the server offers no search provider.
    bus.respond([](const BusCall& call) -> std::optional<QVariantList> {
        if (call.method == "ActivateResult")
            return std::nullopt;
        return QVariantList{};
    });
    // The screen answers, but ActivateResult does not, so the jump fails with the
    // search-integration remedy instead of none.
    EXPECT_EQ(run(gnome, session(env)), false);
    EXPECT_EQ(gnome.remedy(), JumpNote::gnomeTerminalSearchOff) << "the search integration is off";
}

TEST_F(StrategyFixture, KonsoleMakesTheSessionCurrentInItsWindowAndChecksIt)
{
    KonsoleStrategy konsole(tools);
    const TerminalEnvironment env{{"KONSOLE_DBUS_SERVICE", ":1.0"},
                                  {"KONSOLE_DBUS_SESSION", "/Sessions/2"},
                                  {"KONSOLE_DBUS_WINDOW", "/Windows/1"}};
    // The session number is parsed from the last element of the session path, so "/Sessions/2"
    // gives 2.
    EXPECT_EQ(KonsoleStrategy::tab(session(env)), (KonsoleStrategy::Tab{":1.0", "/Windows/1", 2}));
    // Each case breaks one variable: a non-numeric or zero session, a session path under /Windows,
    // a relative window path, or an empty service. Any of them leaves no tab.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"KONSOLE_DBUS_SESSION", "/Sessions/x"},
             {"KONSOLE_DBUS_SESSION", "/Sessions/0"},
             {"KONSOLE_DBUS_SESSION", "/Windows/2"},
             {"KONSOLE_DBUS_WINDOW", "Windows/1"},
             {"KONSOLE_DBUS_SERVICE", ""},
         }) {
        TerminalEnvironment broken = env;
        broken[name] = value;
        EXPECT_FALSE(KonsoleStrategy::tab(session(broken))) << name << "=" << value;
    }

    int current = 1;
    // The responder answers only calls to that service, window path and interface. currentSession
    // reports the value of current at the moment it is called.
    bus.respond([&](const BusCall& call) -> std::optional<QVariantList> {
        if (call.service != ":1.0" || call.path != "/Windows/1" || call.interface != "org.kde.konsole.Window")
            return std::nullopt;
        if (call.method == "currentSession")
            return QVariantList{current};
        return QVariantList{};
    });
    // konsole took the request but another tab stays current: not selected.
    EXPECT_EQ(run(konsole, session(env)), false);
    // The strategy first asks for session 2 and only then reads currentSession back. With current
    // still 1 the jump counts as failed.
    EXPECT_EQ(bus.calls().front(),
              (BusCall{":1.0", "/Windows/1", "org.kde.konsole.Window", "setCurrentSession", {2}}));
    current = 2;
    EXPECT_EQ(run(konsole, session(env)), true);
    // A konsole that is gone answers nothing.
    bus.respond({});
    EXPECT_EQ(run(konsole, session(env)), false);
}

TEST_F(StrategyFixture, TilixActivatesTheTerminalItsShellWasGiven)
{
    TilixStrategy tilix(tools);
    const std::string id = "0fb96138-43d2-4364-b473-fbbbc31caec3";
    // Only a bare UUID passes: empty text, a fragment, braces and shell text are all rejected.
    for (const char* other : {"", "0fb96138", "{0fb96138-43d2-4364-b473-fbbbc31caec3}", "x; rm -rf /"})
        EXPECT_FALSE(TilixStrategy::terminalId(other)) << other;
    // An invalid TILIX_ID fails before any bus call.
    EXPECT_EQ(run(tilix, session({{"TILIX_ID", "not-an-id"}})), false);
    EXPECT_TRUE(bus.calls().empty());

    bus.respond([](const BusCall&) { return std::optional(QVariantList{}); });
    EXPECT_EQ(run(tilix, session({{"TILIX_ID", id}})), true);
    ASSERT_EQ(bus.calls().size(), 1u);
    // A single Activate call names the action, passes the id as its only parameter, and sends an
    // empty map as the last argument.
    EXPECT_EQ(bus.calls().front(), (BusCall{"com.gexperts.Tilix",
                                            "/com/gexperts/Tilix",
                                            "org.gtk.Actions",
                                            "Activate",
                                            {QStringLiteral("activate-terminal"),
                                             QVariantList{QString::fromStdString(id)}, QVariantMap()}}));
    // No tilix on the bus.
    bus.respond({});
    // An empty responder means no tilix answers on the bus, so the strategy reports false.
    EXPECT_EQ(run(tilix, session({{"TILIX_ID", id}})), false);
}
