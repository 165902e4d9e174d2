// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

namespace trellane_test {

// Everything readable from fd until end of file (or, non-blocking, until nothing is left).
std::string ReadAll(int fd);

struct ChildOutput {
  std::string output;  // what the child wrote to the pipe
  int status;          // its wait status
};

// Forks; the child runs body with the write end of a pipe and must not return
// (it _exits or execs). Returns what the child wrote and how it ended.
ChildOutput RunChild(const std::function<void(int out_fd)>& body);

// RunChild, failing the test unless the child exited with status 0.
std::string CollectFromChild(const std::function<void(int out_fd)>& body, const std::string& what);

struct ProgramRun {
  int status = -1;  // the exit status, or -1 when it did not exit
  std::string out;
  std::string err;
};

// Where a program's standard output goes: a file read back after it ended, or
// a terminal (a pseudo-terminal) read as the program writes to it.
enum class Output { kFile, kTerminal };

// Runs argv[0] (a path) with argv, input on its standard input, and waits for it.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input = "",
                      Output output = Output::kFile);

}  // namespace trellane_test
