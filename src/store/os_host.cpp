#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "host_sysroot.h"
#include "store/os.h"

namespace trellane::os {
namespace {

// The path as the host's OS sees it: under the stand-in root.
class OsPath {
 public:
  explicit OsPath(const char* path)
      : ok_(trellane_host::MapToSysroot(path, mapped_, sizeof(mapped_))) {}
  // nullptr, with errno set, when the mapped path does not fit.
  const char* get() const { return ok_ ? mapped_ : nullptr; }

 private:
  char mapped_[PATH_MAX];
  bool ok_;
};

}  // namespace

int Open(const char* path, int flags, mode_t mode) {
  const OsPath os_path(path);
  return os_path.get() ? open(os_path.get(), flags, mode) : -1;
}

int Stat(const char* path, struct stat* info) {
  const OsPath os_path(path);
  return os_path.get() ? stat(os_path.get(), info) : -1;
}

int Chmod(const char* path, mode_t mode) {
  const OsPath os_path(path);
  return os_path.get() ? chmod(os_path.get(), mode) : -1;
}

int Chown(const char* path, uid_t owner, gid_t group) {
  const OsPath os_path(path);
  return os_path.get() ? chown(os_path.get(), owner, group) : -1;
}

bool NamesDevicePath(const char* path, const char* device_path) {
  char normalised[PATH_MAX];
  return trellane_host::NormaliseDevicePath(path, normalised, sizeof(normalised)) &&
         strcmp(normalised, device_path) == 0;
}

}  // namespace trellane::os
