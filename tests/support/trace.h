// strace's record of the calls a drive made on the NV files, read back: what
// each call named, asked for and got.
#pragma once

#include <string>
#include <vector>

#include "strace_run.h"
#include "sysroot.h"

namespace trellane_test {

struct Syscall {
  std::string name;       // as strace names it: openat, write, _llseek, chown32...
  std::string path;       // the device path the call names or its descriptor stands for; "" none
  std::string flags;      // openat's flags, e.g. "O_RDWR|O_CREAT"
  std::string data;       // the bytes a write handed over
  long long fd = -1;      // the descriptor a close, read, write... names; openat's result
  long long offset = -1;  // the position an lseek or _llseek reached
  long long result = 0;   // -1 for an error
  bool killed = false;    // the call never ran: the process was killed at it
  bool injected = false;  // strace made its result
};

// The strace options that make a record ParseTrace reads: descriptors shown
// with their paths, every string whole and in hex.
std::vector<std::string> TraceOptions();

// Every file and directory the library keeps, and the sales code it reads.
std::vector<std::string> NvPaths();

// The calls in a record written with TraceOptions; host paths under root are
// given as device paths.
std::vector<Syscall> ParseTrace(const std::string& record, const std::string& root);

struct TracedDrive {
  DriveResult result;
  std::vector<Syscall> calls;  // on the paths traced, in order
};

// Drive under strace with options (its strace options come after the
// trace's own), tracing the calls on the device paths `paths` alone (-P), so
// that the record, an injection and its `when=K` count only those.
TracedDrive DriveTraced(const TempSysroot& root, const std::vector<std::string>& args,
                        const std::vector<std::string>& paths, DriveOptions options = {});

}  // namespace trellane_test
