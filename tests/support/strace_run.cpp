#include "strace_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "calls.h"
#include "nv.h"
#include "process.h"

namespace trellane_test {
namespace {

// Runs strace with `options` over trellane_drive and args; what the driver printed.
std::string RunStrace(std::vector<std::string> options, const std::vector<std::string>& args,
                      const std::string& what) {
  std::vector<std::string> command = {"strace"};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(TRELLANE_DRIVE);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : command)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  return CollectFromChild(
      [&](int out_fd) {
        dup2(out_fd, STDOUT_FILENO);
        close(out_fd);
        // LeakSanitizer cannot run under a tracer.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        execvp(argv[0], argv.data());
        _exit(127);
      },
      what);
}

}  // namespace

DriveResult DriveUnderStrace(const std::string& inject, const std::vector<std::string>& args,
                             const std::vector<std::string>& only) {
  std::vector<std::string> options = {"-f", "-qq", "-o", "/dev/null"};
  for (const std::string& path : only) {
    options.push_back("-P");
    options.push_back(path);
  }
  options.insert(options.end(), {"-e", "inject=" + inject});
  const std::string output = RunStrace(options, args, "strace " + inject);
  const size_t line_end = output.find('\n');
  if (line_end == std::string::npos)
    return {output, {}};
  return {output.substr(0, line_end), DecodeEvents(output.substr(line_end + 1))};
}

std::vector<std::string> TraceDrive(const std::string& syscalls,
                                    const std::vector<std::string>& args, const std::string& root,
                                    const std::vector<std::string>& options) {
  const std::string trace_file = root + ".trace";
  // The driver does not fork, so no -f and no pid before each line.
  std::vector<std::string> all = {"-qq", "-y", "-s", "300", "-o", trace_file, "-e"};
  all.push_back("trace=" + syscalls);
  all.insert(all.end(), options.begin(), options.end());
  RunStrace(all, args, "strace -e trace=" + syscalls);
  std::vector<std::string> calls;
  std::ifstream in(trace_file);
  for (std::string line; std::getline(in, line);) {
    for (size_t at = line.find(root); at != std::string::npos; at = line.find(root, at))
      line.erase(at, root.size());
    calls.push_back(line);
  }
  remove(trace_file.c_str());
  return calls;
}

EfsTrace TraceOnEfs(const TempSysroot& root, bool sound, const std::string& syscalls,
                    const std::vector<std::string>& args, const std::vector<std::string>& options) {
  root.MakeDir(kImeiDir);
  root.Write(kSalesCode, "ABC");
  if (sound) {
    root.Write(kTestNv, DefaultRecord());
    root.Write(kHistNv, "05P");
    root.Write(kFdata, "N0NN");
    root.Write(kMpsCode, "ABC");
  }
  EfsTrace trace{TraceDrive(syscalls, args, root.root(), options), ""};
  for (const std::string& call : trace.calls)
    trace.text += call + "\n";
  return trace;
}

std::vector<std::string> TraceCall(const std::string& syscalls,
                                   const std::vector<std::string>& args, const std::string& root) {
  std::vector<std::string> calls;
  bool begun = false;
  for (const std::string& line : TraceDrive(syscalls, args, root)) {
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
