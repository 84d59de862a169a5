#pragma once

// A program started by a benchmark as an agent starts its hook client: with this program's
// environment, its standard input and output pipes of this program.

#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velquist::bench {

struct PipedChild
{
    pid_t pid = -1;
    // Written to the child's standard input, and read from its standard output.
    int input = -1;
    int output = -1;

    // Starts `argv` (its first a path), in a process group of its own when `ownGroup`; none when it
    // could not start.
    static std::optional<PipedChild> start(const std::vector<std::string>& argv, bool ownGroup)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return std::nullopt;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return std::nullopt;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (ownGroup) {
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attributes, 0);
        }
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        PipedChild child;
        const int spawned = ::posix_spawn(&child.pid, args[0], &actions, &attributes, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(in[0]);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(in[1]);
            ::close(out[0]);
            return std::nullopt;
        }
        child.input = in[1];
        child.output = out[0];
        return child;
    }
};

} // namespace velquist::bench
