#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "diag/log.h"
#include "diag/messages.h"
#include "quarnel.h"
#include "store/os.h"
#include "store/store.h"
#include "store/unique_fd.h"
#include "trellane.h"

namespace trellane::store {

using namespace catalogue;
using diag::kDebug;
using diag::kError;

namespace {

// A new entry in a directory survives a power cut only once the directory
// itself is flushed. A failure is reported and the write goes on.
void SyncDirectory(const char* dir) {
  const UniqueFd fd(os::Open(dir, O_RDONLY | O_DIRECTORY, 0));
  if (fd.get() < 0) {
    diag::LogOsFailure(diag::kWriteOperation, "open", dir, errno);
    return;
  }
  if (fsync(fd.get()) < 0)
    diag::LogOsFailure(diag::kWriteOperation, "fsync", dir, errno);
}

}  // namespace

bool EnsureFactoryDir() {
  struct stat info;
  // Whatever is found there counts as the directory.
  if (os::Stat(kFactoryDir, &info) >= 0)
    return true;
  errno = 0;
  if (QuarnelMakeDirectory(kFactoryDir, kFactoryDirMode) == -1) {
    // The stat can fail on a directory that is there (an I/O error, no
    // memory): the write goes on, and its owner and mode stay as they are.
    return errno == EEXIST;
  }
  SyncDirectory(kEfsDir);
  return os::Chown(kFactoryDir, kSystemUid, kSystemGid) != -1;
}

namespace {

// Opens, writes once, syncs and closes; false when the file did not open.
bool WriteAndSync(const char* path, const char* text) {
  // Only the empty text truncates; any other text overwrites from offset 0.
  const int flags = text[0] == '\0' ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR | O_CREAT;
  const UniqueFd fd(os::Open(path, flags, kFileMode));
  if (fd.get() < 0) {
    LogEvent(kDebug, diag::kWriteNotOpened, path);
    return false;
  }
  const size_t length = strlen(text);
  const ssize_t count = write(fd.get(), text, length);
  if (count < 0 || static_cast<size_t>(count) != length) {
    LogEvent(kError, diag::kWriteShort, path, static_cast<int>(length), static_cast<int>(count));
  }
  const int synced = fsync(fd.get());
  if (synced < 0) {
    // The logger may touch errno between channels; every channel shows the fsync's error.
    const int error = errno;
    LogEvent(kError, diag::kFsyncFailed, synced, strerror(error));
  }
  return true;
}

}  // namespace

bool WriteTextDurably(const char* path, const char* text, char* echo, const char* new_in_dir) {
  if (!EnsureFactoryDir() || !WriteAndSync(path, text))
    return false;
  if (new_in_dir != nullptr)
    SyncDirectory(new_in_dir);
  if (echo != nullptr)
    memmove(echo, text, strlen(text) + 1);
  return true;
}

}  // namespace trellane::store

void SetTextToFilenVerify(const char* path, const char* text, char* echo) {
  trellane::store::WriteTextDurably(path, text, echo);
}
