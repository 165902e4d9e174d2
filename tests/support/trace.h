// strace's record of the calls a drive made on the NV files, read back: what
// each call named, asked for and got.
#pragma once

#include <string>
#include <vector>

#include "strace_run.h"
#include "device_root.h"

namespace trellane_test {

// On hosts the library's paths are resolved inside the root: openat2 on the
// root's descriptor, mkdirat in the parent's, and stat, chown and chmod on an
// O_PATH descriptor (openat2 with O_PATH among its flags; chmod through its
// link in /proc). Each such call is given the device path it is about.
struct Syscall {
  std::string name;       // as strace names it: openat, write, _llseek, chown32...
  std::string path;       // the device path the call names or its descriptor stands for; "" none
  std::string flags;      // openat's or openat2's flags, e.g. "O_RDWR|O_CREAT"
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

// strace's -P options that select the calls on the device paths `paths`,
// however the host's root resolution names them.
std::vector<std::string> TracePathOptions(const DeviceRoot& root,
                                          const std::vector<std::string>& paths);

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
TracedDrive DriveTraced(const DeviceRoot& root, const std::vector<std::string>& args,
                        const std::vector<std::string>& paths, DriveOptions options = {});

}  // namespace trellane_test
