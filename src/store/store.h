// SPDX-License-Identifier: Apache-2.0
// The store: the OS boundary, the catalogue of NV files, the factory
// directory step, the durable text write and the bounded read. It knows only
// diag; what a file's default is made of is the restoration's, one room up.
#pragma once

#include <cstddef>

#include "store/catalogue.h"

namespace trellane::store {

// Makes sure the factory directory exists, making it (0775, owner 1000:1000)
// and flushing its entry in /efs when it is missing. One that is there is
// used as it is, also when its stat fails: the make then finds it (EEXIST).
// Reports nothing itself but a failed flush.
bool EnsureFactoryDir();

// Writes text over the start of path and syncs it before close; only the empty
// text truncates. Gives up, writing nothing, when the factory directory cannot
// be made or the file does not open, and then returns false. Once the file was
// opened, echo (when not null) receives the text, also after a logged short
// write or failed fsync. The file that is there is opened as it is; only one
// that is not there is created, and its directory's entry then flushed, so
// that the new file is in its directory when the call returns. `missing`: the
// caller found it not there, so it is created at once.
bool WriteTextDurably(const char* path, const char* text, char* echo = nullptr,
                      bool missing = false);

// Makes path, which is not there, hold the whole of text or stay away: the text
// goes to `temp` beside it (emptied first: one a cut left is the library's
// own), is synced, and only then renamed over path, whose directory is then
// flushed. A short write, failed fsync or failed rename leaves path as it
// was, each reported; the messages name path. False, as for WriteTextDurably,
// when the write gave up before anything was written.
bool CreateWholeDurably(const char* path, const char* temp, const char* text);

enum class ReadOutcome {
  kRead,       // the text read, complete up to the bound or the end of the file
  kRestored,   // the file did not open and the restoration took over (restore::ReadBounded)
  kFailed,     // the read call failed, reported; the text holds what came before
  kNotOpened,  // only from ReadIfOpens: nothing read, buffer untouched
};

// Reads at most `most` bytes of path into buffer (most + 1 bytes) and ends the
// text after them. The restoration is not done here: a caller that got
// kNotOpened finds the open's error in `open_error`.
ReadOutcome ReadIfOpens(const char* path, char* buffer, size_t most, int* open_error);

// A file of the catalogue whose open failed with `open_error` although it is
// there (no access, no descriptor left, an I/O error) would lose what it holds
// to its default: reports it and returns true. False for an absent file,
// which may be recreated.
bool ReportUnreachable(const char* path, int open_error);

// Logs the null-buffer message of every read and returns true when buffer is null.
bool RejectNullDest(const char* buffer);

}  // namespace trellane::store
