// SPDX-License-Identifier: Apache-2.0
// The report's plain outputs: lines for people on standard output, JSON for
// scripts, and the CSV table. Each writes a device as it comes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <json/json.h>

#include "capture.h"
#include "nv_view.h"
#include "report/device.h"
#include "report/device_json.h"
#include "report/output_file.h"
#include "report/sinks.h"

namespace trellane_tool {
namespace {

// Three of these sinks write to a stream that is called standard output in errors, and the other
// two to one the caller names. A sink is built, given each device through Add, then closed with
// Finish, which ends the output with the totals where the format has room for them. Every step
// returns an error text, empty on success, and nothing is held back between devices except the
// JSON sink's note of whether a comma is due. The JSON and CSV sinks already write in their
// constructors, so their factories can fail before any device is added.
constexpr size_t kFailedMost = 10;  // items the summary line names

Json::Value TotalsJson(const Totals& totals) {
  Json::Value object(Json::objectValue);
  object["roots"] = static_cast<Json::UInt64>(totals.roots);
  object["read"] = static_cast<Json::UInt64>(totals.read);
  object["unusable"] = static_cast<Json::UInt64>(totals.unusable);
  Json::Value flagged(Json::arrayValue);
  for (const std::string& root : totals.flagged)
    flagged.append(JsonText(root));
  object["flagged"] = std::move(flagged);
  Json::Value items(Json::objectValue);
  // Items count from 1 while the array counts from 0, so item 1 comes from totals.items[0] but
  // keeps the key "1" in the JSON.
  for (int item = 1; item <= kTestItems; ++item) {
    const std::array<size_t, kTallies>& count = totals.items[item - 1];
    Json::Value entry(Json::objectValue);
    entry["P"] = static_cast<Json::UInt64>(count[kPassed]);
    entry["F"] = static_cast<Json::UInt64>(count[kFailed]);
    entry["N"] = static_cast<Json::UInt64>(count[kNoResult]);
    entry["other"] = static_cast<Json::UInt64>(count[kOther]);
    entry["none"] = static_cast<Json::UInt64>(count[kNone]);
    items[std::to_string(item)] = std::move(entry);
  }
  object["items"] = std::move(items);
  return object;
}

class JsonOut : public ReportSink {
 public:
  JsonOut(FILE* out, std::string* why) : out_(out) {
    Json::StreamWriterBuilder builder;
    // An empty indentation keeps a written value free of line breaks; the breaks between devices
    // come from Add and Finish alone.
    builder["indentation"] = "";  // one device a line
    writer_.reset(builder.newStreamWriter());
    *why = Put("{\"devices\":[");
  }

  std::string Add(const Device& device) override {
    // The comma goes before a device rather than after it, since Add cannot know whether another
    // follows. With no devices the array closes as an empty one, still valid JSON.
    const char* lead = first_ ? "\n" : ",\n";
    first_ = false;
    return Put(lead + DeviceLine(device));
  }

  std::string Finish(const Totals& totals) override {
    // Closes the array that the constructor opened, so the text is a complete JSON document only
    // once this has run.
    const std::string failed = Put("\n],\n\"totals\":" + Written(TotalsJson(totals)) + "\n}\n");
    return failed.empty() ? FinishOut(out_, "standard output", false) : failed;
  }

 private:
  std::string Written(const Json::Value& value) {
    std::ostringstream text;
    writer_->write(value, &text);
    return text.str();
  }
  std::string Put(const std::string& text) { return WriteOut(out_, text, "standard output"); }

  FILE* out_;
  std::unique_ptr<Json::StreamWriter> writer_;
  bool first_ = true;
};

class TextOut : public ReportSink {
 public:
  explicit TextOut(FILE* out) : out_(out) {}

  std::string Add(const Device& device) override {
    std::string line = Printable(device.root) + ": ";
    if (device.unusable.has_value()) {
      line += "unusable: " + *device.unusable;
    } else {
      line += "P " + std::to_string(device.counts[kPassed]) + ", F " +
              std::to_string(device.counts[kFailed]) + ", N " +
              std::to_string(device.counts[kNoResult]) + ", other " +
              std::to_string(device.counts[kOther]);
      for (size_t i = 0; i < device.findings.size(); ++i) {
        line += (i == 0 ? "; flagged: " : "; ") + Printable(device.findings[i].path) + ": " +
                device.findings[i].text;
      }
    }
    return WriteOut(out_, line + "\n", "standard output");
  }

  std::string Finish(const Totals& totals) override {
    std::string text = std::to_string(totals.roots) + " roots: " + std::to_string(totals.read) +
                       " read, " + std::to_string(totals.unusable) + " unusable, " +
                       std::to_string(totals.flagged.size()) + " flagged\n";
    // Sorted by falling count, with ties in item order, so the cut at kFailedMost drops the items
    // that failed least.
    const std::vector<std::pair<size_t, int>> failed = MostFailed(totals);
    if (failed.empty())
      text += "No item failed.\n";
    for (size_t i = 0; i < failed.size() && i < kFailedMost; ++i) {
      text += (i == 0 ? "Failed most: item " : ", item ") + std::to_string(failed[i].second) +
              " on " + std::to_string(failed[i].first) +
              (failed[i].first == 1 ? " device" : " devices");
    }
    if (!failed.empty())
      text += "\n";
    const std::string unwritten = WriteOut(out_, text, "standard output");
    // The first failure is the one returned; FinishOut runs only when the summary was written.
    return unwritten.empty() ? FinishOut(out_, "standard output", false) : unwritten;
  }

