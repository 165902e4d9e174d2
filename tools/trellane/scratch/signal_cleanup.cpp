// SPDX-License-Identifier: Apache-2.0
// The handler does the removal itself rather than setting a flag to be looked
// at later: the report may be blocked writing to a pipe when the signal
// comes. It uses only calls that are safe there (openat, getdents64,
// unlinkat, fstat, readlink, close) on paths kept in fixed buffers, and
// walks a tree of any depth one directory at a time, with no recursion.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scratch/signal_cleanup.h"

namespace trellane_tool {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// The copy, the page's and the CSV's files, with room to spare.
constexpr int kSlots = 8;
// A component and its slash: no path the copy is made for is deeper.
constexpr int kMostDepth = PATH_MAX / 2;
// Directories that cannot be emptied, passed over once seen.
constexpr int kMostStuck = 64;
// Whatever a tampered tree does, the removal stops after this many passes.
constexpr long kMostPasses = 1L << 20;

struct Slot {
  char path[PATH_MAX];
  bool tree;
  int fd;  // a directory held by its descriptor, else -1
  volatile sig_atomic_t used;
};

Slot slots[kSlots];

sigset_t Held() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kSignals)
    sigaddset(&set, signal);
  return set;
}

struct Place {
  dev_t device;
  ino_t inode;
};

bool Same(const Place& a, const struct stat& b) {
  return a.device == b.st_dev && a.inode == b.st_ino;
}

// Empties the directory open as top, leaving top open. One directory is open
// at a time: a directory that is not empty is entered, and left by ".." once
// nothing more in it can go, when ".." is still the directory it was entered
// from (else the walk stops there: the tree was moved under it). A directory
// left not empty is passed over from then on, so no entry is entered twice
// without something removed in between.
void RemoveContents(int top) {
  Place path[kMostDepth];     // the directories entered, top first
  ino_t entered[kMostDepth];  // each one's inode as its parent lists it
  ino_t stuck[kMostStuck];
  int stuck_count = 0;
  struct stat info;
  int fd = openat(top, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || fstat(fd, &info) != 0) {
    if (fd >= 0)
      close(fd);
    return;
  }
  path[0] = {info.st_dev, info.st_ino};
  int depth = 0;
  for (long pass = 0; pass < kMostPasses; ++pass) {
    bool removed = false;
    bool left = false;
    int child = -1;
    ino_t child_inode = 0;
    lseek(fd, 0, SEEK_SET);
    char entries[4096];
    ssize_t got;
    while (child < 0 && (got = getdents64(fd, entries, sizeof(entries))) > 0) {
      for (ssize_t at = 0; at < got && child < 0;) {
        const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(entries + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
          continue;
        bool passed_over = false;
        for (int i = 0; i < stuck_count; ++i)
          passed_over = passed_over || stuck[i] == entry->d_ino;
        if (!passed_over && unlinkat(fd, name, 0) == 0) {
          removed = true;
          continue;
        }
        if (passed_over || (errno != EISDIR && errno != EPERM)) {
          left = true;
          continue;
        }
        if (unlinkat(fd, name, AT_REMOVEDIR) == 0) {
          removed = true;
          continue;
        }
        if (errno == ENOTEMPTY || errno == EEXIST) {
          child = depth + 1 < kMostDepth
                      ? openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                      : -1;
          child_inode = entry->d_ino;
        }
        if (child < 0) {
          left = true;
          if (stuck_count < kMostStuck)
            stuck[stuck_count++] = entry->d_ino;
        }
      }
    }
    if (child >= 0) {
      if (fstat(child, &info) != 0) {
        close(child);
        continue;
      }
      close(fd);
      fd = child;
      ++depth;
      path[depth] = {info.st_dev, info.st_ino};
      entered[depth] = child_inode;
      continue;
    }
    if (removed)
      continue;  // entries removed while listing may hide others: list again
    if (depth == 0)
      break;
    if (left && stuck_count < kMostStuck)
      stuck[stuck_count++] = entered[depth];
    const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = up;
    --depth;
    if (fd < 0 || fstat(fd, &info) != 0 || !Same(path[depth], info))
      break;
  }
  if (fd >= 0)
    close(fd);
}

// "/proc/self/fd/N" in out, without stdio.
void SelfFdPath(int fd, char* out) {
  static constexpr char kLead[] = "/proc/self/fd/";
  memcpy(out, kLead, sizeof(kLead));
  char digits[16];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + fd % 10);
    fd /= 10;
  } while (fd > 0);
  char* at = out + sizeof(kLead) - 1;
  while (count > 0)
    *at++ = digits[--count];
  *at = '\0';
}

