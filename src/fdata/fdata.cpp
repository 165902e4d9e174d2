// SPDX-License-Identifier: Apache-2.0
#include "fdata/fdata.h"

#include <cstring>

#include "diag/log.h"
#include "diag/messages.h"
#include "restore/restore.h"
#include "store/store.h"
#include "trellane.h"

using namespace trellane;
using namespace trellane::catalogue;

namespace {

constexpr int kFlags = static_cast<int>(kFdataChars);

bool IsFlagIndex(int index) {
  return index >= 1 && index <= kFlags;
}

}  // namespace

namespace trellane::fdata {

store::ReadOutcome LoadFdata(char* flags, bool write_back) {
  const store::ReadOutcome outcome = restore::ReadNvFile(kFdata, flags);
  if (outcome != store::ReadOutcome::kRead)
    return outcome;
  const size_t length = strnlen(flags, kFdataChars);
  if (length == kFdataChars)
    return outcome;
  LogEvent(diag::kError, diag::kFdataLength, static_cast<int>(length));
  memcpy(flags + length, kFdataDefault + length, kFdataChars - length);
  flags[kFdataChars] = '\0';
  if (write_back)
    store::WriteTextDurably(kFdataPath, flags);
  return outcome;
}

}  // namespace trellane::fdata

void GetFdata(int index, char* buffer) {
  if (!IsFlagIndex(index)) {
    LogEvent(diag::kDebug, diag::kGetFdataIndex);
    return;
  }
  if (store::RejectNullDest(buffer))
    return;
  // Left empty when the file neither opens nor can be restored.
  buffer[0] = '\0';
  fdata::LoadFdata(buffer, true);
  const size_t position = static_cast<size_t>(index - 1);
  const char flag = position < strnlen(buffer, kFdataChars) ? buffer[position] : '\0';
  buffer[0] = flag;
  buffer[1] = '\0';
}

void SetFdata(int index, const char* value, char* out) {
  if (!IsFlagIndex(index)) {
    LogEvent(diag::kDebug, diag::kSetFdataIndex);
    return;
  }
  // Its NUL would end the stored text at this flag.
  if (value[0] == '\0') {
    LogEvent(diag::kDebug, diag::kSetFdataEmpty, index);
    return;
  }
  char work[kFdataChars + 1] = {};
  const size_t position = static_cast<size_t>(index - 1);
  // The other flags are not known after a failed read: nothing is written over them.
  // A short Fdata is completed by the load and stored whole by this one write.
  const store::ReadOutcome outcome = fdata::LoadFdata(work, false);
  if (outcome != store::ReadOutcome::kFailed) {
    // Flags missing before this one take their defaults, so that it lands at its position.
    for (size_t gap = strlen(work); gap < position; ++gap)
      work[gap] = kFdataDefault[gap];
    work[position] = value[0];
    store::WriteTextDurably(kFdataPath, work);
  }
  out[0] = value[0];
  out[1] = '\0';
}

void GetFullFdata(char* buffer) {
  if (store::RejectNullDest(buffer))
    return;
  fdata::LoadFdata(buffer, true);
}

// No read first: the caller's text replaces the start of the stored flags.
void SetFullFdata(char* text) {
  char work[kFdataChars + 1] = {};
  const size_t length = strnlen(text, kFdataChars);
  memcpy(work, text, length);
  store::WriteTextDurably(kFdataPath, work, text);
}
