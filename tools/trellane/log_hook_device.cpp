// Android 11 and later: the logger gets one message struct. Every message
// still reaches logd, where the factory's log readers look for it.
#include <android/log.h>

#include "log_hook.h"

namespace trellane_tool {
namespace {

bool gToStderr = false;

void Hook(const struct __android_log_message* message) {
  RecordMessage({message->buffer_id, message->priority,
                 message->tag != nullptr ? message->tag : "",
                 message->message != nullptr ? message->message : ""});
  __android_log_logd_logger(message);
  if (gToStderr)
    __android_log_stderr_logger(message);
}

}  // namespace

void InstallLogHook(bool to_stderr) {
  gToStderr = to_stderr;
  __android_log_set_minimum_priority(ANDROID_LOG_DEBUG);
  __android_log_set_logger(Hook);
}

}  // namespace trellane_tool
