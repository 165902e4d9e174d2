/*
 * Turns a library call into a child process and its printed output back into a DriveResult.
 * Command puts the words in order, Drive runs them and cuts the captured output into buffer,
 * events and UART bytes. The strace variants only prepare options and go through Drive, and the
 * tracing ones then read the record strace left on disk. That record is named after the root, so
 * two traces on one root must not overlap.
 */
#include "strace_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "calls.h"
#include "nv.h"
#include "process.h"

namespace trellane_test {
namespace {

constexpr char kUartSeparator = '\x1d';

std::vector<std::string> Command(const std::vector<std::string>& args,
                                 const DriveOptions& options) {
  std::vector<std::string> command;
  // Order matters: strace takes the first word that is not an option as the program to run, so its
  // options precede the drive and the drive's follow.
  if (!options.strace.empty()) {
    command = {"strace", "-f", "-qq", "-o", options.trace_file};
    command.insert(command.end(), options.strace.begin(), options.strace.end());
  }
  command.push_back(TRELLANE_DRIVE);
  if (options.buffer_bytes > 0)
    command.insert(command.end(), {"--buffer", std::to_string(options.buffer_bytes)});
  if (options.uart_level >= 0)
    command.insert(command.end(), {"--uart", std::to_string(options.uart_level)});
  if (options.file_size_limit != RLIM_INFINITY)
    command.insert(command.end(), {"--file-size", std::to_string(options.file_size_limit)});
  if (options.fd0_free)
    command.push_back("--fd0-free");
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

}  // namespace

DriveResult Drive(const std::vector<std::string>& args, const DriveOptions& options) {
  std::vector<std::string> command = Command(args, options);
  // argv points into the strings of command, which must stay alive and unchanged until the exec.
  std::vector<char*> argv;
  for (std::string& word : command)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  const ChildOutput child = RunChild([&](int out_fd) {
    dup2(out_fd, STDOUT_FILENO);
    close(out_fd);
    // LeakSanitizer cannot run under a tracer.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails; _exit skips the exit handlers and stdio flushing inherited
    // from the test process.
    _exit(127);
  });

  DriveResult result;
  result.status = child.status;
  std::string rest = child.output;
  // A buffer of fixed size may itself hold newlines, so its length marks the end, not the first
  // newline: with 4 bytes, "ab\nc\nEV" gives the buffer "ab\nc" and the rest "EV".
  size_t line_end = options.buffer_bytes > 0 ? options.buffer_bytes : rest.find('\n');
  // Without a separator after the buffer, as when the drive died early, all output goes to buffer
  // and events stay empty. This also keeps the substr below from starting past the end, which
  // would throw.
  if (line_end == std::string::npos || line_end >= rest.size()) {
    result.buffer = rest;
    return result;
  }
  result.buffer = rest.substr(0, line_end);
  rest = rest.substr(line_end + 1);
  // The UART bytes are cut off before the events are decoded. The first separator counts, so later
  // ones stay in uart as data.
  const size_t uart_start = rest.find(kUartSeparator);
  if (uart_start != std::string::npos) {
    result.uart = rest.substr(uart_start + 1);
    rest.resize(uart_start);
  }
  result.events = DecodeEvents(rest);
  return result;
}

DriveResult DriveUnderStrace(const std::string& inject, const std::vector<std::string>& args,
                             const std::vector<std::string>& only) {
  DriveOptions options;
  for (const std::string& path : only)
    options.strace.insert(options.strace.end(), {"-P", path});
  options.strace.insert(options.strace.end(), {"-e", "inject=" + inject});
  const DriveResult result = Drive(args, options);
  EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0)
      << "strace " << inject << " ended with wait status " << result.status;
  return result;
}

std::vector<std::string> TraceDrive(const std::string& syscalls,
                                    const std::vector<std::string>& args, const std::string& root,
                                    const std::vector<std::string>& strace) {
  DriveOptions options;
  // A sibling of the root, not a file in it: "/tmp/r" gives "/tmp/r.trace", so tracing adds
  // nothing to the sysroot.
  options.trace_file = root + ".trace";
  options.strace = {"-y", "-s", "300", "-e", "trace=" + syscalls};
  options.strace.insert(options.strace.end(), strace.begin(), strace.end());
  const DriveResult result = Drive(args, options);
  EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0)
      << "strace -e trace=" << syscalls << " ended with wait status " << result.status;
  std::vector<std::string> calls;
  std::ifstream in(options.trace_file);
  for (std::string line; std::getline(in, line);) {
    // The driver does not fork: the pid that strace -f puts first says nothing.
    const size_t pid_end = line.find_first_not_of("0123456789");
    // "1234  openat(" becomes "openat("; a line without leading digits stays whole.
    if (pid_end != std::string::npos && pid_end > 0)
      line.erase(0, line.find_first_not_of(' ', pid_end));
    // The search resumes where the text was removed. root must not be empty, since an empty string
    // matches everywhere and the loop would never end.
    for (size_t at = line.find(root); at != std::string::npos; at = line.find(root, at))
      line.erase(at, root.size());
    calls.push_back(line);
  }
  remove(options.trace_file.c_str());
  return calls;
}

EfsTrace TraceOnEfs(const DeviceRoot& root, bool sound, const std::string& syscalls,
                    const std::vector<std::string>& args, const std::vector<std::string>& options) {
  root.MakeDir(kImeiDir);
  root.Write(kSalesCode, "ABC");
  if (sound) {
    root.Write(kTestNv, DefaultRecord());
    root.Write(kHistNv, "05P");
    root.Write(kFdata, "N0NN");
    root.Write(kMpsCode, "ABC");
  }
  EfsTrace trace{TraceDrive(syscalls, args, root.host_dir(), options), ""};
  for (const std::string& call : trace.calls)
    trace.text += call + "\n";
  return trace;
}

std::vector<std::string> TraceCall(const std::string& syscalls,
                                   const std::vector<std::string>& args, const std::string& root) {
  std::vector<std::string> calls;
  bool begun = false;
  for (const std::string& line : TraceDrive(syscalls, args, root)) {
    // Testing for the end before collecting, and for the beginning after, leaves both marker lines
    // out. syscalls must therefore cover the calls that leave the markers.
    if (line.find(kCallEnds) != std::string::npos)
      return calls;
    if (begun)
      calls.push_back(line);
    begun = begun || line.find(kCallBegins) != std::string::npos;
  }
  ADD_FAILURE() << "the trace of " << args[0] << " does not hold the whole call";
  return calls;
}

}  // namespace trellane_test
