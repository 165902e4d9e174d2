// SPDX-License-Identifier: Apache-2.0
// On hosts the device is a directory: named by --root or $TRELLANE_SYSROOT,
// else a default one in the user's state directory. A root may be evidence
// pulled from a device, and the library's reads repair what they find, so a
// reading command reads a scratch copy of it, made as the report makes its
// copies; only a writing command changes the root.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "cli.h"
#include "file_kind.h"
#include "host_sysroot.h"
#include "notices.h"
#include "nv_view.h"
#include "root_choice.h"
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

// What a fresh device has before the library first runs.
constexpr const char* kDeviceDirs[] = {"/efs", "/efs/imei", "/system", "/system/csc"};

std::string StateHome() {
  const char* state = getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/')
    return state;
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const struct passwd* user = getpwuid(getuid());
    home = user != nullptr ? user->pw_dir : "/";
  }
  return std::string(home) + "/.local/state";
}

std::string DefaultRoot() {
  return StateHome() + "/trellane/device";
}

bool MakeDirs(const std::string& path, UsageError* refusal) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      refusal->message = "cannot make " + prefix + ": " + strerror(errno);
      return false;
    }
    if (slash == std::string::npos)
      return true;
  }
}

// A fresh device's sales code, so that the MPS code restored from it is not
// empty: an example, documented in the help.
constexpr char kExampleSalesCode[] = "XAA\n";

