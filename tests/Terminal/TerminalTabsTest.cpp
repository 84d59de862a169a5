/*
 * Checks how TerminalTabs decides whether a session's terminal tab is the one in front, for two
 * terminals. Terminator is asked over a recording session bus for its focused terminal, and kitty
 * is asked over a fake socket for its list of windows. Each test feeds a table of replies and
 * expects one of three Front answers: session, other or unknown. The Terminator test also checks
 * that a broken environment gives unknown without placing any bus call. The kitty test checks that
 * no command is sent when KITTY_WINDOW_ID is absent.
 */
#include "Terminal/TerminalTabs.h"

#include "support/FakeKittySocket.h"
#include "support/RecordingSessionBus.h"
#include "support/RecordingWindowSystem.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>

using namespace velquist;

TEST(TerminalTabsTest, TerminatorTellsTheTabInFrontByItsFocusedTerminal)
{
    test::RecordingWindowSystem windows;
    test::RecordingSessionBus bus;
    // The bus is passed by pointer; the kitty test passes nullptr and still gets answers, so kitty
    // is handled without a bus.
    const TerminalTabs tabs(windows, &bus);
    const RunningApp terminator{700, "terminator", "Terminator", true};
    const std::string service = "net.tenshu.Terminator2dfa7285626db0b10e3f0069155baee2c";
    // The three variables front reads for Terminator: the session's terminal id compared with the
    // focused one, plus the bus name and object path it calls.
    const TerminalEnvironment env{{"TERMINATOR_UUID", "urn:uuid:08e111cd-7c6b-419e-845f-6968dd60a0c4"},
                                  {"TERMINATOR_DBUS_NAME", service},
                                  {"TERMINATOR_DBUS_PATH", "/net/tenshu/Terminator2"}};
    // Shared with the responder below, so one responder serves every case; each case sets it
    // before calling front.
    std::optional<QVariantList> focused;
    bus.respond([&](const BusCall& call) -> std::optional<QVariantList> {
        // Only this exact call gets an answer: the instance's own name as both service and
        // interface, its path, and get_focused_terminal with no arguments. Any other call gets
        // nullopt, as an unanswered call would.
        if (call == BusCall{service, "/net/tenshu/Terminator2", service, "get_focused_terminal", {}})
            return focused;
        return std::nullopt;
    });
    struct Case
    {
        const char* what;
        std::optional<QVariantList> focused;
        TerminalTabs::Front front;
    };
    // A matching uuid gives session and a different uuid gives other; no reply and a reply that is
    // not a string (42) both give unknown.
    const Case cases[] = {
        {"its terminal", QVariantList{QStringLiteral("urn:uuid:08e111cd-7c6b-419e-845f-6968dd60a0c4")},
         TerminalTabs::Front::session},
        {"another", QVariantList{QStringLiteral("urn:uuid:2cd552c7-f6ec-4ae2-96f2-cf21ab57456f")},
         TerminalTabs::Front::other},
        {"no answer", std::nullopt, TerminalTabs::Front::unknown},
        {"not a name", QVariantList{42}, TerminalTabs::Front::unknown},
    };
    for (const auto& c : cases) {
        focused = c.focused;
        EXPECT_EQ(tabs.front(terminator, env, 5), c.front) << c.what;
    }

    // Only a terminator instance's own name and path are called.
    const auto before = bus.calls().size();
    // Each pair breaks one variable of the good environment: another service's bus name, a name
    // with trailing text after a space, a path without its leading slash, or an empty terminal id.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"TERMINATOR_DBUS_NAME", "org.freedesktop.DBus"},
             {"TERMINATOR_DBUS_NAME", "net.tenshu.Terminator2 x"},
             {"TERMINATOR_DBUS_PATH", "net/tenshu"},
             {"TERMINATOR_UUID", ""}}) {
        TerminalEnvironment broken = env;
        broken[name] = value;
        EXPECT_EQ(tabs.front(terminator, broken, 5), TerminalTabs::Front::unknown) << name << "=" << value;
    }
    // The count is unchanged across all four broken environments, so front turns them down before
    // it reaches the bus.
    EXPECT_EQ(bus.calls().size(), before);
}

