// SPDX-License-Identifier: Apache-2.0
// The OS boundary: the library's own calls that hand a path to the OS. The one
// other path that leaves the library, the factory directory, goes to the
// maker's QuarnelMakeDirectory (store/durable_write.cpp), whose host stand-in
// resolves it in the same root. The build picks one file for the boundary:
// os_device.cpp makes the plain calls, os_host.cpp resolves every path inside
// the host's stand-in root, links included, as a chroot would, so that nothing
// outside that root is ever read or changed; with no stand-in root set it too
// makes the device's plain calls (host_sysroot.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>


namespace trellane::os {

int Open(const char* path, int flags, mode_t mode);
int Stat(const char* path, struct stat* info);
int Chmod(const char* path, mode_t mode);
int Chown(const char* path, uid_t owner, gid_t group);
int Rename(const char* from, const char* to);
// fsync of a file the library opened through Open: on a host the stand-in
// root decides whether the flush reaches the disk (os_host.cpp).
int Sync(int fd);

}  // namespace trellane::os
