// Where the library reads one device's copy: a fresh directory that it takes
// for the device's "/", removed with everything in it afterwards.
#pragma once

#include <optional>
#include <string>

namespace trellane_tool {

class CopySysroot {
 public:
  // Makes the directory in ScratchDirectory(); throws ReportError.
  CopySysroot();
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
