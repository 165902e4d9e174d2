// SPDX-License-Identifier: Apache-2.0
#include "restore/default_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "restore/restore.h"
#include "store/store.h"

namespace trellane::restore {

using namespace catalogue;
using store::ReadOutcome;

char gDefaultTestNV[kTestNvChars + 1];

void FormatEntry(char* out, size_t size, int item, char result) {
  snprintf(out, size, "%02d%c", item, result);
}

void BuildDefaultRecord() {
  memset(gDefaultTestNV, 0, sizeof(gDefaultTestNV));
  for (int item = 1; item <= kTestItems; ++item) {
    char* entry = gDefaultTestNV + (item - 1) * kEntryChars;
    FormatEntry(entry, sizeof(gDefaultTestNV) - (entry - gDefaultTestNV), item, kDefaultResult);
  }
}

bool BuildReplayedRecord(char* record) {
  char history[kHistNvChars + 1] = {};
  int open_error = 0;
  const ReadOutcome outcome = store::ReadIfOpens(kHistNvPath, history, kHistNvChars, &open_error);
  if (outcome == ReadOutcome::kFailed)
    return false;
  if (outcome == ReadOutcome::kNotOpened) {
    // A History NV that is there but out of reach still holds the results.
    if (store::ReportUnreachable(kHistNvPath, open_error))
      return false;
    // Restored empty; the buffer stays empty should that fail too.
    AnnounceRestore(kHistNvPath);
    RestoreText(kHistNv, history, kHistNvChars, open_error == ENOENT);
  }
  BuildDefaultRecord();
  memcpy(record, gDefaultTestNV, kTestNvChars + 1);
  // Entries are taken 3 characters at a time from the start, never realigned;
  // anything that does not name an item from 1 to 90 changes nothing, and the
  // newest result of an item wins.
  const size_t entries = strlen(history) / kEntryChars;
  char number[3] = {};
  for (size_t e = 0; e < entries; ++e) {
    const char* entry = history + e * kEntryChars;
    number[0] = entry[0];
    number[1] = entry[1];
    const int item = atoi(number);
    if (item >= 1 && item <= kTestItems)
      record[item * kEntryChars - 1] = entry[2];
  }
  return true;
}

}  // namespace trellane::restore
