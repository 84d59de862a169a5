#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace velquist::test {

// Whether the head of the raw HTTP request `request` has the header `name: value`. Header names are
// compared without regard to case, as HTTP defines them (Qt sends them in lower case from 6.8 on,
// as written before); the value is compared exactly.
inline bool hasHeader(std::string_view request, std::string_view name, std::string_view value)
{
    const auto sameName = [name](std::string_view other) {
        return std::ranges::equal(
            other, name, [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
    };
    const std::size_t end = request.find("\r\n\r\n");
    std::size_t start = request.find("\r\n");
    while (start != std::string_view::npos && start < end) {
        start += 2;
        const std::size_t lineEnd = request.find("\r\n", start);
        const std::string_view line = request.substr(start, lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && sameName(line.substr(0, colon)) &&
            line.substr(colon + 1) == std::string(" ") + std::string(value))
            return true;
        start = lineEnd;
    }
    return false;
}

} // namespace velquist::test
