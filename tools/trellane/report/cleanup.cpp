// The handler does the removal itself rather than setting a flag to be looked
// at later: the report may be blocked writing to a pipe when the signal
// comes. It uses only calls that are safe there (openat, getdents64,
// unlinkat, close) on paths kept in fixed buffers.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "report/cleanup.h"

namespace trellane_tool {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// The copy, the page's and the CSV's files, with room to spare.
constexpr int kSlots = 8;
// A copy holds efs/FactoryApp/test_nv and the like; deeper is never made.
constexpr int kMostDepth = 8;

struct Slot {
  char path[PATH_MAX];
  bool tree;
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

void RemoveUnder(int parent, const char* name, int depth) {
  if (unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM))
    return;
  const int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return;
  // Entries removed while listing may hide others from the listing, so the
  // directory is listed again until a pass finds nothing left.
  for (bool removed = true; removed && depth < kMostDepth;) {
    removed = false;
    lseek(fd, 0, SEEK_SET);
    char entries[4096];
    ssize_t got;
    while ((got = getdents64(fd, entries, sizeof(entries))) > 0) {
      for (ssize_t at = 0; at < got;) {
        const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(entries + at);
        at += entry->d_reclen;
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
          continue;
        RemoveUnder(fd, entry->d_name, depth + 1);
        removed = true;
      }
    }
  }
  close(fd);
  unlinkat(parent, name, AT_REMOVEDIR);
}

void OnSignal(int signal) {
  const int saved = errno;
  for (Slot& slot : slots) {
    if (!slot.used)
      continue;
    if (slot.tree)
      RemoveTree(slot.path);
    else
      unlink(slot.path);
  }
  errno = saved;
  // The handler was reset on entry, and the signal is not held inside it:
  // raised again, it ends the process with its usual status.
  raise(signal);
}

}  // namespace

void RemoveOnSignal() {
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  action.sa_mask = Held();
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (const int signal : kSignals) {
    struct sigaction before;
    // A signal ignored by whoever started the report stays ignored.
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
  if (path.size() >= PATH_MAX)
    return -1;
  const SignalsHeld held;
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].used)
      continue;
    memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].tree = tree;
    slots[i].used = 1;
    return i;
  }
  return -1;
}

void ForgetRemoval(int slot) {
  if (slot >= 0 && slot < kSlots)
    slots[slot].used = 0;
}

void RemoveTree(const char* path) {
  RemoveUnder(AT_FDCWD, path, 0);
}

}  // namespace trellane_tool