// The directories of a new device root and its example sales code are made
// through the root, as the library reaches it: a link in the root (system/
// to /) leads inside it, never out.
bool MakeDirsInRoot(const std::string& device_path, UsageError* refusal) {
  for (size_t slash = device_path.find('/', 1);; slash = device_path.find('/', slash + 1)) {
    const std::string prefix = device_path.substr(0, slash);
    if (trellane_host::MakeDirectoryInRoot(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      refusal->message = "cannot make " + prefix + ": " + strerror(errno);
      return false;
    }
    if (slash == std::string::npos)
      return true;
  }
}

bool WriteExampleSalesCode(UsageError* refusal) {
  const UniqueFd file(trellane_host::OpenInRoot(
      kSalesCodePath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (file.get() < 0 && errno == EEXIST)
    return true;
  const size_t length = sizeof(kExampleSalesCode) - 1;
  if (file.get() < 0 || write(file.get(), kExampleSalesCode, length) != ssize_t(length)) {
    refusal->message = std::string("cannot make ") + kSalesCodePath + ": " +
                       (file.get() < 0 || errno != 0 ? strerror(errno) : "short write");
    return false;
  }
  return true;
}

// Gives a root that has no efs/ the directories of a fresh device, and the
// default root the example sales code, and says so. The library is already
// pointed at the root.
bool MakeDeviceDirs(const std::string& root, bool is_default, UsageError* refusal) {
  struct stat info;
  if (lstat((root + "/efs").c_str(), &info) == 0)
    return true;
  for (const char* dir : kDeviceDirs) {
    if (!MakeDirsInRoot(dir, refusal))
      return false;
  }
  if (is_default && !WriteExampleSalesCode(refusal))
    return false;
  fprintf(stderr, "trellane: made the device root %s\n", root.c_str());
  return true;
}

// Why a root cannot be read as a device, in the report's words; empty when it can.
std::string WhyNoDevice(const std::string& root) {
  struct stat info;
  if (LookAtEfs(AT_FDCWD, root, &info) != ENOENT)
    return "";
  return "no efs/ inside; run 'trellane init' to make a device root there";
}

// A file of the root that the copy cannot hold as the device would read it,
// with why in the tool's words; its place in the copy is a link to itself,
// so that the library's open fails there and restores nothing.
struct Unread {
  std::string path;  // a device path: the file, or a directory above files
  std::string reason;
};

// The scratch copy a reading command reads, and what it could not hold.
struct ReadingCopy {
  std::string root;                   // the root's own path, which the copy stands for
  std::unique_ptr<UniqueFd> root_fd;  // the root, held
  std::unique_ptr<CopySysroot> sysroot;
  std::vector<Unread> unread;
};

ReadingCopy& TheCopy() {
  static ReadingCopy copy;
  return copy;
}

// Where the copy stands in for a file that cannot be read: opened by the
// library, a link to itself fails with ELOOP, which it reports and never
// restores over.
std::string StandIn(int to, const std::string& name, const std::string& path,
                    const std::string& reason) {
  unlinkat(to, name.c_str(), 0);
  if (symlinkat(name.c_str(), to, name.c_str()) != 0)
    return "cannot copy " + path + ": " + strerror(errno);
  TheCopy().unread.push_back({path, reason});
  return "";
}

// What a path of the root is, for a refusal: "a FIFO", "a directory", "a
// hard link (2 names for one file)"; empty for what a writing command may
// reach there.
std::string UnwritableKind(const struct stat& info, bool directory) {
  if (directory)
    return S_ISDIR(info.st_mode)   ? ""
           : S_ISREG(info.st_mode) ? "a regular file"
                                   : KindOf(info.st_mode);
  if (S_ISDIR(info.st_mode))
    return "a directory";
  if (!S_ISREG(info.st_mode))
    return KindOf(info.st_mode);
  if (info.st_nlink != 1)
    return "a hard link (" + std::to_string(info.st_nlink) + " names for one file)";
  return "";
}

// Copies the file at device_path into the copy at the same path, walking its
// directories from the root one at a time by descriptor, as the report walks
// a pulled root: no link is followed. A directory stays a directory, a file
// where a directory should be a file; what is missing stays missing; a link,
// a hard-linked file, a file that does not open or read, or one that is not
// a regular file becomes a stand-in, said in the report's words where the
// report has them. ".." is taken by name, within the copy.
std::string CopyPath(int root, int sysroot, const std::string& device_path, size_t most) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream words(device_path);
  while (std::getline(words, part, '/')) {
    if (part == ".." && !parts.empty())
      parts.pop_back();
    else if (!part.empty() && part != "." && part != "..")
      parts.push_back(part);
  }
  std::vector<std::unique_ptr<UniqueFd>> walking;  // the directories passed, kept open
  int from = root;
  int to = sysroot;
  std::string path;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& name = parts[i];
    path += "/" + name;
    for (const Unread& unread : TheCopy().unread) {
      if (unread.path == path)
        return "";
    }
    const bool last = i + 1 == parts.size();
    struct stat info;
    if (fstatat(from, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // Missing stays missing; anything else the device meets here is a stand-in.
      if (errno != ENOENT)
        return StandIn(to, name, path, "cannot open " + path + ": " + strerror(errno));
      return "";
    }
    if (S_ISLNK(info.st_mode)) {
      return StandIn(to, name, path, path + ": " + NotCopied(from, name.c_str(), info.st_mode, 1));
    }
    if (S_ISDIR(info.st_mode)) {
      if (mkdirat(to, name.c_str(), (info.st_mode & 0777) | 0700) != 0 && errno != EEXIST)
        return "cannot copy " + path + ": " + strerror(errno);
      if (last)
        return "";
      walking.push_back(std::make_unique<UniqueFd>(
          openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
      if (walking.back()->get() < 0) {
        return StandIn(to, name, path, "cannot open " + path + ": " + strerror(errno));
      }
      from = walking.back()->get();
      walking.push_back(std::make_unique<UniqueFd>(
          openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
      if (walking.back()->get() < 0)
        return "cannot copy " + path + ": " + strerror(errno);
      to = walking.back()->get();
      continue;
    }
    if (!last) {
      // Anything else where a directory should be: the device's open finds
      // no directory, nor does the library's in the copy.
      UniqueFd file(openat(to, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (file.get() < 0 && errno != EEXIST && errno != ELOOP)
        return "cannot copy " + path + ": " + strerror(errno);
      return "";
    }
    if (!S_ISREG(info.st_mode)) {
      return StandIn(to, name, path, "cannot read " + path + ": " + KindOf(info.st_mode));
    }
    // Reading the root should not even change a file's access time, where allowed.
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = openat(from, name.c_str(), flags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
      fd = openat(from, name.c_str(), flags);
    const UniqueFd in(fd);
    if (in.get() < 0) {
      return StandIn(to, name, path, "cannot open " + path + ": " + strerror(errno));
    }
    if (fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) {  // swapped since looked at
      return StandIn(to, name, path, "cannot read " + path + ": " + KindOf(info.st_mode));
    }
    // Another name of the file may be any file of the host's: its bytes are
    // never copied, so never printed.
    if (info.st_nlink > 1) {
      return StandIn(to, name, path,
                     path + ": " + NotCopied(from, name.c_str(), info.st_mode, info.st_nlink));
    }
    std::string bytes;
    const int error =
        ReadBounded(in.get(), static_cast<unsigned long long>(info.st_size), most, &bytes);
    if (error != 0)
      return StandIn(to, name, path, "cannot read " + path + ": " + strerror(error));
    // A shorter copy made for another command's bound is written over.
    return WriteCopy(to, name, info.st_mode, bytes, path);
  }
  return "";
}

// Copies the NV files of the root that $TRELLANE_SYSROOT names into a fresh
// scratch directory and points the library there. The root is opened once
// and held, for the files a command brings in later too.
bool MakeReadCopy(const std::string& root, std::string* why) {
  RemoveOnSignal();
  ReadingCopy& copy = TheCopy();
  copy.root = root;
  std::string failed;
  copy.root_fd = std::make_unique<UniqueFd>(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (copy.root_fd->get() < 0)
    failed = root + ": " + strerror(errno);
  else
    copy.sysroot = CopySysroot::Make("copy", &failed);
  for (const ReadFile& file : kReadFiles) {
    if (failed.empty())
      failed = CopyPath(copy.root_fd->get(), copy.sysroot->fd(), file.path, file.most);
  }
  if (failed.empty()) {
    copy.sysroot->PointLibraryHere();
    return true;
  }
  copy.sysroot.reset();
  *why = "cannot copy the device root to read it: " + failed;
  return false;
}

}  // namespace

const char* const kRootOption = "root";

int SelectDeviceRoot(const std::optional<std::string>& named, RootUse use, std::string* why) {
  const char* from_env = getenv(trellane_host::kSysrootVariable);
  std::string what;
  std::string root;
  UsageError refusal;
  if (named.has_value()) {
    what = "--root";
    root = *named;
  } else if (from_env != nullptr && from_env[0] != '\0') {
    what = trellane_host::kSysrootVariable;
    root = from_env;
  } else {
    what = "the default device root";
    root = DefaultRoot();
    struct stat info;
    if (use != RootUse::kMake && stat(root.c_str(), &info) != 0 && errno == ENOENT) {
      *why = what + ": " + root + ": " + WhyNoDevice(root);
      return kExitUsage;
    }
    if (use == RootUse::kMake && !MakeDirs(root, &refusal)) {
      *why = refusal.message;
      return kExitUsage;
    }
  }
  char resolved[PATH_MAX];
  if (root.empty() || realpath(root.c_str(), resolved) == nullptr) {
    *why = what + ": " + root + ": " + (root.empty() ? "empty" : strerror(errno));
    return kExitUsage;
  }
  struct stat info;
  if (stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) {
    *why = what + ": " + root + ": not a directory";
    return kExitUsage;
  }
  setenv(trellane_host::kSysrootVariable, resolved, 1);
  for (const char* path : kLibraryPaths) {
    if (!FitsUnderRoot(path)) {
      unsetenv(trellane_host::kSysrootVariable);
      *why = what + ": " + resolved + ": too long: the library's paths under it " +
             "would not fit in " + std::to_string(PATH_MAX) + " bytes";
      return kExitUsage;
    }
  }
  if (use == RootUse::kMake &&
      !MakeDeviceDirs(resolved, what == "the default device root", &refusal)) {
    *why = refusal.message;
    return kExitUsage;
  }
  if (!WhyNoDevice(resolved).empty()) {
    *why = what + ": " + root + ": " + WhyNoDevice(resolved);
    return kExitUsage;
  }
  if (use == RootUse::kRead && !ScratchInside(resolved).empty()) {
    *why = ScratchInside(resolved);
    return kExitUsage;
  }
  if (use == RootUse::kRead && !MakeReadCopy(resolved, why))
    return kExitNoEffect;
  return kExitOk;
}

bool CopyForReading(const std::string& device_path, size_t most, std::string* why) {
  ReadingCopy& copy = TheCopy();
  if (copy.sysroot == nullptr)
    return true;
  const std::string failed = CopyPath(copy.root_fd->get(), copy.sysroot->fd(), device_path, most);
  if (failed.empty())
    return true;
  *why = "cannot copy " + device_path + " to read it: " + failed;
  return false;
}

bool CheckWritten(const std::vector<WrittenPath>& paths, std::string* why) {
  for (const WrittenPath& written : paths) {
    std::string shown = written.path;
    shown.erase(0, std::min(shown.find_first_not_of('/'), shown.size()));
    struct stat info;
    if (trellane_host::StatInRoot(written.path.c_str(), &info) == 0) {
      const std::string kind = UnwritableKind(info, written.directory);
      if (!kind.empty()) {
        *why = Printable(shown) + " is " + kind + "; nothing was written";
        return false;
      }
    } else if (errno != ENOENT && errno != ENOTDIR) {  // absent: the library makes it, or fails to
      *why = Printable(shown) + " cannot be checked: " + strerror(errno) + "; nothing was written";
      return false;
    }
  }
  return true;
}

void ExplainNotices(std::vector<Notice>* notices) {
  for (Notice& notice : *notices) {
    for (const Unread& unread : TheCopy().unread) {
      for (const std::string& said :
           {"cannot open " + Printable(unread.path), "restored " + Printable(unread.path)}) {
        const std::string rest = notice.text.substr(std::min(said.size(), notice.text.size()));
        if (notice.text.compare(0, said.size(), said) != 0 ||
            (!rest.empty() && rest[0] != '/' && rest[0] != ':' && rest[0] != ','))
          continue;
        notice.text = unread.reason;
        notice.read_failed = true;
        notice.repair = false;
      }
    }
  }
  *notices = EachOnce(std::move(*notices));  // a stand-in above several files, once
  if (TheCopy().sysroot == nullptr)
    return;
  for (const Notice& notice : *notices) {
    if (notice.repair) {
      notices->push_back({"repaired in a scratch copy only: the root is unchanged", false});
      return;
    }
  }
}

bool FitsUnderRoot(const std::string& device_path) {
  // A reading command reaches the path in the root as well as in its copy.
  const std::string& root = TheCopy().root;
  return trellane_host::FitsUnderRoot(device_path.c_str()) &&
         (root.empty() || root.size() + device_path.size() < PATH_MAX);
}

std::string RootHelp() {
  return "Device root: on this host every device path is taken under a directory that\n"
         "stands for the device's /: --root DIR, else $TRELLANE_SYSROOT, else\n"
         "  " +
         DefaultRoot() +
         "\n"
         "A root holds efs/: 'trellane init' makes efs/, efs/imei/ and system/csc/ in a\n"
         "root that has none (the default root also gets system/csc/sales_code.dat with\n"
         "the example sales code XAA, from which the MPS code is restored); every other\n"
         "command refuses such a root. Writing, every path resolves inside the root as\n"
         "in a chroot: links are followed, an absolute target starts at the root and\n" +
         Wrapped("",
                 "\"..\" stops there. The reading commands (" + ReadingCommands() +
                     ") read a scratch copy of the root's NV files, made in $TMPDIR (not in "
                     "the root), else /dev/shm, else /tmp, and say what the library repaired "
                     "in it. The copy follows no link: a link, a hard-linked file, a FIFO or a "
                     "file that does not open is said, not restored, and the command exits 1.",
                 0) +
         "A writing command first checks each NV file it reaches, and the factory\n"
         "directory: anything but a regular file of one name or that directory (a\n"
         "device node, a FIFO, a socket, a hard-linked file) refuses it, exit 1, with\n"
         "nothing written.\n";
}

}  // namespace trellane_tool
