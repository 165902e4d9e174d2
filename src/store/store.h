// The NV store core that the other subsystems build on: the factory directory
// step, the durable text write, the bounded read and the default restoration.
#pragma once

#include <cstddef>

#include "store/catalogue.h"

namespace trellane::store {

// Makes sure the factory directory exists, making it (0775, owner 1000:1000)
// when it is missing. Reports nothing itself.
bool EnsureFactoryDir();

// Writes text over the start of path and syncs it before close; only the empty
// text truncates. Gives up, writing nothing, when the factory directory cannot
// be made or the file does not open. Once the file was opened, echo (when not
// null) receives the text, also after a logged short write or failed fsync.
void WriteTextDurably(const char* path, const char* text, char* echo = nullptr);

// Reads at most `most` bytes of path into buffer (most + 1 bytes) and ends the
// text after them. When the file does not open, the default restoration fills
// buffer instead and the result is false.
bool ReadBounded(const char* path, char* buffer, size_t most);

// Recreates a known file with its default content and copies that content into
// dest (when not null) unless the write gave up. Unknown paths: nothing.
void RestoreDefaultData(const char* path, char* dest);

// The default Test NV record, 01N02N...90N, built afresh by BuildDefaultRecord.
extern char gDefaultTestNV[catalogue::kTestNvChars + 1];
void BuildDefaultRecord();

// Forms one entry, the item number with two digits and the result character.
void FormatEntry(char* out, size_t size, int item, char result);

// Logs the null-buffer message of every read and returns true when buffer is null.
bool RejectNullDest(const char* buffer);

}  // namespace trellane::store
