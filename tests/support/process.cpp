#include "process.h"

#include <sys/wait.h>
#include <unistd.h>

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

bool ExitedCleanly(pid_t child, const std::string& what) {
  int status = 0;
  waitpid(child, &status, 0);
  const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(clean) << what << " ended with wait status " << status;
  return clean;
}

}  // namespace trellane_test
