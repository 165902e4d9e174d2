#pragma once

#include <string>
#include <vector>

#include "log_capture.h"

namespace trellane_test {

struct DriveResult {
  std::string buffer;  // the caller's buffer after the call
  std::vector<Event> events;
};

// Runs trellane_drive with args under `strace -e inject=<inject>`. The first
// argument names the call (trellane_drive's usage lists them); buffer is the
// caller's buffer or out afterwards, for setfullfdata the text.
// With `only` (host paths), strace traces, and so injects into, the calls on
// those files alone (-P), and `when=K` counts only those.
DriveResult DriveUnderStrace(const std::string& inject, const std::vector<std::string>& args,
                             const std::vector<std::string>& only = {});

}  // namespace trellane_test
