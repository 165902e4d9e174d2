// SPDX-License-Identifier: Apache-2.0
// InitTestNVFiles: the initialisation of the three NV files, which restores
// what is missing, repairs a damaged Test NV and a short Fdata, and sets each
// file's mode and owners.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "nv.h"
#include "trellane.h"

namespace trellane_test {
namespace {

const std::string kDefault = DefaultRecord();
const std::string kXs = AllResults('X');

std::string FileBytes(const DeviceRoot& root, const char* path) {
  return Printable(root.Read(path).value_or("(missing)"));
}

class InitFilesTest : public TrellaneTest {};

// A fixed time in the past: a file whose modification time is still this was not written.
constexpr time_t kOldTime = 1000000000;

struct InitCase {
  const char* name;
  // Each file before the call; nothing: missing (all three: the directory too).
  std::optional<std::string> hist, fdata, test;
  std::vector<Event> events;
  std::string hist_after, fdata_after, test_after;
  friend void PrintTo(const InitCase& c, std::ostream* out) { *out << c.name; }
};

class InitTest : public TrellaneTest, public ::testing::WithParamInterface<InitCase> {
 protected:
  // Gives a present file another mode, other owners and an old modification time,
  // so that the call's chmod and chown, and any write, show.
  void Place(const char* path, const std::optional<std::string>& bytes) const {
    if (!bytes)
      return;
    if (!root_.Exists(kFactoryDir))
      root_.MakeDir(kFactoryDir);
    root_.Write(path, *bytes);
    const std::string host = root_.Host(path);
    ASSERT_EQ(chmod(host.c_str(), 0600), 0);
    ASSERT_EQ(chown(host.c_str(), 1234, 5678), 0);
    const struct timespec times[2] = {{kOldTime, 0}, {kOldTime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
  }

  void ExpectInitialised(const char* path, const std::optional<std::string>& before,
                         const std::string& after) const {
    SCOPED_TRACE(path);
    EXPECT_EQ(FileBytes(root_, path), Printable(after));
    const struct stat info = root_.Stat(path);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0775u);
    EXPECT_EQ(info.st_uid, 1000u);
    EXPECT_EQ(info.st_gid, 1001u);
    if (before == after) {
      EXPECT_EQ(info.st_mtim.tv_sec, kOldTime) << "content unchanged but rewritten";
    }
  }
};

TEST_P(InitTest, RestoresRepairsAndSetsAccess) {
  TRELLANE_REQUIRE_UID0();
  const InitCase& c = GetParam();
  Place(kHistNv, c.hist);
  Place(kFdata, c.fdata);
  Place(kTestNv, c.test);
  // Created files get 0775 minus the umask; the call's chmod must set 0775 exactly.
  const mode_t old_mask = umask(027);
  InitTestNVFiles();
  umask(old_mask);
  EXPECT_EQ(events(), c.events);
  ExpectInitialised(kHistNv, c.hist, c.hist_after);
  ExpectInitialised(kFdata, c.fdata, c.fdata_after);
  ExpectInitialised(kTestNv, c.test, c.test_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitTest,
    ::testing::Values(
        // The content of the History NV and the Fdata is not judged, nor a long Fdata.
        InitCase{"AllSound", "05P1", "Y1NNextra", kXs, {}, "05P1", "Y1NNextra", kXs},
        // A short Fdata is stored completed with the default flags.
        InitCase{"FdataOfTwoFlags", "05P", "Y1", kXs, {ShortFdata(2)}, "05P", "Y1NN", kXs},
        InitCase{"NonePresent",
                 std::nullopt,
                 std::nullopt,
                 std::nullopt,
                 {Restoring(kHistNv), Restoring(kFdata), Restoring(kTestNv)},
                 "",
                 "N0NN",
                 kDefault},
        InitCase{"TestNvOf269Characters", "12P", "N0NN", kXs.substr(0, 269),
                 LengthRecovery(269, RecordWith({{12, 'P'}})), "12P", "N0NN",
                 RecordWith({{12, 'P'}})},
        // The recovery reads the History NV that the first step recreated.
        InitCase{"MissingHistNvBeforeTheRecovery",
                 std::nullopt,
                 "N0NN",
                 kXs.substr(0, 269),
                 {Restoring(kHistNv), WrongLength(269), Dump(), Recovered(kDefault)},
                 "",
                 "N0NN",
                 kDefault}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InitFilesTest, GoesOnPastAFileItCannotRecreate) {
  TRELLANE_REQUIRE_UID0();
  root_.MakeDir(kFactoryDir);
  root_.Write(kHistNv, "12P");
  root_.Write(kFdata, "N0NN");
  // A dangling link inside the sysroot: neither read nor created, chmod and chown fail.
  root_.Symlink("missing/test_nv", kTestNv);
  InitTestNVFiles();
  EXPECT_EQ(events(), (std::vector<Event>{Restoring(kTestNv), OpenFailed(kTestNv)}));
  EXPECT_TRUE(S_ISLNK(root_.Stat(kTestNv).st_mode));
  for (const char* path : {kHistNv, kFdata}) {
    SCOPED_TRACE(path);
    const struct stat info = root_.Stat(path);
    EXPECT_EQ(info.st_mode & 07777, 0775u);
    EXPECT_EQ(info.st_uid, 1000u);
    EXPECT_EQ(info.st_gid, 1001u);
  }
  EXPECT_EQ(root_.Read(kHistNv), "12P");
  EXPECT_EQ(root_.Read(kFdata), "N0NN");
}

TEST_F(InitFilesTest, LeavesTheDirectoryAsItIs) {
  TRELLANE_REQUIRE_UID0();
  root_.MakeDir(kFactoryDir);
  ASSERT_EQ(chmod(root_.Host(kFactoryDir).c_str(), 0750), 0);
  ASSERT_EQ(chown(root_.Host(kFactoryDir).c_str(), 1234, 5678), 0);
  InitTestNVFiles();
  const struct stat dir = root_.Stat(kFactoryDir);
  EXPECT_EQ(dir.st_mode & 07777, 0750u);
  EXPECT_EQ(dir.st_uid, 1234u);
  EXPECT_EQ(dir.st_gid, 5678u);
}

}  // namespace
}  // namespace trellane_test
