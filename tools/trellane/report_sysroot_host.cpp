#include <ftw.h>
#include <limits.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "device_paths.h"
#include "device_root.h"
#include "host_sysroot.h"
#include "report.h"
#include "report_sysroot.h"

namespace trellane_tool {
namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

}  // namespace

CopySysroot::CopySysroot() {
  std::string pattern = ScratchDirectory() + "/trellane-report-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw ReportError{"cannot make a directory like " + pattern + ": " + strerror(errno)};
  path_ = pattern;
}

CopySysroot::~CopySysroot() {
  if (pointed_ && previous_.has_value())
    setenv(trellane_host::kSysrootVariable, previous_->c_str(), 1);
  else if (pointed_)
    unsetenv(trellane_host::kSysrootVariable);
  nftw(path_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void CopySysroot::PointLibraryHere() {
  const char* current = getenv(trellane_host::kSysrootVariable);
  if (current != nullptr)
    previous_ = current;
  pointed_ = true;
  setenv(trellane_host::kSysrootVariable, path_.c_str(), 1);
  for (const char* path : kLibraryPaths) {
    if (!FitsUnderRoot(path))
      throw ReportError{path_ + ": too long for the library's paths to fit under it in " +
                        std::to_string(PATH_MAX) + " bytes; set TMPDIR to a shorter directory"};
  }
}

}  // namespace trellane_tool
