// Host builds run as if chrooted into $TRELLANE_SYSROOT, so that no developer
// or CI run ever touches the machine's real /efs.
#pragma once

#include <cstddef>

namespace trellane_host {

inline constexpr char kSysrootVariable[] = "TRELLANE_SYSROOT";

// Puts into out (size bytes) the path the OS should see for path: an absolute
// path is placed under $TRELLANE_SYSROOT, read afresh on every call; a relative
// path, or an unset or empty variable, leaves it unchanged. Returns false with
// errno set to ENAMETOOLONG when the result does not fit.
bool MapToSysroot(const char* path, char* out, size_t size);

}  // namespace trellane_host
