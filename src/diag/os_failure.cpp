#include <cstring>

#include "diag/log.h"
#include "diag/messages.h"

namespace trellane::diag {

void LogOsFailure(const char* operation, const char* call, const char* path, int error) {
  LogEvent(kError, kOsFailure, operation, call, path, strerror(error));
}

}  // namespace trellane::diag
