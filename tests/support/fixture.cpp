#include "fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "process.h"
#include "trellane.h"

namespace trellane_test {

UartPipe::UartPipe() {
  if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0)
    ADD_FAILURE() << "pipe: " << strerror(errno);
  gUartFd = fds_[1];
}

UartPipe::~UartPipe() {
  gUartFd = -1;
  close(fds_[0]);
  close(fds_[1]);
}

std::string UartPipe::Drain() {
  std::string bytes;
  char chunk[4096];
  ssize_t count;
  while ((count = read(fds_[0], chunk, sizeof(chunk))) > 0)
    bytes.append(chunk, count);
  return bytes;
}

TrellaneTest::TrellaneTest() {
  gPrintLogLevel = 0;
  gUartFd = -1;
}

TrellaneTest::~TrellaneTest() {
  gPrintLogLevel = 0;
  gUartFd = -1;
}

std::string TrellaneTest::DefaultRecord() {
  std::string record;
  char entry[8];
  for (int item = 1; item <= 90; ++item) {
    snprintf(entry, sizeof(entry), "%02dN", item);
    record += entry;
  }
  return record;
}

std::vector<Event> TrellaneTest::RunWithFileSizeLimit(rlim_t bytes,
                                                      const std::function<void()>& op) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
      _exit(2);
    log_.Clear();
    op();
    const std::string encoded = EncodeEvents(log_.events());
    const bool sent =
        write(fds[1], encoded.data(), encoded.size()) == static_cast<ssize_t>(encoded.size());
    _exit(sent ? 0 : 3);
  }
  close(fds[1]);
  const std::string encoded = ReadAll(fds[0]);
  close(fds[0]);
  ExitedCleanly(child, "the child");
  return DecodeEvents(encoded);
}

}  // namespace trellane_test
