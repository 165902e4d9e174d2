// SPDX-License-Identifier: Apache-2.0
// The copy of a pulled root's evidence, which the library then reads.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "report/device.h"
#include "report/roots.h"
#include "scratch/copy_sysroot.h"

namespace trellane_tool {

// The one scratch copy that a process reads every root in, one root after
// another: made (and the library pointed at it) when the first root is
// copied, each later root's files then written over the earlier's, and what
// that root lacks removed, so that the copy holds this root's evidence alone.
class EvidenceCopy {
 public:
  EvidenceCopy() = default;
  EvidenceCopy(const EvidenceCopy&) = delete;
  EvidenceCopy& operator=(const EvidenceCopy&) = delete;

  // Copies root's files that the library reads (each at most one byte longer
  // than the library reads of it) without following a symbolic link; whatever
  // is not copied becomes a finding. False, with the reason in
  // device->unusable, when the root cannot be read at all (among others when
  // it is no longer the folder it was when the roots were listed, or when the
  // scratch directory lies inside it, or when the copy cannot be made or
  // written).
  bool Copy(const Root& root, Device* device);
  // Whether the library's file at device_path was copied from the root.
  bool Holds(const char* device_path) const;

  struct Wanted;  // what the copy is to hold for one root

 private:
  struct Entry {
    bool directory;
    bool known;  // made by the copy; else the library may have made it, or not
  };
  // Why the copy could not be made to hold wanted, or "".
  [[nodiscard]] std::string Replace(const Wanted& wanted);

  const ScratchPlace place_;
  std::unique_ptr<CopySysroot> sysroot_;
  // Every path under the copy that may be there now, as "efs/FactoryApp".
  std::map<std::string, Entry> entries_;
  std::set<std::string> copied_;  // this root's files, as "efs/FactoryApp/test_nv"
};

}  // namespace trellane_tool
