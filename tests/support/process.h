#pragma once

#include <sys/types.h>

#include <string>

namespace trellane_test {

// Everything readable from fd until end of file (or, non-blocking, until nothing is left).
std::string ReadAll(int fd);

// Waits for child; true when it exited with status 0. Fails the test otherwise.
bool ExitedCleanly(pid_t child, const std::string& what);

}  // namespace trellane_test
