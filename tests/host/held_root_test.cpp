// The host's stand-in root is opened once and held: renaming it away after
// the first call, and putting a fresh folder at its path, sends none of the
// later calls there.
#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"
#include "nv.h"
#include "privileges.h"
#include "process.h"

namespace trellane_test {
namespace {

TEST(HeldRootTest, LaterCallsReachTheRootTheFirstOneOpened) {
  TRELLANE_REQUIRE_UID0();  // the factory directory is made and chowned
  const DeviceRoot root;
  root.Write(kMpsCode, "ABC");
  const std::string moved = root.host_dir() + ".moved";
  const std::string trace = root.host_dir() + ".trace";
  const ProgramRun run = RunProgram({"/usr/bin/strace", "-f", "-qq", "-e",
                                     "trace=open,openat,openat2", "-o", trace, HELD_ROOT_DRIVE});
  std::ifstream in(trace);
  std::ostringstream record;
  record << in.rdbuf();
  std::remove(trace.c_str());
  // What stands at the root's path now, and then the renamed root, before either can fail.
  const std::map<std::string, std::string> fresh = root.Snapshot();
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
  const std::string quoted = "\"" + root.host_dir() + "\"";
  std::istringstream calls(record.str());
  for (std::string line; std::getline(calls, line);)
    opens += line.find(quoted) != std::string::npos;
  EXPECT_EQ(opens, 1) << record.str();
}

}  // namespace
}  // namespace trellane_test
