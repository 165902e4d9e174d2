// SPDX-License-Identifier: Apache-2.0
// A pipe whose write end the library gets as its UART.
#pragma once

#include <array>
#include <string>

#include "store/unique_fd.h"

namespace trellane_test {

class UartPipe {
 public:
  // Throws std::system_error when the pipe cannot be made.
  UartPipe();
  ~UartPipe();
  UartPipe(const UartPipe&) = delete;
  UartPipe& operator=(const UartPipe&) = delete;
  int write_fd() const { return write_end_.get(); }
  // Everything written since the last call.
  std::string Drain();

 private:
  explicit UartPipe(const std::array<int, 2>& ends);

  // Closed in the opposite order: the read end first.
  trellane::store::UniqueFd write_end_;
  trellane::store::UniqueFd read_end_;
};

}  // namespace trellane_test
