// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "properties.h"
#include "trellane.h"

namespace {

constexpr char kDebugLevelKey[] = "ro.debug_level";

struct LevelName {
  const char* value;
  int level;
};
// The values spell LO, MI and HI in ASCII, low byte first. MI, the value of an
// unset property, needs no row: every value not named here gives its level.
constexpr LevelName kMiddle = {"0x494d", 1};
constexpr LevelName kLevels[] = {{"0x4f4c", 0}, {"0x4948", 2}};

}  // namespace

int GetLogLevel(void) {
  char value[PROPERTY_VALUE_MAX] = {};
  property_get(kDebugLevelKey, value, kMiddle.value);
  for (const LevelName& known : kLevels) {
    if (strcmp(value, known.value) == 0)
      return known.level;
  }
  return kMiddle.level;
}
