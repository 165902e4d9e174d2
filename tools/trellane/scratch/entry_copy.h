// SPDX-License-Identifier: Apache-2.0
// One entry of a root on a host as both copies of it take it, the report's
// and a reading command's: whether the root is a device's at all, the
// bounded copy of a file, and the words for an entry not copied.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace trellane_tool {

// Looks at the entry named efs in the root at root (relative to the
// directory descriptor directory, or AT_FDCWD), not following it: 0, or the
// errno of the look. A device root is one that holds it, of any kind, so that
// a root whose efs is a link or a file is one that says what is wrong with it.
int LookAtEfs(int directory, const std::string& root, struct stat* info);

// Reads at most most + 1 bytes of the open file in, of whose size fstat
// said size, into bytes: one byte more than the library reads, so that the
// copy of a file within bounds is the file and a longer one stays longer than
// the library reads. One read for a file as long as fstat said. Returns 0, or
// the errno of a failed read.
int ReadBounded(int in, unsigned long long size, size_t most, std::string* bytes);

// Writes bytes as the file name (a path under the directory to, whose
// directories are there), over the copy's own file there if any, else in a
// file made with mode's permission bits and the owner's read and write (the
// library asks nothing of a file's mode). Returns why the copy could not be
// written, naming path, or "".
[[nodiscard]] std::string WriteCopy(int to, const std::string& name, mode_t mode,
                                    std::string_view bytes, const std::string& path);

// What a copy of a root says of an entry that it neither copies nor follows,
// in the same words for the report and the reading commands: "a symbolic
// link to TARGET, not followed", "a hard link (2 names for one file), not
// copied", "a FIFO, not copied", "a directory where the library keeps a file,
// not copied". directory and name locate a link, for its target; links is
// the entry's count of names.
std::string NotCopied(int directory, const char* name, mode_t mode, nlink_t links);

}  // namespace trellane_tool
