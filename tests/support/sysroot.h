// A self-deleting temporary sysroot that the library sees as "/".
#pragma once

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace trellane_test {

class TempSysroot {
 public:
  // Makes the root and its /efs under parent (by default $TMPDIR, else /tmp),
  // and points TRELLANE_SYSROOT at it.
  explicit TempSysroot(const char* parent = nullptr);
  ~TempSysroot();
  TempSysroot(const TempSysroot&) = delete;
  TempSysroot& operator=(const TempSysroot&) = delete;

  // Takes the root back to its state when made: /efs alone. Cheaper than a
  // new root, and without the setenv that leaves its old string allocated.
  void Empty() const;

  const std::string& root() const { return root_; }
  // The host path of a device path.
  std::string Host(std::string_view device_path) const;

  // Setup; each throws std::system_error on an OS error. Write makes parent directories.
  void Write(std::string_view path, std::string_view bytes) const;
  void MakeDir(std::string_view path) const;
  void Symlink(std::string_view target, std::string_view path) const;
  void MakeFifo(std::string_view path) const;
  // The OS's full device (character device 1, 7: writes fail with ENOSPC) at
  // path, its parents made: links inside the root reach no host device. Needs
  // real root (CAP_MKNOD), which a user namespace does not give.
  void MakeFullDevice(std::string_view path) const;
  void Remove(std::string_view path) const;

  // The file's bytes, or nothing when it cannot be read.
  std::optional<std::string> Read(std::string_view path) const;
  bool Exists(std::string_view path) const;
  // lstat of the path; st_mode 0 when it does not exist.
  struct stat Stat(std::string_view path) const;
  // Every path under the root with its bytes ("(dir)" for a directory, a
  // link's target, "(special)" for a FIFO or node), to show that a call
  // created or changed nothing; with_access puts the mode and owner before
  // each ("0775 1000:1001 05P").
  std::map<std::string, std::string> Snapshot(bool with_access = false) const;

 private:
  std::string root_;
};

// TempSysroot::Snapshot of any directory: every path under dir (as "/a/b")
// with its bytes, a link's target or "(dir)", and with_access its mode and owner.
std::map<std::string, std::string> SnapshotOf(const std::string& dir, bool with_access);

// A file's bytes for failure messages: printable characters as they are, others as \xNN.
std::string Printable(std::string_view bytes);

}  // namespace trellane_test
