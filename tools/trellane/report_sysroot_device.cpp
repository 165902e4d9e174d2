// On the device the library reads the device's own /efs and nothing else, so
// pulled roots are reported on a host.
#include "cli.h"
#include "report_sysroot.h"

namespace trellane_tool {

CopySysroot::CopySysroot() {
  throw UsageError{"report reads roots pulled from devices, on a host"};
}

CopySysroot::~CopySysroot() = default;

void CopySysroot::PointLibraryHere() {}

}  // namespace trellane_tool
