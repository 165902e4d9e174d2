// SPDX-License-Identifier: Apache-2.0
#include "fdata/fdata.h"
#include "restore/restore.h"
#include "store/os.h"
#include "store/store.h"
#include "testnv/testnv.h"
#include "trellane.h"

using namespace trellane;
using namespace trellane::catalogue;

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
      restore::ReadNvFile(*file, work);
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
