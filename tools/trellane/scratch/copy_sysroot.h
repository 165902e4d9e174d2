// SPDX-License-Identifier: Apache-2.0
// Where the library reads a copy of a root: a fresh directory that it takes
// for the device's "/", reached only through its descriptor, removed with
// everything in it afterwards. A report process copies each pulled root
// here in turn, over the one before; a reading command on a host copies its root.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trellane_tool {

// Where the tool keeps what it writes only for itself: $TMPDIR, else
// /dev/shm (the copies are small and short-lived), else /tmp.
std::string ScratchDirectory();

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
  // open; nullptr with *why when it cannot. Whoever reads a root in it has
  // first asked ScratchInside of that root.
  [[nodiscard]] static std::unique_ptr<CopySysroot> Make(const char* what, std::string* why);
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
  CopySysroot() = default;

  std::string path_;
  std::string made_as_;
  int fd_ = -1;
  bool pointed_ = false;
  std::optional<std::string> previous_;  // the root the library had before, if any
  std::optional<std::string> previous_scratch_;
  int slot_ = -1;                        // where it is named for removal on a signal
};

}  // namespace trellane_tool
