// The copy of a pulled root. A root may come from a broken or tampered
// device, so every entry is opened relative to its directory's descriptor
// with O_NOFOLLOW and looked at with lstat semantics: a link, FIFO, socket,
// device node, or a directory where the library keeps a file, is never
// opened, and nothing the library later writes in the copy can reach outside
// it. The evidence is only ever opened for reading.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_paths.h"
#include "report.h"

namespace trellane_tool {
namespace {

// Deeper than any /efs holds; a tree nested further is a finding, not a crash.
constexpr int kMostDepth = 32;
constexpr size_t kChunk = 64 * 1024;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0)
      close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The library's device paths as paths under a root: "efs/FactoryApp/test_nv".
std::string UnderRoot(const char* device_path) {
  return device_path + 1;
}

// Where the library keeps a file, and where the directories that hold them are.
bool IsLibraryFile(const std::string& path) {
  for (const char* file : {kTestNvPath, kHistNvPath, kFdataPath, kMpsCodePath, kSalesCodePath}) {
    if (path == UnderRoot(file))
      return true;
  }
  return false;
}

bool IsLibraryDirectory(const std::string& path) {
  for (const char* file : {kTestNvPath, kMpsCodePath, kSalesCodePath}) {
    const std::string under = UnderRoot(file);
    if (under.size() > path.size() && under.compare(0, path.size(), path) == 0 &&
        under[path.size()] == '/')
      return true;
  }
  return false;
}

// A phrase for the kind of an entry that is not a regular file or directory,
// and its one-word kind.
std::pair<std::string, std::string> Describe(mode_t mode) {
  if (S_ISLNK(mode))
    return {"a symbolic link", "symlink"};
  if (S_ISFIFO(mode))
    return {"a FIFO", "fifo"};
  if (S_ISSOCK(mode))
    return {"a socket", "socket"};
  if (S_ISCHR(mode))
    return {"a character device node", "device"};
  if (S_ISBLK(mode))
    return {"a block device node", "device"};
  if (S_ISDIR(mode))
    return {"a directory", "directory"};
  return {"a regular file", "file"};
}

std::string LinkTarget(int directory, const char* name) {
  char target[4096];
  const ssize_t length = readlinkat(directory, name, target, sizeof(target));
  return length < 0 ? std::string("?") : Printable(std::string_view(target, length));
}

class Copier {
 public:
  Copier(const std::string& root, Device* device) : root_(root), device_(device) {}

  void Note(const std::string& path, const std::string& kind, const std::string& text) {
    device_->findings.push_back({path, kind, text});
  }

  // An entry that is neither copied nor followed.
  void NoteSpecial(int directory, const char* name, const std::string& path, mode_t mode) {
    const auto [what, kind] = Describe(mode);
    if (S_ISLNK(mode))
      Note(path, kind, what + " to " + LinkTarget(directory, name) + ", not followed");
    else if (S_ISDIR(mode))
      Note(path, kind, "a directory where the library keeps a file, not copied");
    else
      Note(path, kind, what + ", not copied");
  }

  // Copies the tree under from into to; path names from under the root.
  void Tree(int from, int to, const std::string& path, int depth) {
    for (const std::string& name : Names(from, path)) {
      const std::string child = path + "/" + name;
      struct stat info;
      if (fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        Note(child, "unreadable", std::string("cannot be looked at: ") + strerror(errno));
        continue;
      }
      if (S_ISREG(info.st_mode)) {
        if (IsLibraryDirectory(child))
          Note(child, "file", "a regular file where the library keeps a directory");
        File(from, to, name, child);
      } else if (S_ISDIR(info.st_mode) && !IsLibraryFile(child)) {
        if (depth >= kMostDepth) {
          Note(child, "deep",
               "nested more than " + std::to_string(kMostDepth) + " directories deep, not copied");
          continue;
        }
        Fd from_child(openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!from_child.ok()) {
          Note(child, "unreadable", std::string("cannot be opened: ") + strerror(errno));
          continue;
        }
        Fd to_child(MakeDirectory(to, name, child));
        Tree(from_child.get(), to_child.get(), child, depth + 1);
      } else {
        NoteSpecial(from, name.c_str(), child, info.st_mode);
      }
    }
  }

