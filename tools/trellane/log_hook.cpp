// Installs the platform's hook, the same way on both.
#include "log_hook.h"

namespace trellane_tool {
namespace {

bool gToStderr = false;

}  // namespace

bool HookToStderr() {
  return gToStderr;
}

void InstallLogHook(bool to_stderr) {
  gToStderr = to_stderr;
  __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
  __android_log_set_logger(kLogHook);
}

}  // namespace trellane_tool
