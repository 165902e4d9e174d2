// The host's stand-in root acts as a chroot: "." and ".." never climb above
// it, a relative path starts at it, and an absolute link target names the
// root's own file.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drive.h"
#include "fixture.h"
#include "privileges.h"
#include "process.h"
#include "store/catalogue.h"
#include "strace.h"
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

// A daemon whose stdin is closed gets descriptor 0 from the library's first
// open, as on a device: the root held beside it must not take that number.
TEST_F(HostRootTest, WithStdinClosedTheFirstOpenGetsDescriptor0) {
  root_.MakeDir(kFactoryDir);
  root_.Write(kFdata, "N1NN");
  DriveOptions options;
  options.fd0_free = true;
  const TracedDrive traced = DriveTraced(root_, {"getfdata", "2"}, {kFdata}, options);
  EXPECT_EQ(traced.result.status, 0);
  EXPECT_EQ(traced.result.buffer, "1");
  const auto open = std::find_if(traced.calls.begin(), traced.calls.end(), [](const Syscall& c) {
    return c.name == "openat2" || c.name == "openat";
  });
  ASSERT_NE(open, traced.calls.end());
  EXPECT_EQ(open->path, kFdata);
  EXPECT_EQ(open->result, 0);
}

// Where openat2 is missing the host walks the path itself: each link inside
// the root leads to the very file openat2 reaches, so a read gives its bytes.
TEST_F(HostRootTest, TheWalkWithoutOpenat2ReadsWhatOpenat2Reads) {
  root_.Write("/data/nv/real", "REAL");
  root_.Write("/data/other", "OTHR");
  root_.MakeDir("/data/links");
  root_.Symlink("/data/nv/real", "/data/links/absolute");
  root_.Symlink("../nv/real", "/data/links/relative");
  root_.Symlink("../../../../../data/nv/real", "/data/links/climbing");
  root_.Symlink("/data/nv", "/data/links/dir");
  root_.Symlink("dir", "/data/links/dir_again");
  root_.Symlink("absolute", "/data/links/chain");
  root_.Symlink("../other", "/data/nv/sideways");
  struct Case {
    const char* path;
    const char* bytes;
  };
  for (const Case& c : {Case{"/data/links/absolute", "REAL"}, Case{"/data/links/relative", "REAL"},
                        Case{"/data/links/climbing", "REAL"}, Case{"/data/links/dir/real", "REAL"},
                        Case{"/data/links/dir_again/real", "REAL"},
                        Case{"/data/links/chain", "REAL"},
                        Case{"/data/links/dir/sideways", "OTHR"},
                        Case{"/data/links/dir/../other", "OTHR"}}) {
    SCOPED_TRACE(c.path);
    const std::vector<std::string> call = {"gettext", c.path, "4"};
    EXPECT_EQ(Drive(call, {}).buffer, c.bytes);
    EXPECT_EQ(DriveUnderStrace("openat2:error=ENOSYS", call).buffer, c.bytes);
  }
}

#ifdef TRELLANE_TOOL
// The tool takes a root whose longest device path, joined to it, fills
// PATH_MAX with its terminating null, and refuses one a byte longer.
TEST_F(HostRootTest, ARootAtThePathLengthLimit) {
  TRELLANE_REQUIRE_UID0();  // init chowns
  size_t longest = 0;
  for (const char* path : trellane::catalogue::kLibraryPaths)
    longest = std::max(longest, strlen(path));
  struct Case {
    size_t length;  // the root's
    int status;
  };
  for (const Case& c : {Case{PATH_MAX - 1 - longest, 0}, Case{PATH_MAX - longest, 2}}) {
    SCOPED_TRACE(c.length);
    std::string dir = root_.host_dir() + "/" + std::to_string(c.length);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    while (dir.size() < c.length) {
      dir += "/" + std::string(std::min<size_t>(200, c.length - dir.size() - 1), 'd');
      ASSERT_EQ(mkdir(dir.c_str(), 0755), 0) << dir.size();
    }
    ASSERT_EQ(dir.size(), c.length);
    const ProgramRun run = RunProgram({TRELLANE_TOOL, "-q", "--root", dir, "init"});
    EXPECT_EQ(run.status, c.status) << run.err;
    struct stat info;
    EXPECT_EQ(stat((dir + kHistNv).c_str(), &info) == 0, c.status == 0);
    if (c.status != 0) {
      EXPECT_NE(run.err.find("too long"), std::string::npos) << run.err;
    }
  }
}
#endif

}  // namespace
}  // namespace trellane_test
