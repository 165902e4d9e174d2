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
#include <set>

#include "host_sysroot.h"
#include "nv_view.h"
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

namespace {

// Whether the directory at path is root or lies under it, by the identity of
// each directory from path up to "/".
bool Within(const std::string& path, const struct stat& root) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int up = 0; fd >= 0 && up < PATH_MAX; ++up) {
    struct stat info;
    struct stat parent;
    const UniqueFd here(fd);
    if (fstat(here.get(), &info) != 0)
      return false;
    if (info.st_dev == root.st_dev && info.st_ino == root.st_ino)
      return true;
    fd = openat(here.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && fstat(fd, &parent) == 0 && parent.st_dev == info.st_dev &&
        parent.st_ino == info.st_ino) {
      close(fd);
      return false;  // "/"
    }
  }
  if (fd >= 0)
    close(fd);
  return false;
}

// The number of the previous copy's descriptor: a held root named by the
// same "/proc/self/fd/N" could be taken for the directory it named before.
int previous_fd = -1;

}  // namespace

std::string NotCopied(int directory, const char* name, mode_t mode, nlink_t links) {
  if (S_ISLNK(mode)) {
    char target[PATH_MAX];
    const ssize_t length = readlinkat(directory, name, target, sizeof(target));
    return "a symbolic link to " +
           (length < 0 ? std::string("?") : Printable(std::string_view(target, length))) +
           ", not followed";
  }
  if (S_ISDIR(mode))
    return "a directory where the library keeps a file, not copied";
  if (S_ISREG(mode))
    return "a hard link (" + std::to_string(links) + " names for one file), not copied";
  if (S_ISFIFO(mode))
    return "a FIFO, not copied";
  if (S_ISSOCK(mode))
    return "a socket, not copied";
  if (S_ISCHR(mode))
    return "a character device node, not copied";
  if (S_ISBLK(mode))
    return "a block device node, not copied";
  return "not a regular file, not copied";
}

std::string ScratchInside(const std::string& root) {
  struct stat info;
  const std::string scratch = ScratchDirectory();
  if (root.empty() || stat(root.c_str(), &info) != 0 || !Within(scratch, info))
    return "";
  return "the scratch directory " + scratch + " is inside the device root " + root +
         ": the copy would change the evidence; set TMPDIR to a directory outside it";
}

CopySysroot::CopySysroot(const char* what, const std::string& root) {
  const std::string inside = ScratchInside(root);
  if (!inside.empty())
    throw ReportError{inside};
  const std::string lead = std::string("trellane-") + what + "-";
  // Once a run: a report makes a copy for every root, and a shared /tmp may
  // hold many thousands of names.
  static std::set<std::string> swept;
  if (swept.insert(ScratchDirectory() + "/" + lead).second)
    RemoveLeftBehind(ScratchDirectory(), lead, true);
  std::string pattern = ScratchDirectory() + "/" + lead + ProcessTag() + "XXXXXX";
  const SignalsHeld held;  // made and named for removal as one step
  if (mkdtemp(pattern.data()) == nullptr)
    throw ReportError{"cannot make a directory like " + pattern + ": " + strerror(errno)};
  made_as_ = pattern;
  int fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  // Between mkdtemp and the open, a directory of someone else's can have
  // taken the name in a shared $TMPDIR: it is not the copy, and not removed.
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_uid != geteuid() ||
      (info.st_mode & 07777) != 0700) {
    if (fd >= 0)
      close(fd);
    throw ReportError{pattern + ": not the directory just made"};
  }
  if (fd == previous_fd || fd <= STDERR_FILENO) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, std::max(previous_fd, STDERR_FILENO) + 1);
    close(fd);
    fd = moved;
  }
  path_ = "/proc/self/fd/" + std::to_string(fd);
  struct stat through;
  if (fd < 0 || stat(path_.c_str(), &through) != 0 || through.st_dev != info.st_dev ||
      through.st_ino != info.st_ino) {
    if (fd >= 0)
      close(fd);
    rmdir(pattern.c_str());
    throw ReportError{pattern + ": cannot be reached through its descriptor in /proc/self/fd"};
  }
  fd_ = fd;
  previous_fd = fd_;
  slot_ = NameDirectoryForRemoval(fd_);
}

CopySysroot::~CopySysroot() {
  if (pointed_ && previous_.has_value())
    setenv(trellane_host::kSysrootVariable, previous_->c_str(), 1);
  else if (pointed_)
    unsetenv(trellane_host::kSysrootVariable);
  const SignalsHeld held;  // a signal now finds the copy gone, or whole
  RemoveDirectory(fd_);
  ForgetRemoval(slot_);
  close(fd_);
}

void CopySysroot::PointLibraryHere() {
  const char* current = getenv(trellane_host::kSysrootVariable);
  if (current != nullptr)
    previous_ = current;
  pointed_ = true;
  // path() is short, so that every path of the library's fits under it.
  setenv(trellane_host::kSysrootVariable, path_.c_str(), 1);
}

}  // namespace trellane_tool
