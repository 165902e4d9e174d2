// SPDX-License-Identifier: Apache-2.0
// strace around a drive (drive.h), and what it recorded read back: as the
// lines strace printed, with the device root's host directory taken out, or
// parsed into what each call named, asked for and got.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "device_root.h"
#include "drive.h"

namespace trellane_test {

// Every file and directory the library keeps, and the sales code it reads.
std::vector<std::string> NvPaths();

// strace's -P options that select the calls on the device paths `paths`,
// however the host's root resolution names them.
std::vector<std::string> TracePathOptions(const DeviceRoot& root,
                                          const std::vector<std::string>& paths);

// Drive under `strace -e inject=<inject>`, failing the test unless the call
// ended normally. With `only` (host paths), strace traces, and so injects
// into, the calls on those files alone (-P), and `when=K` counts only those.
DriveResult DriveUnderStrace(const std::string& inject, const std::vector<std::string>& args,
                             const std::vector<std::string>& only = {});

// ---- The record as lines.

// Runs trellane_drive with args under `strace -y -e trace=<syscalls>` and
// gives the calls it made, one line each as strace prints them, with every
// occurrence of host_dir (the device root's) removed, so that paths read as
// the device's: `openat(AT_FDCWD, "/efs/FactoryApp", O_RDONLY|O_DIRECTORY) = 3</efs/FactoryApp>`.
// `options` go to strace as well (`-X verbose` prints flags as numbers too).
std::vector<std::string> TraceDrive(const std::string& syscalls,
                                    const std::vector<std::string>& args,
                                    const std::string& host_dir,
                                    const std::vector<std::string>& options = {});

// The lines of TraceDrive that the call itself made: those between the
// drive's two markers around it.
std::vector<std::string> TraceCall(const std::string& syscalls,
                                   const std::vector<std::string>& args,
                                   const std::string& host_dir);

// A traced call on a device laid out as TracedState(sound) (device_state.h).
// `text` is the trace for failure messages.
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

// ---- The record parsed.

// On hosts the library's paths are resolved inside the root: openat2 on the
// root's descriptor, mkdirat in the parent's, and stat, chown and chmod on an
// O_PATH descriptor (openat2 with O_PATH among its flags; chmod through its
// link in /proc). Each such call is given the device path it is about.
struct Syscall {
  std::string name;       // as strace names it: openat, write, _llseek, chown32...
  std::string path;       // the device path the call names or its descriptor stands for; "" none
  std::string flags;      // openat's or openat2's flags, e.g. "O_RDWR|O_CREAT"
  std::string data;       // the bytes a write handed over
  std::string to;         // the device path a rename gave the file
  long long fd = -1;      // the descriptor a close, read, write... names; openat's result
  long long offset = -1;  // the position an lseek or _llseek reached
  long long result = 0;   // -1 for an error
  bool killed = false;    // the call never ran: the process was killed at it
  bool injected = false;  // strace made its result
};

// The strace options that make a record ParseTrace reads: descriptors shown
// with their paths, every string whole and in hex.
std::vector<std::string> TraceOptions();

// The calls in a record written with TraceOptions; host paths under host_dir
// are given as device paths.
std::vector<Syscall> ParseTrace(const std::string& record, const std::string& host_dir);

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
