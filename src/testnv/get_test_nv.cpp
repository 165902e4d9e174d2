// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "store/store.h"
#include "testnv/testnv.h"
#include "trellane.h"

using namespace trellane;
using namespace trellane::catalogue;

void GetTestNV(int item, char* buffer) {
  if (item < 1 || item > kTestItems)
    return;
  if (store::RejectNullDest(buffer))
    return;
  // Left empty when the file neither opens nor can be restored.
  buffer[0] = '\0';
  testnv::LoadTestNV(buffer);
  // A short text has no result for the items past its end: the empty text, not
  // whatever the caller's buffer held there.
  const size_t offset = static_cast<size_t>(item) * kEntryChars - 1;
  const char result = offset < strnlen(buffer, kTestNvChars) ? buffer[offset] : '\0';
  buffer[0] = result;
  buffer[1] = '\0';
}

void GetFullTestNV(char* buffer) {
  if (store::RejectNullDest(buffer))
    return;
  testnv::LoadTestNV(buffer);
}

int supportExpandedNV(void) {
  return 0;
}
