// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diag/log.h"
#include "diag/messages.h"
#include "history/history.h"
#include "quarnel.h"
#include "restore/default_record.h"
#include "store/os.h"
#include "store/store.h"
#include "store/unique_fd.h"
#include "testnv/testnv.h"
#include "trellane.h"

using namespace trellane;
using namespace trellane::catalogue;

namespace {

constexpr const char* kOperation = diag::kRecordOperation;
// The entry is formed here with snprintf, all NUL beforehand: 10 bytes bound
// what any item could form to 9 characters and the NUL. Items 0 to 99, the
// only ones recorded, give exactly 3 (an entry of the files).
constexpr size_t kEntryBytes = 10;

// The last reset record; byte 270 is never written and stays NUL.
char gResetRecord[kTestNvChars + 1];

// Writes one entry at its place in the Test NV and nothing else: no create,
// no read, no restore. Failures are reported, as the caller is told of none.
void WriteEntryInPlace(int item, const char* entry) {
  const store::UniqueFd fd(os::Open(kTestNvPath, O_RDWR | O_SYNC, 0));
  if (fd.get() < 0) {
    diag::LogOsFailure(kOperation, "open", kTestNvPath, errno);
    return;
  }
  const off_t offset = static_cast<off_t>(item - 1) * static_cast<off_t>(kEntryChars);
  // Only -1 sets errno; a device without positions (/dev/full) answers 0 and is still written.
  if (lseek(fd.get(), offset, SEEK_SET) < 0) {
    diag::LogOsFailure(kOperation, "lseek", kTestNvPath, errno);
    return;
  }
  const ssize_t count = write(fd.get(), entry, kEntryChars);
  if (count < 0) {
    diag::LogOsFailure(kOperation, "write", kTestNvPath, errno);
  } else if (static_cast<size_t>(count) != kEntryChars) {
    LogEvent(diag::kError, diag::kEntryWriteShort, kOperation, kTestNvPath, static_cast<int>(count),
             static_cast<int>(kEntryChars));
  }
  if (os::Sync(fd.get()) < 0)
    diag::LogOsFailure(kOperation, "fsync", kTestNvPath, errno);
}

// Rewrites the Test NV as the default record, keeping the first `keep`
// characters as read. A text shorter than that keeps only what was read, so
// the record written is always whole. A failed read rewrites nothing.
void ResetTestNV(size_t keep) {
  char loaded[kTestNvChars + 1] = {};
  // Items that could not be read are not to be reset over.
  if (testnv::LoadTestNV(loaded) == store::ReadOutcome::kFailed)
    return;
  restore::BuildDefaultRecord();
  memcpy(gResetRecord, restore::gDefaultTestNV, kTestNvChars);
  memcpy(gResetRecord, loaded, strnlen(loaded, keep));
  store::WriteTextDurably(kTestNvPath, gResetRecord);
}

}  // namespace

void SetTestNV(int item, char* text, char* out) {
  // An entry must stay two digits and a result character, or the History NV
  // and the rebuild from it would go out of step.
  if (item < 0 || item > kHighestItem) {
    LogEvent(diag::kError, diag::kItemOutOfRange, kOperation, item, kHighestItem);
    return;
  }
  if (text[0] == '\0') {
    LogEvent(diag::kError, diag::kEmptyResult, kOperation, item);
    return;
  }
  QuarnelStrupr(text);
  char entry[kEntryBytes] = {};
  restore::FormatEntry(entry, sizeof(entry), item, text[0]);
  LogEvent(diag::kError, diag::kEntryRecorded, entry);
  // The History NV comes first, so that a damaged Test NV can be rebuilt with this result.
  history::AppendToHistory(entry);

  if (const Reset* reset = FindReset(item)) {
    ResetTestNV(static_cast<size_t>(reset->kept) * kEntryChars);
    out[0] = kResetResult;
    out[1] = '\0';
  } else if (item >= 1 && item <= kTestItems) {
    WriteEntryInPlace(item, entry);
    out[0] = text[0];
    out[1] = '\0';
  }
}

// The load only repairs or restores the stored file before the record replaces it.
void SetFullTestNV(const char* record) {
  char work[kTestNvChars + 1] = {};
  testnv::LoadTestNV(work);
  const size_t length = strnlen(record, kTestNvChars);
  memcpy(work, record, length);
  work[length] = '\0';
  store::WriteTextDurably(kTestNvPath, work);
}
