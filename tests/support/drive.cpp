// SPDX-License-Identifier: Apache-2.0
#include "drive.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "bind_call.h"
#include "process.h"

namespace trellane_test {
namespace {

// Builds the command line for a drive, runs it in a child whose stdout is a pipe, and splits what
// comes back into buffer, events and UART bytes. The split relies on the order in which the drive
// prints them.
std::vector<std::string> Command(const std::vector<std::string>& args,
                                 const DriveOptions& options) {
  std::vector<std::string> command;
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
  // The call goes last: the drive stops reading options at the first word without a leading "--".
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

}  // namespace

DriveResult Drive(const std::vector<std::string>& args, const DriveOptions& options) {
  std::vector<std::string> command = Command(args, options);
  std::vector<char*> argv;
  // These pointers reach into command's strings, so command must not change before the exec.
  for (std::string& word : command)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  const ChildOutput child = RunChild([&](int out_fd) {
    dup2(out_fd, STDOUT_FILENO);
    close(out_fd);
    // LeakSanitizer cannot run under a tracer.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execvp(argv[0], argv.data());
    // Reached only when the exec fails.
    _exit(127);
  });

  DriveResult result;
  result.status = child.status;
  std::string rest = child.output;
  // A buffer of known size is cut by length, since its bytes may include a newline.
  size_t line_end = options.buffer_bytes > 0 ? options.buffer_bytes : rest.find('\n');
  // A drive that died before printing past the buffer has no events to decode.
  if (line_end == std::string::npos || line_end >= rest.size()) {
    result.buffer = rest;
    return result;
  }
  result.buffer = rest.substr(0, line_end);
  rest = rest.substr(line_end + 1);
  const size_t uart_start = rest.find(kUartSeparator);
  if (uart_start != std::string::npos) {
    // Copied before the resize cuts it off.
    result.uart = rest.substr(uart_start + 1);
    rest.resize(uart_start);
  }
  result.events = DecodeEvents(rest);
  return result;
}

}  // namespace trellane_test
