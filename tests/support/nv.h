// SPDX-License-Identifier: Apache-2.0
// The NV files' paths, the records the tests build and the messages the
// library logs about them, spelled once for every test.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "log_capture.h"

namespace trellane_test {

inline constexpr char kFactoryDir[] = "/efs/FactoryApp";
inline constexpr char kTestNv[] = "/efs/FactoryApp/test_nv";
inline constexpr char kHistNv[] = "/efs/FactoryApp/hist_nv";
inline constexpr char kFdata[] = "/efs/FactoryApp/fdata";
inline constexpr char kImeiDir[] = "/efs/imei";
inline constexpr char kMpsCode[] = "/efs/imei/mps_code.dat";
// Where the MPS code's seed is written before it is renamed into place.
inline constexpr char kMpsCodeTemp[] = "/efs/imei/mps_code.dat.tmp";
inline constexpr char kSalesCode[] = "/system/csc/sales_code.dat";

// One entry of the Test NV or the History NV, formed with "%02d%c".
std::string Entry(int item, char result);
// The test NV text of 270 characters the library restores: 01N02N...90N.
std::string DefaultRecord();
// The default record with every item's result character set to `result`.
std::string AllResults(char result);
// The default record with the given items' result characters replaced.
std::string RecordWith(std::initializer_list<std::pair<int, char>> results);
// A full History NV window: 60 entries, items 1 to 60 all passed.
std::string FullWindow();

// A caller's buffer of `size` bytes is filled with kFill before the call, so
// that a copy of the wrong size shows after the terminator. These are its
// bytes when untouched, and after it received `text` with its NUL.
inline constexpr char kFill = '#';
std::string FilledBuffer(size_t size);
std::string FilledBufferHolding(size_t size, const std::string& text);

// The restoration of a file that did not open: "GetText Error and restore data: PATH".
Event Restoring(std::string_view path);
// The durable write could not open its file: "SetTextToFilenVerify Error : PATH".
Event OpenFailed(std::string_view path);
// An NV file that is there but did not open: "GetText: open(PATH) failed: ERROR".
Event OpenReadFailed(std::string_view path, std::string_view error);
// A read call that failed: "GetText: read(PATH) failed: ERROR".
Event ReadFailed(std::string_view path, std::string_view error);
// The durable write's short or failed write: "write fail(PATH) : source len(N), write len(COUNT)".
Event WriteFailed(std::string_view path, int length, int count);
// The durable write's failed fsync, with the error text: "Fsync failed: -1(ERROR)\n".
Event FsyncFailed(std::string_view error);
// The flush of a directory's entries that failed: CALL is open or fsync.
Event DirectoryFailed(std::string_view call, std::string_view dir, std::string_view error);
// SetTestNV's log line of the entry it records: "temp : ENTRY".
Event Temp(std::string_view entry);
// SetTestNV's in-place write that failed at CALL (open, lseek, write, fsync).
Event InPlaceFailed(std::string_view call, std::string_view error);
// SetTestNV's in-place write that stored only `written` of the entry's 3 bytes.
Event InPlaceShort(int written);
// The length test's report of a Test NV text shorter than 270 characters.
Event WrongLength(int length);
// The Fdata load's report of a text shorter than its four flags, which it
// completes with the defaults.
Event ShortFdata(int length);
// The rebuild's closing message, echoing the record it wrote ("" when it gave up).
Event Recovered(const std::string& echo);
// A load that fails the length test: its report, the dump, and the rebuild's
// closing message.
std::vector<Event> LengthRecovery(int length, const std::string& echo);

}  // namespace trellane_test
