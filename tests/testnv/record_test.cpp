// SPDX-License-Identifier: Apache-2.0
// SetTestNV: the entry and its log line, the History NV first, then the in-place
// write of items 1 to 90, the reset of 98 and 99, and the refused input.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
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

const std::string kDefault = DefaultRecord();

// bytes with `entry` written over it at `offset`.
std::string WithAt(std::string bytes, size_t offset, const std::string& entry) {
  return bytes.replace(offset, entry.size(), entry);
}

// out is handed over as "xyz": a call that sets it leaves the result, a NUL and the z.
std::string Out(char result) {
  return std::string{result, '\0', 'z'};
}
const std::string kOutUntouched = "xyz";

// A record with results in the items the reset keeps and beyond them.
const std::string kBusy = "01P02F03E04P" + AllResults('F').substr(12);

class SetTestNVTest : public TrellaneTest {
 protected:
  struct Result {
    std::string text;  // the caller's text afterwards
    std::string out;   // the first 3 bytes of out afterwards
  };

  static Result Record(int item, const char* text) {
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "%s", text);
    char out[4] = "xyz";
    SetTestNV(item, buffer, out);
    return {buffer, std::string(out, 3)};
  }

  // The Test NV's bytes, or "(not a file)" when no regular file is there.
  std::string TestNvBytes() const {
    if (!S_ISREG(root_.Stat(kTestNv).st_mode))
      return "(not a file)";
    return Printable(root_.Read(kTestNv).value_or("(unreadable)"));
  }

  void Prepare(const std::string& history, const std::optional<std::string>& test_nv) const {
    root_.MakeDir(kFactoryDir);
    root_.Write(kHistNv, history);
    if (test_nv)
      root_.Write(kTestNv, *test_nv);
  }
};

struct InPlaceCase {
  const char* name;
  int item;
  const char* text;
  const char* upper;  // the caller's text afterwards
  const char* entry;
  std::string before;  // the Test NV
  std::string after;
  friend void PrintTo(const InPlaceCase& c, std::ostream* out) { *out << c.name; }
};

class InPlaceTest : public SetTestNVTest, public ::testing::WithParamInterface<InPlaceCase> {};

TEST_P(InPlaceTest, WritesTheEntryAtItsPlaceAndNothingElse) {
  const InPlaceCase& c = GetParam();
  Prepare("", c.before);
  const Result result = Record(c.item, c.text);
  EXPECT_EQ(result.text, c.upper);
  EXPECT_EQ(result.out, Out(c.upper[0]));
  EXPECT_EQ(events(), std::vector<Event>{Temp(c.entry)});
  EXPECT_EQ(root_.Read(kHistNv), c.entry);
  EXPECT_EQ(TestNvBytes(), Printable(c.after));
}