// Removes the directory at path when it is still the directory of info.
void RemoveIfSame(const char* path, const struct stat& held) {
  struct stat info;
  if (fstatat(AT_FDCWD, path, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode) &&
      info.st_dev == held.st_dev && info.st_ino == held.st_ino)
    unlinkat(AT_FDCWD, path, AT_REMOVEDIR);
}

void OnSignal(int signal) {
  const int saved = errno;
  for (Slot& slot : slots) {
    if (!slot.used)
      continue;
    if (slot.fd >= 0)
      RemoveDirectory(slot.fd);
    else if (slot.tree)
      RemoveTree(slot.path);
    else
      unlink(slot.path);
  }
  errno = saved;
  // The handler was reset on entry, and the signal is not held inside it:
  // raised again, it ends the process with its usual status.
  raise(signal);
}

int TakeSlot(const std::string& path, bool tree, int fd) {
  if (path.size() >= PATH_MAX)
    return -1;
  const SignalsHeld held;
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].used)
      continue;
    memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].tree = tree;
    slots[i].fd = fd;
    slots[i].used = 1;
    return i;
  }
  return -1;
}

}  // namespace

void RemoveOnSignal() {
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  action.sa_mask = Held();
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (const int signal : kSignals) {
    struct sigaction before;
    // A signal ignored by whoever started the tool stays ignored.
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
      continue;
    sigaction(signal, &action, nullptr);
  }
}

SignalsHeld::SignalsHeld() {
  const sigset_t set = Held();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

SignalsHeld::~SignalsHeld() {
  const sigset_t set = Held();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

int NameForRemoval(const std::string& path, bool tree) {
  return TakeSlot(path, tree, -1);
}

int NameDirectoryForRemoval(int fd) {
  return TakeSlot("", true, fd);
}

void ForgetRemoval(int slot) {
  if (slot >= 0 && slot < kSlots)
    slots[slot].used = 0;
}

void RemoveTree(const char* path) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOTDIR || errno == ELOOP)
      unlink(path);
    return;
  }
  struct stat held;
  RemoveContents(fd);
  if (fstat(fd, &held) == 0)
    RemoveIfSame(path, held);
  close(fd);
}

void RemoveDirectory(int fd) {
  RemoveContents(fd);
  struct stat held;
  char self[32];
  char path[PATH_MAX];
  SelfFdPath(fd, self);
  const ssize_t length = readlink(self, path, sizeof(path) - 1);
  if (length <= 0 || path[0] != '/' || fstat(fd, &held) != 0)
    return;
  path[length] = '\0';
  RemoveIfSame(path, held);
}

void EmptyDirectory(int fd) {
  RemoveContents(fd);
}

std::string ProcessTag() {
  return std::to_string(getpid()) + "-";
}

void RemoveLeftBehind(const std::string& directory, const std::string& lead, bool tree) {
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr)
    return;
  const int at = dirfd(listing);
  while (const struct dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.compare(0, lead.size(), lead) != 0)
      continue;
    const std::string rest = name.substr(lead.size());
    char* end = nullptr;
    const long pid = strtol(rest.c_str(), &end, 10);
    const size_t digits = static_cast<size_t>(end - rest.c_str());
    if (digits == 0 || rest[0] == '-' || rest[0] == '+' || rest.size() != digits + 7 ||
        rest[digits] != '-' || pid <= 0 || pid == getpid())
      continue;
    struct stat info;
    if (fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != geteuid() ||
        (tree ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode)))
      continue;
    // Running, or running as another user: not left behind.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
      continue;
    if (!tree) {
      unlinkat(at, name.c_str(), 0);
      continue;
    }
    const int fd = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      continue;
    RemoveContents(fd);
    close(fd);
    unlinkat(at, name.c_str(), AT_REMOVEDIR);
  }
  closedir(listing);
}

}  // namespace trellane_tool
