// Every test binary's main: the tests run as root, in a user namespace when
// the developer is not (see root.h).
#include <gtest/gtest.h>

#include "root.h"

int main(int argc, char** argv) {
  trellane_test::BecomeRoot(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