  // Copies the regular file name; whatever keeps it from being read whole
  // leaves no copy and becomes a finding.
  void File(int from, int to, const std::string& name, const std::string& path) {
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // Reading evidence should not even change its access time, where allowed.
    int fd = openat(from, name.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
      fd = openat(from, name.c_str(), flags);
    Fd in(fd);
    struct stat info;
    if (!in.ok() || fstat(in.get(), &info) != 0) {
      Note(path, "unreadable", std::string("cannot be opened: ") + strerror(errno));
      return;
    }
    if (!S_ISREG(info.st_mode)) {  // swapped since it was looked at
      NoteSpecial(from, name.c_str(), path, info.st_mode);
      return;
    }
    Fd out(openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  (info.st_mode & 0777) | 0600));
    if (!out.ok())
      throw ReportError{"cannot copy " + root_ + "/" + path + ": " + strerror(errno)};
    std::vector<char> chunk(kChunk);
    for (;;) {
      const ssize_t got = read(in.get(), chunk.data(), chunk.size());
      if (got == 0)
        return;
      if (got < 0) {
        Note(path, "unreadable", std::string("read failed: ") + strerror(errno) + ", not copied");
        unlinkat(to, name.c_str(), 0);
        return;
      }
      for (ssize_t done = 0; done < got;) {
        const ssize_t put = write(out.get(), chunk.data() + done, static_cast<size_t>(got - done));
        if (put < 0)
          throw ReportError{"cannot copy " + root_ + "/" + path + ": " + strerror(errno)};
        done += put;
      }
    }
  }

  int MakeDirectory(int to, const std::string& name, const std::string& path) {
    if (mkdirat(to, name.c_str(), 0755) != 0 && errno != EEXIST)
      throw ReportError{"cannot copy " + root_ + "/" + path + ": " + strerror(errno)};
    const int fd = openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      throw ReportError{"cannot copy " + root_ + "/" + path + ": " + strerror(errno)};
    return fd;
  }

  // The sales code file, whose directories are walked one at a time; a root
  // without one is as a device without one.
  void SalesCode(int root, int sysroot) {
    const std::string path = UnderRoot(kSalesCodePath);
    std::vector<std::string> parts;
    for (size_t start = 0, slash; start <= path.size(); start = slash + 1) {
      slash = path.find('/', start);
      if (slash == std::string::npos)
        slash = path.size();
      parts.push_back(path.substr(start, slash - start));
    }
    std::vector<std::unique_ptr<Fd>> walking;  // the directories passed, kept open
    int from = root;
    int to = sysroot;
    std::string walked;
    for (size_t i = 0; i < parts.size(); ++i) {
      walked += (walked.empty() ? "" : "/") + parts[i];
      struct stat info;
      if (fstatat(from, parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
      const bool last = i + 1 == parts.size();
      if (last && S_ISREG(info.st_mode)) {
        File(from, to, parts[i], walked);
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
      walking.push_back(std::make_unique<Fd>(
          openat(from, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
      if (!walking.back()->ok()) {
        Note(walked, "unreadable", std::string("cannot be opened: ") + strerror(errno));
        return;
      }
      from = walking.back()->get();
      walking.push_back(std::make_unique<Fd>(MakeDirectory(to, parts[i], walked)));
      to = walking.back()->get();
    }
  }

 private:
  // The entries of a directory in name order, so findings come out the same
  // on every run.
  std::vector<std::string> Names(int directory, const std::string& path) {
    std::vector<std::string> names;
    const int fd = dup(directory);
    DIR* listing = fd >= 0 ? fdopendir(fd) : nullptr;
    if (listing == nullptr) {
      if (fd >= 0)
        close(fd);
      Note(path, "unreadable", std::string("cannot be listed: ") + strerror(errno));
      return names;
    }
    while (const struct dirent* entry = readdir(listing)) {
      if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
        names.emplace_back(entry->d_name);
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
  }

  const std::string& root_;
  Device* device_;
};

}  // namespace

bool CopyEvidence(const std::string& root, const std::string& sysroot, Device* device) {
  Fd from(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!from.ok()) {
    device->unusable = errno == ENOTDIR ? std::string("not a directory") : strerror(errno);
    return false;
  }
  struct stat info;
  if (fstatat(from.get(), "efs", &info, AT_SYMLINK_NOFOLLOW) != 0) {
    device->unusable = errno == ENOENT ? std::string("no efs/ inside") : strerror(errno);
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
  Fd efs(openat(from.get(), "efs", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!efs.ok()) {
    device->unusable = std::string("efs/: ") + strerror(errno);
    return false;
  }
  Fd to(open(sysroot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!to.ok())
    throw ReportError{sysroot + ": " + strerror(errno)};
  Copier copier(root, device);
  Fd to_efs(copier.MakeDirectory(to.get(), "efs", "efs"));
  copier.Tree(efs.get(), to_efs.get(), "efs", 1);
  copier.SalesCode(from.get(), to.get());
  return true;
}

}  // namespace trellane_tool
