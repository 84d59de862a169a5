/*
 * Checks the client that sends remote-control commands to kitty. frame wraps a command in kitty's
 * escape sequence, socketPath accepts only unix socket addresses, parse reads a reply from the
 * bytes received so far, and send does the whole exchange over a socket served by FakeKittySocket.
 * A reply separates "spoken", kitty gave a readable answer, from "ok", kitty did what it was
 * asked, so a caller can tell a refusal from silence.
 */
#include "Terminal/KittyRemoteControl.h"

#include "support/FakeKittySocket.h"
#include "support/base/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace velquist;
using namespace std::chrono_literals;
using test::FakeKittySocket;

TEST(KittyRemoteControlTest, ACommandIsFramedAsKittyReadsIt)
{
    const std::string framed = KittyRemoteControl::frame("focus-window", {{"match", "id:7"}});
    ASSERT_TRUE(framed.starts_with("\x1bP@kitty-cmd"));
    ASSERT_TRUE(framed.ends_with("\x1b\\"));
    // 12 is the length of the prefix ESC P @ kitty-cmd, and 14 strips that plus the two-byte
    // terminator ESC backslash, leaving only the JSON body.
    const auto body = nlohmann::json::parse(framed.substr(12, framed.size() - 14));
    EXPECT_EQ(body["cmd"], "focus-window");
    EXPECT_EQ(body["payload"], (nlohmann::json{{"match", "id:7"}}));
    EXPECT_EQ(body["version"], (nlohmann::json{0, 14, 2})) << "a newer version than kitty's is refused";
}

TEST(KittyRemoteControlTest, OnlyUnixSocketAddressesAreSpoken)
{
    // An @ after "unix:" names an abstract socket, turned into a leading NUL byte; the expected
    // string passes its length 15 so that NUL is kept. Relative paths, an empty path, other
    // schemes and a path too long for a unix socket address are all refused.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"unix:/tmp/kitty-123", "/tmp/kitty-123"},
        {"unix:@kitty-abstract", std::string("\0kitty-abstract", 15)},
        {"unix:relative/path", std::nullopt},
        {"unix:", std::nullopt},
        {"tcp:localhost:12345", std::nullopt},
        {"/tmp/kitty", std::nullopt},
        {"unix:/" + std::string(200, 'a'), std::nullopt},
    };
    for (const auto& [address, path] : cases)
        EXPECT_EQ(KittyRemoteControl::socketPath(address), path) << address;
}

TEST(KittyRemoteControlTest, AnswersAreReadOnlyWhenWholeAndKittys)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::optional<KittyRemoteControl::Reply> reply;
    };
    const std::string big(5 * 1024 * 1024, 'x');
    // nullopt means the bytes may still grow into a reply, so the caller should keep reading; an
    // empty Reply is a final answer that cannot be used. The 5 MiB cases show parse gives up on
    // oversized input, framed or not, instead of waiting for more.
    const Case cases[] = {
        {"done", FakeKittySocket::framed(R"({"ok": true})"), KittyRemoteControl::Reply{true, true, "", ""}},
        {"a list", FakeKittySocket::framed(R"({"ok": true, "data": "[{\"id\": 1}]"})"),
         KittyRemoteControl::Reply{true, true, "", R"([{"id": 1}])"}},
        {"refused",
         FakeKittySocket::framed(R"({"ok": false, "error": "No matching windows for expression: id:9"})"),
         KittyRemoteControl::Reply{true, false, "No matching windows for expression: id:9", ""}},
        {"half an answer", "\x1bP@kitty-cmd{\"ok\": tr", std::nullopt},
        {"nothing yet", "", std::nullopt},
        {"not JSON", FakeKittySocket::framed("{ok"), KittyRemoteControl::Reply{}},
        {"no ok", FakeKittySocket::framed(R"({"encrypted": "..."})"), KittyRemoteControl::Reply{}},
        {"endless", "\x1bP@kitty-cmd" + big, KittyRemoteControl::Reply{}},
        {"endless noise", big, KittyRemoteControl::Reply{}},
    };
    for (const auto& c : cases) {
        const auto reply = KittyRemoteControl::parse(c.bytes);
        ASSERT_EQ(reply.has_value(), c.reply.has_value()) << c.what;
        if (reply) {
            EXPECT_EQ(reply->spoken, c.reply->spoken) << c.what;
            EXPECT_EQ(reply->ok, c.reply->ok) << c.what;
            EXPECT_EQ(reply->error, c.reply->error) << c.what;
            EXPECT_EQ(reply->data, c.reply->data) << c.what;
        }
    }
}

TEST(KittyRemoteControlTest, SpeaksToKittyOnItsSocket)
{
    test::TemporaryFolder folder;
    // The fake answers by the payload's match: id:7 succeeds, "silent" never answers, "closes"
    // sends nothing and hangs up, and anything else is refused.
    FakeKittySocket kitty(
        folder.path() / "kitty.sock", [](const std::string& command) -> std::optional<std::string> {
            const auto body = nlohmann::json::parse(command);
            if (body["payload"]["match"] == "id:7")
                return FakeKittySocket::framed(R"({"ok": true})");
            if (body["payload"]["match"] == "silent")
                return std::nullopt;
            if (body["payload"]["match"] == "closes")
                return "";
            return FakeKittySocket::framed(R"({"ok": false, "error": "No matching windows"})");
        });

    auto reply = KittyRemoteControl::send(kitty.address(), "focus-window", {{"match", "id:7"}}, 5s);
    EXPECT_TRUE(reply.spoken && reply.ok);
    ASSERT_EQ(kitty.commands().size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(kitty.commands().front())["cmd"], "focus-window");

    reply = KittyRemoteControl::send(kitty.address(), "focus-window", {{"match", "pid:1"}}, 5s);
    EXPECT_TRUE(reply.spoken);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "No matching windows");

    // A kitty that never answers, or hangs up, has not spoken: the caller may try another way.
    reply = KittyRemoteControl::send(kitty.address(), "focus-window", {{"match", "silent"}}, 50ms);
    EXPECT_FALSE(reply.spoken);
    reply = KittyRemoteControl::send(kitty.address(), "focus-window", {{"match", "closes"}}, 5s);
    EXPECT_FALSE(reply.spoken);
    // No process listens on none.sock, so connecting fails.
    reply = KittyRemoteControl::send("unix:" + (folder.path() / "none.sock").string(), "focus-window",
                                     {{"match", "id:7"}}, 5s);
    EXPECT_FALSE(reply.spoken);
}
