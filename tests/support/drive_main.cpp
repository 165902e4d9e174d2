// SPDX-License-Identifier: Apache-2.0
// Runs one library call in a process of its own, so that a test can run it
// under strace's fault injection or tracing, a file size limit or a kill.
// Prints the caller's buffer on the first line, then the events the call
// logged, then, with --uart, a group separator and what the call wrote to the
// UART.
//
//   trellane_drive [--buffer BYTES] [--uart LEVEL] [--file-size BYTES] [--fd0-free]
//                  [--device-paths] CALL ARGS...
//
// --buffer hands the call a buffer of exactly BYTES bytes filled with '#' and
// prints all of them as they are afterwards; without it the buffer holds
// "(untouched)" and only its text is printed. --uart sets gPrintLogLevel to
// LEVEL and gUartFd to a pipe; without it the UART is /dev/null at level 0.
// --file-size limits the files the call writes to BYTES bytes, so that a
// write past it comes back short; the drive sets it itself, so that a strace
// around it is not limited. --fd0-free closes descriptor 0 before the call, as
// a daemon's closed stdin leaves it, so that the call's first open gets it;
// a call that leaves it open makes the drive exit with status 4.
// --device-paths runs the call with no stand-in root, on the real /efs:
// only for a drive in a mount namespace of its own (device_paths.h).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bind_call.h"
#include "file_size_limit.h"
#include "log_capture.h"
#include "trellane.h"

namespace {

constexpr char kFill = '#';

int Usage() {
  fprintf(stderr,
          "usage: trellane_drive [--buffer BYTES] [--uart LEVEL] [--file-size BYTES] "
          "[--fd0-free] [--device-paths] CALL ARGS...\n%s",
          trellane_test::CallUsage().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  size_t buffer_bytes = 0;
  int uart_level = -1;
  rlim_t file_size = RLIM_INFINITY;
  bool fd0_free = false;
  bool device_paths = false;
  while (first + 1 < argc && strncmp(argv[first], "--", 2) == 0) {
    if (strcmp(argv[first], "--fd0-free") == 0) {
      fd0_free = true;
      ++first;
      continue;
    }
    if (strcmp(argv[first], "--device-paths") == 0) {
      device_paths = true;
      ++first;
      continue;
    }
    if (strcmp(argv[first], "--buffer") == 0) {
      buffer_bytes = strtoul(argv[first + 1], nullptr, 10);
    } else if (strcmp(argv[first], "--uart") == 0) {
      uart_level = atoi(argv[first + 1]);
    } else if (strcmp(argv[first], "--file-size") == 0) {
      file_size = strtoull(argv[first + 1], nullptr, 10);
    } else {
      return Usage();
    }
    first += 2;
  }

  // Exactly the size asked for, on the heap, so that AddressSanitizer builds
  // catch a write past the caller's buffer.
  const size_t bytes = buffer_bytes > 0 ? buffer_bytes : trellane_test::kCallBufferBytes;
  const std::unique_ptr<char[]> storage(new char[bytes]);
  char* buffer = storage.get();
  if (buffer_bytes > 0) {
    memset(buffer, kFill, bytes);
  } else {
    memset(buffer, 0, bytes);
    snprintf(buffer, bytes, "(untouched)");
  }
  const std::function<void()> call =
      trellane_test::BindCall(std::vector<std::string>(argv + first, argv + argc), buffer, bytes);
  if (!call)
    return Usage();
  // Without a sysroot the call would reach the machine's real /efs.
  const char* sysroot = getenv("TRELLANE_SYSROOT");
  if ((sysroot == nullptr || sysroot[0] == '\0') && !device_paths) {
    fprintf(stderr, "trellane_drive: TRELLANE_SYSROOT is not set\n");
    return 2;
  }

  int uart[2] = {-1, -1};
  if (uart_level >= 0) {
    if (pipe2(uart, O_NONBLOCK | O_CLOEXEC) != 0)
      return 3;
    gUartFd = uart[1];
    gPrintLogLevel = static_cast<unsigned int>(uart_level);
  } else {
    // LogPrintUart's lines go somewhere; at level 0 no library message reaches them.
    gUartFd = open("/dev/null", O_WRONLY);
  }

  trellane_test::LogCapture capture;
  if (file_size != RLIM_INFINITY)
    trellane_test::LimitFileSizeInChild(file_size);
  if (fd0_free)
    close(STDIN_FILENO);
  (void)!access(trellane_test::kCallBegins, F_OK);
  call();
  (void)!access(trellane_test::kCallEnds, F_OK);
  const bool fd0_left_open = fd0_free && fcntl(STDIN_FILENO, F_GETFD) != -1;
  const std::string events = trellane_test::EncodeEvents(capture.events());
  if (buffer_bytes > 0) {
    fwrite(buffer, 1, bytes, stdout);
  } else {
    fputs(buffer, stdout);
  }
  printf("\n%s", events.c_str());
  if (uart_level >= 0) {
    std::string written;
    char chunk[4096];
    ssize_t count;
    while ((count = read(uart[0], chunk, sizeof(chunk))) > 0)
      written.append(chunk, static_cast<size_t>(count));
    printf("%c", trellane_test::kUartSeparator);
    fwrite(written.data(), 1, written.size(), stdout);
  }
  if (fd0_left_open) {
    fprintf(stderr, "trellane_drive: the call left descriptor 0 open\n");
    return 4;
  }
  return 0;
}
