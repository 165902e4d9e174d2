// SPDX-License-Identifier: Apache-2.0
// Every open the library makes, with its flags and mode as the numbers that
// reach the kernel: the same in both word sizes, and O_SYNC is x86's full
// 0x101000 (O_DSYNC 0x1000 alone would leave the metadata unsynced).
#include <fcntl.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "strace.h"

namespace trellane_test {
namespace {

static_assert(O_SYNC == 0x101000, "the headers' O_SYNC is not x86's");

// "PATH FLAGS[ MODE]" for each open of a device path, flags in hex as strace's -X verbose
// prints them, the mode in octal when the call passes one.
std::vector<std::string> DeviceOpens(const std::vector<std::string>& calls) {
  static const std::regex kOpen(
      R"re(^open(at)?\(.*?"([^"]*)", (0|0x[0-9a-f]+) /\* [^*]* \*/(, (0[0-7]*))?\) = )re");
  // Hosts open inside the root: openat2 with the flags and mode in its struct
  // open_how; its O_PATH opens resolve a path for a stat, chmod or chown.
  static const std::regex kOpenInRoot(
      R"re(^(open)at2\(.*?"([^"]*)", \{flags=(0|0x[0-9a-f]+) /\* [^*]* \*/(, mode=(0[0-7]*))?, )re");
  std::vector<std::string> opens;
  for (const std::string& call : calls) {
    std::smatch match;
    if (call.find("O_PATH") != std::string::npos)
      continue;
    if (!std::regex_search(call, match, kOpenInRoot) && !std::regex_search(call, match, kOpen)) {
      if (call.rfind("open", 0) == 0)
        opens.push_back("unread: " + call);
      continue;
    }
    const std::string path = match[2];
    if (path.rfind("/efs", 0) != 0 && path.rfind("/system/", 0) != 0)
      continue;
    std::string open = path + " " + match[3].str();
    if (match[5].matched)
      open += " " + match[5].str();
    opens.push_back(open);
  }
  return opens;
}

class OpenFlagsTest : public TrellaneTest, public ::testing::WithParamInterface<TracedCase> {};

TEST_P(OpenFlagsTest, ByValue) {
  const TracedCase& c = GetParam();
  const EfsTrace trace =
      TraceOnEfs(root_, c.sound, "open,openat,openat2", c.call, {"-X", "verbose"});
  EXPECT_EQ(DeviceOpens(trace.calls), c.expected) << trace.text;
}

// O_RDONLY 0, O_RDWR 0x2, O_CREAT 0x40, O_TRUNC 0x200, O_DIRECTORY 0x10000, O_SYNC 0x101000.
INSTANTIATE_TEST_SUITE_P(
    Opens, OpenFlagsTest,
    ::testing::Values(
        TracedCase{"RecordingReadsAndRewritesTheHistoryThenWritesTheEntrySynchronously",
                   {"settestnv", "12", "p"},
                   true,
                   {"/efs/FactoryApp/hist_nv 0", "/efs/FactoryApp/hist_nv 0x2",
                    "/efs/FactoryApp/test_nv 0x101002"}},
        TracedCase{"TheEmptyTextTruncates", {"delhist"}, true, {"/efs/FactoryApp/hist_nv 0x202"}},
        // Only a file that is not there is created, and its directory flushed.
        TracedCase{"AWriteCreatesOnlyAFileThatIsNotThere",
                   {"write", "/efs/FactoryApp/notes", "PASS"},
                   true,
                   {"/efs/FactoryApp/notes 0x2", "/efs/FactoryApp/notes 0x42 0775",
                    "/efs/FactoryApp 0x10000"}},
        TracedCase{"ARestorationFlushesTheDirectoriesItAddedTo",
                   {"getfullfdata"},
                   false,
                   {"/efs/FactoryApp/fdata 0", "/efs 0x10000", "/efs/FactoryApp/fdata 0x42 0775",
                    "/efs/FactoryApp 0x10000"}},
        TracedCase{"SeedingTheMpsCodeReadsTheSalesCode",
                   {"gettext", "/efs/imei/mps_code.dat", "3"},
                   false,
                   {"/efs/imei/mps_code.dat 0", "/system/csc/sales_code.dat 0", "/efs 0x10000",
                    "/efs/imei/mps_code.dat.tmp 0x242 0775", "/efs/imei 0x10000"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trellane_test
