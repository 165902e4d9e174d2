#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "sysroot.h"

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
// `options` go to strace as well (`-X verbose` prints flags as numbers too).
std::vector<std::string> TraceDrive(const std::string& syscalls,
                                    const std::vector<std::string>& args, const std::string& root,
                                    const std::vector<std::string>& options = {});

// A traced call on a device with /efs/imei and a sales code "ABC": with
// `sound`, also the default Test NV, a History NV of 05P, the Fdata N0NN and the
// MPS code ABC; else nothing more. `text` is the trace for failure messages.
struct EfsTrace {
  std::vector<std::string> calls;
  std::string text;
};
EfsTrace TraceOnEfs(const TempSysroot& root, bool sound, const std::string& syscalls,
                    const std::vector<std::string>& args,
                    const std::vector<std::string>& options = {});

// One row of a table of traced calls: what TraceOnEfs runs, and what the test
// expects to read from the trace.
struct TracedCase {
  const char* name;
  std::vector<std::string> call;  // trellane_drive's arguments
  bool sound;
  std::vector<std::string> expected;
  friend void PrintTo(const TracedCase& c, std::ostream* out) { *out << c.name; }
};

// The lines of TraceDrive that the call itself made: those between the
// drive's two markers around it.
std::vector<std::string> TraceCall(const std::string& syscalls,
                                   const std::vector<std::string>& args, const std::string& root);

}  // namespace trellane_test
