#include "process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace trellane_test {

std::string ReadAll(int fd) {
  std::string bytes;
  char chunk[4096];
  ssize_t count;
  while ((count = read(fd, chunk, sizeof(chunk))) > 0)
    bytes.append(chunk, count);
  return bytes;
}

ChildOutput RunChild(const std::function<void(int out_fd)>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return {{}, -1};
  }
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    body(fds[1]);
    _exit(126);
  }
  close(fds[1]);
  ChildOutput result = {ReadAll(fds[0]), 0};
  close(fds[0]);
  waitpid(child, &result.status, 0);
  return result;
}

void LimitFileSizeInChild(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  const struct rlimit limit = {bytes, bytes};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
    _exit(125);
}

std::string CollectFromChild(const std::function<void(int out_fd)>& body, const std::string& what) {
  const ChildOutput child = RunChild(body);
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
      << what << " ended with wait status " << child.status;
  return child.output;
}

}  // namespace trellane_test
