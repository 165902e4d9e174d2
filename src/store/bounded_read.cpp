/*
 * Reads a text through a stdio stream up to a bound, hands a path that does not open to
 * RestoreDefaultData, and turns away null destinations.
 */
#include "diag/log.h"
#include "store/os.h"
#include "store/store.h"
#include "store/unique_fd.h"

namespace trellane::store {

bool ReadBounded(const char* path, char* buffer, size_t most) {
  const UniqueFile file(os::OpenStream(path, "r"));
  if (file.get() == nullptr) {
    RestoreDefaultData(path, buffer);
    return false;
  }
  const size_t count = fread(buffer, 1, most, file.get());
  // count never exceeds most, so buffer needs most + 1 bytes.
  buffer[count] = '\0';
  return true;
}

bool RejectNullDest(const char* buffer) {
  if (buffer != nullptr)
    return false;
  LogEvent(diag::kDebug, "GetText Error.. dist ptr is null.");
  return true;
}

}  // namespace trellane::store
