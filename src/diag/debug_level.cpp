#include <cstring>

#include "properties.h"
#include "trellane.h"

namespace {

constexpr char kDebugLevelKey[] = "ro.debug_level";
constexpr char kDebugLevelUnset[] = "0x494d";
constexpr int kUnknownLevel = 1;

struct LevelName {
  const char* value;
  int level;
};
// The values spell LO, MI and HI in ASCII, low byte first.
constexpr LevelName kLevels[] = {{"0x4f4c", 0}, {"0x494d", 1}, {"0x4948", 2}};

}  // namespace

int GetLogLevel(void) {
  char value[PROPERTY_VALUE_MAX] = {};
  property_get(kDebugLevelKey, value, kDebugLevelUnset);
  for (const LevelName& known : kLevels) {
    if (strcmp(value, known.value) == 0)
      return known.level;
  }
  return kUnknownLevel;
}
