// SPDX-License-Identifier: Apache-2.0
#include "strace.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "bind_call.h"
#include "device_state.h"
#include "nv.h"

namespace trellane_test {
namespace {

// Runs the driver under strace and returns the record as text lines or as parsed calls.
// DriveRecorded is the step both forms share: it names the record file, drives, reads the file and
// deletes it. TraceDrive turns that record into device-path lines, which TraceCall narrows to the
// marked call and TraceOnEfs gathers after laying out the device. DriveTraced hands the raw record
// to ParseTrace instead. DriveUnderStrace only injects and returns no record.
bool ExitedZero(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Recorded {
  DriveResult result;
  std::string record;  // what strace wrote
};

// Drive with options, strace writing beside the root's host directory, not in
// it, so that the record is no file of the tree; the record read back and removed.
Recorded DriveRecorded(const std::string& host_dir, const std::vector<std::string>& args,
                       DriveOptions options) {
  // Replaces any trace file the caller chose. The suffix makes a sibling, /tmp/a giving
  // /tmp/a.trace, as long as host_dir has no trailing slash.
  options.trace_file = host_dir + ".trace";
  Recorded recorded = {Drive(args, options), ""};
  std::ifstream in(options.trace_file, std::ios::binary);
  std::ostringstream record;
  record << in.rdbuf();
  recorded.record = record.str();
  unlink(options.trace_file.c_str());
  return recorded;
}

}  // namespace

std::vector<std::string> NvPaths() {
  return {"/efs",   kFactoryDir, kTestNv,      kHistNv,   kFdata,
          kImeiDir, kMpsCode,    kMpsCodeTemp, kSalesCode};
}

std::vector<std::string> TracePathOptions(const DeviceRoot& root,
                                          const std::vector<std::string>& paths) {
  std::vector<std::string> options;
  for (const std::string& path : paths) {
    // The host path for calls on a descriptor, the device path for openat2 on
    // the root's, and the last component for mkdirat on the parent's.
    options.insert(options.end(), {"-P", root.Host(path), "-P", path});
    // For /efs/FactoryApp the name is FactoryApp. A path without a slash is its own name, since
    // npos + 1 wraps to 0; one that ends in a slash has none, and the option is left out.
    const std::string name = path.substr(path.rfind('/') + 1);
    if (!name.empty())
      options.insert(options.end(), {"-P", name});
  }
  return options;
}

DriveResult DriveUnderStrace(const std::string& inject, const std::vector<std::string>& args,
                             const std::vector<std::string>& only) {
  DriveOptions options;
  // Each -P widens the selection. With no paths there is no filter, so the injection applies to
  // matching calls on every file.
  for (const std::string& path : only)
    options.strace.insert(options.strace.end(), {"-P", path});
  options.strace.insert(options.strace.end(), {"-e", "inject=" + inject});
  const DriveResult result = Drive(args, options);
  EXPECT_TRUE(ExitedZero(result.status))
      << "strace " << inject << " ended with wait status " << result.status;
  return result;
}

std::vector<std::string> TraceDrive(const std::string& syscalls,
                                    const std::vector<std::string>& args,
                                    const std::string& host_dir,
                                    const std::vector<std::string>& strace) {
  DriveOptions options;
  // Strings longer than 300 bytes are cut short in these lines, so a test cannot read a whole
  // larger write from them.
  options.strace = {"-y", "-s", "300", "-e", "trace=" + syscalls};
  options.strace.insert(options.strace.end(), strace.begin(), strace.end());
  const Recorded recorded = DriveRecorded(host_dir, args, options);
  EXPECT_TRUE(ExitedZero(recorded.result.status))
      << "strace -e trace=" << syscalls << " ended with wait status " << recorded.result.status;
  std::vector<std::string> calls;
  std::istringstream in(recorded.record);
  for (std::string line; std::getline(in, line);) {
    // The driver does not fork: the pid that strace -f puts first says nothing.
    const size_t pid_end = line.find_first_not_of("0123456789");
    if (pid_end != std::string::npos && pid_end > 0)
      line.erase(0, line.find_first_not_of(' ', pid_end));
    // The search resumes at the same position because the erase moved the following text there. An
    // empty host_dir would match without removing anything and loop for ever, hence the check.
    for (size_t at = line.find(host_dir); !host_dir.empty() && at != std::string::npos;
         at = line.find(host_dir, at))
      line.erase(at, host_dir.size());
    calls.push_back(line);
  }
  return calls;
}

std::vector<std::string> TraceCall(const std::string& syscalls,
                                   const std::vector<std::string>& args,
                                   const std::string& host_dir) {
  std::vector<std::string> calls;
  bool begun = false;
  // The markers are themselves traced calls, so syscalls must include the one that writes them;
  // otherwise the loop finds neither and the failure below is reported.
  for (const std::string& line : TraceDrive(syscalls, args, host_dir)) {
    if (line.find(kCallEnds) != std::string::npos)
      return calls;
    if (begun)
      calls.push_back(line);
    // Set after the push above, so the opening marker's own line stays out of the result.
    begun = begun || line.find(kCallBegins) != std::string::npos;
  }
  // Without a closing marker the lines gathered so far are still returned, or none if the opening
  // one was missing too.
  ADD_FAILURE() << "the trace of " << args[0] << " does not hold the whole call";
  return calls;
}

EfsTrace TraceOnEfs(const DeviceRoot& root, bool sound, const std::string& syscalls,
                    const std::vector<std::string>& args, const std::vector<std::string>& options) {
  // The layout must precede the drive, which then starts from this state.
  TracedState(sound).Lay(root);
  EfsTrace trace{TraceDrive(syscalls, args, root.host_dir(), options), ""};
  for (const std::string& call : trace.calls)
    trace.text += call + "\n";
  return trace;
}

TracedDrive DriveTraced(const DeviceRoot& root, const std::vector<std::string>& args,
                        const std::vector<std::string>& paths, DriveOptions options) {
  // Path filters go first, then the options ParseTrace depends on, then the caller's own.
  std::vector<std::string> strace = TracePathOptions(root, paths);
  const std::vector<std::string> trace = TraceOptions();
  strace.insert(strace.end(), trace.begin(), trace.end());
  strace.insert(strace.end(), options.strace.begin(), options.strace.end());
  options.strace = strace;
  const Recorded recorded = DriveRecorded(root.host_dir(), args, options);
  // The record goes over with its pids, because ParseTrace takes the call's name from after the
  // first space. The exit status is not checked here, so a caller can examine a drive that was
  // killed on purpose.
  return {recorded.result, ParseTrace(recorded.record, root.host_dir())};
}

}  // namespace trellane_test
