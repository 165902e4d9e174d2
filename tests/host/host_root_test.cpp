// The host's stand-in root acts as if chrooted: "." and ".." are resolved
// lexically and never above the root, and a relative path starts at the root.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"
#include "host_sysroot.h"
#include "trellane.h"

namespace trellane_test {
namespace {

struct NormalCase {
  const char* path;
  const char* normal;
};

class NormaliseTest : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NormaliseTest, ResolvesDotsLexicallyWithinTheRoot) {
  char out[64] = "untouched";
  ASSERT_TRUE(trellane_host::NormaliseDevicePath(GetParam().path, out, sizeof(out)))
      << strerror(errno);
  EXPECT_STREQ(out, GetParam().normal) << "path " << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, NormaliseTest,
    ::testing::Values(NormalCase{"/efs/FactoryApp/test_nv", "/efs/FactoryApp/test_nv"},
                      NormalCase{"/efs/FactoryApp/../FactoryApp/test_nv", "/efs/FactoryApp/test_nv"},
                      NormalCase{"/efs/./FactoryApp/./fdata", "/efs/FactoryApp/fdata"},
                      NormalCase{"/efs/../../x", "/x"}, NormalCase{"/../x", "/x"},
                      NormalCase{"/..", "/"}, NormalCase{"/", "/"}, NormalCase{".", "/"},
                      NormalCase{"efs/x", "/efs/x"}, NormalCase{"../efs/x", "/efs/x"},
                      NormalCase{"a/b/../../..", "/"},
                      // Slashes stay as given: the device compares the text.
                      NormalCase{"//efs/x", "//efs/x"}, NormalCase{"/efs/x/", "/efs/x/"},
                      // Doubled slashes are one to the OS, so ".." passes over them.
                      NormalCase{"/efs/a//../x", "/efs/x"}, NormalCase{"/efs//..", "/"},
                      // What ends in "." or ".." names a directory, as the OS sees it.
                      NormalCase{"/efs/fdata/.", "/efs/fdata/"},
                      NormalCase{"/efs/a/b/..", "/efs/a/"}, NormalCase{"", ""}));

TEST(NormaliseTest, TooLongIsRefused) {
  char out[8];
  errno = 0;
  EXPECT_FALSE(trellane_host::NormaliseDevicePath("/efs/FactoryApp", out, sizeof(out)));
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_TRUE(trellane_host::NormaliseDevicePath("/a/../efs", out, sizeof(out)));
  EXPECT_STREQ(out, "/efs");
}

class HostRootTest : public TrellaneTest {
 protected:
  // A name beside the root, where a path that climbed out of it would land.
  std::string Beside(const std::string& name) const {
    return root_.root().substr(0, root_.root().rfind('/') + 1) + name;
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

// The known files are known by their normalised path: a missing Fdata named
// through dots is restored, and the message keeps the path as given.
TEST_F(HostRootTest, KnownFilesThroughDotsAreRestored) {
  root_.MakeDir(kFactoryDir);
  char buffer[TRELLANE_FDATA_SIZE] = "";
  GetText("/efs/FactoryApp/./../FactoryApp/fdata", 4, buffer);
  EXPECT_STREQ(buffer, "N0NN");
  EXPECT_EQ(root_.Read(kFdata), "N0NN");
  EXPECT_EQ(events(), std::vector<Event>{Restoring("/efs/FactoryApp/./../FactoryApp/fdata")});
}

}  // namespace
}  // namespace trellane_test
