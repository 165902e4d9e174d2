// The ground every test stands on: a fresh sysroot, the log captured, the
// library's globals at their load-time values.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "sysroot.h"
#include "uart_pipe.h"

namespace trellane_test {

class TrellaneTest : public ::testing::Test {
 protected:
  TrellaneTest();
  ~TrellaneTest() override;

  std::vector<Event> events() const { return log_.events(); }

  // Runs op in a forked child whose files may grow to at most `bytes` bytes,
  // with SIGXFSZ ignored so that a write past the limit comes back short.
  // Returns the events the child logged.
  std::vector<Event> RunWithFileSizeLimit(rlim_t bytes, const std::function<void()>& op);

  TempSysroot root_;
  LogCapture log_;
};

}  // namespace trellane_test
