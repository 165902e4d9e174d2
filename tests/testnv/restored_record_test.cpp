// SPDX-License-Identifier: Apache-2.0
// A Test NV that does not open comes back with the History NV's results,
// whichever reader finds it missing, and GetText hands over no more of it
// than its bound.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "nv.h"
#include "trellane.h"

namespace trellane_test {
namespace {

constexpr char kHistory[] = "02F05F12P33F12F";
const std::string kReplayed = RecordWith({{2, 'F'}, {5, 'F'}, {12, 'F'}, {33, 'F'}});

struct MissingCase {
  const char* name;
  std::function<std::string()> call;  // the caller's buffer afterwards
  std::string buffer;
  std::vector<Event> events;
  std::string test_nv;  // the file afterwards
  friend void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }
};

class MissingTestNvTest : public TrellaneTest, public ::testing::WithParamInterface<MissingCase> {
};

TEST_P(MissingTestNvTest, ComesBackWithTheHistoryResults) {
  const MissingCase& c = GetParam();
  root_.Write(kHistNv, kHistory);
  EXPECT_EQ(Printable(c.call()), Printable(c.buffer));
  EXPECT_EQ(events(), c.events);
  EXPECT_EQ(Printable(root_.Read(kTestNv).value_or("(missing)")), Printable(c.test_nv));
}

std::string FullRead() {
  char buffer[271];
  GetFullTestNV(buffer);
  return buffer;
}

INSTANTIATE_TEST_SUITE_P(
    Readers, MissingTestNvTest,
    ::testing::Values(
        MissingCase{"FullRead", FullRead, kReplayed, {Restoring(kTestNv)}, kReplayed},
        MissingCase{"ItemRead",
                    [] {
                      char buffer[271];
                      GetTestNV(12, buffer);
                      return std::string(buffer);
                    },
                    "F",
                    {Restoring(kTestNv)},
                    kReplayed},
        MissingCase{"GetText",
                    [] {
                      char buffer[271];
                      GetText(kTestNv, 270, buffer);
                      return std::string(buffer);
                    },
                    kReplayed,
                    {Restoring(kTestNv)},
                    kReplayed},
        MissingCase{"Init",
                    [] {
                      InitTestNVFiles();
                      return std::string();
                    },
                    "",
                    {Restoring(kFdata), Restoring(kTestNv)},
                    kReplayed},
        // The reset reads the restored record, so it keeps item 2 as the History NV has it.
        MissingCase{"Reset",
                    [] {
                      char text[] = "p";
                      char out[2];
                      SetTestNV(98, text, out);
                      return std::string(out);
                    },
                    "P",
                    {Temp("98P"), Restoring(kTestNv)},
                    RecordWith({{2, 'F'}})},
        // A result recorded while the record is missing stays in the History NV
        // alone, and the next read brings it into the record.
        MissingCase{"RecordThenRead",
                    [] {
                      char text[] = "p";
                      char out[2];
                      SetTestNV(40, text, out);
                      return FullRead();
                    },
                    RecordWith({{2, 'F'}, {5, 'F'}, {12, 'F'}, {33, 'F'}, {40, 'P'}}),
                    {Temp("40P"),
                     InPlaceFailed("open", "No such file or directory"),
                     Restoring(kTestNv)},
                    RecordWith({{2, 'F'}, {5, 'F'}, {12, 'F'}, {33, 'F'}, {40, 'P'}})}),
    [](const auto& info) { return std::string(info.param.name); });

// With no History NV the restored record is the default one, and the History
// NV is restored too, in that order of messages: a first boot is unchanged.
TEST_F(TrellaneTest, FirstBootRestoresTheDefaultRecord) {
  char buffer[271];
  GetFullTestNV(buffer);
  EXPECT_EQ(std::string(buffer), DefaultRecord());
  EXPECT_EQ(events(), (std::vector<Event>{Restoring(kTestNv), Restoring(kHistNv)}));
  EXPECT_EQ(root_.Read(kTestNv), DefaultRecord());
  EXPECT_EQ(root_.Read(kHistNv), "");
}

// The caller's buffer holds maxLength + 1 bytes; the byte after it must stay.
class BoundTest : public TrellaneTest, public ::testing::WithParamInterface<int> {};

TEST_P(BoundTest, RestorationCopiesNoMoreThanTheBound) {
  const int bound = GetParam();
  root_.Write(kHistNv, kHistory);
  std::vector<char> buffer(static_cast<size_t>(bound) + 2, kFill);
  GetText(kTestNv, bound, buffer.data());
  EXPECT_EQ(std::string(buffer.data()), kReplayed.substr(0, bound));
  EXPECT_EQ(buffer.back(), kFill) << "the byte after the caller's " << bound + 1 << " was written";
  EXPECT_EQ(root_.Read(kTestNv), kReplayed);
  EXPECT_EQ(events(), std::vector<Event>{Restoring(kTestNv)});
}

INSTANTIATE_TEST_SUITE_P(Bounds, BoundTest, ::testing::Values(0, 3, 10, 269));

}  // namespace
}  // namespace trellane_test
