// SPDX-License-Identifier: Apache-2.0
// The report's outputs, each handed every device as it is read.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "report/device.h"

namespace trellane_tool {

// One output of the report: Start once, then Add for every root in order,
// then Finish. Each returns why the output could not be written, or "".
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // What comes before the first device, and what the output needs to hold it.
  [[nodiscard]] virtual std::string Start() { return ""; }
  [[nodiscard]] virtual std::string Add(const Device& device) = 0;
  [[nodiscard]] virtual std::string Finish(const Totals& totals) = 0;
};

std::unique_ptr<ReportSink> TextSink(FILE* out);
std::unique_ptr<ReportSink> JsonSink(FILE* out);
// name is for error messages; Finish flushes out, and its OutputFile commits it.
std::unique_ptr<ReportSink> CsvSink(FILE* out, const std::string& name);
// A JSON object a line, a device each; name and Finish as for the CSV.
std::unique_ptr<ReportSink> JsonLinesSink(FILE* out, const std::string& name);
// The page; roots_under is the directory all roots share, shown once and cut
// from every device's name; made_by the command line, shown with the date.
std::unique_ptr<ReportSink> HtmlSink(FILE* out, const std::string& name,
                                     const std::string& roots_under, const std::string& made_by);

}  // namespace trellane_tool
