// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "store/os.h"

namespace trellane::os {

int Open(const char* path, int flags, mode_t mode) {
  // mode counts only when flags hold O_CREAT, and the umask trims it: 0775 under 022 gives 0755.
  return open(path, flags, mode);
}

int Stat(const char* path, struct stat* info) {
  return stat(path, info);
}

int Chmod(const char* path, mode_t mode) {
  return chmod(path, mode);
}

int Chown(const char* path, uid_t owner, gid_t group) {
  return chown(path, owner, group);
}

int Rename(const char* from, const char* to) {
  // An existing target is replaced in one step; both names must lie on one filesystem.
  return rename(from, to);
}

int Sync(int fd) {
  return fsync(fd);
}

}  // namespace trellane::os
