#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velquist::test {

// A stand-in for kitty listening for remote control on a Unix socket: it reads each command up to
// the end of its escape sequence, notes the command's JSON, and writes what `answer` returns for
// it (nothing, when it returns none: the connection is held open, unanswered, until the client
// goes).
class FakeKittySocket
{
  public:
    using Answer = std::function<std::optional<std::string>(const std::string& command)>;

    FakeKittySocket(std::filesystem::path path, Answer answer);
    ~FakeKittySocket();

    // "unix:<path>", as kitty puts it in KITTY_LISTEN_ON.
    std::string address() const { return "unix:" + m_path.string(); }
    // The JSON of each command read, in order.
    std::vector<std::string> commands() const;
    // kitty's framing of an answer.
    static std::string framed(const std::string& json);

  private:
    void serve();

    std::filesystem::path m_path;
    Answer m_answer;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_commands;
    std::thread m_thread;
};

} // namespace velquist::test
