// SPDX-License-Identifier: Apache-2.0
// No symbolic link in the host's stand-in root reaches a file outside it: NV
// files and a factory directory that are links to host files, by absolute and
// relative targets, under every library call and every command of the tool,
// traced whole by strace.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "budget.h"
#include "fixture.h"
#include "process.h"
#include "strace.h"

namespace trellane_test {
namespace {

// A directory beside the root, as a host's own files are, with files a link
// in the root could reach: the NV files' names, and dir/ with them again.
class Outside {
 public:
  Outside() {
    std::string pattern =
        std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/trellane-outside-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    path_ = pattern;
    std::filesystem::create_directory(path_ + "/dir");
    for (const char* dir : {"", "/dir"}) {
      for (const char* name : {"test_nv", "hist_nv", "mps_code.dat"}) {
        const std::string file = path_ + dir + "/" + name;
        FILE* out = fopen(file.c_str(), "w");
        if (out == nullptr || fputs("HOST FILE", out) < 0 || fclose(out) != 0)
          throw std::system_error(errno, std::generic_category(), "write " + file);
        chmod(file.c_str(), 0600);
      }
    }
  }
  ~Outside() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  // The same place through a relative link from anywhere in a root: ".." to
  // the host's / (a prefix of a root would keep climbing), then down.
  std::string Relative(const std::string& name) const {
    return "../../../../../../../../../../../.." + path_ + "/" + name;
  }

 private:
  std::string path_;
};

struct LinkGround {
  const char* name;
  std::function<void(const DeviceRoot&, const Outside&)> lay;
  friend void PrintTo(const LinkGround& g, std::ostream* out) { *out << g.name; }
};

// The Fdata's target is missing outside: a link in place of a missing file
// must not create one there.
const LinkGround kLinkGrounds[] = {
    {"NvFilesLinkToAbsoluteTargets",
     [](const DeviceRoot& root, const Outside& outside) {
       root.MakeDir(kFactoryDir);
       root.MakeDir(kImeiDir);
       root.Symlink(outside.path() + "/test_nv", kTestNv);
       root.Symlink(outside.path() + "/hist_nv", kHistNv);
       root.Symlink(outside.path() + "/fdata", kFdata);
       root.Symlink(outside.path() + "/mps_code.dat", kMpsCode);
     }},
    {"NvFilesLinkToRelativeTargets",
     [](const DeviceRoot& root, const Outside& outside) {
       root.MakeDir(kFactoryDir);
       root.MakeDir(kImeiDir);
       root.Symlink(outside.Relative("test_nv"), kTestNv);
       root.Symlink(outside.Relative("hist_nv"), kHistNv);
       root.Symlink(outside.Relative("fdata"), kFdata);
       root.Symlink(outside.Relative("mps_code.dat"), kMpsCode);
     }},
    {"FactoryDirLinksToAnAbsoluteDirectory",
     [](const DeviceRoot& root, const Outside& outside) {
       root.Symlink(outside.path() + "/dir", kFactoryDir);
     }},
    {"FactoryDirLinksToARelativeDirectory",
     [](const DeviceRoot& root, const Outside& outside) {
       root.Symlink(outside.Relative("dir"), kFactoryDir);
     }},
};

class LinkOutTest : public TrellaneTest, public ::testing::WithParamInterface<LinkGround> {
 protected:
  LinkOutTest() {
    // Owners are part of what must not change; the library chowns as root.
    umask(022);
    GetParam().lay(root_, outside_);
    before_ = SnapshotOf(outside_.path(), true);
  }

  // Every line of a trace (of the whole process, descriptors shown with their
  // paths) that names the outside directory: a call that reached it.
  std::string Escapes(const std::vector<std::string>& trace) const {
    std::string escapes;
    for (const std::string& line : trace) {
      // A link's text read back names its target; that reaches nothing.
      const size_t call = line.find_first_not_of("0123456789 ");
      if (call != std::string::npos && line.compare(call, 11, "readlinkat(") == 0)
        continue;
      if (line.find(outside_.path()) != std::string::npos)
        escapes += line + "\n";
    }
    return escapes;
  }

  void ExpectOutsideAsBefore() const { EXPECT_EQ(SnapshotOf(outside_.path(), true), before_); }

  Outside outside_;
  std::map<std::string, std::string> before_;
};

// Also where openat2 is missing (older kernels, valgrind), which the
// injected ENOSYS stands for: the host then walks the path itself.
TEST_P(LinkOutTest, NoLibraryCallReachesOutside) {
  TRELLANE_REQUIRE_UID0();
  for (const std::vector<std::string>& strace :
       {std::vector<std::string>{},
        std::vector<std::string>{"-e", "inject=openat2:error=ENOSYS"}}) {
    for (const std::vector<std::string>& call : BudgetCalls()) {
      SCOPED_TRACE(CallTitle(call) + (strace.empty() ? "" : ", without openat2"));
      EXPECT_EQ(Escapes(TraceDrive("%file,%desc", call, root_.host_dir(), strace)), "");
      ExpectOutsideAsBefore();
    }
  }
}

#ifdef TRELLANE_TOOL
// Each writing and reading command of the tool, with the arguments it runs with.
const std::vector<std::vector<std::string>> kToolCommands = {
    {"show"},
    {"get", "12"},
    {"record", "12", "P"},
    {"reset", "98"},
    {"set-all", "01P02F"},
    {"recover"},
    {"init"},
    {"history"},
    {"history", "append", "12P"},
    {"history", "clear"},
    {"fdata"},
    {"fdata", "get", "1"},
    {"fdata", "set", "1", "Y"},
    {"fdata", "set-all", "Y0NN"},
    {"read", kTestNv},
    {"read", kFdata},
    {"write", kTestNv, "ABC"},
    {"write", kFdata, "ABC"},
    {"log-level"},
};

TEST_P(LinkOutTest, NoToolCommandReachesOutside) {
  TRELLANE_REQUIRE_UID0();
  const std::string trace_file = root_.host_dir() + ".trace";
  for (const std::vector<std::string>& command : kToolCommands) {
    SCOPED_TRACE(CallTitle(command));
    const std::string& host_dir = root_.host_dir();
    std::vector<std::string> argv = {
        "/usr/bin/strace", "-f",          "-qq", "-y",     "-e",    "trace=%file,%desc", "-o",
        trace_file,        TRELLANE_TOOL, "-q",  "--root", host_dir};
    argv.insert(argv.end(), command.begin(), command.end());
    const ProgramRun run = RunProgram(argv);
    // Refused usage would call nothing: the command must have run.
    EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << ": " << run.err;
    std::vector<std::string> trace;
    FILE* in = fopen(trace_file.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char line[8192];
    while (fgets(line, sizeof(line), in) != nullptr)
      trace.push_back(std::string(line, strcspn(line, "\n")));
    fclose(in);
    unlink(trace_file.c_str());
    EXPECT_EQ(Escapes(trace), "");
    ExpectOutsideAsBefore();
  }
}
#endif

INSTANTIATE_TEST_SUITE_P(Grounds, LinkOutTest, ::testing::ValuesIn(kLinkGrounds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trellane_test
