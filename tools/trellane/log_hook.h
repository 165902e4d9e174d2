// The platform half of the message capture: liblog's logger hook has one
// signature in Debian's liblog and another in Android 11 and later.
#pragma once

#include "messages.h"

namespace trellane_tool {

// Kept by messages.cpp; the hook calls it for every message.
void RecordMessage(Message message);

// Installs the hook for every message from debug up.
void InstallLogHook(bool to_stderr);

}  // namespace trellane_tool
