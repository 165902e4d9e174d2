// The copy of a pulled root: the files the library reads, and nothing else,
// each no longer than the library reads of it and one byte, so that junk in
// a root cannot fill the scratch space. A root may come from a broken or
// tampered device, so every entry is opened relative to its directory's descriptor
// with O_NOFOLLOW and looked at with lstat semantics: a link, FIFO, socket,
// device node, or a directory where the library keeps a file, is never
// opened, and nothing the library later writes in the copy can reach outside
// it. The evidence is only ever opened for reading.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_kind.h"
#include "nv_view.h"
#include "report/device.h"
#include "report/evidence.h"
#include "report/roots.h"
#include "report/scratch.h"
#include "store/catalogue.h"
#include "store/unique_fd.h"
#include "trellane.h"

namespace trellane_tool {

using trellane::store::UniqueFd;
using namespace trellane::catalogue;

namespace {

// The library's device paths as paths under a root: "efs/FactoryApp/test_nv".
std::string UnderRoot(const char* device_path) {
  return device_path + 1;
}

// Each file the library reads is copied one byte further than the library
// reads it, so that the copy is as long as the file when it is within bounds
// and longer than the library reads when it is not.

// A phrase for the kind of an entry that is not a regular file or directory,
// and its one-word kind.
std::pair<std::string, std::string> Describe(mode_t mode) {
  const char* word = S_ISLNK(mode)                    ? "symlink"
                     : S_ISFIFO(mode)                 ? "fifo"
                     : S_ISSOCK(mode)                 ? "socket"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "device"
                     : S_ISDIR(mode)                  ? "directory"
                                                      : "file";
  return {KindOf(mode), word};
}

std::string LinkTarget(int directory, const char* name) {
  char target[4096];
  const ssize_t length = readlinkat(directory, name, target, sizeof(target));
  return length < 0 ? std::string("?") : Printable(std::string_view(target, length));
}

class Copier {
 public:
  explicit Copier(Device* device) : device_(device) {}

  void Note(const std::string& path, const std::string& kind, const std::string& text) {
    device_->findings.push_back({path, kind, text});
  }

  // An entry that is neither copied nor followed.
  void NoteSpecial(int directory, const char* name, const std::string& path, mode_t mode) {
    Note(path, Describe(mode).second, NotCopied(directory, name, mode, 1));
  }

