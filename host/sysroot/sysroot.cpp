#include "host_sysroot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace trellane_host {

bool MapToSysroot(const char* path, char* out, size_t size) {
  const char* root = getenv(kSysrootVariable);
  if (root == nullptr || path[0] != '/')
    root = "";
  const int written = snprintf(out, size, "%s%s", root, path);
  if (written < 0 || static_cast<size_t>(written) >= size) {
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

}  // namespace trellane_host
