#include <cstdio>
#include <cstring>

#include "diag/log.h"
#include "store/os.h"
#include "store/store.h"
#include "store/unique_fd.h"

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

// The MPS code starts as the first characters of the device's sales code.
void ReadSalesCode(char (&code)[kMpsCodeChars + 1]) {
  const UniqueFile file(os::OpenStream(kSalesCodePath, "r"));
  if (file.get() == nullptr) {
    LogEvent(kError, "Not open File : %s", kSalesCodePath);
    return;
  }
  // An empty file leaves the code empty; fgets's result adds nothing.
  (void)!fgets(code, sizeof(code), file.get());
  LogEvent(kDebug, "write mps_code : %s", code);
}

}  // namespace

void RestoreDefaultData(const char* path, char* dest) {
  LogEvent(kDebug, "GetText Error and restore data: %s", path);
  if (strcmp(path, kTestNvPath) == 0) {
    BuildDefaultRecord();
    WriteTextDurably(kTestNvPath, gDefaultTestNV, dest);
  } else if (strcmp(path, kHistNvPath) == 0) {
    WriteTextDurably(kHistNvPath, "", dest);
  } else if (strcmp(path, kFdataPath) == 0) {
    WriteTextDurably(kFdataPath, kFdataDefault, dest);
  } else if (strcmp(path, kMpsCodePath) == 0) {
    char code[kMpsCodeChars + 1] = {};
    ReadSalesCode(code);
    WriteTextDurably(kMpsCodePath, code, dest);
  }
}

}  // namespace trellane::store
