// SPDX-License-Identifier: Apache-2.0
// Where the device's paths lead. On hosts the library places every path under
// a directory that stands for the device's "/"; on the device they are real.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli.h"
#include "notices.h"

namespace trellane_tool {

// The long option that names the root, or nullptr where there is none.
extern const char* const kRootOption;

// Points the library at the device root: the one named by the option, else by
// $TRELLANE_SYSROOT, else the default root. A root without efs/ is refused
// unless use is kMake, which makes its device directories. For kRead, on a
// host, the library is pointed at a scratch copy of the root's NV files
// instead, removed at exit and on SIGINT, SIGTERM, SIGHUP and SIGPIPE.
// Returns kExitOk, or kExitUsage or kExitNoEffect (no copy could be made)
// with *why.
int SelectDeviceRoot(const std::optional<std::string>& named, RootUse use, std::string* why);

// For a reading command that reads device_path, up to most bytes, besides
// the NV files: brings it into the scratch copy. False with *why when the
// copy cannot be written.
bool CopyForReading(const std::string& device_path, size_t most, std::string* why);

// The notices of a reading command in the tool's words: a file that the copy
// could not hold as the device would read it (a FIFO, a file that did not
// open or read) is named with its own reason where the library failed on it.
void ExplainNotices(std::vector<Notice>* notices);

// A path a writing command's calls reach, and whether the library keeps a
// directory there.
struct WrittenPath {
  std::string path;  // a device path
  bool directory = false;
};

// Before a writing command calls the library: on a host each path, resolved
// in the root, must be absent, a regular file of one name, or a directory
// where the library keeps one, so that nothing else (a device node, a FIFO, a
// socket, a file hard-linked from outside the root) is opened for writing,
// chmodded or chowned. False with *why naming the first that is not
// ("efs/FactoryApp/test_nv is a FIFO; nothing was written").
bool CheckWritten(const std::vector<WrittenPath>& paths, std::string* why);

// Whether the library can reach device_path under the chosen root.
bool FitsUnderRoot(const std::string& device_path);

// The --help paragraph on the root; empty where there is none.
std::string RootHelp();

}  // namespace trellane_tool
