#include "strace_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "process.h"

namespace trellane_test {

DriveResult DriveUnderStrace(const std::string& inject, const std::vector<std::string>& args,
                             const std::vector<std::string>& only) {
  std::vector<std::string> command = {"strace", "-f", "-qq", "-o", "/dev/null"};
  for (const std::string& path : only) {
    command.push_back("-P");
    command.push_back(path);
  }
  command.insert(command.end(), {"-e", "inject=" + inject, TRELLANE_DRIVE});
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
      "strace " + inject);
  const size_t line_end = output.find('\n');
  if (line_end == std::string::npos)
    return {output, {}};
  return {output.substr(0, line_end), DecodeEvents(output.substr(line_end + 1))};
}

}  // namespace trellane_test
