// SPDX-License-Identifier: Apache-2.0
// The tests' device root leaves nothing behind: its whole tree goes, a full
// device made in it (a node, or the host's bound onto a file) included.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "device_root.h"
#include "nv.h"

namespace trellane_test {
namespace {

TEST(DeviceRootTest, RemovesItsWholeTree) {
  std::string dir;
  {
    const DeviceRoot root;
    dir = root.host_dir();
    root.Write(kTestNv, "x");
    root.Write("/a/b/c", "y");
    root.Symlink("/efs", "/a/link");
    root.MakeFullDevice("/dev/full");
    TRELLANE_REQUIRE_FULL_DEVICE();
  }
  EXPECT_NE(access(dir.c_str(), F_OK), 0) << dir << " is still there";
}

}  // namespace
}  // namespace trellane_test
