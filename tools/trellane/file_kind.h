// SPDX-License-Identifier: Apache-2.0
// A file's kind in the tool's words, the same wherever a root's entry is said.
#pragma once

#include <sys/stat.h>

namespace trellane_tool {

// "a FIFO", "a socket", "a character device node", "a block device node",
// "a symbolic link", "a directory", "a regular file"; "not a regular file"
// for any other kind.
inline const char* KindOf(mode_t mode) {
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISSOCK(mode))
    return "a socket";
  if (S_ISCHR(mode))
    return "a character device node";
  if (S_ISBLK(mode))
    return "a block device node";
  if (S_ISLNK(mode))
    return "a symbolic link";
  if (S_ISDIR(mode))
    return "a directory";
  if (S_ISREG(mode))
    return "a regular file";
  return "not a regular file";
}

}  // namespace trellane_tool
