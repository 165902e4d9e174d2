// SPDX-License-Identifier: Apache-2.0
// Host builds run as if chrooted into $TRELLANE_SYSROOT, so that no developer
// or CI run ever touches the machine's real /efs, nor any file outside the
// root that a link inside it names.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace trellane_host {

inline constexpr char kSysrootVariable[] = "TRELLANE_SYSROOT";

// The calls the library and the stand-ins make on a device path, each
// returning what the plain call returns, with errno as the OS set it.
//
// With $TRELLANE_SYSROOT unset or empty there is no stand-in root: each is
// the device's own call on path as given (open, stat, chmod, chown, mkdir,
// rename), so that a host with /efs mounted makes exactly the calls that ship.
//
// Otherwise path is resolved inside the stand-in root as a chroot would: an
// absolute path, and an absolute link target, start at the root, a relative
// path starts there too, ".." stops at it, and a link that leads out of it
// leads nowhere else. The root is the directory the variable's value named at
// the first call made with that value: it is opened once, held (close-on-exec,
// never descriptor 0, 1 or 2) and every later call resolves in it for as long
// as the value stays the same, so that renaming or replacing the root's path,
// or any folder above it, redirects nothing. A new value opens its root and
// lets the old one go; unsetting the variable lets it go too. A value such as
// /proc/self/fd/N, a directory descriptor the caller holds, pins that very
// directory: it is never looked up by name, and should N be closed and reused
// for another directory, that directory is the root from then on. One copy of
// this state serves the whole process (a shared library), so the library, the
// maker's stand-in and the tool resolve in the same root. Called from one
// thread at a time, as the library is.
int OpenInRoot(const char* path, int flags, mode_t mode);
int StatInRoot(const char* path, struct stat* info);
int ChmodInRoot(const char* path, mode_t mode);
int ChownInRoot(const char* path, uid_t owner, gid_t group);
// mkdir: the parent resolved inside the root, the last component made in it
// (never followed, as mkdir never follows it).
int MakeDirectoryInRoot(const char* path, mode_t mode);
// rename: each path's parent resolved inside the root, its last component
// taken as it is (never followed, as rename never follows it).
int RenameInRoot(const char* from, const char* to);

// Whether the host's own name for path, the root's path and path joined, fits
// in PATH_MAX bytes, so that tools can name every file they reach.
bool FitsUnderRoot(const char* path);

// A copy that is read once and thrown away needs no flush: nothing in it is
// kept, so a power cut loses nothing. The tool marks its own scratch copy by
// setting this variable to the very value it gives kSysrootVariable, a
// directory it holds open ("/proc/self/fd/N"), and clears both when the copy
// goes; a root a user names is a resolved path, never that.
inline constexpr char kScratchVariable[] = "TRELLANE_SYSROOT_SCRATCH";

// fsync(fd), left out (0) only while the root is such a copy: both variables
// set, equal, and naming a descriptor of this process. Any other root keeps
// every flush the library asks for.
int SyncInRoot(int fd);

}  // namespace trellane_host
