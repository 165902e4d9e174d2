// SPDX-License-Identifier: Apache-2.0
// SetTextToFilenVerify: the directory step, the write rules and every failure path.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fixture.h"
#include "nv.h"
#include "strace.h"
#include "trellane.h"

namespace trellane_test {
namespace {

// Checks what SetTextToFilenVerify leaves in the file, the log and the echo buffer. A call first
// sees to the factory directory, then opens, writes and syncs the file. A failure up to the open
// leaves the echo untouched; after the open, the echo is filled even if the write or the fsync
// fails. The faults come from odd files placed in the root, from a file size limit, or from errors
// strace injects into a run driven separately.
class DurableWriteTest : public TrellaneTest {};

struct WriteCase {
  const char* name;
  // Kept apart from an empty string because both the empty text over a file and the empty text
  // over nothing are tested.
  std::optional<std::string> before;  // nothing: the file does not exist
  const char* text;
  std::string after;
  // gtest finds this by argument-dependent lookup and prints the case's name in a failure instead
  // of the struct's raw bytes.
  friend void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }
};

class WriteRulesTest : public DurableWriteTest, public ::testing::WithParamInterface<WriteCase> {};

// The write starts at offset 0 and leaves the tail alone: "XY" over "ABCDEF" gives "XYCDEF". The
// empty text is the exception, leaving a file of zero bytes, created if need be.
TEST_P(WriteRulesTest, OverwritesFromTheStartAndTruncatesOnlyForEmpty) {
  const WriteCase& c = GetParam();
  root_.MakeDir(kFactoryDir);
  if (c.before)
    root_.Write(kTestNv, *c.before);
  // Filled beforehand so that an echo the call never wrote cannot pass, above all in the cases
  // whose text is empty.
  char echo[16] = "untouched";
  SetTextToFilenVerify(kTestNv, c.text, echo);
  // The "(missing)" fallback keeps a file that was not created from passing as an empty one.
  EXPECT_EQ(Printable(root_.Read(kTestNv).value_or("(missing)")), Printable(c.after));
  // The echo holds the text of this call, not the file's contents: "XY" even where the file now
  // reads "XYCDEF".
  EXPECT_STREQ(echo, c.text);
  EXPECT_EQ(events(), std::vector<Event>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteRulesTest,
                         ::testing::Values(WriteCase{"ShorterOverLonger", "ABCDEF", "XY", "XYCDEF"},
                                           WriteCase{"LongerOverShorter", "AB", "WXYZ", "WXYZ"},
                                           WriteCase{"EmptyTruncates", "ABCDEF", "", ""},
                                           WriteCase{"EmptyCreates", std::nullopt, "", ""},
                                           WriteCase{"Creates", std::nullopt, "01N", "01N"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DurableWriteTest, NullEchoStillWrites) {
  // No MakeDir here, so the call makes the factory directory itself and must give it to 1000:1000,
  // which takes uid 0. Tests that make the directory beforehand avoid that step.
  TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  SetTextToFilenVerify(kTestNv, "N0NN", nullptr);
  EXPECT_EQ(root_.Read(kTestNv), "N0NN");
}

// Source and destination are the same buffer here, so filling the echo must not clear or cut the
// text before it is used.
TEST_F(DurableWriteTest, EchoMayBeTheTextItself) {
  TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  char text[] = "01P";
  SetTextToFilenVerify(kTestNv, text, text);
  EXPECT_STREQ(text, "01P");
  EXPECT_EQ(root_.Read(kTestNv), "01P");
}

TEST_F(DurableWriteTest, CreatedFileHasMode0775UnderTheUmask) {
  TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  // Mask 002 takes away only the write bit for others, which 0775 does not have, so the full mode
  // shows; 022 would leave 0755. The mask belongs to the whole process and is restored before the
  // check.
  const mode_t old_mask = umask(002);
  SetTextToFilenVerify(kTestNv, "A", nullptr);
  umask(old_mask);
  EXPECT_EQ(root_.Stat(kTestNv).st_mode & 07777, 0775u);
}

TEST_F(DurableWriteTest, AnyPathMakesTheFactoryDirectory) {
  TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  const mode_t old_mask = umask(0);
  char echo[8] = "";
  // This path lies outside the factory directory, yet the directory is made all the same, with its
  // mode and owner.
  SetTextToFilenVerify("/efs/other", "abc", echo);
  umask(old_mask);
  EXPECT_EQ(root_.Read("/efs/other"), "abc");
  const struct stat dir = root_.Stat(kFactoryDir);
  ASSERT_TRUE(S_ISDIR(dir.st_mode));
  EXPECT_EQ(dir.st_mode & 07777, 0775u);
  EXPECT_EQ(dir.st_uid, 1000u);
  EXPECT_EQ(dir.st_gid, 1000u);
}

TEST_F(DurableWriteTest, ExistingDirectoryKeepsItsOwner) {
  root_.MakeDir(kFactoryDir);
  const struct stat before = root_.Stat(kFactoryDir);
  SetTextToFilenVerify(kTestNv, "A", nullptr);
  EXPECT_EQ(root_.Stat(kFactoryDir).st_uid, before.st_uid);
  EXPECT_EQ(root_.Stat(kFactoryDir).st_gid, before.st_gid);
}

// A fault made with the real OS, what the log shows, what the file and the echo hold.
struct FaultCase {
  const char* name;
  std::function<void(const DeviceRoot&)> setup;
  const char* path;
  std::vector<Event> events;
  // With nothing here the file is not read at all, which is not a check that it is absent. Reading
  // /dev/full never ends, and reading an empty FIFO could block.
  std::optional<std::string> file;  // nothing: not a readable file afterwards
  bool echo_filled;
  friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }
};

class FaultTest : public DurableWriteTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, ReportsAndGoesOnAsDocumented) {
  const FaultCase& c = GetParam();
  c.setup(root_);
  TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  TRELLANE_REQUIRE_FULL_DEVICE();
  char echo[16] = "untouched";
  SetTextToFilenVerify(c.path, "ABC", echo);
  EXPECT_EQ(events(), c.events);
  if (c.file) {
    EXPECT_EQ(root_.Read(c.path), c.file);
  }
  EXPECT_STREQ(echo, c.echo_filled ? "ABC" : "untouched");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(FaultCase{"EfsIsAPlainFile",
                                [](const DeviceRoot& r) {
                                  // With /efs a plain file the factory directory cannot be made,
                                  // and the call stops there without an event. In the next case
                                  // the directory's name is taken by a file, so the call gets as
                                  // far as the open, whose failure is logged.
                                  r.Remove("/efs");
                                  r.Write("/efs", "x");
                                },
                                kTestNv,
                                {},
                                std::nullopt,
                                false},
                      FaultCase{"FactoryDirIsAPlainFile",
                                [](const DeviceRoot& r) { r.Write(kFactoryDir, "x"); },
                                kTestNv,
                                {OpenFailed(kTestNv)},
                                std::nullopt,
                                false},
                      FaultCase{"MissingDirectory",
                                [](const DeviceRoot&) {},
                                kMpsCode,
                                {OpenFailed(kMpsCode)},
                                std::nullopt,
                                false},
                      FaultCase{"PathIsADirectory",
                                [](const DeviceRoot& r) {
                                  r.MakeDir(kFactoryDir);
                                  r.MakeDir(kTestNv);
                                },
                                kTestNv,
                                {OpenFailed(kTestNv)},
                                std::nullopt,
                                false},
                      FaultCase{"WriteFails",
                                [](const DeviceRoot& r) {
                                  r.MakeDir(kFactoryDir);
                                  // A write to the full device fails outright, hence -1 for the 3
                                  // bytes asked, and the device does not support fsync, hence the
                                  // second event.
                                  r.MakeFullDevice("/dev/full");
                                  r.Symlink("/dev/full", kTestNv);
                                },
                                kTestNv,
                                {WriteFailed(kTestNv, 3, -1),
                                 FsyncFailed("Invalid argument")},
                                std::nullopt,
                                true},
                      FaultCase{"FsyncFails",
                                [](const DeviceRoot& r) {
                                  r.MakeDir(kFactoryDir);
                                  // A FIFO takes the 3 bytes, since the library opens for reading
                                  // and writing and so needs no other reader, but it cannot be
                                  // synced. That isolates the fsync failure from a write failure.
                                  r.MakeFifo(kTestNv);
                                },
                                kTestNv,
                                {FsyncFailed("Invalid argument")},
                                std::nullopt,
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DurableWriteTest, ShortWriteIsReportedAndTheRestGoesOn) {
  root_.MakeDir(kFactoryDir);
  // The limit lets 2 of the 5 bytes through, so the write returns 2 and the file ends as "AB". The
  // callback runs in a child process, where a failed gtest check would not reach this one; a wrong
  // echo is told by the exit status.
  const std::vector<Event> child_events = RunWithFileSizeLimit(2, [] {
    char echo[8] = "";
    SetTextToFilenVerify(kTestNv, "ABCDE", echo);
    if (std::string(echo) != "ABCDE")
      _exit(4);
  });
  EXPECT_EQ(child_events, std::vector<Event>{WriteFailed(kTestNv, 5, 2)});
  EXPECT_EQ(root_.Read(kTestNv), "AB");
}

TEST_F(DurableWriteTest, DirectoryWhoseOwnerCannotBeSetGivesUpSilently) {
  // The pattern covers the names chown has in both word sizes. The directory is made before its
  // owner is set, so it remains, while the file is never created.
  const DriveResult result = DriveUnderStrace(
      "/^(chown|chown32|fchownat|lchown|lchown32)$:error=EPERM", {"write", kTestNv, "ABC"});
  EXPECT_EQ(result.buffer, "(untouched)");
  EXPECT_EQ(result.events, std::vector<Event>{});
  EXPECT_TRUE(S_ISDIR(root_.Stat(kFactoryDir).st_mode));
  EXPECT_FALSE(root_.Exists(kTestNv));
}

// A stat that fails on the factory directory although it is there: the make
// then finds it (EEXIST) and the write goes on, the directory left as it was.
TEST_F(DurableWriteTest, FailedStatOfAnExistingDirectoryDoesNotDropTheWrite) {
  TRELLANE_REQUIRE_UID0();  // for the directory's other owner
  root_.MakeDir(kFactoryDir);
  const std::string dir = root_.Host(kFactoryDir);
  // Mode 0700 and owner 1234:5678 differ from the 0775 and 1000:1000 of a directory the library
  // makes, so a stray chmod or chown would show below.
  ASSERT_EQ(chmod(dir.c_str(), 0700), 0) << strerror(errno);
  ASSERT_EQ(chown(dir.c_str(), 1234, 5678), 0) << strerror(errno);
  const DriveResult result =
      DriveUnderStrace("/^(newfstatat|statx|stat64|fstatat64)$:error=EACCES",
                       {"write", kHistNv, "05P"}, {dir});
  EXPECT_EQ(result.buffer, "05P");
  EXPECT_EQ(result.events, std::vector<Event>{});
  EXPECT_EQ(root_.Read(kHistNv), "05P");
  const struct stat info = root_.Stat(kFactoryDir);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 5678u);
}

TEST_F(DurableWriteTest, FsyncIoErrorIsReportedWithItsText) {
  TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR();
  // The path limits the injected error to the file's own fsync. Creating the file also flushes its
  // directory, and without the limit that fsync would fail too and add a second event.
  const DriveResult result =
      DriveUnderStrace("fsync:error=EIO", {"write", kTestNv, "ABC"}, {root_.Host(kTestNv)});
  EXPECT_EQ(result.buffer, "ABC");
  EXPECT_EQ(result.events, std::vector<Event>{FsyncFailed("Input/output error")});
  EXPECT_EQ(root_.Read(kTestNv), "ABC");
}

}  // namespace
}  // namespace trellane_test
