// Where the library reads one device's copy: a fresh directory that it takes
// for the device's "/", removed with everything in it afterwards.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>

namespace trellane_tool {

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0)
      close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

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
