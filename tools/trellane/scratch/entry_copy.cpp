// SPDX-License-Identifier: Apache-2.0
// The look at a root's efs, the bounded copy of one file into a copy, and
// what a copy says of an entry it leaves out.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "file_kind.h"
#include "nv_view.h"
#include "scratch/entry_copy.h"
#include "store/catalogue.h"
#include "store/unique_fd.h"

namespace trellane_tool {

using trellane::store::UniqueFd;

int LookAtEfs(int directory, const std::string& root, struct stat* info) {
  const char* efs = trellane::catalogue::kEfsDir + 1;
  const std::string path = root.empty() || root.back() == '/' ? root + efs : root + "/" + efs;
  return fstatat(directory, path.c_str(), info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int ReadBounded(int in, unsigned long long size, size_t most, std::string* bytes) {
  const size_t bound = most + 1;
  // Room for the file as fstat gave it and one byte more, so that one read
  // meets its end; a file longer than it said grows the room.
  bytes->resize(static_cast<size_t>(std::min<unsigned long long>(bound, size + 1)));
  size_t got = 0;
  for (;;) {
    if (got == bytes->size()) {
      if (got == bound)
        break;
      bytes->resize(std::min(bound, 2 * got + 4096));
    }
    const ssize_t count = read(in, bytes->data() + got, bytes->size() - got);
    if (count < 0) {
      const int error = errno;
      bytes->clear();
      return error;
    }
    if (count == 0)
      break;
    got += static_cast<size_t>(count);
    // Short of the room at or past the length fstat gave: the file's end.
    if (got >= size && got < bytes->size())
      break;
  }
  bytes->resize(got);
  return 0;
}

std::string WriteCopy(int to, const std::string& name, mode_t mode, std::string_view bytes,
                      const std::string& path) {
  // The copy is this process's own directory, so what is there is the copy
  // of an earlier file: written over and cut to its new length, not removed
  // and made again, nor emptied first, which on a disk frees its blocks only
  // to take them again.
  const UniqueFd out(
      openat(to, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, (mode & 0777) | 0600));
  if (out.get() < 0)
    return "cannot copy " + path + ": " + strerror(errno);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t put = write(out.get(), bytes.data() + done, bytes.size() - done);
    if (put < 0)
      return "cannot copy " + path + ": " + strerror(errno);
    done += static_cast<size_t>(put);
  }
  if (ftruncate(out.get(), static_cast<off_t>(bytes.size())) != 0)
    return "cannot copy " + path + ": " + strerror(errno);
  return "";
}

std::string NotCopied(int directory, const char* name, mode_t mode, nlink_t links) {
  if (S_ISLNK(mode)) {
    char target[PATH_MAX];
    const ssize_t length = readlinkat(directory, name, target, sizeof(target));
    return "a symbolic link to " +
           (length < 0 ? std::string("?") : Printable(std::string_view(target, length))) +
           ", not followed";
  }
  if (S_ISDIR(mode))
    return "a directory where the library keeps a file, not copied";
  if (S_ISREG(mode))
    return "a hard link (" + std::to_string(links) + " names for one file), not copied";
  return std::string(KindOf(mode)) + ", not copied";
}

}  // namespace trellane_tool
