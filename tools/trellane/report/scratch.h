// Where the library reads a copy of a root: a fresh directory that it takes
// for the device's "/", removed with everything in it afterwards. The report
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

class CopySysroot {
 public:
  // Makes the directory "trellane-WHAT-XXXXXX" in ScratchDirectory();
  // throws ReportError.
  explicit CopySysroot(const char* what = "report");
  // Removes the directory, without following a link, and points the library
  // back where it was.
  ~CopySysroot();
  CopySysroot(const CopySysroot&) = delete;
  CopySysroot& operator=(const CopySysroot&) = delete;

  const std::string& path() const { return path_; }
  // From here until the destructor, every path of the library's is taken
  // under path(); throws ReportError when the library's paths do not fit.
  void PointLibraryHere();

 private:
  std::string path_;
  bool pointed_ = false;
  std::optional<std::string> previous_;  // the root the library had before, if any
  int slot_ = -1;                        // where it is named for removal on a signal
};

}  // namespace trellane_tool
