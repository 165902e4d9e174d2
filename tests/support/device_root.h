// SPDX-License-Identifier: Apache-2.0
// The device root: a self-deleting temporary directory that the library sees
// as "/" (TRELLANE_SYSROOT). "root" in the tests means this; uid 0 is
// privileges.h's.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace trellane_test {

class DeviceRoot {
 public:
  // Makes the root and its /efs under parent (by default $TMPDIR, else /tmp),
  // and points TRELLANE_SYSROOT at it.
  explicit DeviceRoot(const char* parent = nullptr);
  ~DeviceRoot();
  DeviceRoot(const DeviceRoot&) = delete;
  DeviceRoot& operator=(const DeviceRoot&) = delete;

  // Takes the root back to its state when made: /efs alone. Cheaper than a
  // new root, and without the setenv that leaves its old string allocated.
  void Empty() const;

  // The directory on the host that stands for the device's "/".
  const std::string& host_dir() const { return host_dir_; }
  // The host path of a device path.
  std::string Host(std::string_view device_path) const;

  // Setup; each throws std::system_error on an OS error. Write makes parent directories.
  void Write(std::string_view path, std::string_view bytes) const;
  void MakeDir(std::string_view path) const;
  void Symlink(std::string_view target, std::string_view path) const;
  void MakeFifo(std::string_view path) const;
  // The OS's full device (character device 1, 7: writes fail with ENOSPC) at
  // path, its parents made: links inside the root reach no host device. Made
  // with mknod where it may be (uid 0 with CAP_MKNOD); in a user namespace,
  // which makes no node, the host's /dev/full is bound onto a file at path in
  // a mount namespace of the process's own. When neither can be had
  // nothing is made, and TRELLANE_REQUIRE_FULL_DEVICE after the setup skips
  // the test saying why.
  void MakeFullDevice(std::string_view path) const;
  // A tmpfs of `bytes` mounted on the root's own directory, in the process's
  // mount namespace of its own, so that a write there fails with ENOSPC once
  // it is full while every other directory has room; what was in the
  // directory is hidden under it. Empty when mounted, else why it cannot be.
  std::string MountFilesystemOf(size_t bytes) const;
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
  std::string host_dir_;
};

// DeviceRoot::Snapshot of any host directory: every path under dir (as "/a/b")
// with its bytes, a link's target or "(dir)", and with_access its mode and owner.
std::map<std::string, std::string> SnapshotOf(const std::string& dir, bool with_access);

// Why a MakeFullDevice of this process made nothing, or nullptr when none failed.
const char* WhyNoFullDevice();

// A file's bytes for failure messages: printable characters as they are, others as \xNN.
std::string Printable(std::string_view bytes);

}  // namespace trellane_test

#define TRELLANE_REQUIRE_FULL_DEVICE()                        \
  do {                                                        \
    if (const char* why = ::trellane_test::WhyNoFullDevice()) \
      GTEST_SKIP() << why;                                    \
  } while (0)