const std::string kXs = std::string(270, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, InPlaceTest,
    ::testing::Values(
        InPlaceCase{"Item12OverDefault", 12, "p", "P", "12P", kDefault,
                    WithAt(kDefault, 33, "12P")},
        InPlaceCase{"Item7WholeWord", 7, "fail", "FAIL", "07F", kDefault,
                    WithAt(kDefault, 18, "07F")},
        // A record without digits shows that all three characters are written.
        InPlaceCase{"Item12AllThreeCharacters", 12, "p", "P", "12P", kXs, WithAt(kXs, 33, "12P")},
        InPlaceCase{"Item1AtOffset0", 1, "e", "E", "01E", kXs, WithAt(kXs, 0, "01E")},
        InPlaceCase{"Item90AtOffset267", 90, "p", "P", "90P", kXs, WithAt(kXs, 267, "90P")},
        InPlaceCase{"MixedText", 45, "pAss-1", "PASS-1", "45P", kBusy, WithAt(kBusy, 132, "45P")},
        InPlaceCase{"LongFileKeepsItsTail", 90, "f", "F", "90F", std::string(300, 'x'),
                    WithAt(std::string(300, 'x'), 267, "90F")},
        // Past the end of a short file the gap reads back as NUL bytes.
        InPlaceCase{"PastTheEndOfAShortFile", 12, "p", "P", "12P", "ABCDEFGHIJ",
                    "ABCDEFGHIJ" + std::string(23, '\0') + "12P"},
        InPlaceCase{"EmptyFile", 2, "n", "N", "02N", "", std::string(3, '\0') + "02N"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetTestNVTest, FullHistoryDropsItsOldestEntry) {
  const std::string history = AllResults('A').substr(0, 180);
  ASSERT_EQ(history.size(), 180u);
  Prepare(history, DefaultRecord());
  const Result result = Record(12, "p");
  EXPECT_EQ(result.out, Out('P'));
  EXPECT_EQ(events(), std::vector<Event>{Temp("12P")});
  EXPECT_EQ(root_.Read(kHistNv), history.substr(3) + "12P");
  EXPECT_EQ(TestNvBytes(), Printable(WithAt(DefaultRecord(), 33, "12P")));
}

// Item 12 with the text p when a file or directory is not as it should be. The
// in-place write reports its own failures; out gets the result all the same.
struct InPlaceFaultCase {
  const char* name;
  std::function<void(const DeviceRoot&)> setup;
  std::vector<Event> events;
  std::optional<std::string> history;  // nothing: no History NV file
  std::string test_nv;                 // as TestNvBytes shows it
  friend void PrintTo(const InPlaceFaultCase& c, std::ostream* out) { *out << c.name; }
};

class InPlaceFaultTest : public SetTestNVTest,
                         public ::testing::WithParamInterface<InPlaceFaultCase> {};

TEST_P(InPlaceFaultTest, ReportsAndStillAnswers) {
  const InPlaceFaultCase& c = GetParam();
  c.setup(root_);
  TRELLANE_REQUIRE_FULL_DEVICE();
  const Result result = Record(12, "p");
  EXPECT_EQ(result.text, "P");
  EXPECT_EQ(result.out, Out('P'));
  EXPECT_EQ(events(), c.events);
  if (c.history) {
    EXPECT_EQ(root_.Read(kHistNv), c.history);
  } else {
    EXPECT_FALSE(S_ISREG(root_.Stat(kHistNv).st_mode));
  }
  EXPECT_EQ(TestNvBytes(), c.test_nv);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, InPlaceFaultTest,
    ::testing::Values(
        // The Test NV is not created by a result; the History NV still has it.
        InPlaceFaultCase{"MissingTestNv",
                         [](const DeviceRoot& r) {
                           r.MakeDir(kFactoryDir);
                           r.Write(kHistNv, "");
                         },
                         {Temp("12P"), InPlaceFailed("open", "No such file or directory")},
                         "12P",
                         "(not a file)"},
        InPlaceFaultCase{"MissingHistNvIsRestoredFirst",
                         [](const DeviceRoot& r) {
                           r.MakeDir(kFactoryDir);
                           r.Write(kTestNv, kDefault);
                         },
                         {Temp("12P"), Restoring(kHistNv)},
                         "12P",
                         Printable(WithAt(kDefault, 33, "12P"))},
        // The History NV write gives up silently; the Test NV step still runs.
        InPlaceFaultCase{
            "EfsIsAPlainFile",
            [](const DeviceRoot& r) {
              r.Remove("/efs");
              r.Write("/efs", "x");
            },
            {Temp("12P"), Restoring(kHistNv), InPlaceFailed("open", "Not a directory")},
            std::nullopt,
            "(not a file)"},
        // The History NV cannot be opened for writing; the Test NV is written anyway.
        InPlaceFaultCase{"HistNvIsADirectory",
                         [](const DeviceRoot& r) {
                           r.MakeDir(kFactoryDir);
                           r.MakeDir(kHistNv);
                           r.Write(kTestNv, kDefault);
                         },
                         {Temp("12P"), ReadFailed(kHistNv, "Is a directory")},
                         std::nullopt,
                         Printable(WithAt(kDefault, 33, "12P"))},
        InPlaceFaultCase{"WriteFails",
                         [](const DeviceRoot& r) {
                           r.MakeDir(kFactoryDir);
                           r.Write(kHistNv, "");
                           r.MakeFullDevice("/dev/full");
                           r.Symlink("/dev/full", kTestNv);
                         },
                         {Temp("12P"), InPlaceFailed("write", "No space left on device"),
                          InPlaceFailed("fsync", "Invalid argument")},
                         "12P",
                         "(not a file)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetTestNVTest, FsyncFailureOfTheInPlaceWriteIsReported) {
  Prepare("", DefaultRecord());
  const DriveResult result = DriveUnderStrace("fsync:error=EIO", {"settestnv", "12", "p"});
  EXPECT_EQ(result.buffer, "P");
  // The History NV append syncs first and fails the same way.
  EXPECT_EQ(result.events,
            (std::vector<Event>{Temp("12P"), FsyncFailed("Input/output error"),
                                InPlaceFailed("fsync", "Input/output error")}));
  EXPECT_EQ(root_.Read(kHistNv), "12P");
  EXPECT_EQ(TestNvBytes(), Printable(WithAt(DefaultRecord(), 33, "12P")));
}

// The file size limit falls at or inside item 12's entry (offsets 33 to 35).
struct SizeLimitCase {
  const char* name;
  rlim_t limit;
  std::string message;
  std::string written;  // the part of the entry that reached the file
  friend void PrintTo(const SizeLimitCase& c, std::ostream* out) { *out << c.name; }
};

class SizeLimitTest : public SetTestNVTest, public ::testing::WithParamInterface<SizeLimitCase> {};

TEST_P(SizeLimitTest, PartialWriteIsReported) {
  const SizeLimitCase& c = GetParam();
  Prepare("", kXs);
  const std::vector<Event> child_events = RunWithFileSizeLimit(c.limit, [] {
    const Result result = Record(12, "p");
    if (result.out != Out('P'))
      _exit(4);
  });
  EXPECT_EQ(child_events, (std::vector<Event>{Temp("12P"), Error(c.message)}));
  EXPECT_EQ(root_.Read(kHistNv), "12P");
  EXPECT_EQ(TestNvBytes(), Printable(WithAt(kXs, 33, c.written)));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SizeLimitTest,
    ::testing::Values(SizeLimitCase{"NoByte", 33, InPlaceFailed("write", "File too large").text, ""},
                      SizeLimitCase{"OneByte", 34, InPlaceShort(1).text, "1"},
                      SizeLimitCase{"TwoBytes", 35, InPlaceShort(2).text, "12"}),
    [](const auto& info) { return std::string(info.param.name); });

// The reset with the text p: the Test NV load first, then the default record
// keeping the first 9 (98) or 18 (99) characters as read.
struct ResetCase {
  const char* name;
  int item;
  std::optional<std::string> before;  // nothing: no Test NV
  std::string history;                // before the call
  std::vector<Event> events;          // after "temp : ..."
  std::string after;
  friend void PrintTo(const ResetCase& c, std::ostream* out) { *out << c.name; }
};

class ResetTest : public SetTestNVTest, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(ResetTest, WritesTheDefaultRecordKeepingTheFirstItems) {
  const ResetCase& c = GetParam();
  Prepare(c.history, c.before);
  const std::string entry = std::to_string(c.item) + "P";
  const Result result = Record(c.item, "p");
  EXPECT_EQ(result.text, "P");
  EXPECT_EQ(result.out, Out('P'));
  std::vector<Event> expected = {Temp(entry)};
  expected.insert(expected.end(), c.events.begin(), c.events.end());
  EXPECT_EQ(events(), expected);
  EXPECT_EQ(root_.Read(kHistNv), c.history + entry);
  EXPECT_EQ(TestNvBytes(), Printable(c.after));
}

// What the rebuild writes from the History NV 05P07F.
const std::string kRebuilt0507 = RecordWith({{5, 'P'}, {7, 'F'}});

INSTANTIATE_TEST_SUITE_P(
    Cases, ResetTest,
    ::testing::Values(
        ResetCase{"Item98KeepsThreeItems", 98, kBusy, "", {}, "01P02F03E" + kDefault.substr(9)},
        ResetCase{
            "Item99KeepsSixItems", 99, kBusy, "", {}, kBusy.substr(0, 18) + kDefault.substr(18)},
        ResetCase{"LongFileKeepsItsTail",
                  98,
                  kBusy + "tail",
                  "",
                  {},
                  "01P02F03E" + kDefault.substr(9) + "tail"},
        ResetCase{
            "MissingTestNvIsRestoredFirst", 98, std::nullopt, "", {Restoring(kTestNv)}, kDefault},
        // The kept characters come from the text read, not from the rebuilt file.
        ResetCase{"WrongLengthIsRecoveredFirst", 98, AllResults('F').substr(0, 200), "02P",
                  LengthRecovery(200, RecordWith({{2, 'P'}})), "01F02F03F" + kDefault.substr(9)},
        // Fewer characters than kept: only those read before the end are kept, and
        // the rest is the default record, not what the rebuild left in the file.
        ResetCase{"ShorterThanTheKeptItems", 99, "01PXY", "05P07F", LengthRecovery(5, kRebuilt0507),
                  "01PXY" + kDefault.substr(5)},
        ResetCase{"NulInsideTheKeptItems", 99,
                  "01P02F0" + std::string(1, '\0') + AllResults('F').substr(8), "05P07F",
                  LengthRecovery(7, kRebuilt0507), "01P02F0" + kDefault.substr(7)},
        ResetCase{"EmptyTestNv", 98, "", "05P07F", LengthRecovery(0, kRebuilt0507), kDefault}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetTestNVTest, ResetThatCannotWriteStillAnswersP) {
  root_.Remove("/efs");
  root_.Write("/efs", "x");
  const Result result = Record(98, "p");
  EXPECT_EQ(result.out, Out('P'));
  // The History NV could not be restored for the append, nor for the Test NV's replay.
  EXPECT_EQ(events(), (std::vector<Event>{Temp("98P"), Restoring(kHistNv), Restoring(kTestNv),
                                          Restoring(kHistNv)}));
  EXPECT_FALSE(S_ISREG(root_.Stat(kTestNv).st_mode));
}

TEST_F(SetTestNVTest, ResetWhoseWritesFailStillAnswersP) {
  Prepare("", std::nullopt);
  root_.MakeFullDevice("/dev/full");
  TRELLANE_REQUIRE_FULL_DEVICE();
  root_.Symlink("/dev/full", kTestNv);
  const Result result = Record(99, "p");
  EXPECT_EQ(result.out, Out('P'));
  // /dev/full reads as NUL bytes: the text read is empty, both writes fail.
  const Event write_failed =
      WriteFailed(kTestNv, 270, -1);
  const Event fsync_failed = FsyncFailed("Invalid argument");
  EXPECT_EQ(events(),
            (std::vector<Event>{Temp("99P"), WrongLength(0), Dump(), write_failed, fsync_failed,
                                Recovered(kDefault), write_failed, fsync_failed}));
  EXPECT_EQ(root_.Read(kHistNv), "99P");
}

// Item numbers with no Test NV treatment: the entry is logged and kept in the
// History NV, and neither the Test NV nor out changes.
class HistoryOnlyTest : public SetTestNVTest, public ::testing::WithParamInterface<int> {};

TEST_P(HistoryOnlyTest, RecordsTheEntryOnly) {
  char entry[8];
  snprintf(entry, sizeof(entry), "%02dP", GetParam());
  Prepare("05F", kBusy);
  const Result result = Record(GetParam(), "p");
  EXPECT_EQ(result.text, "P");
  EXPECT_EQ(result.out, kOutUntouched);
  EXPECT_EQ(events(), std::vector<Event>{Temp(entry)});
  EXPECT_EQ(root_.Read(kHistNv), std::string("05F") + entry);
  EXPECT_EQ(TestNvBytes(), Printable(kBusy));
}

INSTANTIATE_TEST_SUITE_P(Items, HistoryOnlyTest, ::testing::Values(0, 91, 95, 97),
                         [](const auto& info) { return "Item" + std::to_string(info.param); });

// Input that would give an entry other than two digits and a result character.
struct RefusedCase {
  const char* name;
  int item;
  const char* text;
  std::string message;
  friend void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }
};

class RefusedTest : public SetTestNVTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTest, ChangesNothing) {
  const RefusedCase& c = GetParam();
  Prepare("05F", kBusy);
  const Result result = Record(c.item, c.text);
  EXPECT_EQ(result.text, c.text);
  EXPECT_EQ(result.out, kOutUntouched);
  EXPECT_EQ(events(), std::vector<Event>{Error(c.message)});
  EXPECT_EQ(root_.Read(kHistNv), "05F");
  EXPECT_EQ(TestNvBytes(), Printable(kBusy));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTest,
    ::testing::Values(RefusedCase{"BelowZero", -1, "p",
                                  "SetTestNV: item -1 is out of range 0 to 99; nothing recorded"},
                      RefusedCase{"Above99", 100, "p",
                                  "SetTestNV: item 100 is out of range 0 to 99; nothing recorded"},
                      RefusedCase{"EmptyText", 12, "",
                                  "SetTestNV: item 12 has an empty result; nothing recorded"},
                      RefusedCase{"EmptyTextForAReset", 98, "",
                                  "SetTestNV: item 98 has an empty result; nothing recorded"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trellane_test
