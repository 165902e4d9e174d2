// The OS boundary: the only calls that hand a path to the OS. On hosts each
// path is placed under the test sysroot; on the device the calls are plain.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>

namespace trellane::os {

int Open(const char* path, int flags, mode_t mode);
FILE* OpenStream(const char* path, const char* mode);
int Stat(const char* path, struct stat* info);
int Chmod(const char* path, mode_t mode);
int Chown(const char* path, uid_t owner, gid_t group);

}  // namespace trellane::os
