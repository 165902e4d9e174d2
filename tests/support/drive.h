// SPDX-License-Identifier: Apache-2.0
// Runs one library call in a process of its own (trellane_drive, drive_main.cpp),
// under strace when asked, and hands back what the caller and the log would
// have seen. strace.h reads what strace recorded.
#pragma once

#include <sys/resource.h>

#include <string>
#include <vector>

#include "log_capture.h"

namespace trellane_test {

struct DriveOptions {
  // strace's own options (-e inject=..., -P ...) put after "strace -f -qq -o
  // trace_file"; none: the drive runs without strace.
  std::vector<std::string> strace;
  std::string trace_file = "/dev/null";
  // A caller's buffer of exactly this many bytes filled with kFill, handed back
  // whole; 0: a large buffer holding "(untouched)", handed back as its text.
  size_t buffer_bytes = 0;
  // 0 or more: the UART level, with a pipe as the UART, handed back in uart.
  int uart_level = -1;
  // Files the call writes may grow to at most this many bytes (SIGXFSZ ignored).
  rlim_t file_size_limit = RLIM_INFINITY;
  // The call runs with descriptor 0 closed, and the drive fails (status 4)
  // when the call leaves one open there.
  bool fd0_free = false;
};

struct DriveResult {
  std::string buffer;  // the caller's buffer or out afterwards, for setfullfdata the text
  std::vector<Event> events;
  std::string uart;  // the bytes written to the UART
  int status = 0;    // the wait status of the drive (or of strace, which dies as the drive did)
};

// Runs trellane_drive with args; the first names the call (trellane_drive's
// usage lists them). Judges nothing: the caller looks at status.
DriveResult Drive(const std::vector<std::string>& args, const DriveOptions& options);

}  // namespace trellane_test
