// SPDX-License-Identifier: Apache-2.0
// The length test every Test NV read goes through, seen from both readers: what
// the caller gets, what the log shows, and what the file holds afterwards.
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "nv.h"
#include "trellane.h"

namespace trellane_test {
namespace {

// A sound record that no rebuild could produce: every item holds P.
const std::string kSound = AllResults('P');
// What the rebuild writes from the History NV "12F".
const std::string kRebuilt = RecordWith({{12, 'F'}});

// What a load whose text fails the length test logs.
std::vector<Event> Damaged(int length) {
  return LengthRecovery(length, kRebuilt);
}

std::string WithNulAt100(std::string text) {
  text[100] = '\0';
  return text;
}

struct LengthCase {
  const char* name;
  std::optional<std::string> file;  // nothing: no Test NV
  std::string text;                 // what the caller's buffer holds afterwards
  std::vector<Event> events;
  std::string after;   // the whole file afterwards
  std::string item12;  // GetTestNV(12) on the same file
  friend void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }
};

class LoadTest : public TrellaneTest, public ::testing::WithParamInterface<LengthCase> {
 protected:
  LoadTest() { memset(buffer_, 'G', sizeof(buffer_)); }
  void SetUp() override {
    root_.Write(kHistNv, "12F");
    if (GetParam().file)
      root_.Write(kTestNv, *GetParam().file);
  }
  void ExpectFileAndLog() {
    EXPECT_EQ(Printable(root_.Read(kTestNv).value_or("(missing)")), Printable(GetParam().after));
    EXPECT_EQ(events(), GetParam().events);
    EXPECT_EQ(root_.Read(kHistNv), "12F");
  }
  // Garbage where the text will go, so that a missing terminator shows.
  char buffer_[271];
};

TEST_P(LoadTest, FullReadKeepsTheTextAsRead) {
  GetFullTestNV(buffer_);
  ASSERT_NE(memchr(buffer_, '\0', sizeof(buffer_)), nullptr);
  EXPECT_EQ(Printable(buffer_), Printable(GetParam().text));
  ExpectFileAndLog();
}

TEST_P(LoadTest, ItemReadGoesThroughTheSameTest) {
  GetTestNV(12, buffer_);
  EXPECT_EQ(Printable(std::string(buffer_, strnlen(buffer_, 2))), Printable(GetParam().item12));
  ExpectFileAndLog();
}

const std::string kTail(30, 'T');

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTest,
    ::testing::Values(
        LengthCase{"Exactly270", kSound, kSound, {}, kSound, "P"},
        LengthCase{"LongerWithoutNul", kSound + kTail, kSound, {}, kSound + kTail, "P"},
        LengthCase{"OneShort", kSound.substr(0, 269), kSound.substr(0, 269), Damaged(269), kRebuilt,
                   "P"},
        LengthCase{"Empty", "", "", Damaged(0), kRebuilt, ""},
        // The rebuild does not truncate: the bytes past the record stay.
        LengthCase{"NulAt100InLongerFile", WithNulAt100(kSound) + kTail, kSound.substr(0, 100),
                   Damaged(100), kRebuilt + kTail, "P"},
        // Restored, not length-tested: the record comes back with the History NV's 12F.
        LengthCase{"Missing", std::nullopt, RecordWith({{12, 'F'}}), {Restoring(kTestNv)},
                   RecordWith({{12, 'F'}}), "F"}),
    [](const auto& info) { return std::string(info.param.name); });

class LoadWithoutHistoryTest : public TrellaneTest {};

TEST_F(LoadWithoutHistoryTest, RestoresTheHistoryNVBeforeTheRebuild) {
  root_.Write(kTestNv, "01P");
  char buffer[271];
  GetFullTestNV(buffer);
  EXPECT_STREQ(buffer, "01P");
  EXPECT_EQ(events(), (std::vector<Event>{WrongLength(3), Dump(), Restoring(kHistNv),
                                          Recovered(DefaultRecord())}));
  EXPECT_EQ(root_.Read(kTestNv), DefaultRecord());
  EXPECT_EQ(root_.Read(kHistNv), "");
}

}  // namespace
}  // namespace trellane_test
