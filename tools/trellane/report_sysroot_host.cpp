/*
 * Makes a scratch directory, points the library at it through an environment variable, and on
 * destruction puts the variable back before deleting the tree. Construction alone leaves the
 * environment as it was.
 */
#include <limits.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "device_root.h"
#include "host_sysroot.h"
#include "report.h"
#include "report_cleanup.h"
#include "report_sysroot.h"
#include "store/catalogue.h"

namespace trellane_tool {

using namespace trellane::catalogue;

CopySysroot::CopySysroot(const char* what) {
  std::string pattern = ScratchDirectory() + "/trellane-" + what + "-XXXXXX";
  const SignalsHeld held;  // made and named for removal as one step
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (mkdtemp(pattern.data()) == nullptr)
    throw ReportError{"cannot make a directory like " + pattern + ": " + strerror(errno)};
  path_ = pattern;
  slot_ = NameForRemoval(path_, true);
}

CopySysroot::~CopySysroot() {
  // A variable that was set but empty comes back empty, not unset.
  if (pointed_ && previous_.has_value())
    setenv(trellane_host::kSysrootVariable, previous_->c_str(), 1);
  else if (pointed_)
    unsetenv(trellane_host::kSysrootVariable);
  RemoveTree(path_.c_str());
  ForgetRemoval(slot_);
}

// Call once: a second call would save path_ itself as the root to restore.
void CopySysroot::PointLibraryHere() {
  const char* current = getenv(trellane_host::kSysrootVariable);
  if (current != nullptr)
    previous_ = current;
  // Set before the loop can throw, so that the destructor still restores the variable.
  pointed_ = true;
  setenv(trellane_host::kSysrootVariable, path_.c_str(), 1);
  for (const char* path : kLibraryPaths) {
    if (!FitsUnderRoot(path))
      throw ReportError{path_ + ": too long for the library's paths to fit under it in " +
                        std::to_string(PATH_MAX) + " bytes; set TMPDIR to a shorter directory"};
  }
}

}  // namespace trellane_tool
