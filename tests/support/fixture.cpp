// SPDX-License-Identifier: Apache-2.0
#include "fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_size_limit.h"
#include "process.h"
#include "trellane.h"

namespace trellane_test {

// These globals outlive a test object, so they are reset both here and in the destructor.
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
        LimitFileSizeInChild(bytes);
        // The fork copies the lines captured so far; uncleared, they would be returned as op's
        // own.
        log_.Clear();
        op();
        const std::string events = EncodeEvents(log_.events());
        const bool sent =
            write(out_fd, events.data(), events.size()) == static_cast<ssize_t>(events.size());
        // _exit skips the destructors and exit handlers inherited from the parent; 3 marks events
        // that were not written whole.
        _exit(sent ? 0 : 3);
      },
      "the child with a file size limit");
  return DecodeEvents(encoded);
}

}  // namespace trellane_test
