// SPDX-License-Identifier: Apache-2.0
// Installs the platform's hook, the same way on both.
#include "log_hook.h"

#include <unistd.h>

#include "nv_view.h"

namespace trellane_tool {
namespace {

bool gToStderr = false;
bool gStderrIsATerminal = false;

}  // namespace

bool HookToStderr() {
  return gToStderr;
}

std::string ForStderr(const char* message) {
  if (!gStderrIsATerminal)
    return message;
  std::string text = message;
  // Line ends go before the escaping, or Printable would show them as escapes.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return Printable(text);
}

// Both flags are set before the logger, since the hook reads them from the first message it gets.
void InstallLogHook(bool to_stderr) {
  gToStderr = to_stderr;
  gStderrIsATerminal = isatty(STDERR_FILENO) == 1;
  __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
  __android_log_set_logger(kLogHook);
}

}  // namespace trellane_tool
