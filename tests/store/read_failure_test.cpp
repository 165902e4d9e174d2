// SPDX-License-Identifier: Apache-2.0
// A read call that fails is not a short text: every reader reports it once and
// rebuilds, restores or writes back nothing from it. The fault is strace's
// read injection, restricted to the one file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "nv.h"
#include "strace.h"
#include "trellane.h"

namespace trellane_test {
namespace {

const std::string kPs = AllResults('P');
// kPs with item 12's result F, as the in-place write leaves it.
const std::string kPsWith12F = kPs.substr(0, 35) + "F" + kPs.substr(36);
constexpr char kEio[] = "Input/output error";

struct ReadFaultCase {
  const char* name;
  std::vector<std::string> call;  // trellane_drive's arguments
  const char* failing;            // the file whose first read fails
  std::string buffer;             // the caller's buffer afterwards
  std::vector<Event> events;
  // Files that do change, with their bytes afterwards; every other file stays as it was.
  std::vector<std::pair<std::string, std::string>> changed;
  friend void PrintTo(const ReadFaultCase& c, std::ostream* out) { *out << c.name; }
};

class ReadFaultTest : public TrellaneTest, public ::testing::WithParamInterface<ReadFaultCase> {};

// A sound record holding P for every item, a History NV that would rebuild it
// to N for all but item 5, and flags that differ from the defaults.
TEST_P(ReadFaultTest, ReportsOnceAndWritesNothingBackFromIt) {
  const ReadFaultCase& c = GetParam();
  root_.Write(kTestNv, kPs);
  root_.Write(kHistNv, "05F");
  root_.Write(kFdata, "Y1YN");
  auto expected = root_.Snapshot();
  for (const auto& [path, bytes] : c.changed)
    expected[path] = bytes;

  const DriveResult result =
      DriveUnderStrace("read:error=EIO:when=1", c.call, {root_.Host(c.failing)});
  EXPECT_EQ(Printable(result.buffer), Printable(c.buffer));
  EXPECT_EQ(result.events, c.events);
  EXPECT_EQ(root_.Snapshot(), expected);
}

const Event kTestNvFails = ReadFailed(kTestNv, kEio);
const Event kHistNvFails = ReadFailed(kHistNv, kEio);

INSTANTIATE_TEST_SUITE_P(
    Readers, ReadFaultTest,
    ::testing::Values(
        // The load neither length-tests nor rebuilds what it could not read.
        ReadFaultCase{"FullTestNvLoad", {"getfulltestnv"}, kTestNv, "", {kTestNvFails}, {}},
        ReadFaultCase{"ItemLoad", {"gettestnv", "12"}, kTestNv, "", {kTestNvFails}, {}},
        ReadFaultCase{"GetTextOfTheTestNv", {"gettext", kTestNv, "270"}, kTestNv, "",
                      {kTestNvFails}, {}},
        ReadFaultCase{"InitDoesNotRebuild", {"init"}, kTestNv, "(untouched)", {kTestNvFails}, {}},
        // The rebuild gives up before writing, and still says how it ended.
        ReadFaultCase{"Rebuild", {"recover"}, kHistNv, "(untouched)",
                      {kHistNvFails, Recovered("")}, {}},
        ReadFaultCase{"HistoryAppend", {"append", "12P"}, kHistNv, "(untouched)", {kHistNvFails},
                      {}},
        // The result is still kept in the record by the in-place write.
        ReadFaultCase{"RecordKeepsTheInPlaceWrite",
                      {"settestnv", "12", "f"},
                      kHistNv,
                      "F",
                      {Temp("12F"), kHistNvFails},
                      {{kTestNv, kPsWith12F}}},
        // The reset does not rewrite a record it could not read; the History NV
        // (read without a fault) still gets the entry.
        ReadFaultCase{"ResetDoesNotRewrite",
                      {"settestnv", "98", "p"},
                      kTestNv,
                      "P",
                      {Temp("98P"), kTestNvFails},
                      {{kHistNv, "05F98P"}}},
        ReadFaultCase{"FlagSetFillsOutAndWritesNothing",
                      {"setfdata", "2", "Z"},
                      kFdata,
                      "Z",
                      {ReadFailed(kFdata, kEio)},
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Restorations that need a read of another file make nothing up from a failed one.
TEST_F(TrellaneTest, MissingTestNvIsNotRestoredFromAHistoryThatFailedToRead) {
  root_.Write(kHistNv, "05F");
  const auto before = root_.Snapshot();
  const DriveResult result = DriveUnderStrace("read:error=EIO:when=1", {"getfulltestnv"},
                                              {root_.Host(kHistNv)});
  EXPECT_EQ(result.buffer, "(untouched)");
  EXPECT_EQ(result.events, (std::vector<Event>{Restoring(kTestNv), kHistNvFails}));
  EXPECT_EQ(root_.Snapshot(), before);
}

TEST_F(TrellaneTest, MpsCodeIsNotSeededFromASalesCodeThatFailedToRead) {
  root_.MakeDir(kImeiDir);
  root_.Write(kSalesCode, "XYZ");
  const auto before = root_.Snapshot();
  const DriveResult result = DriveUnderStrace("read:error=EIO:when=1", {"gettext", kMpsCode, "3"},
                                              {root_.Host(kSalesCode)});
  EXPECT_EQ(result.buffer, "(untouched)");
  EXPECT_EQ(result.events, (std::vector<Event>{Restoring(kMpsCode), ReadFailed(kSalesCode, kEio)}));
  EXPECT_EQ(root_.Snapshot(), before);
}

}  // namespace
}  // namespace trellane_test
