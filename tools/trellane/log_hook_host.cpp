// SPDX-License-Identifier: Apache-2.0
// Debian's liblog: the logger gets the message beside its data.
#include <android/log.h>

#include "log_hook.h"

namespace trellane_tool {
namespace {

void Hook(const struct __android_logger_data* data, const char* message) {
  RecordMessage({data->buffer_id, data->priority, data->tag != nullptr ? data->tag : "",
                 message != nullptr ? message : ""});
  if (HookToStderr())
    __android_log_stderr_logger(data, ForStderr(message != nullptr ? message : "").c_str());
}

}  // namespace

const __android_logger_function kLogHook = Hook;

}  // namespace trellane_tool
