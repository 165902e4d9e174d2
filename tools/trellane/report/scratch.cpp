// SPDX-License-Identifier: Apache-2.0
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
#include <utility>
#include <vector>

#include "file_kind.h"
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

int ReadBounded(int in, unsigned long long size, size_t most, std::string* bytes) {
  const size_t bound = most + 1;
  // Room for the file as fstat gave it and one byte more, so that one read
  // meets its end; a file longer than it said grows the room.
  bytes->resize(static_cast<size_t>(std::min<unsigned long long>(bound, size + 1)));
  size_t got = 0;
  for (;;) {
    if (got == bytes->size()) {
      if (got == bound)
        break;
      bytes->resize(std::min(bound, 2 * got + 4096));
    }
    const ssize_t count = read(in, bytes->data() + got, bytes->size() - got);
    if (count < 0) {
      const int error = errno;
      bytes->clear();
      return error;
    }
    if (count == 0)
      break;
    got += static_cast<size_t>(count);
    // Short of the room at or past the length fstat gave: the file's end.
    if (got >= size && got < bytes->size())
      break;
  }
  bytes->resize(got);
  return 0;
}

void WriteCopy(int to, const std::string& name, mode_t mode, std::string_view bytes,
               const std::string& path) {
  // The copy is this process's own directory, so what is there is the copy
  // of an earlier file: written over and cut to its new length, not removed
  // and made again, nor emptied first, which on a disk frees its blocks only
  // to take them again.
  const UniqueFd out(
      openat(to, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, (mode & 0777) | 0600));
  if (out.get() < 0)
    throw ReportError{"cannot copy " + path + ": " + strerror(errno)};
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t put = write(out.get(), bytes.data() + done, bytes.size() - done);
    if (put < 0)
      throw ReportError{"cannot copy " + path + ": " + strerror(errno)};
    done += static_cast<size_t>(put);
  }
  if (ftruncate(out.get(), static_cast<off_t>(bytes.size())) != 0)
    throw ReportError{"cannot copy " + path + ": " + strerror(errno)};
}

int CopyBounded(int in, unsigned long long size, int to, const std::string& name, mode_t mode,
                size_t most, const std::string& path) {
  std::string bytes;
  const int error = ReadBounded(in, size, most, &bytes);
  if (error == 0)
    WriteCopy(to, name, mode, bytes, path);
  return error;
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
  return std::string(KindOf(mode)) + ", not copied";
}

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

CopySysroot::CopySysroot(const char* what) {
  const std::string lead = std::string("trellane-") + what + "-";
  // Once a process: a shared /tmp may hold many thousands of names.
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
