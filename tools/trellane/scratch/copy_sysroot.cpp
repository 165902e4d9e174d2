// SPDX-License-Identifier: Apache-2.0
// The scratch directory a copy of a root is read in.
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host_sysroot.h"
#include "scratch/copy_sysroot.h"
#include "scratch/signal_cleanup.h"
#include "store/unique_fd.h"

namespace trellane_tool {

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

namespace {

// The identities of the directory at path and of each directory above it up
// to "/", path's first; empty when path does not open.
std::vector<ScratchPlace::Identity> UpToRoot(const std::string& path) {
  std::vector<ScratchPlace::Identity> chain;
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int up = 0; fd >= 0 && up < PATH_MAX; ++up) {
    struct stat info;
    struct stat parent;
    const UniqueFd here(fd);
    if (fstat(here.get(), &info) != 0)
      return chain;
    chain.emplace_back(info.st_dev, info.st_ino);
    fd = openat(here.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && fstat(fd, &parent) == 0 && parent.st_dev == info.st_dev &&
        parent.st_ino == info.st_ino) {
      close(fd);
      return chain;  // "/"
    }
  }
  if (fd >= 0)
    close(fd);
  return chain;
}

std::string Inside(const std::vector<ScratchPlace::Identity>& chain, const struct stat& root,
                   const std::string& scratch, const std::string& name) {
  if (std::find(chain.begin(), chain.end(), ScratchPlace::Identity(root.st_dev, root.st_ino)) ==
      chain.end())
    return "";
  return "the scratch directory " + scratch + " is inside the device root " + name +
         ": the copy would change the evidence; set TMPDIR to a directory outside it";
}

// The number of the previous copy's descriptor: a held root named by the
// same "/proc/self/fd/N" could be taken for the directory it named before.
int previous_fd = -1;

}  // namespace

std::string ScratchInside(const std::string& root) {
  struct stat info;
  if (root.empty() || stat(root.c_str(), &info) != 0)
    return "";
  return ScratchPlace().Inside(info, root);
}

ScratchPlace::ScratchPlace() : scratch_(ScratchDirectory()), chain_(UpToRoot(scratch_)) {}

std::string ScratchPlace::Inside(const struct stat& opened, const std::string& root) const {
  return trellane_tool::Inside(chain_, opened, scratch_, root);
}

std::unique_ptr<CopySysroot> CopySysroot::Make(const char* what, std::string* why) {
  const std::string lead = std::string("trellane-") + what + "-";
  // Once a process: a shared /tmp may hold many thousands of names.
  static std::set<std::string> swept;
  if (swept.insert(ScratchDirectory() + "/" + lead).second)
    RemoveLeftBehind(ScratchDirectory(), lead, true);
  std::string pattern = ScratchDirectory() + "/" + lead + ProcessTag() + "XXXXXX";
  const SignalsHeld held;  // made and named for removal as one step
  if (mkdtemp(pattern.data()) == nullptr) {
    *why = "cannot make a directory like " + pattern + ": " + strerror(errno);
    return nullptr;
  }
  int fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  // Between mkdtemp and the open, a directory of someone else's can have
  // taken the name in a shared $TMPDIR: it is not the copy, and not removed.
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_uid != geteuid() ||
      (info.st_mode & 07777) != 0700) {
    if (fd >= 0)
      close(fd);
    *why = pattern + ": not the directory just made";
    return nullptr;
  }
  if (fd == previous_fd || fd <= STDERR_FILENO) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, std::max(previous_fd, STDERR_FILENO) + 1);
    close(fd);
    fd = moved;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  struct stat through;
  if (fd < 0 || stat(path.c_str(), &through) != 0 || through.st_dev != info.st_dev ||
      through.st_ino != info.st_ino) {
    if (fd >= 0)
      close(fd);
    rmdir(pattern.c_str());
    *why = pattern + ": cannot be reached through its descriptor in /proc/self/fd";
    return nullptr;
  }
  std::unique_ptr<CopySysroot> made(new CopySysroot());
  made->made_as_ = pattern;
  made->path_ = path;
  made->fd_ = fd;
  previous_fd = fd;
  made->slot_ = NameDirectoryForRemoval(fd);
  return made;
}

namespace {

void Restore(const char* variable, const std::optional<std::string>& previous) {
  if (previous.has_value())
    setenv(variable, previous->c_str(), 1);
  else
    unsetenv(variable);
}

}  // namespace

CopySysroot::~CopySysroot() {
  if (pointed_) {
    Restore(trellane_host::kScratchVariable, previous_scratch_);
    Restore(trellane_host::kSysrootVariable, previous_);
  }
  const SignalsHeld held;  // a signal now finds the copy gone, or whole
  RemoveDirectory(fd_);
  ForgetRemoval(slot_);
  close(fd_);
}

void CopySysroot::PointLibraryHere() {
  const char* current = getenv(trellane_host::kSysrootVariable);
  if (current != nullptr)
    previous_ = current;
  const char* scratch = getenv(trellane_host::kScratchVariable);
  if (scratch != nullptr)
    previous_scratch_ = scratch;
  pointed_ = true;
  // path() is short, so that every path of the library's fits under it.
  setenv(trellane_host::kSysrootVariable, path_.c_str(), 1);
  // The copy is thrown away once read: the host need not flush what the
  // library writes in it (host_sysroot.h).
  setenv(trellane_host::kScratchVariable, path_.c_str(), 1);
}

}  // namespace trellane_tool