  // Copies one file of the library's, walking its directories one at a time
  // from the root and making each in the copy as it is found; a file or
  // directory that is not there is not made, as on the device.
  void Walk(int root, int sysroot, const ReadFile& evidence) {
    const std::string path = UnderRoot(evidence.path);
    std::vector<std::string> parts;
    for (size_t start = 0, slash; start <= path.size(); start = slash + 1) {
      slash = path.find('/', start);
      if (slash == std::string::npos)
        slash = path.size();
      parts.push_back(path.substr(start, slash - start));
    }
    std::vector<std::unique_ptr<UniqueFd>> walking;  // the directories passed, kept open
    int from = root;
    int to = sysroot;
    std::string walked;
    for (size_t i = 0; i < parts.size(); ++i) {
      walked += (walked.empty() ? "" : "/") + parts[i];
      if (Noted(walked))
        return;  // said once, for the first file under it
      struct stat info;
      if (fstatat(from, parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
          Note(walked, "unreadable", std::string("cannot be looked at: ") + strerror(errno));
        return;
      }
      const bool last = i + 1 == parts.size();
      if (last && S_ISREG(info.st_mode)) {
        File(from, to, parts[i], walked, evidence);
        return;
      }
      if (!last && S_ISREG(info.st_mode)) {
        Note(walked, "file", "a regular file where the library keeps a directory");
        return;
      }
      if (last || !S_ISDIR(info.st_mode)) {
        NoteSpecial(from, parts[i].c_str(), walked, info.st_mode);
        return;
      }
      walking.push_back(std::make_unique<UniqueFd>(
          openat(from, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
      if (walking.back()->get() < 0) {
        Note(walked, "unreadable", std::string("cannot be opened: ") + strerror(errno));
        return;
      }
      from = walking.back()->get();
      walking.push_back(std::make_unique<UniqueFd>(MakeDirectory(to, parts[i], walked)));
      to = walking.back()->get();
      if (to < 0)
        return;
    }
  }

 private:
  bool Noted(const std::string& path) const {
    for (const Finding& finding : device_->findings) {
      if (finding.path == path)
        return true;
    }
    return false;
  }

  // Copies at most most + 1 bytes of the regular file name. A file that
  // cannot be read, or that has other names (a hard link could be any file
  // of the host's), leaves no copy and becomes a finding; a copy that cannot
  // be written makes the device unusable.
  void File(int from, int to, const std::string& name, const std::string& path,
            const ReadFile& evidence) {
    const size_t most = evidence.most;
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Reading evidence should not even change its access time, where allowed.
    int fd = openat(from, name.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
      fd = openat(from, name.c_str(), flags);
    UniqueFd in(fd);
    struct stat info;
    if (in.get() < 0 || fstat(in.get(), &info) != 0) {
      Note(path, "unreadable", std::string("cannot be opened: ") + strerror(errno));
      return;
    }
    if (!S_ISREG(info.st_mode)) {  // swapped since it was looked at
      NoteSpecial(from, name.c_str(), path, info.st_mode);
      return;
    }
    if (info.st_nlink > 1) {
      Note(path, "hardlink", NotCopied(from, name.c_str(), info.st_mode, info.st_nlink));
      return;
    }
    const unsigned long long size = static_cast<unsigned long long>(info.st_size);
    device_->sizes.emplace_back(path, size);
    if (evidence.own && size > most) {
      Note(path, "long",
           std::to_string(size) + " bytes, longer than the " + std::to_string(most) +
               " the library reads; the first " + std::to_string(most + 1) + " copied");
    }
    const int error = CopyBounded(in.get(), to, name, info.st_mode, most, path);
    if (error != 0)
      Note(path, "unreadable", std::string("read failed: ") + strerror(error) + ", not copied");
  }

  // The directory name made in the copy and opened, or -1 with the device
  // unusable: a copy that cannot be written reads nothing.
  int MakeDirectory(int to, const std::string& name, const std::string& path) {
    const int fd = mkdirat(to, name.c_str(), 0755) != 0 && errno != EEXIST
                       ? -1
                       : openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      device_->unusable = "cannot copy " + path + ": " + strerror(errno);
    return fd;
  }

  Device* device_;
};

}  // namespace

bool CopyEvidence(const Root& root, const std::string& sysroot, Device* device) {
  UniqueFd from(open(root.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (from.get() < 0) {
    device->unusable = errno == ENOTDIR ? std::string("not a directory") : strerror(errno);
    return false;
  }
  struct stat info;
  if (fstat(from.get(), &info) != 0) {
    device->unusable = strerror(errno);
    return false;
  }
  if (root.identified && (info.st_dev != root.device || info.st_ino != root.inode)) {
    device->unusable = "another folder than when the roots were listed: changed while read";
    return false;
  }
  if (const int looked = LookAtEfs(from.get(), ".", &info)) {
    device->unusable = looked == ENOENT ? std::string("no efs/ inside") : strerror(looked);
    return false;
  }
  if (S_ISLNK(info.st_mode)) {
    device->unusable =
        "efs is a symbolic link to " + LinkTarget(from.get(), "efs") + ", not followed";
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    device->unusable = "efs is " + Describe(info.st_mode).first + ", not a directory";
    return false;
  }
  UniqueFd to(open(sysroot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (to.get() < 0) {
    device->unusable = sysroot + ": " + strerror(errno);
    return false;
  }
  Copier copier(device);
  for (const ReadFile& evidence : kReadFiles) {
    copier.Walk(from.get(), to.get(), evidence);
    if (device->unusable.has_value())
      return false;
  }
  return true;
}

}  // namespace trellane_tool
