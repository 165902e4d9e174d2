// SPDX-License-Identifier: Apache-2.0
// Reads through the library into buffers of the header's sizes. A file does
// not read when the library reports that its open or read call failed, or when it
// leaves the buffer untouched (the file did not open and has no default, or
// could not be restored): each buffer is filled with a non-NUL byte first, so
// that an untouched one shows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace trellane_tool {

// Each file's text as its export hands it out, named apart from the library's
// own loaders (LoadTestNV, LoadFdata), which the exports call.
std::optional<std::string> ReadTestNvText();   // GetFullTestNV
std::optional<std::string> ReadHistoryText();  // GetFullHistNv
std::optional<std::string> ReadFdataText();    // GetFullFdata
// GetText with the bound most; the buffer also holds any default the library restores.
std::optional<std::string> ReadText(const std::string& path, int most);

// The length the Test NV's length test found in a message since the first
// `since` captured; nullopt when no length test failed there.
std::optional<int> TestNvLengthSince(size_t since);

}  // namespace trellane_tool
