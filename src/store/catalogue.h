// SPDX-License-Identifier: Apache-2.0
// Every path, size, default and access value the library uses, in one place;
// the trellane tool reads them from here too.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstring>

#include "trellane.h"

namespace trellane::catalogue {

inline constexpr char kEfsDir[] = "/efs";
inline constexpr char kFactoryDir[] = "/efs/FactoryApp";
inline constexpr char kImeiDir[] = "/efs/imei";
inline constexpr char kTestNvPath[] = "/efs/FactoryApp/test_nv";
inline constexpr char kHistNvPath[] = "/efs/FactoryApp/hist_nv";
inline constexpr char kFdataPath[] = "/efs/FactoryApp/fdata";
inline constexpr char kMpsCodePath[] = "/efs/imei/mps_code.dat";
inline constexpr char kMpsCodeTempPath[] = "/efs/imei/mps_code.dat.tmp";
inline constexpr char kSalesCodePath[] = "/system/csc/sales_code.dat";
// Every path above: what a host's stand-in root must have room for.
inline constexpr const char* kLibraryPaths[] = {kEfsDir,      kFactoryDir,      kImeiDir,
                                                kTestNvPath,  kHistNvPath,      kFdataPath,
                                                kMpsCodePath, kMpsCodeTempPath, kSalesCodePath};

// Most characters each file holds; its buffers are one byte larger.
inline constexpr size_t kTestNvChars = 270;
inline constexpr size_t kHistNvChars = 180;
inline constexpr size_t kFdataChars = 4;
inline constexpr size_t kMpsCodeChars = 3;
inline constexpr size_t kResultChars = 1;  // a result character or a flag, handed out alone
// Callers size their buffers by the public header's constants.
static_assert(kTestNvChars + 1 == TRELLANE_TEST_NV_SIZE);
static_assert(kHistNvChars + 1 == TRELLANE_HIST_NV_SIZE);
static_assert(kFdataChars + 1 == TRELLANE_FDATA_SIZE);
static_assert(kResultChars + 1 == TRELLANE_SET_OUT_SIZE);

inline constexpr size_t kEntryChars = 3;
inline constexpr int kTestItems = 90;
inline constexpr size_t kTestNvEntries = kTestNvChars / kEntryChars;
static_assert(kTestNvEntries == kTestItems);
inline constexpr size_t kHistNvEntries = kHistNvChars / kEntryChars;  // the window: 60 results
static_assert(kHistNvEntries * kEntryChars == kHistNvChars);

// The items beyond the Test NV that SetTestNV takes: each records P and
// rewrites the Test NV as the default record, keeping its first `kept` items.
inline constexpr int kHighestItem = 99;
inline constexpr char kResetResult = 'P';
struct Reset {
  int item;
  int kept;
};
inline constexpr Reset kResets[] = {{98, 3}, {99, 6}};

// The reset that item is, or nullptr.
inline constexpr const Reset* FindReset(int item) {
  for (const Reset& reset : kResets) {
    if (reset.item == item)
      return &reset;
  }
  return nullptr;
}

inline constexpr char kFdataDefault[] = "N0NN";
static_assert(sizeof(kFdataDefault) == kFdataChars + 1);
inline constexpr char kDefaultResult = 'N';

inline constexpr mode_t kFileMode = 0775;
inline constexpr mode_t kFactoryDirMode = 0775;
inline constexpr uid_t kSystemUid = 1000;
inline constexpr gid_t kSystemGid = 1000;
inline constexpr gid_t kRadioGid = 1001;

// Where a file's default content comes from when it has to be recreated.
enum class DefaultKind {
  kReplayedRecord,  // the default record with the History NV replayed over it
  kText,            // the fixed text `default_text`
  kSalesCode,       // the first characters of the sales code
};

// One file the library keeps: read with `most` characters at most, and
// recreated with its default when it is not there (one that is there but does
// not open is reported, not recreated). Created with kFileMode; when
// `initialised`, the initialisation gives it `mode` and `owner`:`group`.
struct NvFile {
  const char* path;
  // Where its restoration writes the default before renaming it into place,
  // so that a cut leaves the whole default or no file; nullptr: in place.
  const char* temp;
  size_t most;
  DefaultKind kind;
  const char* default_text;
  bool initialised;
  mode_t mode;
  uid_t owner;
  gid_t group;
};

inline constexpr NvFile kTestNv = {kTestNvPath, nullptr, kTestNvChars, DefaultKind::kReplayedRecord,
                                   nullptr,     true,    kFileMode,    kSystemUid,
                                   kRadioGid};
inline constexpr NvFile kHistNv = {kHistNvPath, nullptr,   kHistNvChars, DefaultKind::kText, "",
                                   true,        kFileMode, kSystemUid,   kRadioGid};
inline constexpr NvFile kFdata = {kFdataPath,         nullptr,       kFdataChars,
                                  DefaultKind::kText, kFdataDefault, true,
                                  kFileMode,          kSystemUid,    kRadioGid};
// Its owner and mode are whatever its creation gave it. A code cut short would
// open, and so never be seeded again: it is created whole or not at all.
inline constexpr NvFile kMpsCode = {kMpsCodePath,
                                    kMpsCodeTempPath,
                                    kMpsCodeChars,
                                    DefaultKind::kSalesCode,
                                    nullptr,
                                    false,
                                    0,
                                    0,
                                    0};

// In the order the restoration matches paths.
inline constexpr const NvFile* kNvFiles[] = {&kTestNv, &kHistNv, &kFdata, &kMpsCode};

// The entry that path names, or nullptr. The path is compared exactly as
// given, on hosts as on the device, so that a host never decides otherwise
// than a device ("/efs/FactoryApp/./fdata" names none).
inline const NvFile* FindNvFile(const char* path) {
  for (const NvFile* file : kNvFiles) {
    if (strcmp(path, file->path) == 0)
      return file;
  }
  return nullptr;
}

// Every file the library reads and the most it reads of it: what a copy must
// hold for the library to read it as it would read the device. The sales code
// is the system's file, of which only the first characters are read.
struct ReadFile {
  const char* path;
  size_t most;
  bool own;  // one of the library's files: more than it reads is damage
};
inline constexpr ReadFile kReadFiles[] = {
    {kTestNvPath, kTestNvChars, true},     {kHistNvPath, kHistNvChars, true},
    {kFdataPath, kFdataChars, true},       {kMpsCodePath, kMpsCodeChars, true},
    {kSalesCodePath, kMpsCodeChars, false},
};

}  // namespace trellane::catalogue
