// SPDX-License-Identifier: Apache-2.0
#include "device_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "process.h"

namespace trellane_test {
namespace {

// Exits 77 with why on out, the way the parent tells a refusal from a run.
[[noreturn]] void Refuse(int out, const std::string& what) {
  const std::string why = "\x01" + what + ": " + strerror(errno);
  (void)!write(out, why.data(), why.size());
  _exit(77);
}

// A new / at top: each entry of the machine's / bound there as it is (a link
// made again), but efs and system, which are root's.
void Populate(int out, const std::string& top, const DeviceRoot& root) {
  DIR* dir = opendir("/");
  if (dir == nullptr)
    Refuse(out, "opendir /");
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name == "efs" || name == "system")
      continue;
    const std::string from = "/" + name;
    const std::string to = top + from;
    struct stat info;
    if (lstat(from.c_str(), &info) != 0)
      continue;
    if (S_ISLNK(info.st_mode)) {
      char target[PATH_MAX];
      const ssize_t length = readlink(from.c_str(), target, sizeof(target) - 1);
      if (length < 0)
        Refuse(out, "readlink " + from);
      target[length] = '\0';
      if (symlink(target, to.c_str()) != 0)
        Refuse(out, "symlink " + to);
    } else if (S_ISDIR(info.st_mode)) {
      if (mkdir(to.c_str(), 0755) != 0 ||
          mount(from.c_str(), to.c_str(), "none", MS_BIND | MS_REC, nullptr) != 0)
        Refuse(out, "bind " + from);
    }
  }
  closedir(dir);
  for (const char* path : {"/efs", "/system", "/system/csc"}) {
    if (mkdir((top + path).c_str(), 0755) != 0)
      Refuse(out, std::string("mkdir ") + path);
  }
  for (const char* path : {"/efs", "/system/csc"}) {
    const std::string from = root.Host(path);
    mkdir(root.Host("/system").c_str(), 0755);
    mkdir(from.c_str(), 0755);
    if (mount(from.c_str(), (top + path).c_str(), "none", MS_BIND, nullptr) != 0)
      Refuse(out, std::string("bind ") + path);
  }
}

}  // namespace

std::string OnDevicePaths(const DeviceRoot& root, const std::function<void(int out_fd)>& body,
                          std::string* why) {
  std::string top = root.host_dir() + ".top";
  if (mkdir(top.c_str(), 0755) != 0) {
    *why = "mkdir " + top + ": " + strerror(errno);
    return "";
  }
  const ChildOutput child = RunChild([&](int out) {
    if (unshare(CLONE_NEWNS) != 0)
      Refuse(out, "no mount namespace");
    // The kernel ignores a bind's and a propagation change's type; valgrind
    // wants one to read.
    if (mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0)
      Refuse(out, "mounts not made private");
    // The new / is a tmpfs of the namespace: nothing made on it reaches the disk.
    if (mount("trellane", top.c_str(), "tmpfs", 0, "mode=0755") != 0)
      Refuse(out, "tmpfs on " + top);
    Populate(out, top, root);
    if (chroot(top.c_str()) != 0 || chdir("/") != 0)
      Refuse(out, "chroot " + top);
    unsetenv("TRELLANE_SYSROOT");
    body(out);
  });
  rmdir(top.c_str());
  if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == 77 && !child.output.empty() &&
      child.output[0] == '\x01') {
    *why = "no device paths of its own: " + child.output.substr(1);
    return "";
  }
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
      << "the child on the device paths ended with wait status " << child.status;
  return child.output;
}

}  // namespace trellane_test
