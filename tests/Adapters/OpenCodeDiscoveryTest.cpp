/*
 * Checks how OpenCode servers are found on the machine: parseSocketTable turns the text of a
 * kernel TCP socket table into listening loopback or wildcard sockets, and listeningServers reads
 * those tables under a proc-style root and reports each server with its process id.
 * OpenCodeServer::baseURL builds the address to reach a server. The table tests feed hand-built
 * rows. The last test forks real children that listen on loopback and polls discovery until both
 * opencode-named ones appear, while the differently named one must never show up.
 */
#include "Adapters/OpenCodeDiscovery.h"
#include "support/WaitUntil.h"
#include "support/base/TemporaryFolder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velquist;
using Listener = OpenCodeDiscovery::Listener;

namespace {

// Column header of the table; it yields no listener by itself, as the header-only file in the
// unreadable-tables test shows, and the v6 cases reuse it since only the row fields matter.
const std::string kHeader4 =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// Builds one row where only the local address, state and inode vary; address and port are hex as
// the kernel writes them, so "0100007F:11F7" is expected back as port 4599. State "0A" is
// listening, while "01" is a connected socket, which the cases expect dropped.
std::string row4(const std::string& local, const std::string& state, const std::string& inode)
{
    return "   0: " + local + " 00000000:0000 " + state +
           " 00000000:00000000 00:00000000 00000000     0        0 " + inode +
           " 1 0000000000000000 100 0 0 10 0\n";
}

TEST(OpenCodeDiscoveryTest, ReadsListeningLocalSocketsFromTheTables)
{
    // Local addresses for the v6 table, each 32 hex digits; the mapped one is expected back with
    // the v4 flag set, and the last is expected to be dropped.
    const std::string any6(32, '0');
    const std::string loopback6 = "00000000000000000000000001000000";
    const std::string mapped6 = "0000000000000000FFFF00000100007F";
    const std::string other6 = "B80D0120000000000000000001000000";
    // Each case pairs a table text and the family it is read as with the Listener values expected
    // in row order, written as inode, port and a flag that is true for IPv4 and mapped rows.
    const struct
    {
        const char* name;
        std::string table;
        bool v6;
        std::vector<Listener> expected;
    } cases[] = {
        {"loopback and wildcard",
         kHeader4 + row4("0100007F:11F7", "0A", "80893") + row4("00000000:1F90", "0A", "12"),
         false,
         {{80893, 4599, true}, {12, 8080, true}}},
        {"connected sockets are not listeners", kHeader4 + row4("0100007F:8F22", "01", "77"), false, {}},
        {"another address", kHeader4 + row4("0A00000F:1F90", "0A", "5"), false, {}},
        {"port 0 and inode 0",
         kHeader4 + row4("0100007F:0000", "0A", "5") + row4("0100007F:0050", "0A", "0"),
         false,
         {}},
        {"broken rows",
         kHeader4 + "   0: zz:11F7 x 0A\n" + row4("0100007F:XYZ", "0A", "5") + "garbage\n",
         false,
         {}},
        {"v6 loopback, wildcard and mapped",
         kHeader4 + row4(loopback6 + ":0050", "0A", "1") + row4(any6 + ":0051", "0A", "2") +
             row4(mapped6 + ":0052", "0A", "3") + row4(other6 + ":0053", "0A", "4"),
         true,
         {{1, 80, false}, {2, 81, false}, {3, 82, true}}},
        {"v4 text read as v6", kHeader4 + row4("0100007F:11F7", "0A", "9"), true, {}},
    };
    // Rows with port 0 or inode 0, rows whose fields do not parse and stray lines are each dropped
    // while the rest of the table still parses; a v4 row read as v6 matches nothing.
    for (const auto& c : cases)
        EXPECT_EQ(OpenCodeDiscovery::parseSocketTable(c.table, c.v6), c.expected) << c.name;
}

TEST(OpenCodeDiscoveryTest, BaseURLFollowsTheAddressFamily)
{
    // The flag picks the loopback host: true gives the IPv4 literal, false the bracketed IPv6 form
    // that a URL needs around a v6 address.
    EXPECT_EQ((OpenCodeServer{1, 4096, true}.baseURL()), "http://127.0.0.1:4096");
    EXPECT_EQ((OpenCodeServer{1, 4096, false}.baseURL()), "http://[::1]:4096");
}

TEST(OpenCodeDiscoveryTest, UnreadableTablesAreNotAnEmptyResult)
{
    test::TemporaryFolder root;
    // A root that does not exist and a root with no net/tcp both give nullopt, so a caller can
    // tell a failed read from a machine with no listeners.
    EXPECT_EQ(OpenCodeDiscovery::listeningServers(root.path() / "missing"), std::nullopt);
    EXPECT_EQ(OpenCodeDiscovery::listeningServers(root.path()), std::nullopt);

    // With only net/tcp holding just the header, the result is an empty list rather than nullopt,
    // so a missing tcp6 table does not count as a failure here.
    std::filesystem::create_directories(root.path() / "net");
    std::ofstream(root.path() / "net/tcp") << kHeader4;
    const auto servers = OpenCodeDiscovery::listeningServers(root.path());
    ASSERT_TRUE(servers);
    EXPECT_TRUE(servers->empty());
}

// A child process named like an OpenCode server, listening on a loopback port until released.
class ListeningChild
{
  public:
    // Forks a child that binds a kernel-chosen loopback port, sends that port back through one
    // pipe and then blocks reading the other until the parent closes its end. If a pipe cannot be
    // made, pid and port stay -1 and the test's port assertion fails.
    ListeningChild(const char* name, int family)
    {
        int portPipe[2];
        int holdPipe[2];
        if (pipe(portPipe) != 0 || pipe(holdPipe) != 0)
            return;
        // After the fork each side closes the pipe ends it does not use; the child must close the
        // hold pipe's write end, or its read would never see end of file.
        m_pid = fork();
        if (m_pid == 0) {
            // Only system calls from here on: the parent may have other threads.
            close(portPipe[0]);
            close(holdPipe[1]);
            // Sets the process name that discovery sees; the kernel keeps at most 15 characters of
            // it, which every name used here fits.
            prctl(PR_SET_NAME, name);
            int port = -1;
            const int fd = socket(family, SOCK_STREAM, 0);
            if (family == AF_INET6) {
                const int only = 1;
                setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
                sockaddr_in6 address{};
                address.sin6_family = AF_INET6;
                address.sin6_addr = in6addr_loopback;
                socklen_t length = sizeof address;
                // Port 0 in the zeroed address lets the kernel choose, and getsockname reads back
                // the chosen port. Any failed step leaves port at -1, which is still sent so the
                // parent does not wait forever.
                if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
                    port = ntohs(address.sin6_port);
            } else {
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                socklen_t length = sizeof address;
                if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
                    port = ntohs(address.sin_port);
            }
            // The parent blocks reading this value, so the child exits with status 1 if the write
            // comes up short.
            if (write(portPipe[1], &port, sizeof port) != sizeof port)
                _exit(1);
            char byte;
            // Loops until end of file, which comes when the parent's destructor closes the write
            // end; the socket stays listening meanwhile.
            while (read(holdPipe[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        close(portPipe[1]);
        close(holdPipe[0]);
        m_hold = holdPipe[1];
        // Waits for the child's port; a short read, as when the child dies first, leaves -1.
        if (read(portPipe[0], &m_port, sizeof m_port) != sizeof m_port)
            m_port = -1;
        close(portPipe[0]);
    }
    // Closing the hold pipe releases the child before waiting for it; in the other order waitpid
    // would block forever.
    ~ListeningChild()
    {
        if (m_hold >= 0)
            close(m_hold);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }
    pid_t pid() const { return m_pid; }
    int port() const { return m_port; }

  private:
    pid_t m_pid = -1;
    int m_hold = -1;
    int m_port = -1;
};

// Two children are named so that discovery should take them, one of them on IPv6, and a third with
// an unrelated name must never show up among the results.
TEST(OpenCodeDiscoveryTest, FindsARealServerProcessOnEachLoopback)
{
    ListeningChild v4("opencode-probe", AF_INET);
    ListeningChild v6("opencode", AF_INET6);
    ListeningChild stranger("somethingelse", AF_INET);
    // A port of -1 means a child failed to set up, and the rest of the test would then mean
    // nothing.
    ASSERT_GT(v4.port(), 0);
    ASSERT_GT(v6.port(), 0);
    ASSERT_GT(stranger.port(), 0);

    std::optional<std::vector<OpenCodeServer>> servers;
    // Searches whatever servers holds at the time; it is called only after a read that produced a
    // value.
    const auto has = [&](const OpenCodeServer& wanted) {
        return std::find(servers->begin(), servers->end(), wanted) != servers->end();
    };
    // The kernel hands its socket tables out a page at a time, and a socket that another process
    // opens or closes between two pages can shift a line past the reader. Discovery looks again on
    // its next scan; so does the test.
    test::pollUntil([&] {
        servers = OpenCodeDiscovery::listeningServers();
        return servers && has(OpenCodeServer{v4.pid(), v4.port(), true}) &&
               has(OpenCodeServer{v6.pid(), v6.port(), false});
    });
    // The expectations are checked again after polling so that a failure names the missing server.
    ASSERT_TRUE(servers);
    EXPECT_TRUE(has(OpenCodeServer{v4.pid(), v4.port(), true}));
    EXPECT_TRUE(has(OpenCodeServer{v6.pid(), v6.port(), false}));
    EXPECT_EQ(OpenCodeServer({v6.pid(), v6.port(), false}).baseURL(),
              "http://[::1]:" + std::to_string(v6.port()));
    // The stranger listens on IPv4 loopback just as v4 does, so only its name keeps its port out
    // of the list.
    for (const auto& server : *servers)
        EXPECT_NE(server.port, stranger.port());
}

} // namespace
