#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velquist {

// kitty's remote-control protocol spoken on the socket kitty listens on ("KITTY_LISTEN_ON"): one
// command as an escape sequence that carries JSON, one answer framed the same way. Blocking: call
// it from a worker.
class KittyRemoteControl
{
  public:
    struct Reply
    {
        // kitty answered in its protocol. False when its socket could not be reached, said nothing
        // in time, or answered in another form (a kitty that wants its commands encrypted with a
        // password): the caller may try kitty's own command-line tool.
        bool spoken = false;
        bool ok = false;
        // kitty's reason, when it did not do what it was asked ("No matching windows ...").
        std::string error;
        // What kitty gave back, as it sent it ("ls": the JSON text of its windows).
        std::string data;
    };

    // Sends `command` with `payload` to the kitty at `listenOn` ("unix:/path", "unix:@abstract")
    // and waits at most `timeout` for its answer.
    static Reply send(const std::string& listenOn, const std::string& command, const nlohmann::json& payload,
                      std::chrono::milliseconds timeout);

    // The bytes of one command.
    static std::string frame(const std::string& command, const nlohmann::json& payload);
    // The answer in `bytes` once it is whole; none while it is not (or is not kitty's).
    static std::optional<Reply> parse(std::string_view bytes);
    // The socket path of `listenOn`, with a leading NUL for an abstract name; none for an address
    // that is not a Unix socket, or too long for one.
    static std::optional<std::string> socketPath(const std::string& listenOn);
};

} // namespace velquist
