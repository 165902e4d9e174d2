// SPDX-License-Identifier: Apache-2.0
#include "privileges.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "process.h"

namespace trellane_test {
namespace {

// Uid 0 in the namespace is the developer; 1 to 65535 are subordinate ids.
constexpr const char* kUnshare[] = {"unshare", "--map-root-user", "--map-auto", "--"};
// Set to 0 to stay outside the namespace and see which tests skip.
constexpr char kUseNamespace[] = "TRELLANE_TEST_USERNS";

std::string gWhyNotUid0;

// Runs unshare with a program that does nothing; its first line of stderr
// when it cannot make the namespace.
bool NamespaceWorks(std::string* error) {
  int fds[2];
  if (pipe(fds) != 0)
    return false;
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    std::vector<const char*> argv(std::begin(kUnshare), std::end(kUnshare));
    argv.push_back("true");
    argv.push_back(nullptr);
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    fprintf(stderr, "cannot run unshare: %s\n", strerror(errno));
    _exit(127);
  }
  close(fds[1]);
  const std::string output = ReadAll(fds[0]);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  *error = output.substr(0, output.find('\n'));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void BecomeUid0(int argc, char** argv) {
  if (geteuid() == 0)
    return;
  const char* use = getenv(kUseNamespace);
  std::string error;
  if (use != nullptr && strcmp(use, "0") == 0) {
    error = std::string(kUseNamespace) + "=0";
  } else if (NamespaceWorks(&error)) {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length > 0) {
      self[length] = '\0';
      std::vector<char*> args;
      for (const char* word : kUnshare)
        args.push_back(const_cast<char*>(word));
      args.push_back(self);
      for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
      args.push_back(nullptr);
      execvp(args[0], args.data());
      error = std::string("exec unshare: ") + strerror(errno);
    }
  }
  const char* user = getenv("USER");
  gWhyNotUid0 = "not root, and no user namespace to be root in (" + error + "); give " +
                (user != nullptr ? user : "this user") +
                " subordinate ids (uidmap installed, usermod --add-subuids 100000-165535"
                " --add-subgids 100000-165535) or run as root";
}

const char* WhyNotUid0() {
  if (geteuid() == 0)
    return nullptr;
  // A main other than support/main.cpp never tried the namespace.
  return gWhyNotUid0.empty() ? "not root, and this binary's main makes no user namespace"
                             : gWhyNotUid0.c_str();
}

}  // namespace trellane_test
