// SPDX-License-Identifier: Apache-2.0
// GetText: the bound, the restoration of missing files, and the length test that
// only the exact Test NV path gets, judged on what the bound lets it see.
#include <climits>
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

constexpr char kOther[] = "/efs/other";
constexpr char kUntouched[] = "(untouched)";

// A sound record that no rebuild gives: every item holds P.
const std::string kSound = AllResults('P');
// Its first 200 characters: a text the length test reports.
const std::string kShort = kSound.substr(0, 200);
// What the rebuild writes from the History NV "12F".
const std::string kRebuilt = RecordWith({{12, 'F'}});

// What a load whose text fails the length test logs.
std::vector<Event> Damaged(int length) {
  return LengthRecovery(length, kRebuilt);
}

class GetTextTest : public TrellaneTest {
 protected:
  GetTextTest() {
    // Garbage after a marker, so that a missing terminator and an untouched buffer both show.
    memset(buffer_, 'G', sizeof(buffer_));
    memcpy(buffer_, kUntouched, sizeof(kUntouched));
  }
  std::string Text() const { return std::string(buffer_, strnlen(buffer_, sizeof(buffer_))); }
  char buffer_[512];
};

struct ReadCase {
  const char* name;
  std::optional<std::string> test_nv;                      // nothing: no Test NV
  std::vector<std::pair<const char*, std::string>> files;  // other files present
  const char* path;
  int bound;
  std::string text;
  std::vector<Event> events;
  std::optional<std::string> test_nv_after;  // nothing: still no Test NV
  friend void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }
};

class ReadCaseTest : public GetTextTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadCaseTest, GivesTheTextAndJudgesOnlyTheTestNV) {
  const ReadCase& c = GetParam();
  std::string history = "12F";
  for (const auto& [path, bytes] : c.files) {
    if (path == std::string(kHistNv))
      history = bytes;
  }
  root_.Write(kHistNv, history);
  if (c.test_nv)
    root_.Write(kTestNv, *c.test_nv);
  for (const auto& [path, bytes] : c.files)
    root_.Write(path, bytes);
  GetText(c.path, c.bound, buffer_);
  EXPECT_EQ(Printable(Text()), Printable(c.text));
  EXPECT_EQ(events(), c.events);
  if (c.test_nv_after) {
    EXPECT_EQ(Printable(root_.Read(kTestNv).value_or("(missing)")), Printable(*c.test_nv_after));
  } else {
    EXPECT_FALSE(root_.Exists(kTestNv));
  }
  // Only read, by GetText and by the rebuild alike.
  for (const auto& [path, bytes] : c.files)
    EXPECT_EQ(root_.Read(path), bytes) << path;
  EXPECT_EQ(root_.Read(kHistNv), history);
}

