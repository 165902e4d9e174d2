// Every path, size, default and access value the library uses, in one place.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "trellane.h"

namespace trellane::catalogue {

inline constexpr char kFactoryDir[] = "/efs/FactoryApp";
inline constexpr char kTestNvPath[] = "/efs/FactoryApp/test_nv";
inline constexpr char kHistNvPath[] = "/efs/FactoryApp/hist_nv";
inline constexpr char kFdataPath[] = "/efs/FactoryApp/fdata";
inline constexpr char kMpsCodePath[] = "/efs/imei/mps_code.dat";
inline constexpr char kSalesCodePath[] = "/system/csc/sales_code.dat";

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
static_assert(kResultChars + 1 == TRELLANE_RESULT_SIZE);

inline constexpr size_t kEntryChars = 3;
inline constexpr int kTestItems = 90;
inline constexpr size_t kTestNvEntries = kTestNvChars / kEntryChars;
static_assert(kTestNvEntries == kTestItems);

inline constexpr char kFdataDefault[] = "N0NN";
static_assert(sizeof(kFdataDefault) == kFdataChars + 1);
inline constexpr char kDefaultResult = 'N';

inline constexpr mode_t kFileMode = 0775;
inline constexpr mode_t kFactoryDirMode = 0775;
inline constexpr uid_t kSystemUid = 1000;
inline constexpr gid_t kSystemGid = 1000;
inline constexpr gid_t kRadioGid = 1001;

}  // namespace trellane::catalogue
