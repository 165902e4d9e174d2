// SPDX-License-Identifier: Apache-2.0
// The files written for --csv and --html: found and checked before any root
// is read, written beside their place and renamed over it once complete.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cli.h"
#include "report/output_file.h"
#include "scratch/signal_cleanup.h"

namespace trellane_tool {

std::string WriteOut(FILE* out, std::string_view bytes, const std::string& name) {
  if (fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
    return "cannot write " + name + ": " + strerror(errno);
  return "";
}

std::string FinishOut(FILE* out, const std::string& name, bool close) {
  const bool flushed = fflush(out) == 0 && ferror(out) == 0;
  int error = errno;
  const bool closed = !close || fclose(out) == 0;
  if (flushed && !closed)
    error = errno;
  if (!flushed || !closed)
    return "cannot write " + name + ": " + strerror(error);
  return "";
}

namespace {

// Where a symbolic link that leads nowhere would have its target made: its
// chain followed to the first name that is missing, as a link that leads to
// a file is followed to it.
std::string DanglingTarget(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
      return path;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
    if (length < 0)
      return path;
    const std::string next(target, length);
    const size_t slash = path.rfind('/');
    path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
  }
  return path;  // a loop: what follows says so
}

}  // namespace

std::string OutputFile::Find(const std::string& path) {
  const std::string named = "--" + option_ + " " + path;
  if (path.empty())
    return "--" + option_ + " needs a file name";
  if (path == "-") {
    file_ = stdout;
    name_ = "standard output";
    return "";
  }
  if (path.size() >= PATH_MAX)
    return named + ": " + strerror(ENAMETOOLONG);
  name_ = path;
  struct stat info;
  const bool exists = stat(path.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode))
    return named + ": Is a directory";
  // A link that leads nowhere is where its target will be made.
  const std::string where = exists ? path : DanglingTarget(path);
  // The directory that will hold the file, links resolved, and its name there.
  const size_t slash = where.rfind('/');
  std::string directory = slash == std::string::npos ? "." : where.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? where : where.substr(slash + 1);
  if (exists) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
      return named + ": " + strerror(errno);
    target_ = resolved;
    free(resolved);
    directory = target_.substr(0, target_.rfind('/') + 1);
    base = target_.substr(target_.rfind('/') + 1);
  } else {
    char* resolved = realpath(directory.c_str(), nullptr);
    if (resolved == nullptr)
      return named + ": " + strerror(errno);
    directory = std::string(resolved) + "/";
    free(resolved);
    if (directory == "//")
      directory = "/";
    target_ = directory + base;
  }
  if (base.empty() || base == "." || base == "..")
    return named + ": Is a directory";
  for (std::string up = directory;;) {
    struct stat above;
    if (stat(up.c_str(), &above) == 0)
      directories_.emplace_back(above.st_dev, above.st_ino);
    if (up == "/")
      break;
    up.pop_back();
    up.resize(up.rfind('/') + 1);
  }

  stream_ = exists && !S_ISREG(info.st_mode);
  return "";
}

std::string OutputFile::Open() {
  const std::string named = "--" + option_ + " " + name_;
  if (file_ != nullptr)
    return "";
  if (stream_) {
    file_ = fopen(name_.c_str(), "we");
    if (file_ == nullptr)
      return named + ": " + strerror(errno);
    return "";
  }
  const size_t slash = target_.rfind('/');
  const std::string lead = "." + target_.substr(slash + 1) + ".trellane-";
  RemoveLeftBehind(target_.substr(0, slash + 1), lead, false);  // a killed run's
  std::string pattern = target_.substr(0, slash + 1) + lead + ProcessTag() + "XXXXXX";
  const SignalsHeld held;  // made and named for removal as one step
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0)
    return named + ": cannot make a file beside it: " + strerror(errno);
  temporary_ = pattern;
  slot_ = NameForRemoval(temporary_, false);
  // A file replaced keeps its owner where the tool may give it, and its
  // permissions (without set-ID bits, which a written file should not gain);
  // a new one has what a file made here would have.
  struct stat earlier;
  if (stat(target_.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode)) {
    if (fchown(fd, earlier.st_uid, earlier.st_gid) != 0 && fchown(fd, -1, earlier.st_gid) != 0) {
      // Not this user's to give: the file is the runner's, as any it makes.
    }
    fchmod(fd, earlier.st_mode & 0777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  file_ = fdopen(fd, "w");
  if (file_ == nullptr) {
    close(fd);
    unlink(temporary_.c_str());
    return named + ": " + strerror(errno);
  }
  return "";
}

OutputFile::~OutputFile() {
  if (file_ != nullptr && file_ != stdout)
    fclose(file_);
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    ForgetRemoval(slot_);
  }
}

bool OutputFile::Under(const struct stat& directory) const {
  for (const auto& [device, inode] : directories_) {
    if (device == directory.st_dev && inode == directory.st_ino)
      return true;
  }
  return false;
}

std::string OutputFile::Commit() {
  if (file_ == stdout)
    return FinishOut(file_, name_, false);
  FILE* file = file_;
  file_ = nullptr;
  if (temporary_.empty())
    return FinishOut(file, name_, true);
  const bool synced = fflush(file) == 0 && ferror(file) == 0 && fsync(fileno(file)) == 0;
  const int error = errno;
  if (fclose(file) != 0 || !synced)
    return "cannot write " + name_ + ": " + strerror(synced ? errno : error);
  if (rename(temporary_.c_str(), target_.c_str()) != 0)
    return "cannot put " + name_ + " in place: " + strerror(errno);
  ForgetRemoval(slot_);
  temporary_.clear();
  return "";
}

}  // namespace trellane_tool
