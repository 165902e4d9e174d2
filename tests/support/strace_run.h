// Runs one library call in a process of its own (trellane_drive), under strace
// when asked, and hands back what the caller and the log would have seen.
#pragma once

#include <sys/resource.h>

#include <ostream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "device_root.h"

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

// Drive under `strace -e inject=<inject>`, failing the test unless the call
// ended normally. With `only` (host paths), strace traces, and so injects
// into, the calls on those files alone (-P), and `when=K` counts only those.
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
EfsTrace TraceOnEfs(const DeviceRoot& root, bool sound, const std::string& syscalls,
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
