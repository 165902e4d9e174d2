// SPDX-License-Identifier: Apache-2.0
// RecoverTestNVByUsingHistNV: the record each History NV text rebuilds, and the
// closing message on every path the write can take.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "nv.h"
#include "strace.h"
#include "trellane.h"

namespace trellane_test {
namespace {

// Runs RecoverTestNVByUsingHistNV against the fixture's device root and checks two results: the
// bytes left in the Test NV and the ordered list of events. The parameterized cases feed different
// History NV texts through a rebuild that succeeds. The last four tests each break one step
// instead: making the directory, opening the file, writing it, flushing it. The function takes no
// arguments, so a test has to put its files in place before the call.
class RecoverTest : public TrellaneTest {};

struct ReplayCase {
  const char* name;
  std::optional<std::string> history;  // nothing: no History NV
  std::string record;
  // GoogleTest shows a failing parameter by this name instead of dumping its bytes.
  friend void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.name; }
};

class ReplayTest : public RecoverTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayTest, WritesTheWholeRebuiltRecord) {
  const ReplayCase& c = GetParam();
  // A record no replay gives, so that every byte of the result is the rebuild's.
  root_.Write(kTestNv, std::string(270, 'X'));
  // An empty text and no text are different cases: "" makes an empty file, while nothing leaves
  // the file absent and adds a Restoring event.
  if (c.history)
    root_.Write(kHistNv, *c.history);
  RecoverTestNVByUsingHistNV();
  EXPECT_EQ(Printable(root_.Read(kTestNv).value_or("(missing)")), Printable(c.record));
  std::vector<Event> expected;
  if (!c.history)
    expected.push_back(Restoring(kHistNv));
  // The closing message comes last; comparing whole vectors checks the order and catches extra
  // events too.
  expected.push_back(Recovered(c.record));
  EXPECT_EQ(events(), expected);
  // The History NV is only read; a missing one is recreated empty.
  EXPECT_EQ(root_.Read(kHistNv), c.history.value_or(""));
}

// 60 entries for item 1, then one for item 2 past the 180 characters that are read.
const std::string kPastTheWindow = [] {
  // 60 entries of 3 characters end at offset 180, where "02F" begins. With 59 entries it would be
  // read, and item 2 would become F.
  std::string text;
  for (int i = 0; i < 60; ++i)
    text += "01F";
  return text + "02F";
}();

// Texts are cut in threes from the start: two digits of item, one result. "05P12P05N" leaves item
// 5 at its later N, which is the default, so the expected record names item 12 alone. In
// "100P05P", "100" gives item 10 the result '0', "P05" names no item, and the last "P" is an
// incomplete group.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplayTest,
    ::testing::Values(
        ReplayCase{"Empty", "", DefaultRecord()},
        ReplayCase{"Missing", std::nullopt, DefaultRecord()},
        ReplayCase{"FirstAndLastItems", "01F90F", RecordWith({{1, 'F'}, {90, 'F'}})},
        ReplayCase{"NewestEntryWins", "05P12P05N", RecordWith({{12, 'P'}})},
        ReplayCase{"ResetEntryChangesNothing", "98P", DefaultRecord()},
        ReplayCase{"ItemZero", "00P", DefaultRecord()},
        ReplayCase{"ItemAbove90", "91P", DefaultRecord()},
        ReplayCase{"ResetDoesNotUndoEarlierEntries", "05P98P", RecordWith({{5, 'P'}})},
        ReplayCase{"TrailingCharacterIgnored", "05P1", RecordWith({{5, 'P'}})},
        // Groups "100" and "P05", never realigned on the item numbers.
        ReplayCase{"MisalignedText", "100P05P", RecordWith({{10, '0'}})},
        ReplayCase{"OnlyTheFirst180Characters", kPastTheWindow, RecordWith({{1, 'F'}})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecoverTest, KeepsTheTailOfALongerFile) {
  root_.Write(kHistNv, "07F");
  // 300 bytes less the 270 written leave 30; truncating the file on open would lose them.
  root_.Write(kTestNv, std::string(300, 'X'));
  RecoverTestNVByUsingHistNV();
  EXPECT_EQ(Printable(root_.Read(kTestNv).value_or("(missing)")),
            Printable(RecordWith({{7, 'F'}}) + std::string(30, 'X')));
  EXPECT_EQ(events(), std::vector<Event>{Recovered(RecordWith({{7, 'F'}}))});
}

TEST_F(RecoverTest, FactoryDirectoryThatCannotBeMadeLeavesEverythingAndClosesEmpty) {
  // A plain file at /efs makes creating a directory below it fail, whichever user runs the test.
  root_.Remove("/efs");
  root_.Write("/efs", "plain");
  RecoverTestNVByUsingHistNV();
  EXPECT_EQ(events(), (std::vector<Event>{
                          Restoring(kHistNv),
                          Recovered(""),
                      }));
  EXPECT_EQ(root_.Read("/efs"), "plain");
}

TEST_F(RecoverTest, TestNVThatDoesNotOpenIsReportedAndClosesEmpty) {
  root_.Write(kHistNv, "05P");
  // A directory cannot be opened for writing even by root, whom permission bits would not stop.
  root_.MakeDir(kTestNv);
  RecoverTestNVByUsingHistNV();
  EXPECT_EQ(events(), (std::vector<Event>{
                          OpenFailed(kTestNv),
                          Recovered(""),
                      }));
  EXPECT_TRUE(S_ISDIR(root_.Stat(kTestNv).st_mode));
}

TEST_F(RecoverTest, ShortWriteIsReportedAndTheClosingMessageShowsTheWholeRecord) {
  root_.Write(kHistNv, "05P");
  const std::vector<Event> child_events =
      RunWithFileSizeLimit(100, [] { RecoverTestNVByUsingHistNV(); });
  const std::string record = RecordWith({{5, 'P'}});
  EXPECT_EQ(child_events,
            (std::vector<Event>{
                WriteFailed(kTestNv, 270, 100),
                Recovered(record),
            }));
  // 100 bytes are 33 whole entries and the first digit of item 34; what was written before the
  // limit stays.
  EXPECT_EQ(root_.Read(kTestNv), record.substr(0, 100));
}

TEST_F(RecoverTest, FailedFsyncIsReportedAndTheRecordStillWritten) {
  root_.Write(kHistNv, "05P");
  // strace makes fsync return EIO without running it. The write came earlier, so the file still
  // reads back whole.
  const DriveResult result =
      DriveUnderStrace("fsync:error=EIO", {"recover"}, {root_.Host(kTestNv)});
  const std::string record = RecordWith({{5, 'P'}});
  EXPECT_EQ(result.events, (std::vector<Event>{
                               FsyncFailed("Input/output error"),
                               Recovered(record),
                           }));
  EXPECT_EQ(root_.Read(kTestNv), record);
}

}  // namespace
}  // namespace trellane_test
