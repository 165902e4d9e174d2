// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "diag/log.h"
#include "diag/messages.h"
#include "restore/default_record.h"
#include "store/store.h"
#include "testnv/testnv.h"
#include "trellane.h"

using namespace trellane;
using namespace trellane::catalogue;

// Replays the History NV over the default record, so that items without an
// entry go back to N. A History NV that could not be read rebuilds nothing:
// its results would be lost from the record.
void RecoverTestNVByUsingHistNV(void) {
  char rebuilt[kTestNvChars + 1] = {};
  char echo[kTestNvChars + 1] = {};
  if (restore::BuildReplayedRecord(rebuilt))
    store::WriteTextDurably(kTestNvPath, rebuilt, echo);
  LogEvent(diag::kDebug, diag::kRecovered, diag::kRecoverOperation, diag::kRecoverTarget, echo);
}
