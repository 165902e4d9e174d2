// The library chowns to 1000:1000 and 1000:1001, which only root may do. CI
// runs as root; a developer who is not gets the tests re-run inside a user
// namespace in which they are root and those ids are mapped, when the
// machine gives them subordinate ids (uidmap, /etc/subuid and /etc/subgid).
#pragma once

#include <gtest/gtest.h>

namespace trellane_test {

// Called first by every test binary's main: as root it returns; otherwise it
// replaces the process with the same run inside the namespace, or returns
// when there is none, and the tests that need root skip.
void BecomeRoot(int argc, char** argv);

// Why this process cannot do what root does, or nullptr when it can.
const char* WhyNotRoot();

}  // namespace trellane_test

// For a test that needs root (owners, the factory directory's chown).
#define TRELLANE_REQUIRE_ROOT()                                   \
  do {                                                            \
    if (const char* why = ::trellane_test::WhyNotRoot())          \
      GTEST_SKIP() << "needs root: " << why;                      \
  } while (0)
