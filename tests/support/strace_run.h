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

// Runs trellane_drive with args under `strace -y -e trace=<syscalls>` and
// gives the calls it made, one line each as strace prints them, with every
// occurrence of `root` (the sysroot's host path) removed, so that paths read as
// the device's: `openat(AT_FDCWD, "/efs/FactoryApp", O_RDONLY|O_DIRECTORY) = 3</efs/FactoryApp>`.
std::vector<std::string> TraceDrive(const std::string& syscalls,
                                    const std::vector<std::string>& args,
                                    const std::string& root);

// The lines of TraceDrive that the call itself made: those between the
// drive's two markers around it.
std::vector<std::string> TraceCall(const std::string& syscalls,
                                   const std::vector<std::string>& args, const std::string& root);

}  // namespace trellane_test
