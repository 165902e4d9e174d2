// SPDX-License-Identifier: Apache-2.0
// GetTestNV, GetFullTestNV and supportExpandedNV: argument checks, the item a
// caller gets from a sound or short record, and the reads that cannot load.
// The whole texts GetFullTestNV gives for sound, long, empty and missing files
// are in load_test.cpp, beside the length test they go through.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "nv.h"
#include "trellane.h"

namespace trellane_test {
namespace {

constexpr char kNullBuffer[] = "GetText Error.. dist ptr is null.";

// A Test NV that any load would report and rebuild, and no History NV that a
// rebuild would create: a test that sees both unchanged knows nothing was loaded.
class ReadTest : public TrellaneTest {
 protected:
  void SetUp() override { root_.Write(kTestNv, "01P"); }
  void ExpectNothingLoaded() {
    EXPECT_EQ(root_.Read(kTestNv), "01P");
    EXPECT_FALSE(root_.Exists(kHistNv));
  }
};

class RejectedItemTest : public ReadTest, public ::testing::WithParamInterface<int> {};

TEST_P(RejectedItemTest, ReturnsSilentlyBeforeLookingAtTheBuffer) {
  char buffer[271] = "untouched";
  GetTestNV(GetParam(), buffer);
  EXPECT_STREQ(buffer, "untouched");
  GetTestNV(GetParam(), nullptr);
  EXPECT_EQ(events(), std::vector<Event>{});
  ExpectNothingLoaded();
}

INSTANTIATE_TEST_SUITE_P(Items, RejectedItemTest, ::testing::Values(0, 91, -1, INT_MIN),
                         [](const auto& info) {
                           if (info.param == INT_MIN)
                             return std::string("IntMin");
                           return info.param < 0 ? "Minus" + std::to_string(-info.param)
                                                 : std::to_string(info.param);
                         });

TEST_F(ReadTest, ItemReadIntoNullBufferOnlyLogs) {
  GetTestNV(5, nullptr);
  EXPECT_EQ(events(), std::vector<Event>{Debug(kNullBuffer)});
  ExpectNothingLoaded();
}

TEST_F(ReadTest, FullReadIntoNullBufferOnlyLogs) {
  GetFullTestNV(nullptr);
  EXPECT_EQ(events(), std::vector<Event>{Debug(kNullBuffer)});
  ExpectNothingLoaded();
}

TEST_F(ReadTest, SupportExpandedNVIsAlwaysZeroAndTouchesNothing) {
  EXPECT_EQ(supportExpandedNV(), 0);
  EXPECT_EQ(supportExpandedNV(), 0);
  EXPECT_EQ(events(), std::vector<Event>{});
  ExpectNothingLoaded();
}

struct ItemCase {
  int item;
  const char* result;
  friend void PrintTo(const ItemCase& c, std::ostream* out) { *out << "Item" << c.item; }
};

std::string CaseName(const ::testing::TestParamInfo<ItemCase>& info) {
  return "Item" + std::to_string(info.param.item);
}

// Every result character different, so that an offset off by one shows.
std::string Distinct() {
  std::string record = DefaultRecord();
  for (int item = 1; item <= 90; ++item)
    record[3 * item - 1] = static_cast<char>('!' + item);
  return record;
}

class SoundRecordTest : public TrellaneTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(SoundRecordTest, GivesTheItemsCharacterAsAOneCharacterText) {
  root_.Write(kTestNv, Distinct());
  char buffer[271];
  memset(buffer, 'G', sizeof(buffer));
  GetTestNV(GetParam().item, buffer);
  EXPECT_EQ(Printable(std::string(buffer, strnlen(buffer, sizeof(buffer)))),
            Printable(GetParam().result));
  EXPECT_EQ(events(), std::vector<Event>{});
  EXPECT_EQ(root_.Read(kTestNv), Distinct());
}

INSTANTIATE_TEST_SUITE_P(Items, SoundRecordTest,
                         ::testing::Values(ItemCase{1, "\""}, ItemCase{2, "#"}, ItemCase{90, "{"}),
                         CaseName);

// 101 characters read, item 10 F there; the History NV rebuilds item 10 as Q.
class ShortRecordTest : public TrellaneTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(ShortRecordTest, GivesTheCharacterOfTheTextReadOrTheEmptyText) {
  root_.Write(kHistNv, "10Q");
  root_.Write(kTestNv, RecordWith({{10, 'F'}}).substr(0, 101));
  // Garbage past the text read must not come out as a result.
  char buffer[271];
  memset(buffer, 'G', sizeof(buffer));
  GetTestNV(GetParam().item, buffer);
  EXPECT_EQ(Printable(std::string(buffer, strnlen(buffer, sizeof(buffer)))),
            Printable(GetParam().result));
  EXPECT_EQ(events(), LengthRecovery(101, RecordWith({{10, 'Q'}})));
  EXPECT_EQ(root_.Read(kTestNv), RecordWith({{10, 'Q'}}));
}

INSTANTIATE_TEST_SUITE_P(Items, ShortRecordTest,
                         ::testing::Values(ItemCase{10, "F"}, ItemCase{34, ""}, ItemCase{35, ""},
                                           ItemCase{90, ""}),
                         CaseName);

// /efs a plain file: the Test NV neither opens nor can be restored.
class UnloadableTest : public TrellaneTest {
 protected:
  void SetUp() override {
    root_.Remove("/efs");
    root_.Write("/efs", "plain");
  }
};

TEST_F(UnloadableTest, ItemReadGivesTheEmptyText) {
  char buffer[271];
  memset(buffer, 'G', sizeof(buffer));
  GetTestNV(5, buffer);
  EXPECT_EQ(Printable(std::string(buffer, strnlen(buffer, sizeof(buffer)))), "");
  EXPECT_EQ(events(), (std::vector<Event>{Restoring(kTestNv), Restoring(kHistNv)}));
  EXPECT_EQ(root_.Read("/efs"), "plain");
}

TEST_F(UnloadableTest, FullReadLeavesTheBufferAsPassed) {
  char buffer[271] = "untouched";
  GetFullTestNV(buffer);
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_EQ(events(), (std::vector<Event>{Restoring(kTestNv), Restoring(kHistNv)}));
  EXPECT_EQ(root_.Read("/efs"), "plain");
}

}  // namespace
}  // namespace trellane_test