 private:
  FILE* out_;
};

// A spreadsheet takes a cell that begins with one of these for a formula (a
// root named "=HYPERLINK(...)", an Fdata of "=1+1"), after the spaces that
// it may trim on import; a leading ' keeps it text.
bool LooksLikeFormula(std::string_view text) {
  // For "  =1+1" this is 2, the place of the "=". Empty text or spaces alone give npos, and so no
  // formula.
  const size_t first = text.find_first_not_of(' ');
  return first != std::string_view::npos &&
         std::string_view("=+-@\t\r").find(text[first]) != std::string_view::npos;
}

std::string CsvField(std::string_view bytes) {
  // The test looks at the bytes as they came, and the ' is put on before quoting, so it ends up
  // inside the quotes: =1,2 becomes "'=1,2".
  const std::string text = (LooksLikeFormula(bytes) ? "'" : "") + JsonText(bytes);
  if (text.find_first_of(",\"\r\n") == std::string::npos)
    return text;
  std::string quoted = "\"";
  // A quote within a quoted field is doubled, as CSV readers expect: a"b becomes "a""b".
  for (const char c : text)
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

class CsvOut : public ReportSink {
 public:
  CsvOut(FILE* out, const std::string& name, std::string* why) : out_(out), name_(name) {
    std::string header = "root,length_found,rebuilt,p,f,n,other";
    // One column per item, in the order Add writes device.results; the two must stay in step.
    for (int item = 1; item <= kTestItems; ++item) {
      char column[16];
      snprintf(column, sizeof(column), ",item%02d", item);
      header += column;
    }
    // Columns come after the first ones only, so that what reads by place goes on.
    *why = WriteOut(out_, header + ",fdata,mps_code,usable,reason,severity,findings,restored\n",
                    name_);
  }

  std::string Add(const Device& device) override {
    std::string row = CsvField(device.root);
    if (device.unusable.has_value()) {
      // The commas leave empty the six columns from length_found to other, the kTestItems item
      // columns, and fdata and mps_code: 6 + kTestItems + 2. Then come usable and reason, and
      // three empty cells for severity, findings and restored. A column added to the header must
      // be counted here too.
      row += std::string(kTestItems + 8, ',') + ",no," + CsvField(*device.unusable) + ",,,";
    } else {
      // A length that was not found leaves its cell empty, which keeps it apart from a found
      // length of 0.
      row += "," + (device.length_found.has_value() ? std::to_string(*device.length_found) : "") +
             "," + (device.rebuilt ? "yes" : "no");
      for (const Tally tally : {kPassed, kFailed, kNoResult, kOther})
        row += "," + std::to_string(device.counts[tally]);
      for (const std::string& result : device.results)
        row += "," + CsvField(result);
      row += "," + CsvField(device.fdata) + "," + CsvField(device.mps_code);
      // Each kind once, in the order found.
      std::vector<std::string> kinds;
      for (const Finding& finding : device.findings) {
        if (std::find(kinds.begin(), kinds.end(), finding.kind) == kinds.end())
          kinds.push_back(finding.kind);
      }
      std::string findings;
      // Joined with ";" rather than a comma, so two kinds such as missing and fdata share one cell
      // as missing;fdata.
      for (const std::string& kind : kinds)
        findings += (findings.empty() ? "" : ";") + kind;
      // The empty cell after yes is the reason, which only an unusable device has.
      row += std::string(",yes,,") + SeverityName(WorstSeverity(device)) + "," +
             CsvField(findings) + "," + (device.restored ? "yes" : "no");
    }
    return WriteOut(out_, row + "\n", name_);
  }

  std::string Finish(const Totals&) override { return FinishOut(out_, name_, false); }

 private:
  FILE* out_;
  std::string name_;
};

// One device a line, as --json holds it: what --merge reads.
class JsonLinesOut : public ReportSink {
 public:
  JsonLinesOut(FILE* out, const std::string& name) : out_(out), name_(name) {}
  std::string Add(const Device& device) override {
    return WriteOut(out_, DeviceLine(device) + "\n", name_);
  }
  // The totals are not written: each line stands alone, with no bracket to close.
  std::string Finish(const Totals&) override { return FinishOut(out_, name_, false); }

 private:
  FILE* out_;
  std::string name_;
};

}  // namespace

std::unique_ptr<ReportSink> TextSink(FILE* out) {
  return std::make_unique<TextOut>(out);
}

std::unique_ptr<ReportSink> JsonSink(FILE* out, std::string* why) {
  std::unique_ptr<ReportSink> sink = std::make_unique<JsonOut>(out, why);
  // The constructor reports through why, which its write sets to empty on success. On failure the
  // half-started sink is destroyed here, and the caller gets null with the reason in why.
  if (!why->empty())
    return nullptr;
  return sink;
}

// Takes no why, because this sink writes nothing until the first Add.
std::unique_ptr<ReportSink> JsonLinesSink(FILE* out, const std::string& name) {
  return std::make_unique<JsonLinesOut>(out, name);
}

std::unique_ptr<ReportSink> CsvSink(FILE* out, const std::string& name, std::string* why) {
  std::unique_ptr<ReportSink> sink = std::make_unique<CsvOut>(out, name, why);
  if (!why->empty())
    return nullptr;
  return sink;
}

}  // namespace trellane_tool
