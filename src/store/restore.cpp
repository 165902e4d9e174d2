#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diag/log.h"
#include "store/os.h"
#include "store/store.h"

namespace trellane::store {

using namespace catalogue;
using diag::kDebug;
using diag::kError;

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

namespace {

void AnnounceRestore(const char* path) {
  LogEvent(kDebug, "GetText Error and restore data: %s", path);
}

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
  const ReadOutcome outcome = ReadIfOpens(kSalesCodePath, code, kMpsCodeChars, &open_error);
  if (outcome == ReadOutcome::kNotOpened) {
    LogEvent(kError, "Not open File : %s", kSalesCodePath);
    return true;
  }
  if (outcome == ReadOutcome::kFailed)
    return false;
  char* line_end = strchr(code, '\n');
  if (line_end != nullptr)
    line_end[1] = '\0';
  LogEvent(kDebug, "write mps_code : %s", code);
  return true;
}

// The files whose default is a text: the History NV, the Fdata, the MPS code.
void RestoreText(const NvFile& file, char* dest, size_t most, bool missing) {
  char code[kMpsCodeChars + 1] = {};
  const char* text = file.default_text;
  if (file.kind == DefaultKind::kSalesCode) {
    if (!ReadSalesCode(code))
      return;
    text = code;
  }
  if (WriteTextDurably(file.path, text, nullptr, missing ? file.dir : nullptr))
    CopyBounded(dest, text, most);
}

// A lost Test NV comes back with the results the History NV still holds.
void RestoreReplayedRecord(const NvFile& file, char* dest, size_t most, bool missing) {
  char record[kTestNvChars + 1] = {};
  if (!BuildReplayedRecord(record))
    return;
  if (WriteTextDurably(file.path, record, nullptr, missing ? file.dir : nullptr))
    CopyBounded(dest, record, most);
}

}  // namespace

bool BuildReplayedRecord(char* record) {
  char history[kHistNvChars + 1] = {};
  int open_error = 0;
  const ReadOutcome outcome = ReadIfOpens(kHistNvPath, history, kHistNvChars, &open_error);
  if (outcome == ReadOutcome::kFailed)
    return false;
  if (outcome == ReadOutcome::kNotOpened) {
    // A History NV that is there but out of reach still holds the results.
    if (ReportUnreachable(kHistNvPath, open_error))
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

const NvFile* FindNvFile(const char* path) {
  for (const NvFile* file : kNvFiles) {
    if (os::NamesDevicePath(path, file->path))
      return file;
  }
  return nullptr;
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

}  // namespace trellane::store
