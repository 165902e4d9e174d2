// SPDX-License-Identifier: Apache-2.0
// Where the library reads a copy of a root: a fresh directory that it takes
// for the device's "/", reached only through its descriptor, removed with
// everything in it afterwards. A report process copies each pulled root
// here in turn, over the one before; a reading command on a host copies its root.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trellane_tool {

// Where the report keeps what it writes only for itself: $TMPDIR, else
// /dev/shm (the copies are small and short-lived), else /tmp.
std::string ScratchDirectory();

// Reads at most most + 1 bytes of the open file in, of whose size fstat
// said size, into bytes: one byte more than the library reads, so that the
// copy of a file within bounds is the file and a longer one stays longer than
// the library reads. One read for a file as long as fstat said. Returns 0, or
// the errno of a failed read.
int ReadBounded(int in, unsigned long long size, size_t most, std::string* bytes);

// Writes bytes as the file name (a path under the directory to, whose
// directories are there), over the copy's own file there if any, else in a
// file made with mode's permission bits and the owner's read and write (the
// library asks nothing of a file's mode); throws ReportError, naming path,
// when the copy cannot be written.
void WriteCopy(int to, const std::string& name, mode_t mode, std::string_view bytes,
               const std::string& path);

// ReadBounded, then WriteCopy when the read went through: 0, or the read's
// errno with nothing written.
int CopyBounded(int in, unsigned long long size, int to, const std::string& name, mode_t mode,
                size_t most, const std::string& path);

// What a copy of a root says of an entry that it neither copies nor follows,
// in the same words for the report and the reading commands: "a symbolic
// link to TARGET, not followed", "a hard link (2 names for one file), not
// copied", "a FIFO, not copied", "a directory where the library keeps a file,
// not copied". directory and name locate a link, for its target; links is
// the entry's count of names.
std::string NotCopied(int directory, const char* name, mode_t mode, nlink_t links);

// Why a scratch directory in ScratchDirectory() would be inside root (the
// copy would then change the evidence it is made from); empty when it is not.
std::string ScratchInside(const std::string& root);

// ScratchDirectory() and the directories above it, looked at once, so that
// a report asks ScratchInside of every root it opens for no further call.
class ScratchPlace {
 public:
  ScratchPlace();
  // ScratchInside for the root named root, open and as its fstat gives it.
  std::string Inside(const struct stat& opened, const std::string& root) const;

  using Identity = std::pair<dev_t, ino_t>;

 private:
  std::string scratch_;
  std::vector<Identity> chain_;  // the scratch directory's first, up to "/"
};

class CopySysroot {
 public:
  // Makes the directory "trellane-WHAT-PID-XXXXXX" in ScratchDirectory(),
  // first removing any such directory whose process is gone, and holds it
  // open; throws ReportError. Whoever reads a root in it has first asked
  // ScratchInside of that root.
  explicit CopySysroot(const char* what);
  // Removes the directory and all it holds through its descriptor, wherever
  // it was moved, and points the library back where it was.
  ~CopySysroot();
  CopySysroot(const CopySysroot&) = delete;
  CopySysroot& operator=(const CopySysroot&) = delete;

  // The directory as "/proc/self/fd/N": a path that reaches it through the
  // descriptor held, so that a rename of the directory, or a link put in its
  // place, sends nothing elsewhere. N differs from the previous copy's.
  const std::string& path() const { return path_; }
  // The name it was made with, for messages.
  const std::string& made_as() const { return made_as_; }
  int fd() const { return fd_; }
  // From here until the destructor, every path of the library's is taken
  // under path(), and the library's flushes there are not passed on to the
  // disk (kScratchVariable): the copy is thrown away.
  void PointLibraryHere();

 private:
  std::string path_;
  std::string made_as_;
  int fd_ = -1;
  bool pointed_ = false;
  std::optional<std::string> previous_;  // the root the library had before, if any
  std::optional<std::string> previous_scratch_;
  int slot_ = -1;                        // where it is named for removal on a signal
};

}  // namespace trellane_tool
