// Debian's liblog: the logger gets the message beside its data.
#include <android/log.h>

#include "log_hook.h"

namespace trellane_tool {
namespace {

bool gToStderr = false;

void Hook(const struct __android_logger_data* data, const char* message) {
  RecordMessage({data->buffer_id, data->priority, data->tag != nullptr ? data->tag : "",
                 message != nullptr ? message : ""});
  if (gToStderr)
    __android_log_stderr_logger(data, message);
}

}  // namespace

void InstallLogHook(bool to_stderr) {
  gToStderr = to_stderr;
  __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
  __android_log_set_logger(Hook);
}

}  // namespace trellane_tool
