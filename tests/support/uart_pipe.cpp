// SPDX-License-Identifier: Apache-2.0
#include "uart_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "trellane.h"

namespace trellane_test {

namespace {

std::array<int, 2> MakePipe() {
  std::array<int, 2> ends;
  // Drain relies on O_NONBLOCK: the write end stays open here, so a blocking read of the emptied
  // pipe would wait forever.
  if (pipe2(ends.data(), O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe for the UART");
  return ends;
}

}  // namespace

UartPipe::UartPipe() : UartPipe(MakePipe()) {}

UartPipe::UartPipe(const std::array<int, 2>& ends) : write_end_(ends[1]), read_end_(ends[0]) {
  gUartFd = write_end_.get();
}

// Runs before the members close their descriptors, so gUartFd never names a closed one.
UartPipe::~UartPipe() {
  gUartFd = -1;
}

std::string UartPipe::Drain() {
  std::string bytes;
  char chunk[4096];
  ssize_t count;
  // An empty pipe gives -1, which ends the loop.
  while ((count = read(read_end_.get(), chunk, sizeof(chunk))) > 0)
    bytes.append(chunk, count);
  return bytes;
}

}  // namespace trellane_test
