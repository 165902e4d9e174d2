// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "diag/log.h"
#include "diag/messages.h"
#include "quarnel.h"
#include "restore/restore.h"
#include "store/store.h"
#include "testnv/testnv.h"
#include "trellane.h"

namespace trellane::testnv {

using namespace catalogue;

namespace {
// The dump kind that stands for a damaged Test NV.
constexpr int kDumpDamagedTestNv = 3;
}  // namespace

void CheckTestNVLength(const char* text, size_t judged) {
  // strnlen stops at `judged`, so the length can equal it but not pass it: a whole record gives
  // 270, one without its last entry 267, which goes on to the rebuild.
  const size_t length = strnlen(text, judged);
  if (length == judged)
    return;
  LogEvent(diag::kError, diag::kTestNvLength, static_cast<int>(length));
  QuarnelDumpState(kDumpDamagedTestNv);
  RecoverTestNVByUsingHistNV();
}

store::ReadOutcome LoadTestNV(char* buffer) {
  const store::ReadOutcome outcome = restore::ReadNvFile(kTestNv, buffer);
  if (outcome == store::ReadOutcome::kRead)
    CheckTestNVLength(buffer, kTestNvChars);
  // Stays kRead after a rebuild too, so kRead alone does not tell the caller that the text was
  // whole.
  return outcome;
}

}  // namespace trellane::testnv
