#include "quorvel/HookClient.h"

#include "Shared/AgentCatalog.h"
#include "Shared/HomePaths.h"
#include "Shared/HookCleanup.h"
#include "Shared/ProcReader.h"
#include "quorvel/HookRequest.h"
#include "quorvel/HookSocket.h"
#include "quorvel/StandardStreams.h"

#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

namespace velquist::HookClient {

namespace {

std::string decisionId(pid_t pid, const timespec& now)
{
    const long long millis = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    std::string id = std::to_string(pid);
    id += '-';
    id += std::to_string(millis);
    return id;
}

// The paths of the installed client's own support folder, which the hook command names, whatever
// XDG_DATA_HOME the agent's terminal sets; a client run from anywhere else reads the environment.
HomePaths ownPaths(const HomePaths& fromEnvironment)
{
    char target[4096];
    const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target)
        return fromEnvironment;
    const std::filesystem::path support =
        HomePaths::supportOfInstalledHelper(std::string_view(target, static_cast<std::size_t>(length)));
    return support.empty() ? fromEnvironment : fromEnvironment.withSupport(support);
}

} // namespace

std::string flag(const std::vector<std::string_view>& arguments, std::string_view name,
                 std::string_view fallback)
{
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == name)
            return std::string(arguments[i + 1]);
    }
    return std::string(fallback);
}

void run(int argc, char** argv)
{
    const HookInput input = StandardStreams::readInput(kMaxInputBytes);
    const std::vector<std::string_view> arguments(argv, argv + argc);
    const std::string engine = flag(arguments, "--engine", "claude");
    const std::string decideOn = flag(arguments, "--decide-on", "PermissionRequest");
    const std::string unavailable = flag(arguments, "--unavailable", "");

    const HomePaths environmentPaths = HomePaths::fromEnvironment();
    const HomePaths paths = ownPaths(environmentPaths);
    // Our own folder first; then the one the environment names, where an application started
    // with other XDG variables listens.
    auto connectToApplication = [&](std::chrono::milliseconds timeout) {
        FileDescriptor connected = HookSocket::connectTo(paths.socketPath().native(), timeout);
        if (!connected && environmentPaths.socketPath() != paths.socketPath())
            connected = HookSocket::connectTo(environmentPaths.socketPath().native(), timeout);
        return connected;
    };
    HookPayload payload;
    if (input.complete)
        HookRequest::readPayload(input.bytes(), kMaxPayloadBytes, payload,
                                 AgentCatalog::fields(engine).eventName);
    // A request that cannot be shown whole (too large, or with members that cannot be relayed as
    // they are) is not put to the user in the application: printing nothing lets the agent ask in
    // its own terminal, and what fits is still relayed as an ordinary event so the session shows
    // it. The agent's "unavailable" answer would claim the application is not running.
    const bool isDecide = payload.eventName == decideOn && payload.whole;
    const auto sendTimeout = isDecide ? kDecideSendTimeout : kEventSendTimeout;

    // The recorded application is gone. One that still answers on the socket was only moved or
    // rebuilt, and its hooks stay; otherwise it was deleted: take our hooks out of the agents
    // instead of relaying.
    FileDescriptor socket;
    if (HookCleanup::appIsDefinitelyGone(paths)) {
        socket = connectToApplication(sendTimeout);
        if (!socket) {
            HookCleanup::withLock(paths, [&paths] { HookCleanup::stripAllConfigs(paths.home()); });
            return;
        }
    }
    auto emitUnavailable = [&] {
        socket.reset();
        if (isDecide && !unavailable.empty())
            StandardStreams::writeOutput(unavailable);
    };
    HookRequest::Envelope envelope;
    try {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        HookRequest::Context context;
        context.engine = engine;
        context.pid = ::getpid();
        context.parent = ::getppid();
        HookRequest::Ancestry ancestry = HookRequest::ancestry(context.parent);
        context.ancestors = std::move(ancestry.chain);
        context.terminal = std::move(ancestry.terminal);
        context.terminalEnv = HookRequest::terminalEnv();
        context.pidNamespace = ProcReader::pidNamespace();
        context.receivedAt = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
        if (isDecide)
            context.decisionId = decisionId(context.pid, now);
        envelope = HookRequest::envelope(context);
    } catch (...) {
        emitUnavailable();
        return;
    }

    if (!socket)
        socket = connectToApplication(sendTimeout);
    if (!socket) {
        emitUnavailable();
        return;
    }
    const int fd = socket.get();
    const bool sent = HookSocket::writeAll(fd, {envelope.head, payload.json, envelope.tail}, sendTimeout);
    // An event that is only reported is done: the socket closes on the way out.
    if (!isDecide)
        return;
    if (!sent) {
        emitUnavailable();
        return;
    }
    // The end of our sending direction ends the request; the reply comes back on the other.
    ::shutdown(fd, SHUT_WR);
    const auto reply = HookSocket::readToEnd(fd, kDecideTimeout);
    // Only a reply that the application finished by closing is a decision; bytes cut off by a
    // reset or a time-out could be half of one.
    if (reply && !reply->empty()) {
        socket.reset();
        StandardStreams::writeOutput(*reply);
    } else {
        emitUnavailable();
    }
}

} // namespace velquist::HookClient