const std::string kDigits = "0123456789";
const std::string k300 = kSound + std::string(30, 'T');

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCaseTest,
    ::testing::Values(
        ReadCase{
            "OrdinaryBound0", std::nullopt, {{kOther, kDigits}}, kOther, 0, "", {}, std::nullopt},
        ReadCase{"OrdinaryBound4",
                 std::nullopt,
                 {{kOther, kDigits}},
                 kOther,
                 4,
                 "0123",
                 {},
                 std::nullopt},
        ReadCase{"UnknownMissingPath",
                 std::nullopt,
                 {},
                 "/efs/nothing",
                 10,
                 kUntouched,
                 {Restoring("/efs/nothing")},
                 std::nullopt},
        // The restoration writes the whole record, replayed from the History NV, and
        // hands over no more than the bound; no length test.
        ReadCase{"MissingTestNVBound4",
                 std::nullopt,
                 {},
                 kTestNv,
                 4,
                 "01N0",
                 {Restoring(kTestNv)},
                 RecordWith({{12, 'F'}})},
        ReadCase{"MissingTestNVBound270",
                 std::nullopt,
                 {},
                 kTestNv,
                 270,
                 RecordWith({{12, 'F'}}),
                 {Restoring(kTestNv)},
                 RecordWith({{12, 'F'}})},
        ReadCase{"HistNVHasNoLengthTest",
                 std::nullopt,
                 {{kHistNv, "05P12"}},
                 kHistNv,
                 180,
                 "05P12",
                 {},
                 std::nullopt},
        ReadCase{"FdataHasNoLengthTest",
                 std::nullopt,
                 {{kFdata, "Y1"}},
                 kFdata,
                 4,
                 "Y1",
                 {},
                 std::nullopt},
        ReadCase{"TestNVSound", kSound, {}, kTestNv, 270, kSound, {}, kSound},
        ReadCase{"TestNVShort", kShort, {}, kTestNv, 270, kShort, Damaged(200), kRebuilt},
        ReadCase{
            "OtherPathToTestNV", kShort, {}, "//efs/FactoryApp/test_nv", 270, kShort, {}, kShort},
        // Another spelling of the Test NV's path opens it, but the library judges
        // and restores by the path as given, on hosts as on the device.
        ReadCase{"DottedPathToTestNV",
                 kShort,
                 {},
                 "/efs/FactoryApp/../FactoryApp/test_nv",
                 270,
                 kShort,
                 {},
                 kShort},
        ReadCase{"RelativePathToTestNV",
                 kShort,
                 {},
                 "efs/./FactoryApp/test_nv",
                 270,
                 kShort,
                 {},
                 kShort},
        ReadCase{"MissingTestNVThroughDots",
                 std::nullopt,
                 {},
                 "/efs/../efs/FactoryApp/test_nv",
                 270,
                 kUntouched,
                 {Restoring("/efs/../efs/FactoryApp/test_nv")},
                 std::nullopt},
        ReadCase{"NoClimbingAboveTheRoot",
                 std::nullopt,
                 {{kOther, kDigits}},
                 "/../../efs/../../efs/other",
                 10,
                 kDigits,
                 {},
                 std::nullopt},
        // A smaller bound cuts a sound record short; only a text shorter than the
        // bound shows damage.
        ReadCase{"SoundTestNVBound4", kSound, {}, kTestNv, 4, "01P0", {}, kSound},
        ReadCase{"SoundTestNVBound0", kSound, {}, kTestNv, 0, "", {}, kSound},
        ReadCase{"ShortTestNVBound4", "01", {}, kTestNv, 4, "01", Damaged(2), kRebuilt},
        // Past 270 characters nothing is judged.
        ReadCase{"SoundTestNVBound300", kSound, {}, kTestNv, 300, kSound, {}, kSound},
        ReadCase{"LongTestNVBound300", k300, {}, kTestNv, 300, k300, {}, k300},
        ReadCase{"ShortTestNVBound300", kShort, {}, kTestNv, 300, kShort, Damaged(200), kRebuilt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GetTextTest, NullBufferOnlyLogs) {
  GetText(kTestNv, 270, nullptr);
  EXPECT_EQ(events(), std::vector<Event>{Debug("GetText Error.. dist ptr is null.")});
  EXPECT_FALSE(root_.Exists(kFactoryDir));
}

struct NegativeCase {
  const char* name;
  const char* path;
  std::optional<std::string> file;  // nothing: the path does not exist
  int bound;
  friend void PrintTo(const NegativeCase& c, std::ostream* out) { *out << c.name; }
};

class NegativeBoundTest : public GetTextTest, public ::testing::WithParamInterface<NegativeCase> {};

// A negative bound would be a huge read size: nothing is read, restored or rebuilt.
TEST_P(NegativeBoundTest, ReadsNothingAndGivesTheEmptyText) {
  const NegativeCase& c = GetParam();
  if (c.file)
    root_.Write(c.path, *c.file);
  const std::vector<Event> expected = {
      Debug("GetText Error.. maxLength " + std::to_string(c.bound) + " is negative: " + c.path)};
  GetText(c.path, c.bound, buffer_);
  EXPECT_EQ(Printable(Text()), "");
  EXPECT_EQ(events(), expected);
  log_.Clear();
  GetText(c.path, c.bound, nullptr);
  EXPECT_EQ(events(), expected);
  if (c.file) {
    EXPECT_EQ(root_.Read(c.path), c.file);
  } else {
    EXPECT_FALSE(root_.Exists(c.path));
  }
  EXPECT_FALSE(root_.Exists(kHistNv));
}

INSTANTIATE_TEST_SUITE_P(Cases, NegativeBoundTest,
                         ::testing::Values(NegativeCase{"OrdinaryFile", kOther, "0123456789", -1},
                                           NegativeCase{"ShortTestNV", kTestNv, "01P", -1},
                                           NegativeCase{"MissingTestNV", kTestNv, std::nullopt, -1},
                                           NegativeCase{"IntMin", kOther, "0123456789", INT_MIN}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace trellane_test
