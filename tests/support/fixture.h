// SPDX-License-Identifier: Apache-2.0
// The ground every test stands on: a fresh device root, the log captured, the
// library's globals at their load-time values.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_root.h"
#include "log_capture.h"
#include "nv.h"
#include "privileges.h"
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

  DeviceRoot root_;
  LogCapture log_;
};

}  // namespace trellane_test

// Before a call that may make /efs/FactoryApp, missing in a directory /efs:
// the library chowns it to 1000:1000, which needs uid 0.
#define TRELLANE_REQUIRE_UID0_TO_MAKE_FACTORY_DIR()                        \
  do {                                                                     \
    if (!root_.Exists(kFactoryDir) && S_ISDIR(root_.Stat("/efs").st_mode)) \
      TRELLANE_REQUIRE_UID0();                                             \
  } while (0)
