// The OS boundary: the only calls that hand a path to the OS. The build picks
// one file for it: os_device.cpp makes the plain calls, os_host.cpp places
// every path under the host's stand-in root first.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace trellane::os {

int Open(const char* path, int flags, mode_t mode);
int Stat(const char* path, struct stat* info);
int Chmod(const char* path, mode_t mode);
int Chown(const char* path, uid_t owner, gid_t group);

// Whether path names device_path for the library's own comparisons (the Test
// NV length test, the known files). On hosts path is first normalised as the
// mapping resolves it, so /efs/FactoryApp/../FactoryApp/test_nv is the Test
// NV there; on the device the texts must be equal.
bool NamesDevicePath(const char* path, const char* device_path);

}  // namespace trellane::os
