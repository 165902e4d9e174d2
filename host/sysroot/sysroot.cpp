// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_sysroot.h"

namespace trellane_host {
namespace {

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

constexpr char kSelfFd[] = "/proc/self/fd/";

// The descriptor a value such as /proc/self/fd/7 names, or -1 for any other value.
int SelfDescriptor(const char* value) {
  if (strncmp(value, kSelfFd, sizeof(kSelfFd) - 1) != 0)
    return -1;
  const char* digits = value + sizeof(kSelfFd) - 1;
  long number = 0;
  for (const char* c = digits; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || number > INT_MAX / 10)
      return -1;
    number = number * 10 + (*c - '0');
  }
  return digits[0] == '\0' || number > INT_MAX ? -1 : static_cast<int>(number);
}

// The stand-in root, opened at the first call that needs it and held: later
// calls resolve in this descriptor, so that a rename of the root's path, or
// of any folder above it, redirects nothing. A new value opens the new root.
// The library is called from one thread at a time, and so is this.
struct HeldRoot {
  int fd = -1;
  char value[PATH_MAX] = "";  // the value fd was opened for
  // For a value naming one of the process's descriptors: that descriptor and
  // the directory it stood for, so that a number closed and reused for
  // another directory is seen as the new root it is.
  int self_fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
};
HeldRoot gRoot;

void Release() {
  CloseKeepingErrno(gRoot.fd);
  gRoot.fd = -1;
  gRoot.value[0] = '\0';
  gRoot.self_fd = -1;
}

// $TRELLANE_SYSROOT, or nullptr when there is no stand-in root; a root held
// for an earlier value is let go then, so that setting that value again opens
// it anew.
const char* RootValue() {
  const char* root = getenv(kSysrootVariable);
  if (root != nullptr && root[0] != '\0')
    return root;
  Release();
  return nullptr;
}

bool StillHeld(const char* value) {
  if (gRoot.fd < 0 || strcmp(value, gRoot.value) != 0)
    return false;
  if (gRoot.self_fd < 0)
    return true;
  struct stat info;
  return fstat(gRoot.self_fd, &info) == 0 && info.st_dev == gRoot.device &&
         info.st_ino == gRoot.inode;
}

// The root's descriptor must not take 0, 1 or 2 where the process has closed
// them: the library's own open would get that number on a device, and must
// get it here too.
int OpenRoot(const char* value) {
  const int fd = open(value, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || fd > STDERR_FILENO)
    return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  CloseKeepingErrno(fd);
  return moved;
}

// The held root's descriptor for value, opened when it is not held yet; -1
// with errno set when it does not open, and then no root is held.
int Root(const char* value) {
  if (StillHeld(value))
    return gRoot.fd;
  Release();
  const size_t length = strlen(value);
  if (length >= sizeof(gRoot.value)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = OpenRoot(value);
  if (fd < 0)
    return -1;
  struct stat info;
  const int self_fd = SelfDescriptor(value);
  if (self_fd >= 0 && fstat(self_fd, &info) != 0) {
    CloseKeepingErrno(fd);
    return -1;
  }
  gRoot.fd = fd;
  memcpy(gRoot.value, value, length + 1);
  gRoot.self_fd = self_fd;
  if (self_fd >= 0) {
    gRoot.device = info.st_dev;
    gRoot.inode = info.st_ino;
  }
  return fd;
}

constexpr int kMaxLinks = 40;   // as the kernel: more is ELOOP
constexpr int kMaxDepth = 256;  // directories held open at once

// Puts link's target into out (PATH_MAX bytes), then, for a link that was
// not the last component, "/" and the rest of the path.
bool Splice(int link, bool last, const char* rest, char* out) {
  const ssize_t length = readlinkat(link, "", out, PATH_MAX);
  if (length < 0)
    return false;
  const size_t rest_length = last ? 0 : strlen(rest);
  if (static_cast<size_t>(length) + 1 + rest_length >= PATH_MAX) {
    errno = ENAMETOOLONG;
    return false;
  }
  out[length] = '\0';
  if (!last) {
    out[length] = '/';
    memcpy(out + length + 1, rest, rest_length + 1);
  }
  return true;
}

// What RESOLVE_IN_ROOT does, one component at a time, where openat2 is
// missing (kernels before 5.6, valgrind 3.19): each component opened
// O_PATH|O_NOFOLLOW in the directory before it; a link read and its target
// walked in its place, an absolute one from the root; ".." back to the
// directory before, never above the root. Nothing is ever opened through a
// link the walk has not read itself.
int WalkUnder(int root, const char* path, int flags, mode_t mode) {
  if (path[0] == '\0') {
    errno = ENOENT;
    return -1;
  }
  // dirs[0, depth] are the directories walked; dirs[0] is the root, not ours.
  int dirs[kMaxDepth + 1];
  dirs[0] = root;
  int depth = 0;
  auto close_to = [&](int keep) {
    const int saved = errno;
    while (depth > keep)
      close(dirs[depth--]);
    errno = saved;
  };
  char pending[PATH_MAX];
  if (strlen(path) >= sizeof(pending)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  strcpy(pending, path);
  int links = 0;
  size_t at = 0;
  for (;;) {
    if (pending[at] == '/') {
      if (at == 0)
        close_to(0);
      while (pending[at] == '/')
        ++at;
    }
    // pending[at, end) is the next component; "" at the end names the directory itself.
    size_t end = at;
    while (pending[end] != '\0' && pending[end] != '/')
      ++end;
    const bool last = pending[end] == '\0';
    char name[NAME_MAX + 1];
    if (end - at > NAME_MAX) {
      close_to(0);
      errno = ENAMETOOLONG;
      return -1;
    }
    memcpy(name, pending + at, end - at);
    name[end - at] = '\0';
    const char* rest = pending + end + (last ? 0 : 1);
    if (!last && (strcmp(name, ".") == 0 || name[0] == '\0')) {
      at = end + 1;
      continue;
    }
    if (!last && strcmp(name, "..") == 0) {
      if (depth > 0)
        close_to(depth - 1);
      at = end + 1;
      continue;
    }
    const char* opened = name[0] == '\0' || strcmp(name, ".") == 0 ? "." : name;
    if (last && strcmp(name, "..") == 0) {
      if (depth > 0)
        close_to(depth - 1);
      opened = ".";
    }
    const int probe = openat(dirs[depth], opened, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (probe >= 0 && fstat(probe, &info) != 0) {
      const int saved = errno;
      close(probe);
      errno = saved;
      close_to(0);
      return -1;
    }
    if (probe >= 0 && S_ISLNK(info.st_mode) && (!last || (flags & O_NOFOLLOW) == 0) &&
        !(last && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))) {
      char spliced[PATH_MAX];
      const bool ok = ++links <= kMaxLinks && Splice(probe, last, rest, spliced);
      if (links > kMaxLinks)
        errno = ELOOP;
      CloseKeepingErrno(probe);
      if (!ok) {
        close_to(0);
        return -1;
      }
      // An absolute target goes back to the root at the top of the loop; a
      // relative one goes on from the link's own directory.
      strcpy(pending, spliced);
      at = 0;
      continue;
    }
    if (!last) {
      if (probe < 0 || !S_ISDIR(info.st_mode)) {
        if (probe >= 0) {
          close(probe);
          errno = ENOTDIR;
        }
        close_to(0);
        return -1;
      }
      if (depth == kMaxDepth) {
        close(probe);
        close_to(0);
        errno = ENAMETOOLONG;
        return -1;
      }
      dirs[++depth] = probe;
      at = end + 1;
      continue;
    }
    // The last component, not a link to follow: opened where it was found,
    // never through a link that appeared since.
    if (probe >= 0)
      close(probe);
    const int fd = openat(dirs[depth], opened, flags | O_NOFOLLOW, mode);
    close_to(0);
    return fd;
  }
}

// Set once openat2 has said ENOSYS, so that the walk is taken at once after.
std::atomic<bool> gNoOpenat2{false};

// openat2 on the root with RESOLVE_IN_ROOT; glibc 2.36 has no wrapper.
int OpenUnder(int root, const char* path, int flags, mode_t mode) {
  if (gNoOpenat2.load(std::memory_order_relaxed))
    return WalkUnder(root, path, flags, mode);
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
    if (fd < 0 && errno == ENOSYS) {
      gNoOpenat2.store(true, std::memory_order_relaxed);
      return WalkUnder(root, path, flags, mode);
    }
    if (fd >= 0 || errno != EAGAIN || attempt == 8)
      return static_cast<int>(fd);
  }
}

// Opens path in the held root; with no stand-in root, the plain open.
int OpenInRootWith(const char* path, int flags, mode_t mode) {
  const char* value = RootValue();
  if (value == nullptr)
    return open(path, flags, mode);
  const int root = Root(value);
  return root < 0 ? -1 : OpenUnder(root, path, flags, mode);
}

// The file itself, links followed inside the root, for calls on its inode.
int OpenForInode(const char* path) {
  return OpenInRootWith(path, O_PATH | O_CLOEXEC, 0);
}

}  // namespace

int OpenInRoot(const char* path, int flags, mode_t mode) {
  return OpenInRootWith(path, flags, mode);
}

// With no stand-in root each call is the device's own, on the path as given.
int StatInRoot(const char* path, struct stat* info) {
  if (RootValue() == nullptr)
    return stat(path, info);
  const Descriptor file(OpenForInode(path));
  return file.get() < 0 ? -1 : fstatat(file.get(), "", info, AT_EMPTY_PATH);
}

int ChmodInRoot(const char* path, mode_t mode) {
  if (RootValue() == nullptr)
    return chmod(path, mode);
  const Descriptor file(OpenForInode(path));
  if (file.get() < 0)
    return -1;
  // Linux takes no mode change through an O_PATH descriptor itself (fchmod
  // gives EBADF, and fchmodat's AT_EMPTY_PATH is too new for Debian 12's
  // kernel); the descriptor's own link in /proc names that very inode and is
  // not resolved again.
  char self[32];
  const int length = snprintf(self, sizeof(self), "%s%d", kSelfFd, file.get());
  if (length < 0 || static_cast<size_t>(length) >= sizeof(self)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return chmod(self, mode);
}

int ChownInRoot(const char* path, uid_t owner, gid_t group) {
  if (RootValue() == nullptr)
    return chown(path, owner, group);
  const Descriptor file(OpenForInode(path));
  return file.get() < 0 ? -1 : fchownat(file.get(), "", owner, group, AT_EMPTY_PATH);
}

namespace {

// The parent of path resolved inside the root, as an O_PATH descriptor, with
// *name at path's last component; -1 (errno set) when it does not resolve.
int OpenParentInRoot(const char* path, const char** name) {
  const char* slash = strrchr(path, '/');
  *name = slash == nullptr ? path : slash + 1;
  const size_t length = slash == nullptr ? 0 : static_cast<size_t>(slash - path);
  char parent[PATH_MAX];
  if (length >= sizeof(parent) || **name == '\0') {
    errno = length >= sizeof(parent) ? ENAMETOOLONG : ENOENT;
    return -1;
  }
  if (slash == nullptr) {
    parent[0] = '.';
    parent[1] = '\0';
  } else if (length == 0) {
    parent[0] = '/';
    parent[1] = '\0';
  } else {
    memcpy(parent, path, length);
    parent[length] = '\0';
  }
  return OpenInRootWith(parent, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
}

}  // namespace

int MakeDirectoryInRoot(const char* path, mode_t mode) {
  if (RootValue() == nullptr)
    return mkdir(path, mode);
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

int RenameInRoot(const char* from, const char* to) {
  if (RootValue() == nullptr)
    return rename(from, to);
  const char* from_name = nullptr;
  const char* to_name = nullptr;
  const Descriptor from_dir(OpenParentInRoot(from, &from_name));
  if (from_dir.get() < 0)
    return -1;
  const Descriptor to_dir(OpenParentInRoot(to, &to_name));
  if (to_dir.get() < 0)
    return -1;
  return renameat(from_dir.get(), from_name, to_dir.get(), to_name);
}

bool FitsUnderRoot(const char* path) {
  const char* value = RootValue();
  return strlen(value == nullptr ? "/" : value) + strlen(path) < PATH_MAX;
}

int SyncInRoot(int fd) {
  // The library still asks for every flush and acts on the answer as ever;
  // only a copy that the tool throws away once read is not flushed, since a
  // flush there keeps nothing and costs a disk's round trip for each.
  static constexpr char kHeld[] = "/proc/self/fd/";
  const char* root = getenv(kSysrootVariable);
  const char* scratch = getenv(kScratchVariable);
  const bool throwaway = root != nullptr && scratch != nullptr &&
                         strncmp(root, kHeld, sizeof(kHeld) - 1) == 0 &&
                         root[sizeof(kHeld) - 1] != '\0' && strcmp(root, scratch) == 0;
  return throwaway ? 0 : fsync(fd);
}

}  // namespace trellane_host
