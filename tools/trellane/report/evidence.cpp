// SPDX-License-Identifier: Apache-2.0
// The copy of a pulled root: the files the library reads, and nothing else,
// each no longer than the library reads of it and one byte, so that junk in
// a root cannot fill the scratch space. One copy serves a process's roots in
// turn: each root's files are written over the last root's, and what this
// root lacks is removed, so the copy costs a few calls a file rather than a
// directory made and removed a root. A root may come from a broken or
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
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "file_kind.h"
#include "nv_view.h"
#include "report/device.h"
#include "report/evidence.h"
#include "report/roots.h"
#include "scratch/copy_sysroot.h"
#include "scratch/entry_copy.h"
#include "scratch/signal_cleanup.h"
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

// One file of the root's as read, to be written in the copy.
struct CopiedFile {
  std::string path;
  mode_t mode;
  std::string bytes;
};

}  // namespace

// The directories found, parents first, and the files read, in the order
// the library's files are listed.
struct EvidenceCopy::Wanted {
  std::vector<std::string> directories;
  std::vector<CopiedFile> files;
};

namespace {

class Copier {
 public:
  Copier(Device* device, int root) : device_(device), root_(root) {}

  void Note(const std::string& path, const std::string& kind, const std::string& text) {
    device_->findings.push_back({path, kind, text});
  }

  // An entry that is neither copied nor followed.
  void NoteSpecial(int directory, const char* name, const std::string& path, mode_t mode) {
    Note(path, Describe(mode).second, NotCopied(directory, name, mode, 1));
  }

  // Opens the root's efs; false, with the reason in device->unusable, when
  // the root is no device. An efs that is a directory and does not open is a
  // finding, as any directory of the library's.
  bool OpenEfs() {
    if (Directory(root_, "efs", "efs") >= 0)
      return true;
    const int error = errno;
    struct stat info;
    if (const int looked = LookAtEfs(root_, ".", &info)) {
      device_->unusable = looked == ENOENT ? std::string("no efs/ inside") : strerror(looked);
      return false;
    }
    if (S_ISLNK(info.st_mode)) {
      device_->unusable =
          "efs is a symbolic link to " + LinkTarget(root_, "efs") + ", not followed";
      return false;
    }
    if (!S_ISDIR(info.st_mode)) {
      device_->unusable = "efs is " + Describe(info.st_mode).first + ", not a directory";
      return false;
    }
    Note("efs", "unreadable", std::string("cannot be opened: ") + strerror(error));
    return true;
  }

  // Reads one file of the library's, walking its directories one at a time
  // from the root, each opened once a root; a file or directory that is not
  // there is not copied, as on the device.
  void Walk(const ReadFile& evidence) {
    const std::string path = UnderRoot(evidence.path);
    std::vector<std::string> parts;
    for (size_t start = 0, slash; start <= path.size(); start = slash + 1) {
      slash = path.find('/', start);
      if (slash == std::string::npos)
        slash = path.size();
      parts.push_back(path.substr(start, slash - start));
    }
    int from = root_;
    std::string walked;
    for (size_t i = 0; i < parts.size(); ++i) {
      walked += (walked.empty() ? "" : "/") + parts[i];
      if (Noted(walked))
        return;  // said once, for the first file under it
      if (i + 1 < parts.size()) {
        const auto opened = opened_.find(walked);
        if (opened != opened_.end()) {
          from = opened->second->get();  // -1: missing, or said
        } else {
          const int parent = from;
          from = Directory(parent, parts[i], walked);
          if (from < 0)
            NoteDirectory(errno, parent, parts[i], walked);
        }
        if (from < 0)
          return;
        continue;
      }
      struct stat info;
      if (fstatat(from, parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
          Note(walked, "unreadable", std::string("cannot be looked at: ") + strerror(errno));
        return;
      }
      if (S_ISREG(info.st_mode))
        File(from, parts[i], walked, evidence);
      else
        NoteSpecial(from, parts[i].c_str(), walked, info.st_mode);
    }
  }

  EvidenceCopy::Wanted wanted;

 private:
  bool Noted(const std::string& path) const {
    for (const Finding& finding : device_->findings) {
      if (finding.path == path)
        return true;
    }
    return false;
  }

  // Opens the directory name of the root's directory from, for path; kept
  // open for the other files under it. A directory opens with O_DIRECTORY
  // and O_NOFOLLOW or not at all, so nothing else there is ever opened.
  // -1 (errno set) when it does not open, remembered so.
  int Directory(int from, const std::string& name, const std::string& path) {
    const int fd = openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = errno;
    opened_[path] = std::make_unique<UniqueFd>(fd);
    if (fd >= 0)
      wanted.directories.push_back(path);
    errno = error;
    return fd;
  }

  // Why the directory name of from, at path, did not open with error, once
  // looked at: a missing one says nothing, as on the device; anything else
  // is a finding.
  void NoteDirectory(int error, int from, const std::string& name, const std::string& path) {
    struct stat info;
    if (fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT)
        Note(path, "unreadable", std::string("cannot be looked at: ") + strerror(errno));
      return;
    }
    if (S_ISREG(info.st_mode))
      Note(path, "file", "a regular file where the library keeps a directory");
    else if (!S_ISDIR(info.st_mode))
      NoteSpecial(from, name.c_str(), path, info.st_mode);
    else
      Note(path, "unreadable", std::string("cannot be opened: ") + strerror(error));
  }

