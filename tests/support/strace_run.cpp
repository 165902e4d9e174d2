#include "strace_run.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "calls.h"
#include "process.h"

namespace trellane_test {
namespace {

DriveResult RunDrive(const std::string& what, std::vector<std::string> command,
                     const std::vector<std::string>& args) {
  command.insert(command.begin(), {"strace", "-qq"});
  command.push_back(TRELLANE_DRIVE);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : command)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  const std::string output = CollectFromChild(
      [&](int out_fd) {
        dup2(out_fd, STDOUT_FILENO);
        close(out_fd);
        // LeakSanitizer cannot run under a tracer.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        execvp(argv[0], argv.data());
        _exit(127);
      },
      what);
  const size_t line_end = output.find('\n');
  if (line_end == std::string::npos)
    return {output, {}};
  return {output.substr(0, line_end), DecodeEvents(output.substr(line_end + 1))};
}

}  // namespace

DriveResult DriveUnderStrace(const std::string& inject, const std::vector<std::string>& args) {
  return RunDrive("strace " + inject, {"-f", "-o", "/dev/null", "-e", "inject=" + inject}, args);
}

TracedCall TraceCall(const std::vector<std::string>& args) {
  const char* tmp = getenv("TMPDIR");
  std::string trace_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/trellane-trace-XXXXXX";
  const int trace_fd = mkstemp(trace_path.data());
  if (trace_fd < 0) {
    ADD_FAILURE() << "mkstemp " << trace_path;
    return {};
  }
  close(trace_fd);
  TracedCall traced;
  traced.result =
      RunDrive("strace of " + args[0], {"-y", "-e", "trace=%file,%desc", "-o", trace_path}, args);
  std::ifstream trace(trace_path);
  bool inside = false;
  for (std::string line; std::getline(trace, line);) {
    if (line.find(kCallEnds) != std::string::npos)
      break;
    if (inside)
      traced.syscalls.push_back(line);
    inside = inside || line.find(kCallBegins) != std::string::npos;
  }
  unlink(trace_path.c_str());
  if (!inside)
    ADD_FAILURE() << "the trace of " << args[0] << " holds no call: " << trace_path;
  return traced;
}

}  // namespace trellane_test
