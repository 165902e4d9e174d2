// SPDX-License-Identifier: Apache-2.0
// Several library calls in one process, with the stand-in root renamed away
// between the first and the others and a fresh folder put at its path:
//
//   held_root_drive
//
// with TRELLANE_SYSROOT naming the root. Prints what each call handed back,
// one a line, then "held <fd> <flags>" for the descriptor that names the
// renamed root afterwards (flags in octal, as /proc/self/fdinfo gives them).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "trellane.h"

namespace {

int Fail(const char* what, const std::string& path) {
  perror((std::string("held_root_drive: ") + what + " " + path).c_str());
  return 2;
}

// The process's descriptor on dir and its flags, "none" when there is none.
std::string Held(const std::string& dir) {
  for (int fd = 0; fd < 1024; ++fd) {
    char link[64];
    char target[4096];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof(target) - 1);
    if (length < 0 || dir.compare(0, std::string::npos, target, length) != 0)
      continue;
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string word;
    std::string flags;
    while (info >> word) {
      if (word == "flags:")
        info >> flags;
    }
    return std::to_string(fd) + " " + flags;
  }
  return "none";
}

}  // namespace

int main() {
  const char* root = getenv("TRELLANE_SYSROOT");
  if (root == nullptr || root[0] == '\0') {
    fprintf(stderr, "held_root_drive: TRELLANE_SYSROOT is not set\n");
    return 2;
  }
  const std::string path = root;
  const std::string moved = path + ".moved";

  // A read that makes nothing: the maker's stand-in is first called later.
  char code[8] = "";
  GetText("/efs/imei/mps_code.dat", 3, code);
  printf("%s\n", code);

  if (rename(path.c_str(), moved.c_str()) != 0)
    return Fail("rename", path);
  if (mkdir(path.c_str(), 0755) != 0 || mkdir((path + "/efs").c_str(), 0755) != 0)
    return Fail("mkdir", path);
  const int marker = open((path + "/efs/marker").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (marker < 0 || write(marker, "FRESH", 5) != 5 || close(marker) != 0)
    return Fail("write", path + "/efs/marker");

  char text[] = "p";
  char out[TRELLANE_RESULT_SIZE] = "";
  SetTestNV(12, text, out);
  printf("%s\n", out);
  char history[TRELLANE_HIST_NV_SIZE] = "";
  GetFullHistNv(history);
  printf("%s\n", history);
  printf("held %s\n", Held(moved).c_str());
  return 0;
}
