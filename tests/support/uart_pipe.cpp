#include "uart_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "trellane.h"

namespace trellane_test {

UartPipe::UartPipe() {
  if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe for the UART");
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

}  // namespace trellane_test
