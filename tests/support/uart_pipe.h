// A pipe whose write end the library gets as its UART.
#pragma once

#include <string>

namespace trellane_test {

class UartPipe {
 public:
  // Throws std::system_error when the pipe cannot be made.
  UartPipe();
  ~UartPipe();
  UartPipe(const UartPipe&) = delete;
  UartPipe& operator=(const UartPipe&) = delete;
  int write_fd() const { return fds_[1]; }
  // Everything written since the last call.
  std::string Drain();

 private:
  int fds_[2];
};

}  // namespace trellane_test
