/*
 * Lays out a program's arguments and environment as exec expects them, before the fork, so the
 * child needs only `exec`. Two vectors own the strings, and two pointer vectors point into them,
 * each ending in a null pointer. Copying is deleted, so `inheriting` returns a prvalue that C++17
 * elision builds in place.
 */
#include "support/base/ForkSafeCommand.h"

#include <unistd.h>

extern char** environ;

namespace velquist::test {

namespace {

// Each pointer is the string's own buffer, so the strings must not change and the vector must not
// grow while the pointers are used.
std::vector<char*> pointersInto(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& string : strings)
        pointers.push_back(string.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Gives the text before the first '=', or the whole entry when there is none: "PATH=/bin" gives
// "PATH".
std::string nameOf(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

} // namespace

ForkSafeCommand::ForkSafeCommand(std::vector<std::string> argv, std::vector<std::string> environment,
                                 std::string program)
    : m_program(program.empty() && !argv.empty() ? argv.front() : std::move(program)),
      m_argv(std::move(argv)), m_environment(std::move(environment)), m_argvPointers(pointersInto(m_argv)),
      m_environmentPointers(pointersInto(m_environment))
{
}

ForkSafeCommand ForkSafeCommand::inheriting(std::vector<std::string> argv,
                                            const std::vector<std::string>& changes, std::string program)
{
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry)
        environment.emplace_back(*entry);
    for (const std::string& change : changes) {
        const std::string name = nameOf(change);
        std::erase_if(environment, [&](const std::string& entry) { return nameOf(entry) == name; });
        // "FOO" only removes FOO, while "FOO=" has text past the name and so keeps FOO with an
        // empty value.
        if (change.size() > name.size())
            environment.push_back(change);
    }
    return ForkSafeCommand(std::move(argv), std::move(environment), std::move(program));
}

void ForkSafeCommand::exec() const
{
    if (!m_program.empty())
        ::execvpe(m_program.c_str(), m_argvPointers.data(), m_environmentPointers.data());
    ::_exit(127);
}

} // namespace velquist::test
