#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_sysroot.h"

namespace trellane_host {
namespace {

const char* RootPath() {
  const char* root = getenv(kSysrootVariable);
  return root == nullptr || root[0] == '\0' ? "/" : root;
}

// Closes fd keeping errno, which the caller still has to report.
void CloseKeepingErrno(int fd) {
  if (fd < 0)
    return;
  const int saved = errno;
  close(fd);
  errno = saved;
}

// A descriptor held for one call; -1 (errno set) when it did not open.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { CloseKeepingErrno(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int OpenRoot() {
  return open(RootPath(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// openat2 on the root with RESOLVE_IN_ROOT; glibc 2.36 has no wrapper.
int OpenUnder(int root, const char* path, int flags, mode_t mode) {
  struct open_how how;
  memset(&how, 0, sizeof(how));
  how.flags = static_cast<uint64_t>(static_cast<unsigned int>(flags));
  // openat2 refuses a mode that open would ignore.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
    how.mode = mode;
  how.resolve = RESOLVE_IN_ROOT;
  // EAGAIN: a rename elsewhere in the tree raced the walk of ".."; the walk is
  // safe to repeat.
  for (int attempt = 0;; ++attempt) {
    const long fd = syscall(SYS_openat2, root, path, &how, sizeof(how));
    if (fd >= 0 || errno != EAGAIN || attempt == 8)
      return static_cast<int>(fd);
  }
}

int OpenInRootWith(const char* path, int flags, mode_t mode) {
  const Descriptor root(OpenRoot());
  return root.get() < 0 ? -1 : OpenUnder(root.get(), path, flags, mode);
}

// The file itself, links followed inside the root, for calls on its inode.
int OpenForInode(const char* path) {
  return OpenInRootWith(path, O_PATH | O_CLOEXEC, 0);
}

}  // namespace

int OpenInRoot(const char* path, int flags, mode_t mode) {
  return OpenInRootWith(path, flags, mode);
}

int StatInRoot(const char* path, struct stat* info) {
  const Descriptor file(OpenForInode(path));
  return file.get() < 0 ? -1 : fstatat(file.get(), "", info, AT_EMPTY_PATH);
}

int ChmodInRoot(const char* path, mode_t mode) {
  const Descriptor file(OpenForInode(path));
  if (file.get() < 0)
    return -1;
  // Linux takes no mode change through an O_PATH descriptor itself (fchmod
  // gives EBADF, and fchmodat's AT_EMPTY_PATH is too new for Debian 12's
  // kernel); the descriptor's own link in /proc names that very inode and is
  // not resolved again.
  char self[32];
  const int length = snprintf(self, sizeof(self), "/proc/self/fd/%d", file.get());
  if (length < 0 || static_cast<size_t>(length) >= sizeof(self)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return chmod(self, mode);
}

int ChownInRoot(const char* path, uid_t owner, gid_t group) {
  const Descriptor file(OpenForInode(path));
  return file.get() < 0 ? -1 : fchownat(file.get(), "", owner, group, AT_EMPTY_PATH);
}

int MakeDirectoryInRoot(const char* path, mode_t mode) {
  // path[0, name) is the parent, path + name its last component with any
  // trailing slashes, which mkdir accepts.
  size_t end = strlen(path);
  while (end > 0 && path[end - 1] == '/')
    --end;
  if (end == 0) {
    // "" names nothing; "/" is the root, which is there.
    errno = path[0] == '\0' ? ENOENT : EEXIST;
    return -1;
  }
  size_t name = end;
  while (name > 0 && path[name - 1] != '/')
    --name;
  char parent[PATH_MAX];
  if (name >= sizeof(parent)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  if (name == 0) {
    parent[0] = '.';
    parent[1] = '\0';
  } else {
    memcpy(parent, path, name);
    parent[name] = '\0';
  }
  const Descriptor directory(OpenInRootWith(parent, O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
  return directory.get() < 0 ? -1 : mkdirat(directory.get(), path + name, mode);
}

bool FitsUnderRoot(const char* path) {
  return strlen(RootPath()) + strlen(path) < PATH_MAX;
}

}  // namespace trellane_host
