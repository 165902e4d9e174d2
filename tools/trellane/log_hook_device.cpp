// SPDX-License-Identifier: Apache-2.0
// Android 11 and later: the logger gets one message struct. Every message
// still reaches logd, where the factory's log readers look for it.
#include <android/log.h>

#include "log_hook.h"

namespace trellane_tool {
namespace {

void Hook(const struct __android_log_message* message) {
  RecordMessage({message->buffer_id, message->priority,
                 message->tag != nullptr ? message->tag : "",
                 message->message != nullptr ? message->message : ""});
  __android_log_logd_logger(message);
  if (HookToStderr()) {
    const std::string text = ForStderr(message->message != nullptr ? message->message : "");
    struct __android_log_message escaped = *message;
    escaped.message = text.c_str();
    __android_log_stderr_logger(&escaped);
  }
}

}  // namespace

const __android_logger_function kLogHook = Hook;

}  // namespace trellane_tool
