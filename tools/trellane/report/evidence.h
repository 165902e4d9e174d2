// The copy of a pulled root's evidence, which the library then reads.
#pragma once

#include <string>

#include "report/device.h"
#include "report/roots.h"

namespace trellane_tool {

// Copies root's files that the library reads (each at most one byte longer
// than the library reads of it) into the empty directory sysroot, without
// following a symbolic link; whatever is not copied becomes a finding. False,
// with the reason in device->unusable, when the root cannot be read at all or
// the copy cannot be written (CopyBounded's own failure to write still throws
// ReportError). A root that is no longer the folder it was when the roots
// were listed is unusable.
bool CopyEvidence(const Root& root, const std::string& sysroot, Device* device);

}  // namespace trellane_tool
