// SPDX-License-Identifier: Apache-2.0
// The library chowns to 1000:1000 and 1000:1001, which only uid 0 may do. CI
// runs as uid 0; a developer who is not gets the tests re-run inside a user
// namespace in which they are uid 0 and those ids are mapped, when the
// machine gives them subordinate ids (uidmap, /etc/subuid and /etc/subgid).
#pragma once

#include <gtest/gtest.h>

namespace trellane_test {

// Called first by every test binary's main: as uid 0 it returns; otherwise it
// replaces the process with the same run inside the namespace, or returns
// when there is none, and the tests that need uid 0 skip.
void BecomeUid0(int argc, char** argv);

// Why this process cannot do what uid 0 does, or nullptr when it can.
const char* WhyNotUid0();

}  // namespace trellane_test

// For a test that needs uid 0 (owners, the factory directory's chown).
#define TRELLANE_REQUIRE_UID0()                          \
  do {                                                   \
    if (const char* why = ::trellane_test::WhyNotUid0()) \
      GTEST_SKIP() << "needs root: " << why;             \
  } while (0)