  // Reads at most most + 1 bytes of the regular file name. A file that
  // cannot be read, or that has other names (a hard link could be any file
  // of the host's), is not copied and becomes a finding.
  void File(int from, const std::string& name, const std::string& path, const ReadFile& evidence) {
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
    CopiedFile copied{path, info.st_mode, {}};
    const int error = ReadBounded(in.get(), size, most, &copied.bytes);
    if (error != 0)
      Note(path, "unreadable", std::string("read failed: ") + strerror(error) + ", not copied");
    else
      wanted.files.push_back(std::move(copied));
  }

  Device* device_;
  int root_;
  // The root's directories by path under it, each opened once a root.
  std::map<std::string, std::unique_ptr<UniqueFd>> opened_;
};

// Whether path, a path of the library's under the root, is a directory of
// the library's: one that another of its paths lies in.
bool IsLibraryDirectory(const std::string& path) {
  for (const char* other : kLibraryPaths) {
    if (UnderRoot(other).compare(0, path.size() + 1, path + "/") == 0)
      return true;
  }
  return false;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

bool EvidenceCopy::Copy(const Root& root, Device* device) {
  copied_.clear();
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
  const std::string inside = place_.Inside(info, root.path);
  if (!inside.empty()) {
    device->unusable = inside;
    return false;
  }
  if (root.identified && (info.st_dev != root.device || info.st_ino != root.inode)) {
    device->unusable = "another folder than when the roots were listed: changed while read";
    return false;
  }
  Copier copier(device, from.get());
  if (!copier.OpenEfs())
    return false;
  for (const ReadFile& evidence : kReadFiles)
    copier.Walk(evidence);
  if (sysroot_ == nullptr) {
    // Made only once a root is known not to hold the scratch directory.
    std::string failed;
    std::unique_ptr<CopySysroot> made = CopySysroot::Make("report", &failed);
    if (made == nullptr) {
      device->unusable = failed;
      return false;
    }
    made->PointLibraryHere();
    sysroot_ = std::move(made);
  }
  const std::string failed = Replace(copier.wanted);
  if (!failed.empty()) {
    device->unusable = failed;
    return false;
  }
  return true;
}

std::string EvidenceCopy::Replace(const Wanted& wanted) {
  const int top = sysroot_->fd();
  std::set<std::string> kept(wanted.directories.begin(), wanted.directories.end());
  for (const CopiedFile& file : wanted.files)
    kept.insert(file.path);
  // What the root before had and this one has not goes, each entry before
  // the directory it is in; a copy that does not empty so is emptied whole.
  for (auto entry = entries_.rbegin(); entry != entries_.rend();) {
    if (kept.count(entry->first) != 0) {
      ++entry;
      continue;
    }
    if (unlinkat(top, entry->first.c_str(), entry->second.directory ? AT_REMOVEDIR : 0) != 0 &&
        errno != ENOENT) {
      EmptyDirectory(top);
      entries_.clear();
      break;
    }
    entry = std::make_reverse_iterator(entries_.erase(std::next(entry).base()));
  }
  for (const std::string& directory : wanted.directories) {
    Entry& entry = entries_.try_emplace(directory, Entry{true, false}).first->second;
    if (entry.known)
      continue;
    if (mkdirat(top, directory.c_str(), 0755) != 0 && errno != EEXIST)
      return "cannot copy " + directory + ": " + strerror(errno);
    entry.known = true;
  }
  for (const CopiedFile& file : wanted.files) {
    // Named before it is made: a copy cut short is removed with the next root.
    entries_.try_emplace(file.path, Entry{false, false});
    const std::string failed = WriteCopy(top, file.path, file.mode, file.bytes, file.path);
    if (!failed.empty())
      return failed;
    entries_[file.path].known = true;
    copied_.insert(file.path);
  }
  // The library may make any of its paths where their directory is.
  for (const char* path : kLibraryPaths) {
    const std::string under = UnderRoot(path);
    const std::string parent = ParentOf(under);
    if (parent.empty() || entries_.count(parent) != 0)
      entries_.try_emplace(under, Entry{IsLibraryDirectory(under), false});
  }
  return "";
}

bool EvidenceCopy::Holds(const char* device_path) const {
  return copied_.count(UnderRoot(device_path)) != 0;
}

}  // namespace trellane_tool
