#include <gtest/gtest.h>

#include "properties.h"
#include "trellane.h"

namespace {

TEST(GetLogLevel, UnsetPropertyIsMid) {
  EXPECT_EQ(GetLogLevel(), 1);
}

struct LevelCase {
  const char* value;
  int level;
  friend void PrintTo(const LevelCase& c, std::ostream* out) { *out << '"' << c.value << '"'; }
};

class GetLogLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(GetLogLevelTest, MapsTheWholeValue) {
  ASSERT_EQ(property_set("ro.debug_level", GetParam().value), 0);
  EXPECT_EQ(GetLogLevel(), GetParam().level) << "ro.debug_level=" << GetParam().value;
  EXPECT_EQ(gPrintLogLevel, 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, GetLogLevelTest,
                         ::testing::Values(LevelCase{"0x4f4c", 0}, LevelCase{"0x494d", 1},
                                           LevelCase{"0x4948", 2}, LevelCase{"0X4F4C", 1},
                                           LevelCase{"0x4f4c ", 1}, LevelCase{"0x4f4", 1},
                                           LevelCase{"high", 1}, LevelCase{"", 1}));

}  // namespace
