// SPDX-License-Identifier: Apache-2.0
// The platform half of the message capture: liblog's logger hook has one
// signature in Debian's liblog and another in Android 11 and later, so each
// platform's file (log_hook_host.cpp, log_hook_device.cpp) holds its hook and
// nothing else.
#pragma once

#include <android/log.h>

#include <string>

#include "capture.h"

namespace trellane_tool {

// Kept by capture.cpp; the hook calls it for every message.
void RecordMessage(Message message);

// The platform's hook: records every message and, when HookToStderr, prints
// it as liblog's own stderr logger does.
extern const __android_logger_function kLogHook;

// Whether the hook prints what it records.
bool HookToStderr();

// A message as the hook hands it to the stderr logger: on a terminal each
// byte outside printable ASCII escaped, so that an NV file's bytes cannot
// drive the terminal; elsewhere as the library sent it.
std::string ForStderr(const char* message);

// Installs the hook for every message from debug up.
void InstallLogHook(bool to_stderr);

}  // namespace trellane_tool
