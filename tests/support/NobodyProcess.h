#pragma once

#include <sys/types.h>

namespace velquist::test {

// The user the test compositors run as: none of them starts as root.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

} // namespace velquist::test
