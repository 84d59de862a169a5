/*
 * Checks D-Bus object paths and bus names by their syntax alone, testing each character against
 * ASCII letters, digits and a few marks.
 */
#include "Terminal/BusNames.h"

namespace velquist::BusNames {

namespace {

bool isLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

bool isObjectPath(std::string_view text)
{
    if (text == "/")
        return true;
    // A "/" right after another, as in "/a//b", fails in the loop below, since `previous` starts
    // as the leading slash.
    if (text.empty() || text.front() != '/' || text.back() == '/')
        return false;
    char previous = '/';
    for (const char c : text.substr(1)) {
        if (c == '/' ? previous == '/' : !(isLetterOrDigit(c) || c == '_'))
            return false;
        previous = c;
    }
    return true;
}

bool isBusName(std::string_view text)
{
    if (text.empty() || text.size() > 255)
        return false;
    const bool unique = text.front() == ':';
    if (unique)
        text.remove_prefix(1);
    int elements = 0;
    std::size_t start = 0;
    // `<=` lets the element after the last dot be read. For "a.b", start runs 0, 2, then 4 ends
    // the loop. A trailing dot leaves an empty element, which fails.
    while (start <= text.size()) {
        const auto end = std::min(text.find('.', start), text.size());
        const auto element = text.substr(start, end - start);
        if (element.empty())
            return false;
        for (const char c : element) {
            if (!(isLetterOrDigit(c) || c == '_' || c == '-'))
                return false;
        }
        // Only well-known names refuse an element starting with a digit, so ":1.42" passes.
        if (!unique && element.front() >= '0' && element.front() <= '9')
            return false;
        ++elements;
        start = end + 1;
    }
    return elements >= 2;
}

} // namespace velquist::BusNames
