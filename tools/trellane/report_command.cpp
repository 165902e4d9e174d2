// trellane report: every root read in turn and handed to each output as soon
// as it is read; only the per-item totals and the flagged roots' names stay.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "report.h"

namespace trellane_tool {
namespace {

// Gives nullptr when the option was not given, which the caller takes as no such output; a name
// that is empty or does not open throws UsageError instead.
FILE* OpenOutput(const Run& run, const char* option) {
  const auto named = run.options.find(option);
  if (named == run.options.end())
    return nullptr;
  if (named->second.empty())
    throw UsageError{std::string("--") + option + " needs a file name"};
  // Mode "w" empties an existing file at once, and "e" closes the descriptor on exec.
  FILE* out = fopen(named->second.c_str(), "we");
  if (out == nullptr)
    throw UsageError{std::string("--") + option + " " + named->second + ": " + strerror(errno)};
  return out;
}

// Keeps roots equal to read plus unusable. An unusable device has no results to tally, so of 3
// roots with 1 unusable, each item's tallies add up to 2.
void Count(const Device& device, Totals* totals) {
  ++totals->roots;
  if (device.unusable.has_value()) {
    ++totals->unusable;
    return;
  }
  ++totals->read;
  if (!device.findings.empty())
    totals->flagged.push_back(device.root);
  for (int item = 0; item < kTestItems; ++item)
    ++totals->items[item][TallyOf(device.results[item])];
}

}  // namespace

Action Report(const Args& args, UsageError* refusal) {
  for (const std::string& root : args) {
    if (root.empty()) {
      refusal->message = "ROOT must not be empty";
      return nullptr;
    }
  }
  // Holds its own copy of args, since it runs after Report has returned.
  const Action report = [args](Run& run) {
    const std::vector<std::string> roots = ListRoots(args, std::cin);
    if (roots.empty())
      throw UsageError{"no ROOT on standard input"};
    // Opened only once there are roots to read, so an empty list leaves an earlier output file as
    // it was.
    FILE* csv = OpenOutput(run, "csv");
    FILE* html = OpenOutput(run, "html");
    run.streamed = true;
    Totals totals;
    try {
      std::vector<std::unique_ptr<ReportSink>> sinks;
      sinks.push_back(run.json ? JsonSink(stdout) : TextSink(stdout));
      if (csv != nullptr)
        sinks.push_back(CsvSink(csv, run.options["csv"]));
      if (html != nullptr)
        sinks.push_back(HtmlSink(html, run.options["html"]));
      for (const std::string& root : roots) {
        const Device device = ReadDevice(root);
        // Not the end of the run: the device is still counted and handed to every sink.
        if (device.unusable.has_value())
          fprintf(stderr, "trellane: report: %s: cannot be read: %s\n", Printable(root).c_str(),
                  device.unusable->c_str());
        Count(device, &totals);
        for (const std::unique_ptr<ReportSink>& sink : sinks)
          sink->Add(device);
      }
      // Totals are complete only after the last root, so no sink finishes earlier.
      for (const std::unique_ptr<ReportSink>& sink : sinks)
        sink->Finish(totals);
    } catch (const ReportError& error) {
      return NoEffect(run, error.message);
    }
    // Checked after the sinks finish, so the outputs are written even when this reports, say, "1
    // of 3 roots could not be read".
    if (totals.unusable > 0) {
      return NoEffect(run, std::to_string(totals.unusable) + " of " +
                               std::to_string(totals.roots) + " roots could not be read");
    }
    return kExitOk;
  };
  // The report's own refusals, met as it reads, are handed back as the rest of the tool's.
  return [report](Run& run) {
    try {
      return report(run);
    } catch (const UsageError& error) {
      return RefuseInput(run, error.message);
    }
  };
}

}  // namespace trellane_tool
