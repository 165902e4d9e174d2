// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "properties.h"
#include "trellane.h"

namespace {

constexpr char kKey[] = "ro.debug_level";

// The property table lives as long as the process, so every test starts and
// ends with the property unset, in whatever order the tests run.
class LogLevelProperty : public ::testing::Test {
 protected:
  LogLevelProperty() { property_set(kKey, ""); }
  ~LogLevelProperty() override { property_set(kKey, ""); }
};

TEST_F(LogLevelProperty, UnsetIsMid) {
  EXPECT_EQ(GetLogLevel(), 1);
}

struct LevelCase {
  const char* value;
  int level;
  friend void PrintTo(const LevelCase& c, std::ostream* out) { *out << '"' << c.value << '"'; }
};

class GetLogLevelTest : public LogLevelProperty, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(GetLogLevelTest, MapsTheWholeValue) {
  ASSERT_EQ(property_set(kKey, GetParam().value), 0);
  EXPECT_EQ(GetLogLevel(), GetParam().level) << "ro.debug_level=" << GetParam().value;
  EXPECT_EQ(gPrintLogLevel, 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, GetLogLevelTest,
                         ::testing::Values(LevelCase{"0x4f4c", 0}, LevelCase{"0x494d", 1},
                                           LevelCase{"0x4948", 2}, LevelCase{"0X4F4C", 1},
                                           LevelCase{"0x4f4c ", 1}, LevelCase{"0x4f4", 1},
                                           LevelCase{"high", 1}, LevelCase{"", 1}));

}  // namespace
