#include "Terminal/TerminalTabs.h"

#include "support/RecordingSessionBus.h"
#include "support/RecordingWindowSystem.h"

#include <gtest/gtest.h>

using namespace velquist;

TEST(TerminalTabsTest, TerminatorTellsTheTabInFrontByItsFocusedTerminal)
{
    test::RecordingWindowSystem windows;
    test::RecordingSessionBus bus;
    const TerminalTabs tabs(windows, &bus);
    const RunningApp terminator{700, "terminator", "Terminator", true};
    const std::string service = "net.tenshu.Terminator2dfa7285626db0b10e3f0069155baee2c";
    const TerminalEnvironment env{{"TERMINATOR_UUID", "urn:uuid:08e111cd-7c6b-419e-845f-6968dd60a0c4"},
                                  {"TERMINATOR_DBUS_NAME", service},
                                  {"TERMINATOR_DBUS_PATH", "/net/tenshu/Terminator2"}};
    std::optional<QVariantList> focused;
    bus.respond([&](const BusCall& call) -> std::optional<QVariantList> {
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
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"TERMINATOR_DBUS_NAME", "org.freedesktop.DBus"},
             {"TERMINATOR_DBUS_NAME", "net.tenshu.Terminator2 x"},
             {"TERMINATOR_DBUS_PATH", "net/tenshu"},
             {"TERMINATOR_UUID", ""}}) {
        TerminalEnvironment broken = env;
        broken[name] = value;
        EXPECT_EQ(tabs.front(terminator, broken, 5), TerminalTabs::Front::unknown) << name << "=" << value;
    }
    EXPECT_EQ(bus.calls().size(), before);
}
