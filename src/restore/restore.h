// SPDX-License-Identifier: Apache-2.0
// The restoration: a file of the catalogue that is not there comes back with
// its default, and the read every reader uses does that for it. It knows
// store and diag; the Test NV's default record is made here too
// (restore/default_record.h), as the restoration, the rebuild and the reset
// all start from it.
#pragma once

#include <cstddef>

#include "store/catalogue.h"
#include "store/store.h"

namespace trellane::restore {

// Reads at most `most` bytes of path into buffer (most + 1 bytes) and ends the
// text after them. When the file is not there, the default restoration fills
// at most `most` characters of buffer instead. A file of the catalogue that is
// there but does not open is reported, not restored over: kFailed, with the
// empty text.
store::ReadOutcome ReadBounded(const char* path, char* buffer, size_t most);
inline store::ReadOutcome ReadNvFile(const catalogue::NvFile& file, char* buffer) {
  return ReadBounded(file.path, buffer, file.most);
}

// Recreates `file`, path's entry in the catalogue, with its default content
// and copies at most `most` characters of it into dest (when not null) unless
// the write gave up. `missing`: the file did not exist, so the write creates it
// at once (and flushes its directory after it). No entry (nullptr): only the message.
void RestoreDefaultData(const char* path, const catalogue::NvFile* file, char* dest, size_t most,
                        bool missing);

// The message that opens every restoration.
void AnnounceRestore(const char* path);

// The restoration of a file whose default is a text (the History NV, the
// Fdata, the MPS code), without the message.
void RestoreText(const catalogue::NvFile& file, char* dest, size_t most, bool missing);

}  // namespace trellane::restore
