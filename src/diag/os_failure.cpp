#include <cstring>

#include "diag/log.h"

namespace trellane::diag {

void LogOsFailure(const char* operation, const char* call, const char* path, int error) {
  LogEvent(kError, "%s: %s(%s) failed: %s", operation, call, path, strerror(error));
}

}  // namespace trellane::diag
