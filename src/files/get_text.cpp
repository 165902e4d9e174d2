// SPDX-License-Identifier: Apache-2.0
#include "diag/log.h"
#include "diag/messages.h"
#include "restore/restore.h"
#include "store/store.h"
#include "testnv/testnv.h"
#include "trellane.h"

using namespace trellane;
using namespace trellane::catalogue;

void GetText(const char* path, int maxLength, char* buffer) {
  // A negative bound would become a huge read size.
  if (maxLength < 0) {
    LogEvent(diag::kDebug, diag::kNegativeBound, maxLength, path);
    if (buffer != nullptr)
      buffer[0] = '\0';
    return;
  }
  if (store::RejectNullDest(buffer))
    return;
  const size_t bound = static_cast<size_t>(maxLength);
  // A restored file is not judged, nor a text cut short by a failed read.
  if (restore::ReadBounded(path, buffer, bound) != store::ReadOutcome::kRead)
    return;
  // Only the first 270 characters are the record, and a text cut by a smaller
  // bound shows no damage: judge what the bound lets us see.
  if (FindNvFile(path) == &kTestNv) {
    testnv::CheckTestNVLength(buffer, bound < kTestNvChars ? bound : kTestNvChars);
  }
}
