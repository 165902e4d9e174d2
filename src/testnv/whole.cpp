#include <cstring>

#include "fdata/fdata.h"
#include "store/os.h"
#include "store/store.h"
#include "testnv/testnv.h"
#include "trellane.h"

using namespace trellane;
using namespace trellane::catalogue;

// The load only repairs or restores the stored file before the record replaces it.
void SetFullTestNV(const char* record) {
  char work[kTestNvChars + 1] = {};
  testnv::LoadTestNV(work);
  const size_t length = strnlen(record, kTestNvChars);
  memcpy(work, record, length);
  work[length] = '\0';
  store::WriteTextDurably(kTestNvPath, work);
}

void InitTestNVFiles(void) {
  // The texts read are not used: each read restores a file that is not there
  // (one that is there but does not open is only reported), the Fdata load
  // completes a short Fdata and the Test NV load rebuilds a record of the wrong
  // length. The History NV comes before the Test NV, so that a rebuild finds it
  // in place.
  char work[kTestNvChars + 1] = {};
  for (const NvFile* file : kNvFiles) {
    if (!file->initialised || file->kind == DefaultKind::kReplayedRecord)
      continue;
    if (file == &kFdata)
      fdata::LoadFdata(work, true);
    else
      store::ReadNvFile(*file, work);
  }
  testnv::LoadTestNV(work);

  for (const NvFile* file : kNvFiles) {
    if (file->initialised)
      os::Chmod(file->path, file->mode);
  }
  for (const NvFile* file : kNvFiles) {
    if (file->initialised)
      os::Chown(file->path, file->owner, file->group);
  }
}
