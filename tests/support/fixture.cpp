#include "fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "process.h"
#include "trellane.h"

namespace trellane_test {

TrellaneTest::TrellaneTest() {
  gPrintLogLevel = 0;
  gUartFd = -1;
}

TrellaneTest::~TrellaneTest() {
  gPrintLogLevel = 0;
  gUartFd = -1;
}

std::vector<Event> TrellaneTest::RunWithFileSizeLimit(rlim_t bytes,
                                                      const std::function<void()>& op) {
  const std::string encoded = CollectFromChild(
      [&](int out_fd) {
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {bytes, bytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
          _exit(2);
        log_.Clear();
        op();
        const std::string events = EncodeEvents(log_.events());
        const bool sent =
            write(out_fd, events.data(), events.size()) == static_cast<ssize_t>(events.size());
        _exit(sent ? 0 : 3);
      },
      "the child with a file size limit");
  return DecodeEvents(encoded);
}

}  // namespace trellane_test
