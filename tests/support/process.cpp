// SPDX-License-Identifier: Apache-2.0
#include "process.h"

#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

namespace trellane_test {

// Runs code in forked children and gathers what they write and how they end. ReadAll is the drain
// beneath each route; it stops at end of file and equally at a read error, which it does not
// report. RunChild collects through a pipe and CollectFromChild adds the check on its wait status.
// RunProgram execs a program on temporary files, or on a pseudo-terminal for its output.
std::string ReadAll(int fd) {
  std::string bytes;
  char chunk[4096];
  ssize_t count;
  while ((count = read(fd, chunk, sizeof(chunk))) > 0)
    bytes.append(chunk, count);
  return bytes;
}

ChildOutput RunChild(const std::function<void(int out_fd)>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return {{}, -1};
  }
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    body(fds[1]);
    // Reached when body returns: _exit keeps the forked copy from carrying on with the parent's
    // tests or flushing its inherited stdio buffers.
    _exit(126);
  }
  // Unless the parent drops its own write end, ReadAll never sees end of file. Reading comes
  // before waitpid because a child that fills the pipe would otherwise block while the parent
  // waits for it.
  close(fds[1]);
  ChildOutput result = {ReadAll(fds[0]), 0};
  close(fds[0]);
  waitpid(child, &result.status, 0);
  return result;
}

std::string CollectFromChild(const std::function<void(int out_fd)>& body, const std::string& what) {
  const ChildOutput child = RunChild(body);
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
      << what << " ended with wait status " << child.status;
  return child.output;
}

namespace {

// Unlinked files rather than pipes: nothing to deadlock on, however much the
// program writes to either stream.
std::string ReadBack(FILE* file) {
  fflush(file);
  // The child wrote through the same open file description, so the shared offset stands after its
  // last byte.
  lseek(fileno(file), 0, SEEK_SET);
  return ReadAll(fileno(file));
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input,
                      Output output) {
  ProgramRun run;
  const std::unique_ptr<FILE, int (*)(FILE*)> in(tmpfile(), fclose), out(tmpfile(), fclose),
      err(tmpfile(), fclose);
  if (in == nullptr || out == nullptr || err == nullptr) {
    ADD_FAILURE() << "tmpfile: " << strerror(errno);
    return run;
  }
  int terminal = -1;
  int out_fd = fileno(out.get());
  if (output == Output::kTerminal && openpty(&terminal, &out_fd, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << strerror(errno);
    return run;
  }
  fwrite(input.data(), 1, input.size(), in.get());
  fflush(in.get());
  // The child inherits this offset; without the rewind it would find its input already at the end.
  lseek(fileno(in.get()), 0, SEEK_SET);
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(fileno(in.get()), STDIN_FILENO);
    dup2(out_fd, STDOUT_FILENO);
    dup2(fileno(err.get()), STDERR_FILENO);
    if (terminal >= 0)
      close(terminal);
    execv(args[0], args.data());
    _exit(127);
  }
  if (terminal >= 0) {
    // While the parent held this side open, reading the terminal would block instead of ending.
    close(out_fd);
    run.out = ReadAll(terminal);  // a terminal ends with EIO once the child is gone
    close(terminal);
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (terminal < 0)
    run.out = ReadBack(out.get());
  run.err = ReadBack(err.get());
  return run;
}

}  // namespace trellane_test
