// On hosts the device is a directory: named by --root or $TRELLANE_SYSROOT,
// else a default one in the user's state directory.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli.h"
#include "device_paths.h"
#include "device_root.h"
#include "host_sysroot.h"

namespace trellane_tool {
namespace {

// What a fresh device has before the library first runs.
constexpr const char* kDeviceDirs[] = {"/efs", "/efs/imei", "/system", "/system/csc"};

// Takes the first of XDG_STATE_HOME, HOME, the user's password entry and "/" that can serve. A
// relative XDG_STATE_HOME is passed over, as it would move with the working directory.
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

// Makes path and its missing parents, shortest first: "/a/b" gives "/a", then "/a/b". The search
// starts at 1 so that the leading slash makes no empty prefix, and the pass that finds no further
// slash takes the whole path. An entry that exists passes whatever its kind.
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

bool WriteExampleSalesCode(const std::string& root, UsageError* refusal) {
  const std::string path = root + kSalesCodePath;
  // The "x" makes the open fail on an existing file, so a sales code already there is kept and
  // counts as done.
  FILE* file = fopen(path.c_str(), "wxe");
  if (file == nullptr && errno == EEXIST)
    return true;
  const bool written = file != nullptr && fputs(kExampleSalesCode, file) >= 0;
  // Kept because fclose may change errno. fclose stands first in the test below so that the file
  // is closed even after a failed write, and because buffered bytes may fail only there.
  const int error = errno;
  if ((file != nullptr && fclose(file) != 0) || !written) {
    refusal->message = "cannot make " + path + ": " + strerror(written ? errno : error);
    return false;
  }
  return true;
}

// Makes the default root when it is missing and says so once.
bool MakeDefaultRoot(std::string* root, UsageError* refusal) {
  *root = DefaultRoot();
  struct stat info;
  // Asked before the loop, since MakeDirs makes the root itself. Later runs restore missing
  // directories but leave the sales code alone and print nothing.
  const bool fresh = stat(root->c_str(), &info) != 0;
  for (const char* dir : kDeviceDirs) {
    if (!MakeDirs(*root + dir, refusal))
      return false;
  }
  if (fresh && !WriteExampleSalesCode(*root, refusal))
    return false;
  if (fresh)
    fprintf(stderr, "trellane: made the device root %s\n", root->c_str());
  return true;
}

}  // namespace

const char* const kRootOption = "root";

// A --root wins even when empty, and is then refused; an empty variable counts as unset. Only the
// default root is ever made, so a named one has to exist.
bool SelectDeviceRoot(const std::optional<std::string>& named, UsageError* refusal) {
  const char* from_env = getenv(trellane_host::kSysrootVariable);
  std::string what;
  std::string root;
  if (named.has_value()) {
    what = "--root";
    root = *named;
  } else if (from_env != nullptr && from_env[0] != '\0') {
    what = trellane_host::kSysrootVariable;
    root = from_env;
  } else {
    what = "the default device root";
    if (!MakeDefaultRoot(&root, refusal))
      return false;
  }
  char resolved[PATH_MAX];
  if (root.empty() || realpath(root.c_str(), resolved) == nullptr) {
    refusal->message = what + ": " + root + ": " + (root.empty() ? "empty" : strerror(errno));
    return false;
  }
  struct stat info;
  if (stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) {
    refusal->message = what + ": " + root + ": not a directory";
    return false;
  }
  // Set before the loop because FitsUnderRoot is given the device path alone. A refusal unsets it
  // again, so no rejected root stays selected.
  setenv(trellane_host::kSysrootVariable, resolved, 1);
  for (const char* path : kLibraryPaths) {
    if (!FitsUnderRoot(path)) {
      unsetenv(trellane_host::kSysrootVariable);
      refusal->message = what + ": " + resolved + ": too long: the library's paths under it " +
                         "would not fit in " + std::to_string(PATH_MAX) + " bytes";
      return false;
    }
  }
  return true;
}

bool FitsUnderRoot(const std::string& device_path) {
  // The namespace is needed: without it the call would find this very function and recurse.
  return trellane_host::FitsUnderRoot(device_path.c_str());
}

std::string RootHelp() {
  // DefaultRoot only composes the path, so asking for help makes no directory.
  return "Device root: on this host every device path is taken under a directory that\n"
         "stands for the device's /: --root DIR, else $TRELLANE_SYSROOT, else\n"
         "  " +
         DefaultRoot() +
         "\n"
         "made on first use with efs/, efs/imei/ and system/csc/sales_code.dat holding\n"
         "the example sales code XAA, from which the MPS code is restored. Every path is\n"
         "resolved inside it as in a chroot: symbolic links are followed, but an\n"
         "absolute target starts at the root and \"..\" stops there, so no file outside\n"
         "the root is read or changed.\n";
}

}  // namespace trellane_tool
