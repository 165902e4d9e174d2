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

// Replays the History NV over the default record, so that items without an
// entry go back to N. A History NV that could not be read rebuilds nothing:
// its results would be lost from the record.
void RecoverTestNVByUsingHistNV(void) {
  char rebuilt[kTestNvChars + 1] = {};
  char echo[kTestNvChars + 1] = {};
  if (store::BuildReplayedRecord(rebuilt))
    store::WriteTextDurably(kTestNvPath, rebuilt, echo);
  LogEvent(diag::kDebug, "%s : recover(%s) : %s", "RecoverTestNVByUsingHistNV", kRecoverTarget,
           echo);
}
