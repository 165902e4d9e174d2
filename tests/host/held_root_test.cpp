// SPDX-License-Identifier: Apache-2.0
// The host's stand-in root as a descriptor: opened once and held, so that
// renaming it away after the first call, and putting a fresh folder at its
// path, sends none of the later calls there; never one of the standard
// descriptors; at the path-length limit; and resolved the same where openat2
// is missing.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "drive.h"
#include "fixture.h"
#include "nv.h"
#include "privileges.h"
#include "process.h"
#include "store/catalogue.h"
#include "strace.h"
#include "trellane.h"

namespace trellane_test {
namespace {

class RootDescriptorTest : public TrellaneTest {};

TEST_F(RootDescriptorTest, LaterCallsReachTheRootTheFirstOneOpened) {
  TRELLANE_REQUIRE_UID0();  // the factory directory is made and chowned
  root_.Write(kMpsCode, "ABC");
  const std::string moved = root_.host_dir() + ".moved";
  const std::string trace = root_.host_dir() + ".trace";
  // LeakSanitizer cannot run under a tracer.
  const ProgramRun run =
      RunProgram({"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "/usr/bin/strace", "-f", "-qq",
                  "-e", "trace=open,openat,openat2", "-o", trace, TRELLANE_DRIVE_HELD_ROOT});
  std::ifstream in(trace);
  std::ostringstream record;
  record << in.rdbuf();
  std::remove(trace.c_str());
  // What stands at the root's path now, and then the renamed root, before either can fail.
  const std::map<std::string, std::string> fresh = root_.Snapshot();
  std::map<std::string, std::string> held = SnapshotOf(moved, false);
  std::filesystem::remove_all(moved);
  ASSERT_EQ(run.status, 0) << run.err;

  std::istringstream lines(run.out);
  std::string code, out, history, fd, flags;
  lines >> code >> out >> history;
  std::string word;
  lines >> word >> fd >> flags;
  EXPECT_EQ(code, "ABC");
  EXPECT_EQ(out, "P");
  EXPECT_EQ(history, Entry(12, 'P'));
  EXPECT_EQ(fresh, (std::map<std::string, std::string>{{"/efs", "(dir)"}, {"/efs/marker", "FRESH"}}));
  EXPECT_EQ(held[kHistNv], Entry(12, 'P'));
  EXPECT_EQ(held[kMpsCode], "ABC");

  // Held above the standard descriptors, and not handed to a program the process runs.
  ASSERT_NE(word, "none");
  EXPECT_GT(std::stoi(fd), 2);
  EXPECT_NE(std::stoul(flags, nullptr, 8) & O_CLOEXEC, 0u) << flags;

  // The root's host path opened once for all the calls.
  int opens = 0;
  const std::string quoted = "\"" + root_.host_dir() + "\"";
  std::istringstream calls(record.str());
  for (std::string line; std::getline(calls, line);)
    opens += line.find(quoted) != std::string::npos;
  EXPECT_EQ(opens, 1) << record.str();
}

// A value naming one of the process's descriptors pins that directory; the
// number closed and given to another directory names that one from then on.
TEST_F(RootDescriptorTest, ADescriptorValueFollowsTheDescriptor) {
  const DeviceRoot other;
  root_.MakeDir(kFactoryDir);
  other.MakeDir(kFactoryDir);
  const int fd = open(root_.host_dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  setenv("TRELLANE_SYSROOT", ("/proc/self/fd/" + std::to_string(fd)).c_str(), 1);
  SetTextToFilenVerify("/efs/FactoryApp/out", "A", nullptr);
  const int next = open(other.host_dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(dup2(next, fd), fd);
  close(next);
  SetTextToFilenVerify("/efs/FactoryApp/out", "B", nullptr);
  close(fd);
  EXPECT_EQ(root_.Read("/efs/FactoryApp/out"), "A");
  EXPECT_EQ(other.Read("/efs/FactoryApp/out"), "B");
}

// A daemon whose stdin is closed gets descriptor 0 from the library's first
// open, as on a device: the root held beside it must not take that number.
TEST_F(RootDescriptorTest, WithStdinClosedTheFirstOpenGetsDescriptor0) {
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
TEST_F(RootDescriptorTest, TheWalkWithoutOpenat2ReadsWhatOpenat2Reads) {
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
  for (const Case& c :
       {Case{"/data/links/absolute", "REAL"}, Case{"/data/links/relative", "REAL"},
        Case{"/data/links/climbing", "REAL"}, Case{"/data/links/dir/real", "REAL"},
        Case{"/data/links/dir_again/real", "REAL"}, Case{"/data/links/chain", "REAL"},
        Case{"/data/links/dir/sideways", "OTHR"}, Case{"/data/links/dir/../other", "OTHR"}}) {
    SCOPED_TRACE(c.path);
    const std::vector<std::string> call = {"gettext", c.path, "4"};
    EXPECT_EQ(Drive(call, {}).buffer, c.bytes);
    EXPECT_EQ(DriveUnderStrace("openat2:error=ENOSYS", call).buffer, c.bytes);
  }
}

#ifdef TRELLANE_TOOL
// The tool takes a root whose longest device path, joined to it, fills
// PATH_MAX with its terminating null, and refuses one a byte longer.
TEST_F(RootDescriptorTest, ARootAtThePathLengthLimit) {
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
