// SPDX-License-Identifier: Apache-2.0
#include <cerrno>

#include "restore/restore.h"
#include "store/store.h"

namespace trellane::restore {

using store::ReadOutcome;

ReadOutcome ReadBounded(const char* path, char* buffer, size_t most) {
  int open_error = 0;
  const ReadOutcome outcome = store::ReadIfOpens(path, buffer, most, &open_error);
  if (outcome != ReadOutcome::kNotOpened)
    return outcome;
  const catalogue::NvFile* file = catalogue::FindNvFile(path);
  // ENOENT and ENOTDIR pass on to the restoration; another error, such as EACCES on a catalogue
  // file, stops here, before a default could overwrite what is there.
  if (file != nullptr && store::ReportUnreachable(path, open_error)) {
    // The failed open left buffer unwritten.
    buffer[0] = '\0';
    return ReadOutcome::kFailed;
  }
  RestoreDefaultData(path, file, buffer, most, open_error == ENOENT);
  return ReadOutcome::kRestored;
}

}  // namespace trellane::restore
