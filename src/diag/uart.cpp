// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "diag/log.h"
#include "trellane.h"

unsigned int gPrintLogLevel = 0;
int gUartFd = -1;

namespace trellane::diag {
namespace {

constexpr size_t kUartLineBytes = 4096;
constexpr char kLineEnd[] = "\r\n";
// Room for the CR LF and the NUL is kept in every line.
constexpr size_t kUartTextChars = kUartLineBytes - sizeof(kLineEnd);

}  // namespace

bool UartAccepts(int priority) {
  const unsigned int level = gPrintLogLevel;
  return (priority == kDebug && level >= 2) || (priority == kError && level >= 1);
}

}  // namespace trellane::diag

using trellane::diag::kLineEnd;
using trellane::diag::kUartLineBytes;
using trellane::diag::kUartTextChars;

void LogPrintUart(const char* format, ...) {
  char line[kUartLineBytes] = {};
  va_list args;
  va_start(args, format);
  const int formatted = vsnprintf(line, kUartTextChars + 1, format, args);
  va_end(args);
  // A format that fails still sends its line end, so the UART shows that a message went out.
  size_t length = 0;
  if (formatted > 0) {
    length = static_cast<size_t>(formatted) < kUartTextChars ? static_cast<size_t>(formatted)
                                                             : kUartTextChars;
  }
  memcpy(line + length, kLineEnd, sizeof(kLineEnd));
  const int fd = gUartFd;
  if (fd >= 0) {
    (void)!write(fd, line, strlen(line));
  }
}
