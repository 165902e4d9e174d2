// Host builds run as if chrooted into $TRELLANE_SYSROOT, so that no developer
// or CI run ever touches the machine's real /efs.
#pragma once

#include <cstddef>

namespace trellane_host {

inline constexpr char kSysrootVariable[] = "TRELLANE_SYSROOT";

// Puts into out (size bytes) the device path as a chroot would resolve it:
// "." and ".." resolved lexically, never above "/" (as "/.." is "/"), and a
// relative path taken from "/". A path that ends in "." or ".." ends in "/";
// doubled and trailing slashes stay as given, and symbolic links are left to
// the OS. The empty path stays empty. Returns false with errno set to
// ENAMETOOLONG when the result does not fit.
bool NormaliseDevicePath(const char* path, char* out, size_t size);

// Puts into out (size bytes) the path the OS should see for path: its
// normalised device path placed under $TRELLANE_SYSROOT, read afresh on every
// call (unset or empty: the real root). Returns false with errno set to
// ENAMETOOLONG when the result does not fit.
bool MapToSysroot(const char* path, char* out, size_t size);

}  // namespace trellane_host
