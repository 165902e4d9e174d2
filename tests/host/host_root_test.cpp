// SPDX-License-Identifier: Apache-2.0
// The host's stand-in root acts as a chroot: "." and ".." never climb above
// it, a relative path starts at it, and an absolute link target names the
// root's own file.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "trellane.h"

namespace trellane_test {
namespace {

class HostRootTest : public TrellaneTest {
 protected:
  // A name beside the root, where a path that climbed out of it would land.
  std::string Beside(const std::string& name) const {
    return root_.host_dir().substr(0, root_.host_dir().rfind('/') + 1) + name;
  }
};

TEST_F(HostRootTest, WritesThatClimbStayInTheRoot) {
  root_.MakeDir(kFactoryDir);
  const std::string name = "trellane-escape-" + std::to_string(getpid());
  for (const std::string& path : {"/efs/../../" + name, "/../" + name}) {
    SCOPED_TRACE(path);
    char echo[8] = "";
    SetTextToFilenVerify(path.c_str(), "IN", echo);
    EXPECT_STREQ(echo, "IN");
    EXPECT_EQ(root_.Read("/" + name), "IN");
    EXPECT_NE(access(Beside(name).c_str(), F_OK), 0) << "written beside the root";
    unlink(Beside(name).c_str());
    root_.Remove("/" + name);
  }
  EXPECT_EQ(events(), std::vector<Event>{});
}

TEST_F(HostRootTest, RelativePathsStartAtTheRoot) {
  root_.MakeDir(kFactoryDir);
  root_.Write("/efs/in", "0123");
  char buffer[8] = "";
  GetText("efs/in", 4, buffer);
  EXPECT_STREQ(buffer, "0123");
  SetTextToFilenVerify("efs/FactoryApp/out", "AB", nullptr);
  EXPECT_EQ(root_.Read("/efs/FactoryApp/out"), "AB");
  EXPECT_EQ(events(), std::vector<Event>{});
}

// A link whose target is absolute names the root's own file of that path.
TEST_F(HostRootTest, AbsoluteLinkTargetsStartAtTheRoot) {
  root_.MakeDir(kFactoryDir);
  root_.Write("/data/test_nv", DefaultRecord());
  root_.Symlink("/data/test_nv", kTestNv);
  char record[TRELLANE_TEST_NV_SIZE] = "";
  GetFullTestNV(record);
  EXPECT_EQ(std::string(record), DefaultRecord());
  char text[] = "p";
  char out[TRELLANE_RESULT_SIZE] = "";
  SetTestNV(12, text, out);
  EXPECT_EQ(root_.Read("/data/test_nv"), RecordWith({{12, 'P'}}));
  EXPECT_EQ(root_.Read(kHistNv), Entry(12, 'P'));
}

}  // namespace
}  // namespace trellane_test
