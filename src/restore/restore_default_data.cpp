// SPDX-License-Identifier: Apache-2.0
#include <cerrno>
#include <cstring>

#include "diag/log.h"
#include "diag/messages.h"
#include "restore/default_record.h"
#include "restore/restore.h"
#include "store/store.h"

namespace trellane::restore {

using namespace catalogue;
using diag::kDebug;
using diag::kError;
using store::ReadOutcome;

void AnnounceRestore(const char* path) {
  LogEvent(kDebug, diag::kRestoring, path);
}

namespace {

// Copies at most `most` characters of text and a NUL: the caller sized dest by its bound.
void CopyBounded(char* dest, const char* text, size_t most) {
  if (dest == nullptr)
    return;
  const size_t length = strnlen(text, most);
  memmove(dest, text, length);
  dest[length] = '\0';
}

// The MPS code starts as the first line of the device's sales code, at most
// 3 characters with the line feed kept. False when the read failed, so that
// no code is made up from it.
bool ReadSalesCode(char (&code)[kMpsCodeChars + 1]) {
  int open_error = 0;
  const ReadOutcome outcome = store::ReadIfOpens(kSalesCodePath, code, kMpsCodeChars, &open_error);
  if (outcome == ReadOutcome::kNotOpened) {
    LogEvent(kError, diag::kNoSalesCode, kSalesCodePath);
    return true;
  }
  if (outcome == ReadOutcome::kFailed)
    return false;
  char* line_end = strchr(code, '\n');
  if (line_end != nullptr)
    line_end[1] = '\0';
  LogEvent(kDebug, diag::kMpsCodeWritten, code);
  return true;
}

// A lost Test NV comes back with the results the History NV still holds.
void RestoreReplayedRecord(const NvFile& file, char* dest, size_t most, bool missing) {
  char record[kTestNvChars + 1] = {};
  if (!BuildReplayedRecord(record))
    return;
  if (store::WriteTextDurably(file.path, record, nullptr, missing))
    CopyBounded(dest, record, most);
}

}  // namespace

void RestoreText(const NvFile& file, char* dest, size_t most, bool missing) {
  char code[kMpsCodeChars + 1] = {};
  const char* text = file.default_text;
  if (file.kind == DefaultKind::kSalesCode) {
    if (!ReadSalesCode(code))
      return;
    text = code;
  }
  const bool written = file.temp != nullptr
                           ? store::CreateWholeDurably(file.path, file.temp, text)
                           : store::WriteTextDurably(file.path, text, nullptr, missing);
  if (written)
    CopyBounded(dest, text, most);
}

void RestoreDefaultData(const char* path, const NvFile* file, char* dest, size_t most,
                        bool missing) {
  AnnounceRestore(path);
  if (file == nullptr)
    return;
  if (file->kind == DefaultKind::kReplayedRecord)
    RestoreReplayedRecord(*file, dest, most, missing);
  else
    RestoreText(*file, dest, most, missing);
}

}  // namespace trellane::restore
