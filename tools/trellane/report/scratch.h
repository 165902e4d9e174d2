// Where the library reads a copy of a root: a fresh directory that it takes
// for the device's "/", reached only through its descriptor, removed with
// everything in it afterwards. The report
// copies each pulled root here, and so does a reading command on a host.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace trellane_tool {

// Where the report keeps what it writes only for itself: $TMPDIR, else
// /dev/shm (the copies are small, short-lived and fsynced by the library, which
// costs on a disk), else /tmp.
std::string ScratchDirectory();

// Copies at most most + 1 bytes of the open file in into a new file name in
// the directory to (mode's permission bits, and the owner's read and write):
// one byte more than the library reads, so that the copy of a file within
// bounds is the file and a longer one stays longer than the library reads.
// Returns 0, or the errno of a failed read, the copy then removed; throws
// ReportError, naming path, when the copy cannot be written.
int CopyBounded(int in, int to, const std::string& name, mode_t mode, size_t most,
                const std::string& path);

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

class CopySysroot {
 public:
  // Makes the directory "trellane-WHAT-PID-XXXXXX" in ScratchDirectory(),
  // first removing any such directory whose process is gone, and holds it
  // open; throws ReportError, also when root is given and the directory
  // would be inside it.
  explicit CopySysroot(const char* what = "report", const std::string& root = "");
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
  // under path(); throws ReportError when the library's paths do not fit.
  void PointLibraryHere();

 private:
  std::string path_;
  std::string made_as_;
  int fd_ = -1;
  bool pointed_ = false;
  std::optional<std::string> previous_;  // the root the library had before, if any
  int slot_ = -1;                        // where it is named for removal on a signal
};

}  // namespace trellane_tool
