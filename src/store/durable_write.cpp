// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
// itself is flushed. A failure is reported and the write goes on. `fd` is the
// directory opened, named in messages by the first `length` bytes of `dir`.
void SyncDirectory(int fd, const char* dir, size_t length) {
  if (fd < 0) {
    diag::LogOsFailure(diag::kWriteOperation, "open", dir, length, errno);
    return;
  }
  const UniqueFd held(fd);
  if (os::Sync(fd) < 0)
    diag::LogOsFailure(diag::kWriteOperation, "fsync", dir, length, errno);
}

void SyncDirectory(const char* dir) {
  SyncDirectory(os::Open(dir, O_RDONLY | O_DIRECTORY, 0), dir, strlen(dir));
}

// The directory whose entry names path's last component, as the open of path
// resolves it: what comes before the last slash, "/" for "/name", "." for a
// bare name; *dir and *length name it in messages.
void ParentOf(const char* path, const char** dir, size_t* length) {
  const char* slash = strrchr(path, '/');
  if (slash == nullptr || slash == path) {
    *dir = slash == nullptr ? "." : "/";
    *length = 1;
  } else {
    *dir = path;
    *length = static_cast<size_t>(slash - path);
  }
}

// Opens the first `length` bytes of dir. The copy lives in this frame alone,
// so that no message is formatted on top of it.
int OpenDirectoryPrefix(const char* dir, size_t length) {
  char copy[PATH_MAX];
  if (length >= sizeof(copy)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(copy, dir, length);
  copy[length] = '\0';
  return os::Open(copy, O_RDONLY | O_DIRECTORY, 0);
}

void SyncParentDirectory(const char* path) {
  const char* dir = nullptr;
  size_t length = 0;
  ParentOf(path, &dir, &length);
  SyncDirectory(OpenDirectoryPrefix(dir, length), dir, length);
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

// Opens path to be written over. Only a file that is not there is created,
// so that the caller knows its directory needs a flush; one that `missing`
// says is not there is created at once.
int OpenToWrite(const char* path, int flags, bool missing, bool* created) {
  *created = false;
  if (!missing) {
    const int fd = os::Open(path, flags, 0);
    if (fd >= 0 || errno != ENOENT)
      return fd;
  }
  const int fd = os::Open(path, flags | O_CREAT, kFileMode);
  *created = fd >= 0;
  return fd;
}

// Opens `open_path`, writes once, syncs and closes; the messages name `path`.
// False when the file did not open; `whole` says whether the text and the
// sync both went through.
bool WriteAndSync(const char* path, const char* open_path, int flags, const char* text,
                  bool missing, bool* created, bool* whole) {
  const UniqueFd fd(OpenToWrite(open_path, flags, missing, created));
  if (fd.get() < 0) {
    LogEvent(kDebug, diag::kWriteNotOpened, path);
    return false;
  }
  const size_t length = strlen(text);
  const ssize_t count = write(fd.get(), text, length);
  *whole = count >= 0 && static_cast<size_t>(count) == length;
  if (!*whole) {
    LogEvent(kError, diag::kWriteShort, path, static_cast<int>(length), static_cast<int>(count));
  }
  const int synced = os::Sync(fd.get());
  if (synced < 0) {
    // The logger may touch errno between channels; every channel shows the fsync's error.
    const int error = errno;
    LogEvent(kError, diag::kFsyncFailed, synced, strerror(error));
    *whole = false;
  }
  return true;
}

}  // namespace

bool WriteTextDurably(const char* path, const char* text, char* echo, bool missing) {
  if (!EnsureFactoryDir())
    return false;
  // Only the empty text truncates; any other text overwrites from offset 0.
  const int flags = text[0] == '\0' ? O_RDWR | O_TRUNC : O_RDWR;
  bool created = false;
  bool whole = false;
  if (!WriteAndSync(path, path, flags, text, missing, &created, &whole))
    return false;
  if (created)
    SyncParentDirectory(path);
  if (echo != nullptr)
    memmove(echo, text, strlen(text) + 1);
  return true;
}

bool CreateWholeDurably(const char* path, const char* temp, const char* text) {
  if (!EnsureFactoryDir())
    return false;
  bool created = false;
  bool whole = false;
  // A temporary file a cut left behind is the library's own: it starts afresh.
  if (!WriteAndSync(path, temp, O_RDWR | O_TRUNC, text, true, &created, &whole))
    return false;
  // A text cut short or not synced never takes the file's place.
  if (!whole)
    return true;
  if (os::Rename(temp, path) < 0) {
    diag::LogOsFailure(diag::kWriteOperation, "rename", path, strlen(path), errno);
    return true;
  }
  SyncParentDirectory(path);
  return true;
}

}  // namespace trellane::store

void SetTextToFilenVerify(const char* path, const char* text, char* echo) {
  trellane::store::WriteTextDurably(path, text, echo);
}
