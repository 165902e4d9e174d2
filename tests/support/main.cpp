// SPDX-License-Identifier: Apache-2.0
// Every test binary's main: the tests run as uid 0, in a user namespace when
// the developer is not (see privileges.h).
#include <gtest/gtest.h>

#include "privileges.h"

int main(int argc, char** argv) {
  trellane_test::BecomeUid0(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
