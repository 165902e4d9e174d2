// SPDX-License-Identifier: Apache-2.0
// The report's outputs, each handed every device as it is read.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "report/device.h"

namespace trellane_tool {

// One output of the report; Add is called for every root in order, then
// Finish. Each returns why the output could not be written, or "".
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  [[nodiscard]] virtual std::string Add(const Device& device) = 0;
  [[nodiscard]] virtual std::string Finish(const Totals& totals) = 0;
};

// An output that takes *why is made with what comes before its first device
// written (the JSON's head, the CSV's) or what it needs to hold the devices
// made (the page's temporary files): nullptr with *why when that fails.
std::unique_ptr<ReportSink> TextSink(FILE* out);
std::unique_ptr<ReportSink> JsonSink(FILE* out, std::string* why);
// name is for error messages; Finish flushes out, and its OutputFile commits it.
std::unique_ptr<ReportSink> CsvSink(FILE* out, const std::string& name, std::string* why);
// A JSON object a line, a device each; name and Finish as for the CSV.
std::unique_ptr<ReportSink> JsonLinesSink(FILE* out, const std::string& name);
// The page; roots_under is the directory all roots share, shown once and cut
// from every device's name; made_by the command line, shown with the date.
std::unique_ptr<ReportSink> HtmlSink(FILE* out, const std::string& name,
                                     const std::string& roots_under, const std::string& made_by,
                                     std::string* why);

}  // namespace trellane_tool
