// SPDX-License-Identifier: Apache-2.0
#include "host_sysroot.h"
#include "store/os.h"

namespace trellane::os {

int Open(const char* path, int flags, mode_t mode) {
  // A failure must come back negative with errno set: OpenToWrite creates the file only on ENOENT.
  return trellane_host::OpenInRoot(path, flags, mode);
}

int Stat(const char* path, struct stat* info) {
  return trellane_host::StatInRoot(path, info);
}

int Chmod(const char* path, mode_t mode) {
  return trellane_host::ChmodInRoot(path, mode);
}

int Chown(const char* path, uid_t owner, gid_t group) {
  return trellane_host::ChownInRoot(path, owner, group);
}

int Rename(const char* from, const char* to) {
  return trellane_host::RenameInRoot(from, to);
}

int Sync(int fd) {
  // WriteAndSync reads errno right after a negative result, so nothing added here may change it.
  return trellane_host::SyncInRoot(fd);
}

}  // namespace trellane::os
