#include <cstdlib>
#include <cstring>

#include "diag/log.h"
#include "store/store.h"
#include "testnv/testnv.h"
#include "trellane.h"

using namespace trellane;
using namespace trellane::catalogue;

namespace {
// The closing message has always named the file this way; log readers match on it.
constexpr char kRecoverTarget[] = "//efs/FactoryApp/test_nv";
}  // namespace

// Replays the History NV, oldest first, over the default record: the newest
// result of each item wins, and items without an entry go back to N.
void RecoverTestNVByUsingHistNV(void) {
  char history[kHistNvChars + 1] = {};
  char number[3] = {};
  char rebuilt[kTestNvChars + 1] = {};
  char echo[kTestNvChars + 1] = {};

  store::ReadBounded(kHistNvPath, history, kHistNvChars);
  const size_t entries = strlen(history) / kEntryChars;
  store::BuildDefaultRecord();
  memcpy(rebuilt, store::gDefaultTestNV, kTestNvChars);
  // Entries are taken 3 characters at a time from the start, never realigned;
  // anything that does not name an item from 1 to 90 changes nothing.
  for (size_t e = 0; e < entries; ++e) {
    const char* entry = history + e * kEntryChars;
    number[0] = entry[0];
    number[1] = entry[1];
    const int item = atoi(number);
    if (item >= 1 && item <= kTestItems)
      rebuilt[item * kEntryChars - 1] = entry[2];
  }
  store::WriteTextDurably(kTestNvPath, rebuilt, echo);
  LogEvent(diag::kDebug, "%s : recover(%s) : %s", "RecoverTestNVByUsingHistNV", kRecoverTarget,
           echo);
}