// kitty lists its windows, their tabs and the terminals in each: the session's terminal (its
// KITTY_WINDOW_ID) is in front where its tab is its window's active one and that window is asked of.
TEST(TerminalTabsTest, KittyTellsTheTabInFrontFromItsListOfWindows)
{
    test::TemporaryFolder folder;
    std::string listed;
    std::mutex mutex;
    // The fake answers only an ls command, with `listed` framed; any other command gets nullopt.
    // The mutex guards `listed`, which the loop rewrites between cases while the fake's handler
    // reads it.
    test::FakeKittySocket kitty(folder.path() / "kitty.sock", [&](const std::string& command) {
        const std::lock_guard lock(mutex);
        if (nlohmann::json::parse(command)["cmd"] != "ls")
            return std::optional<std::string>();
        return std::optional(test::FakeKittySocket::framed(listed));
    });
    // Builds an ls reply. Window 1 is platform window 5, unless withPlatformWindow is false, and
    // holds a tab with terminals 1 and 2 and a tab with terminal 3. Window 2 is platform window 6
    // and holds one active tab with terminal 4. activeKey names the tab's active flag, and
    // firstTabActive picks which of window 1's tabs has it. The window list is dumped to a string
    // and nested under data.
    const auto list = [](const char* activeKey, bool firstTabActive, bool withPlatformWindow = true) {
        nlohmann::json first = {{"id", 1}, {"tabs", nlohmann::json::array()}};
        if (withPlatformWindow)
            first["platform_window_id"] = 5;
        first["tabs"].push_back({{activeKey, firstTabActive}, {"windows", {{{"id", 1}}, {{"id", 2}}}}});
        first["tabs"].push_back({{activeKey, !firstTabActive}, {"windows", {{{"id", 3}}}}});
        const nlohmann::json second = {{"id", 2},
                                       {"platform_window_id", 6},
                                       {"tabs", {{{activeKey, true}, {"windows", {{{"id", 4}}}}}}}};
        return nlohmann::json{{"ok", true}, {"data", nlohmann::json::array({first, second}).dump()}}.dump();
    };
    test::RecordingWindowSystem windows;
    const TerminalTabs tabs(windows, nullptr);
    const RunningApp app{700, "net.kovidgoyal.kitty", "kitty", true};
    const auto env = [&](const std::string& id) {
        return TerminalEnvironment{{"KITTY_WINDOW_ID", id}, {"KITTY_LISTEN_ON", kitty.address()}};
    };
    struct Case
    {
        const char* what;
        std::string listed;
        std::string id;
        WindowId window;
        TerminalTabs::Front front;
    };
    // Trace of the first case: terminal 2 is in window 1's first tab, that tab is active, and
    // window 1 is platform window 5, the one asked of, so the answer is session. The same id asked
    // of window 6 gives other. Unknown comes from id 9 (in no tab), a missing platform_window_id,
    // a refused or unparsable reply, or an id with trailing text.
    const Case cases[] = {
        {"its tab, a split of it, in its window", list("is_active", true), "2", 5,
         TerminalTabs::Front::session},
        {"as kitty 0.26 names it", list("is_active_tab", true), "2", 5, TerminalTabs::Front::session},
        {"another tab in front", list("is_active", false), "2", 5, TerminalTabs::Front::other},
        {"the other tab", list("is_active", false), "3", 5, TerminalTabs::Front::session},
        {"another window asked of", list("is_active", true), "2", 6, TerminalTabs::Front::other},
        {"the other window's", list("is_active", true), "4", 6, TerminalTabs::Front::session},
        {"no such terminal", list("is_active", true), "9", 5, TerminalTabs::Front::unknown},
        {"no window id", list("is_active", true, false), "2", 5, TerminalTabs::Front::unknown},
        {"refused", R"({"ok": false, "error": "Remote control is disabled"})", "2", 5,
         TerminalTabs::Front::unknown},
        {"not a list", R"({"ok": true, "data": "{"})", "2", 5, TerminalTabs::Front::unknown},
        {"not kitty's id", list("is_active", true), "2x", 5, TerminalTabs::Front::unknown},
    };
    for (const auto& c : cases) {
        {
            const std::lock_guard lock(mutex);
            listed = c.listed;
        }
        EXPECT_EQ(tabs.front(app, env(c.id), c.window), c.front) << c.what;
    }
    // Not asked without a terminal id.
    const auto asked = kitty.commands().size();
    // With only KITTY_LISTEN_ON set, front answers unknown and the command count stays the same,
    // so no ls was sent.
    EXPECT_EQ(tabs.front(app, {{"KITTY_LISTEN_ON", kitty.address()}}, 5), TerminalTabs::Front::unknown);
    EXPECT_EQ(kitty.commands().size(), asked);
}
