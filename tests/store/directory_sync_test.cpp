// SPDX-License-Identifier: Apache-2.0
// A file the library creates, and the factory directory it makes, survive a
// power cut only once the directory holding the new entry is flushed too.
// Seen in the calls the library makes, traced by strace.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "nv.h"
#include "strace.h"

namespace trellane_test {
namespace {

constexpr char kCalls[] = "openat,openat2,open,fsync,close";

// The directories opened and flushed, in order, as "fsync DIR".
std::vector<std::string> DirectoryFlushes(const std::vector<std::string>& calls) {
  std::vector<std::string> flushes;
  for (const std::string& call : calls) {
    if (call.rfind("openat", 0) == 0 && call.find("O_DIRECTORY") != std::string::npos &&
        call.find("O_RDONLY") == std::string::npos)
      flushes.push_back("bad flags: " + call);
    const size_t fd_path = call.find('<');
    if (call.rfind("fsync(", 0) != 0 || fd_path == std::string::npos)
      continue;
    const std::string path = call.substr(fd_path + 1, call.find('>') - fd_path - 1);
    if (path == "/efs" || path == "/efs/FactoryApp" || path == "/efs/imei")
      flushes.push_back("fsync " + path);
  }
  return flushes;
}

class DirectorySyncTest : public TrellaneTest, public ::testing::WithParamInterface<TracedCase> {};

TEST_P(DirectorySyncTest, FlushesExactlyTheNewEntries) {
  const TracedCase& c = GetParam();
  const EfsTrace trace = TraceOnEfs(root_, c.sound, kCalls, c.call);
  EXPECT_EQ(DirectoryFlushes(trace.calls), c.expected) << trace.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectorySyncTest,
    ::testing::Values(
        // On an empty /efs the first write makes the factory directory (flushing
        // /efs) and the restoration creates the History NV in it.
        TracedCase{"FirstRecordOnEmptyEfs",
                   {"settestnv", "12", "p"},
                   false,
                   {"fsync /efs", "fsync /efs/FactoryApp"}},
        TracedCase{"FirstWriteOnEmptyEfs",
                   {"write", kTestNv, "ABC"},
                   false,
                   {"fsync /efs", "fsync /efs/FactoryApp"}},
        // Any file a write creates is in its directory when the call returns;
        // one written over adds no entry.
        TracedCase{
            "NewFileOfTheCaller", {"write", "/efs/imei/notes", "ABC"}, true, {"fsync /efs/imei"}},
        TracedCase{"WriteOverAFile", {"write", kFdata, "Y1NN"}, true, {}},
        // A restored Test NV: the History NV it replays is restored first.
        TracedCase{"RestoredTestNv",
                   {"getfulltestnv"},
                   false,
                   {"fsync /efs", "fsync /efs/FactoryApp", "fsync /efs/FactoryApp"}},
        TracedCase{"RestoredMpsCode",
                   {"gettext", kMpsCode, "3"},
                   false,
                   {"fsync /efs", "fsync /efs/imei"}},
        TracedCase{"SoundRecord", {"settestnv", "12", "p"}, true, {}},
        TracedCase{"SoundReset", {"settestnv", "98", "p"}, true, {}},
        TracedCase{"SoundInit", {"init"}, true, {}},
        TracedCase{"SoundFlag", {"setfdata", "1", "Y"}, true, {}},
        TracedCase{"SoundRebuild", {"recover"}, true, {}},
        TracedCase{"SoundMpsCode", {"gettext", kMpsCode, "3"}, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed flush is reported and the write goes on.
TEST_F(TrellaneTest, FailedDirectoryFlushIsReportedAndTheFileStillWritten) {
  root_.MakeDir(kFactoryDir);
  const DriveResult result =
      DriveUnderStrace("fsync:error=EIO", {"gethist"}, {root_.Host(kFactoryDir)});
  EXPECT_EQ(result.buffer, "");
  EXPECT_EQ(result.events,
            (std::vector<Event>{Restoring(kHistNv),
                                DirectoryFailed("fsync", kFactoryDir, "Input/output error")}));
  EXPECT_EQ(root_.Read(kHistNv), "");
}

}  // namespace
}  // namespace trellane_test
