#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace velquist::test {

// The user the test compositors run as: none of them starts as root.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// `strings` as execve takes them, ending in null; they must outlive the result.
inline std::vector<char*> argvPointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& string : strings)
        result.push_back(string.data());
    result.push_back(nullptr);
    return result;
}

} // namespace velquist::test
