// SPDX-License-Identifier: Apache-2.0
// SetFullTestNV: the load that repairs the stored Test NV first, then the
// whole-record write.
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

// Checks that SetFullTestNV first loads the stored Test NV, repairing it if it is missing or has
// the wrong length, and then writes the new record over its start. The new record can hide what
// the repair left, so the table also compares events, which show that the repair ran. The last
// test follows an emptied file into the next read.
const std::string kDefault = DefaultRecord();
// Has the right length, so it triggers no repair, and its X results tell kept bytes from newly
// written ones.
const std::string kXs = AllResults('X');
const std::string kPs = AllResults('P');

// An absent file gives "(missing)", so a truncated file and a removed one do not compare equal.
std::string FileBytes(const DeviceRoot& root, const char* path) {
  return Printable(root.Read(path).value_or("(missing)"));
}

struct FullWriteCase {
  const char* name;
  std::optional<std::string> before;  // nothing: neither the directory nor the Test NV exists
  std::string record;
  std::vector<Event> events;
  std::string after;
  friend void PrintTo(const FullWriteCase& c, std::ostream* out) { *out << c.name; }
};

class SetFullTestNVTest : public TrellaneTest,
                          public ::testing::WithParamInterface<FullWriteCase> {};

TEST_P(SetFullTestNVTest, ReplacesTheStartOfTheStoredRecord) {
  const FullWriteCase& c = GetParam();
  // Without a stored record the History NV is not written either, which is why that case expects
  // both files to be restored.
  if (c.before) {
    root_.MakeDir(kFactoryDir);
    root_.Write(kHistNv, "05P");
    root_.Write(kTestNv, *c.before);
  }
  // A separate copy goes to the call, so the comparison afterwards shows that the caller's text
  // was not changed.
  const std::string record = c.record;
  SetFullTestNV(record.c_str());
  EXPECT_EQ(record, c.record);
  EXPECT_EQ(events(), c.events);
  EXPECT_EQ(FileBytes(root_, kTestNv), Printable(c.after));
}

// "01P02F" replaces 6 characters and items 3 to 90 keep their X, but an empty record cuts the file
// to nothing. With 300 characters given, the 30 Z past 270 are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetFullTestNVTest,
    ::testing::Values(
        FullWriteCase{"SoundFile", kDefault, kPs, {}, kPs},
        FullWriteCase{"MissingFileIsRestoredFirst", std::nullopt, kPs,
                      {Restoring(kTestNv), Restoring(kHistNv)}, kPs},
        FullWriteCase{"WrongLengthIsRecoveredFirst", kXs.substr(0, 100), kPs,
                      LengthRecovery(100, RecordWith({{5, 'P'}})), kPs},
        FullWriteCase{"ShortRecordKeepsTheRest", kXs, "01P02F", {}, "01P02F" + kXs.substr(6)},
        FullWriteCase{"EmptyRecordTruncates", kXs, "", {}, ""},
        FullWriteCase{"OnlyTheFirst270Characters", kDefault, kPs + std::string(30, 'Z'), {}, kPs},
        FullWriteCase{"LongerFileKeepsItsTail", kXs + "tail", kPs, {}, kPs + "tail"}),
    [](const auto& info) { return std::string(info.param.name); });

class WholeTest : public TrellaneTest {};

TEST_F(WholeTest, EmptiedTestNvIsRebuiltAtTheNextLoad) {
  root_.MakeDir(kFactoryDir);
  root_.Write(kHistNv, "07F");
  root_.Write(kTestNv, kXs);
  SetFullTestNV("");
  EXPECT_EQ(root_.Read(kTestNv), "");
  EXPECT_EQ(events(), std::vector<Event>{});

  // Filled beforehand, so that an empty string afterwards proves the call wrote to it; 271 is the
  // record and its terminator.
  char buffer[271] = "untouched";
  GetFullTestNV(buffer);
  const std::string rebuilt = RecordWith({{7, 'F'}});
  EXPECT_EQ(events(), LengthRecovery(0, rebuilt));
  // The read that finds the wrong length hands back an empty text; the rebuilt record is in the
  // file.
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(FileBytes(root_, kTestNv), Printable(rebuilt));
}

}  // namespace
}  // namespace trellane_test
