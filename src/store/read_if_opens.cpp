// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "diag/log.h"
#include "diag/messages.h"
#include "store/os.h"
#include "store/store.h"
#include "store/unique_fd.h"

namespace trellane::store {

bool ReportUnreachable(const char* path, int open_error) {
  if (open_error == ENOENT || open_error == ENOTDIR)
    return false;
  diag::LogOsFailure(diag::kReadOperation, "open", path, open_error);
  return true;
}

ReadOutcome ReadIfOpens(const char* path, char* buffer, size_t most, int* open_error) {
  const UniqueFd fd(os::Open(path, O_RDONLY, 0));
  if (fd.get() < 0) {
    *open_error = errno;
    return ReadOutcome::kNotOpened;
  }
  // Read on until the bound or the end, so that a pipe or a slow device gives
  // all that one stream read would have.
  size_t count = 0;
  while (count < most) {
    const ssize_t got = read(fd.get(), buffer + count, most - count);
    if (got < 0) {
      const int error = errno;
      buffer[count] = '\0';
      diag::LogOsFailure(diag::kReadOperation, "read", path, error);
      return ReadOutcome::kFailed;
    }
    if (got == 0)
      break;
    count += static_cast<size_t>(got);
  }
  buffer[count] = '\0';
  return ReadOutcome::kRead;
}

bool RejectNullDest(const char* buffer) {
  if (buffer != nullptr)
    return false;
  LogEvent(diag::kDebug, diag::kNullDest);
  return true;
}

}  // namespace trellane::store
