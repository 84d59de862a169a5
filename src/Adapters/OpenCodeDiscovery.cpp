/*
 * Finds the local TCP servers run by processes whose command name starts with a given prefix,
 * reading a proc-style tree. The IPv4 and IPv6 socket tables are first parsed into listening
 * sockets a local client can reach, keyed by socket inode. Then each numeric process directory
 * whose comm matches has its socket inodes looked up in that map. Matches are grouped by port, so
 * each port gives one server, and baseURL turns a server into the loopback URL a client should
 * use.
 */
#include "Adapters/OpenCodeDiscovery.h"

#include "Shared/ProcReader.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <system_error>

namespace velquist {

std::string OpenCodeServer::baseURL() const
{
    return std::string(acceptsIPv4 ? "http://127.0.0.1:" : "http://[::1]:") + std::to_string(port);
}

namespace OpenCodeDiscovery {

namespace {

constexpr std::string_view kListenState = "0A";
// About a hundred thousand sockets.
constexpr std::size_t kTableLimit = 16u << 20;

// Parses the whole text as base 16, so "1F90" gives 8080. Empty text, a stray character or a value
// that overflows Number gives none.
template <typename Number> std::optional<Number> hexNumber(std::string_view text)
{
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// The kernel prints each 32-bit word of an address as it lies in memory, read as a host integer.
std::optional<std::uint32_t> word(std::string_view hex)
{
    return hex.size() == 8 ? hexNumber<std::uint32_t>(hex) : std::nullopt;
}

// Whether a local client reaches the address, and whether over IPv4. None when it cannot.
std::optional<bool> reachableAddress(std::string_view hex, bool v6)
{
    // The word is read back as a host integer just as the kernel printed it, so comparing it with
    // htonl of the constant matches the printed byte order.
    const std::uint32_t loopback4 = htonl(INADDR_LOOPBACK);
    if (!v6) {
        const auto address = word(hex);
        // Only loopback and the wildcard pass. Any other IPv4 address, or a malformed word, drops
        // the socket.
        if (!address || (*address != loopback4 && *address != htonl(INADDR_ANY)))
            return std::nullopt;
        return true;
    }
    if (hex.size() != 32)
        return std::nullopt;
    in6_addr address{};
    // Copying each host integer's bytes back into memory restores the address bytes in their
    // original order, so the standard in6 macros apply.
    for (int i = 0; i < 4; ++i) {
        const auto part = word(hex.substr(static_cast<std::size_t>(i) * 8, 8));
        if (!part)
            return std::nullopt;
        std::memcpy(address.s6_addr + i * 4, &*part, 4);
    }
    // An IPv4-mapped loopback or wildcard counts as reachable over IPv4.
    if (IN6_IS_ADDR_V4MAPPED(&address)) {
        std::uint32_t mapped = 0;
        std::memcpy(&mapped, address.s6_addr + 12, 4);
        if (mapped == loopback4 || mapped == htonl(INADDR_ANY))
            return true;
        return std::nullopt;
    }
    // The IPv6 wildcard may or may not take IPv4 connections (IPV6_V6ONLY); "[::1]" reaches it
    // either way.
    if (IN6_IS_ADDR_LOOPBACK(&address) || IN6_IS_ADDR_UNSPECIFIED(&address))
        return false;
    return std::nullopt;
}

std::vector<std::string_view> fields(std::string_view line)
{
    // Splits on runs of spaces and tabs; leading, trailing and repeated separators produce no
    // empty fields.
    std::vector<std::string_view> result;
    std::size_t at = 0;
    while (at < line.size()) {
        const auto start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        auto end = line.find_first_of(" \t", start);
        if (end == std::string_view::npos)
            end = line.size();
        result.push_back(line.substr(start, end - start));
        at = end;
    }
    return result;
}

// A socket table: as many whole lines as the bound leaves (a cut line could misname a port).
std::optional<std::string> readTable(const std::filesystem::path& path)
{
    auto table = ProcReader::read(path.c_str(), kTableLimit);
    if (!table)
        return std::nullopt;
    // Keeps everything up to the last newline. A cut table without any newline becomes empty,
    // since npos plus one wraps to zero.
    if (table->cut)
        table->bytes.resize(table->bytes.rfind('\n') + 1);
    return std::move(table->bytes);
}

std::optional<pid_t> pidOf(const std::string& name)
{
    // Only names that are wholly a positive decimal number count, so "self" or "0" is skipped.
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end != name.data() + name.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

} // namespace

std::vector<Listener> parseSocketTable(std::string_view text, bool v6)
{
    std::vector<Listener> listeners;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A final line without a newline is still parsed.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto columns = fields(line);
        // A line needs at least ten columns and the listening state in the fourth. Column 1 holds
        // the local address and port in hex, column 9 the inode in decimal.
        if (columns.size() < 10 || columns[3] != kListenState)
            continue;
        const std::string_view local = columns[1];
        const auto colon = local.find(':');
        if (colon == std::string_view::npos)
            continue;
        const auto reachable = reachableAddress(local.substr(0, colon), v6);
        const auto port = hexNumber<std::uint32_t>(local.substr(colon + 1));
        std::uint64_t inode = 0;
        const auto [inodeEnd, error] =
            std::from_chars(columns[9].data(), columns[9].data() + columns[9].size(), inode);
        // A port of 0 or above 65535, an inode of 0, or any unreadable field drops the line.
        if (!reachable || !port || *port == 0 || *port > 65535 || error != std::errc() ||
            inodeEnd != columns[9].data() + columns[9].size() || inode == 0)
            continue;
        listeners.push_back(Listener{inode, static_cast<int>(*port), *reachable});
    }
    return listeners;
}

std::optional<std::vector<OpenCodeServer>> listeningServers(const std::filesystem::path& procRoot,
                                                            std::string_view commandPrefix)
{
    const auto table4 = readTable(procRoot / "net/tcp");
    const auto table6 = readTable(procRoot / "net/tcp6");
    // One missing table is read as empty; only when both fail is the whole pass reported as
    // unreadable.
    if (!table4 && !table6)
        return std::nullopt;
    std::map<std::uint64_t, Listener> byInode;
    // emplace keeps the first entry, so an inode seen in both tables keeps its IPv4 listener.
    for (const auto& listener : parseSocketTable(table4.value_or(""), false))
        byInode.emplace(listener.inode, listener);
    for (const auto& listener : parseSocketTable(table6.value_or(""), true))
        byInode.emplace(listener.inode, listener);

    std::error_code error;
    std::filesystem::directory_iterator processes(procRoot, error);
    if (error)
        return std::nullopt;
    std::map<int, OpenCodeServer> byPort;
    for (const auto& entry : processes) {
        const auto pid = pidOf(entry.path().filename().string());
        if (!pid)
            continue;
        const auto command = ProcReader::processFile(*pid, "comm", 4096, procRoot);
        // Processes whose comm cannot be read, or does not start with the prefix, are skipped.
        if (!command || !command->bytes.starts_with(commandPrefix))
            continue;
        for (const std::uint64_t inode : ProcReader::socketInodes(*pid, procRoot)) {
            const auto found = byInode.find(inode);
            if (found == byInode.end())
                continue;
            const Listener& listener = found->second;
            // Several processes can hold the same listening socket, so the lowest pid is kept.
            // acceptsIPv4 is set once any listener on the port takes IPv4, e.g. a port open on
            // both ::1 and 127.0.0.1.
            auto [server, added] =
                byPort.try_emplace(listener.port, OpenCodeServer{*pid, listener.port, false});
            if (!added && *pid < server->second.pid)
                server->second.pid = *pid;
            server->second.acceptsIPv4 = server->second.acceptsIPv4 || listener.acceptsIPv4;
        }
    }
    // byPort is ordered, so servers come back sorted by port.
    std::vector<OpenCodeServer> servers;
    for (const auto& [port, server] : byPort)
        servers.push_back(server);
    return servers;
}

} // namespace OpenCodeDiscovery
} // namespace velquist
