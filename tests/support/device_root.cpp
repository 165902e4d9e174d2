// SPDX-License-Identifier: Apache-2.0
#include "device_root.h"

#include <fcntl.h>
#include <ftw.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "host_sysroot.h"

namespace trellane_test {
namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  if (remove(path) == 0)
    return 0;
  if (errno != EBUSY)
    return -1;
  // A host node bound onto a file of the root comes off first.
  umount2(path, MNT_DETACH);
  return remove(path);
}

// Why a device node asked for could not be made; empty while none failed.
std::string gWhyNoFullDevice;

// The mount namespace of this process alone, made at the first call: a host
// node bound into a root is seen by the test and its children, nobody else.
// Empty when made, else why it cannot be.
const std::string& PrivateMounts() {
  static const std::string why = [] {
    if (unshare(CLONE_NEWNS) != 0)
      return std::string("no mount namespace of its own: ") + strerror(errno);
    if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0)
      return std::string("mounts not made private: ") + strerror(errno);
    return std::string();
  }();
  return why;
}

// A setup step that fails ends the test, the fuzz input or the soak at once:
// whatever followed would run on a root other than the one meant.
void Check(bool ok, const char* what, const std::string& path) {
  if (!ok)
    throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path);
}

}  // namespace

DeviceRoot::DeviceRoot(const char* parent) {
  if (parent == nullptr || *parent == '\0')
    parent = getenv("TMPDIR");
  std::string pattern = std::string(parent && *parent ? parent : "/tmp") + "/trellane-XXXXXX";
  Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp", pattern);
  host_dir_ = pattern;
  setenv(trellane_host::kSysrootVariable, host_dir_.c_str(), 1);
  MakeDir("/efs");
}

DeviceRoot::~DeviceRoot() {
  unsetenv(trellane_host::kSysrootVariable);
  nftw(host_dir_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void DeviceRoot::Empty() const {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(host_dir_)) {
    std::filesystem::remove_all(entry.path(), error);
    Check(!error, "remove", entry.path().string());
  }
  MakeDir("/efs");
}

std::string DeviceRoot::Host(std::string_view device_path) const {
  return host_dir_ + std::string(device_path);
}

void DeviceRoot::Write(std::string_view path, std::string_view bytes) const {
  const std::string host = Host(path);
  for (size_t slash = host.find('/', host_dir_.size() + 1); slash != std::string::npos;
       slash = host.find('/', slash + 1)) {
    mkdir(host.substr(0, slash).c_str(), 0755);
  }
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(static_cast<bool>(out), "write", host);
}

void DeviceRoot::MakeDir(std::string_view path) const {
  Check(mkdir(Host(path).c_str(), 0755) == 0, "mkdir", Host(path));
}

void DeviceRoot::Symlink(std::string_view target, std::string_view path) const {
  Check(symlink(std::string(target).c_str(), Host(path).c_str()) == 0, "symlink", Host(path));
}

void DeviceRoot::MakeFifo(std::string_view path) const {
  Check(mkfifo(Host(path).c_str(), 0644) == 0, "mkfifo", Host(path));
}

void DeviceRoot::MakeFullDevice(std::string_view path) const {
  const std::string host = Host(path);
  for (size_t slash = host.find('/', host_dir_.size() + 1); slash != std::string::npos;
       slash = host.find('/', slash + 1)) {
    mkdir(host.substr(0, slash).c_str(), 0755);
  }
  if (mknod(host.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0)
    return;
  // A user namespace makes no node (EPERM); the host's own bound onto a file
  // of the root is the same device.
  Check(errno == EPERM, "mknod", host);
  if (!PrivateMounts().empty()) {
    gWhyNoFullDevice = "cannot make /dev/full in a root: mknod is refused (" +
                       std::string(strerror(EPERM)) + "), and the host's cannot be bound there (" +
                       PrivateMounts() + ")";
    return;
  }
  const int file = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  Check(file >= 0, "create", host);
  close(file);
  Check(mount("/dev/full", host.c_str(), "none", MS_BIND, nullptr) == 0, "bind /dev/full on", host);
}

std::string DeviceRoot::MountFilesystemOf(size_t bytes) const {
  if (!PrivateMounts().empty())
    return PrivateMounts();
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (mount("trellane", host_dir_.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return "cannot mount a tmpfs on " + host_dir_ + ": " + strerror(errno);
  return "";
}

const char* WhyNoFullDevice() {
  return gWhyNoFullDevice.empty() ? nullptr : gWhyNoFullDevice.c_str();
}

void DeviceRoot::Remove(std::string_view path) const {
  Check(remove(Host(path).c_str()) == 0, "remove", Host(path));
}

std::optional<std::string> DeviceRoot::Read(std::string_view path) const {
  std::ifstream in(Host(path), std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool DeviceRoot::Exists(std::string_view path) const {
  return Stat(path).st_mode != 0;
}

struct stat DeviceRoot::Stat(std::string_view path) const {
  struct stat info = {};
  if (lstat(Host(path).c_str(), &info) != 0)
    info.st_mode = 0;
  return info;
}

std::map<std::string, std::string> DeviceRoot::Snapshot(bool with_access) const {
  return SnapshotOf(host_dir_, with_access);
}

std::map<std::string, std::string> SnapshotOf(const std::string& dir, bool with_access) {
  std::map<std::string, std::string> tree;
  // Links, FIFOs and device nodes as what they are: read, they would be followed or block.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string host = entry.path().string();
    std::string& shown = tree[host.substr(dir.size())];
    if (with_access) {
      struct stat info = {};
      lstat(host.c_str(), &info);
      char access[48];
      snprintf(access, sizeof(access), "%04o %u:%u ", info.st_mode & 07777,
               static_cast<unsigned>(info.st_uid), static_cast<unsigned>(info.st_gid));
      shown = access;
    }
    if (entry.is_symlink()) {
      shown += "(symlink to " + std::filesystem::read_symlink(entry.path()).string() + ")";
    } else if (entry.is_directory()) {
      shown += "(dir)";
    } else if (entry.is_regular_file()) {
      std::ifstream in(host, std::ios::binary);
      std::ostringstream bytes;
      if (in)
        bytes << in.rdbuf();
      shown += in ? Printable(bytes.str()) : "(unreadable)";
    } else {
      shown += "(special)";
    }
  }
  return tree;
}

std::string Printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[5];
      snprintf(hex, sizeof(hex), "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace trellane_test
