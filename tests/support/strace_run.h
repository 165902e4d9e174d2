#pragma once

#include <string>
#include <vector>

#include "log_capture.h"

namespace trellane_test {

struct DriveResult {
  std::string buffer;  // the caller's buffer or out afterwards
  std::vector<Event> events;
};

// Runs trellane_drive with args under `strace -e inject=<inject>`. The first
// argument names the call (trellane_drive's usage lists them); buffer is the
// caller's buffer or out afterwards, for setfullfdata the text.
DriveResult DriveUnderStrace(const std::string& inject, const std::vector<std::string>& args);

struct TracedCall {
  DriveResult result;
  // strace's lines (with descriptors shown as their paths, -y) for the
  // file and descriptor syscalls that the call itself made, in order.
  std::vector<std::string> syscalls;
};

// Runs trellane_drive with args under strace, tracing file and descriptor syscalls.
TracedCall TraceCall(const std::vector<std::string>& args);

}  // namespace trellane_test
