// SPDX-License-Identifier: Apache-2.0
// The tool's standard descriptors: stdout's writes and their errors kept to
// the close, and what goes to stderr.
#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture.h"
#include "cli.h"

namespace trellane_tool {

namespace {

// The error of stdout's first failed write: stdio keeps only that one
// failed, and a later write that succeeds leaves errno as it finds it.
int gStdoutError = 0;

}  // namespace

void OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void PutStdout(const std::string& text) {
  errno = 0;
  if ((fputs(text.c_str(), stdout) < 0 || ferror(stdout) != 0) && gStdoutError == 0)
    gStdoutError = errno;
}

bool CloseStdout() {
  const bool failed_before = ferror(stdout) != 0;
  errno = 0;
  const bool closed = fclose(stdout) == 0;
  if (gStdoutError == 0)
    gStdoutError = errno;
  errno = gStdoutError;
  return closed && !failed_before;
}

int StdoutFailed(const std::string& where) {
  fprintf(stderr, "trellane: %scannot write to standard output: %s\n", where.c_str(),
          errno != 0 ? strerror(errno) : "write error");
  return kExitNoEffect;
}

int Refuse(const std::string& where, const std::string& message, const std::string& help) {
  fprintf(stderr, "trellane: %s%s\nTry '%s --help'.\n", where.c_str(), message.c_str(),
          help.c_str());
  return kExitUsage;
}

std::string JsonDocument(const Json::Value& result) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  return Json::writeString(builder, result) + "\n";
}

void PrintDiagnostics(const std::string& name, const Options& options,
                      const std::vector<Notice>& notices, const std::string& failure) {
  if (options.verbose == 1) {
    for (const Message& message : Folded(CapturedMessages()))
      fprintf(stderr, "%s\n", MessageLine(message).c_str());
  }
  for (const Notice& notice : notices) {
    if (!options.quiet && notice.text != failure)
      fprintf(stderr, "trellane: %s: %s\n", name.c_str(), notice.text.c_str());
  }
  if (!failure.empty())
    fprintf(stderr, "trellane: %s: %s\n", name.c_str(), failure.c_str());
}

}  // namespace trellane_tool
