// SPDX-License-Identifier: Apache-2.0
#include <cstring>

#include "diag/log.h"
#include "diag/messages.h"

namespace trellane::diag {

// Sends one failed OS call to the log channels at error priority; the overload without a length
// measures its NUL-terminated path and forwards here.
void LogOsFailure(const char* operation, const char* call, const char* path, size_t length,
                  int error) {
  // The precision in "%.*s" must be an int, hence the cast; length 15 of "/efs/FactoryApp/test_nv"
  // prints "/efs/FactoryApp".
  LogEvent(kError, kOsFailure, operation, call, static_cast<int>(length), path, strerror(error));
}

void LogOsFailure(const char* operation, const char* call, const char* path, int error) {
  LogOsFailure(operation, call, path, strlen(path), error);
}

}  // namespace trellane::diag
