// The scratch directory a copy of a root is read in, and the bounded copy
// of one file into it.
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host_sysroot.h"
#include "report/cleanup.h"
#include "report/error.h"
#include "report/scratch.h"
#include "store/catalogue.h"
#include "store/unique_fd.h"
#include "trellane.h"

namespace trellane_tool {

using namespace trellane::catalogue;
using trellane::store::UniqueFd;

std::string ScratchDirectory() {
  const char* tmp = getenv("TMPDIR");
  if (tmp != nullptr && tmp[0] != '\0')
    return tmp;
  struct stat info;
  if (stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && access("/dev/shm", W_OK | X_OK) == 0)
    return "/dev/shm";
  return "/tmp";
}

int CopyBounded(int in, int to, const std::string& name, mode_t mode, size_t most,
                const std::string& path) {
  UniqueFd out(openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      (mode & 0777) | 0600));
  if (out.get() < 0)
    throw ReportError{"cannot copy " + path + ": " + strerror(errno)};
  char chunk[TRELLANE_TEST_NV_SIZE + 1];
  for (size_t copied = 0; copied <= most;) {
    const ssize_t got = read(in, chunk, std::min(sizeof(chunk), most + 1 - copied));
    if (got == 0)
      return 0;
    if (got < 0) {
      const int error = errno;
      unlinkat(to, name.c_str(), 0);
      return error;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out.get(), chunk + done, static_cast<size_t>(got - done));
      if (put < 0)
        throw ReportError{"cannot copy " + path + ": " + strerror(errno)};
      done += put;
    }
    copied += static_cast<size_t>(got);
  }
  return 0;
}

CopySysroot::CopySysroot(const char* what) {
  std::string pattern = ScratchDirectory() + "/trellane-" + what + "-XXXXXX";
  const SignalsHeld held;  // made and named for removal as one step
  if (mkdtemp(pattern.data()) == nullptr)
    throw ReportError{"cannot make a directory like " + pattern + ": " + strerror(errno)};
  path_ = pattern;
  slot_ = NameForRemoval(path_, true);
}

CopySysroot::~CopySysroot() {
  if (pointed_ && previous_.has_value())
    setenv(trellane_host::kSysrootVariable, previous_->c_str(), 1);
  else if (pointed_)
    unsetenv(trellane_host::kSysrootVariable);
  RemoveTree(path_.c_str());
  ForgetRemoval(slot_);
}

void CopySysroot::PointLibraryHere() {
  const char* current = getenv(trellane_host::kSysrootVariable);
  if (current != nullptr)
    previous_ = current;
  pointed_ = true;
  setenv(trellane_host::kSysrootVariable, path_.c_str(), 1);
  for (const char* path : kLibraryPaths) {
    if (!trellane_host::FitsUnderRoot(path))
      throw ReportError{path_ + ": too long for the library's paths to fit under it in " +
                        std::to_string(PATH_MAX) + " bytes; set TMPDIR to a shorter directory"};
  }
}

}  // namespace trellane_tool
