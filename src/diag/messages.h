// SPDX-License-Identifier: Apache-2.0
// Every text the library logs, in one place: log readers and the trellane tool
// match on them, so a change here is a change for both. Each is a format for
// LogEvent, used directly as its format argument so the compiler checks the
// arguments at every call site.
#pragma once

#include <string_view>

namespace trellane::diag {

// The operations named at the head of OS failures ("OPERATION: CALL(PATH) failed: ERROR").
// Every read is GetText's in the messages log readers know.
inline constexpr char kReadOperation[] = "GetText";
inline constexpr char kWriteOperation[] = "SetTextToFilenVerify";
inline constexpr char kRecordOperation[] = "SetTestNV";

inline constexpr char kOsFailure[] = "%s: %s(%.*s) failed: %s";

// The store: the durable write and the read.
inline constexpr char kWriteNotOpened[] = "SetTextToFilenVerify Error : %s";
inline constexpr char kWriteShort[] = "write fail(%s) : source len(%d), write len(%d)";
inline constexpr char kFsyncFailed[] = "Fsync failed: %d(%s)\n";
inline constexpr char kNullDest[] = "GetText Error.. dist ptr is null.";
inline constexpr char kNegativeBound[] = "GetText Error.. maxLength %d is negative: %s";

// The restoration.
inline constexpr char kRestoring[] = "GetText Error and restore data: %s";
inline constexpr char kNoSalesCode[] = "Not open File : %s";
inline constexpr char kMpsCodeWritten[] = "write mps_code : %s";

// The Test NV.
inline constexpr char kTestNvLength[] =
    "The length of Test NV is %d. Test NV will be recovered by using History NV.";
inline constexpr char kRecovered[] = "%s : recover(%s) : %s";
inline constexpr char kRecoverOperation[] = "RecoverTestNVByUsingHistNV";
// The closing message has always named the file this way; log readers match on it.
inline constexpr char kRecoverTarget[] = "//efs/FactoryApp/test_nv";
inline constexpr char kItemOutOfRange[] = "%s: item %d is out of range 0 to %d; nothing recorded";
inline constexpr char kEmptyResult[] = "%s: item %d has an empty result; nothing recorded";
inline constexpr char kEntryRecorded[] = "temp : %s";
inline constexpr char kEntryWriteShort[] = "%s: write(%s) wrote %d of %d bytes";

// The History NV.
inline constexpr char kHistoryEntryTooLong[] =
    "AppendHistory: entry of %d characters does not fit in %s; not recorded";

// The Fdata.
inline constexpr char kFdataLength[] =
    "The length of Fdata is %d. Fdata will be completed with its defaults.";
inline constexpr char kGetFdataIndex[] = "GetFdata: idx was wrong";
inline constexpr char kSetFdataIndex[] = "SetFdata: idx was wrong";
inline constexpr char kSetFdataEmpty[] = "SetFdata: value for idx %d is empty; nothing stored";

// The fixed text a message starts with, up to its first conversion: what a
// reader of the log can match on.
constexpr std::string_view LeadOf(std::string_view format) {
  return format.substr(0, format.find('%'));
}

}  // namespace trellane::diag
