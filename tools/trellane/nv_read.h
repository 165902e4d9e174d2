// Reads through the library into buffers of the header's sizes. A buffer is
// filled with a non-NUL byte first, so that one the library left untouched
// (the file did not open and has no default, or could not be restored) shows
// as nothing read rather than as an empty text.
#pragma once

#include <optional>
#include <string>

namespace trellane_tool {

std::optional<std::string> LoadTestNv();   // GetFullTestNV
std::optional<std::string> LoadHistory();  // GetFullHistNv
std::optional<std::string> LoadFdata();    // GetFullFdata
// GetText with the bound most; the buffer also holds any default the library restores.
std::optional<std::string> ReadText(const std::string& path, int most);

}  // namespace trellane_tool
