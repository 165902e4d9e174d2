// SPDX-License-Identifier: Apache-2.0
#include "history/history.h"

#include <cstring>

#include "diag/log.h"
#include "diag/messages.h"
#include "restore/restore.h"
#include "store/store.h"
#include "trellane.h"

namespace trellane::history {

using namespace catalogue;

void AppendToHistory(const char* entry) {
  const size_t entry_length = strlen(entry);
  if (entry_length > kHistNvChars) {
    LogEvent(diag::kError, diag::kHistoryEntryTooLong, static_cast<int>(entry_length), kHistNvPath);
    return;
  }
  // [0, length) holds the stored text; text[length] is NUL.
  char text[kHistNvChars + 1] = {};
  // Written back after a failed read, the entry would land over the window.
  if (restore::ReadNvFile(kHistNv, text) == store::ReadOutcome::kFailed)
    return;
  const size_t length = strlen(text);
  // The full window loses its oldest entry. Should the entry still not fit (a
  // longer entry, or a text not made of whole entries), further whole entries
  // go, so that the newest results are the ones kept.
  size_t drop = length == kHistNvChars ? kEntryChars : 0;
  while (drop < length && length - drop + entry_length > kHistNvChars)
    drop += kEntryChars;
  if (drop > length)
    drop = length;
  memmove(text, text + drop, length - drop);
  memcpy(text + length - drop, entry, entry_length + 1);
  store::WriteTextDurably(kHistNvPath, text);
}

}  // namespace trellane::history

using namespace trellane;

void AppendHistory(const char* entry) {
  history::AppendToHistory(entry);
}

void GetFullHistNv(char* buffer) {
  if (store::RejectNullDest(buffer))
    return;
  restore::ReadNvFile(catalogue::kHistNv, buffer);
}

// Clears the window without reading it first.
void DelHistNv(char* out) {
  store::WriteTextDurably(catalogue::kHistNvPath, "", out);
}
