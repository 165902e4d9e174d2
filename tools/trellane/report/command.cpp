// SPDX-License-Identifier: Apache-2.0
// trellane report: every root read in turn and handed to each output as soon
// as it is read; only the per-item totals and the flagged roots' names stay.
// The outputs are opened before any root is read and put in place only once
// complete; each failure is handed back as a value, and the action returns
// the exit status.
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "commands_shared.h"
#include "nv_view.h"
#include "report/device.h"
#include "report/merge.h"
#include "report/output_file.h"
#include "report/roots.h"
#include "report/sinks.h"
#include "report/workers.h"
#include "scratch/signal_cleanup.h"

namespace trellane_tool {
namespace {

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

// The outputs asked for, found and opened into *outputs: why one is refused, or "".
std::string OpenOutputs(const Run& run, const std::vector<Root>& roots,
                        std::vector<std::unique_ptr<OutputFile>>* opened) {
  std::vector<std::unique_ptr<OutputFile>>& outputs = *opened;
  for (const char* option : {"csv", "html", "jsonl"}) {
    const auto named = run.options.find(option);
    if (named == run.options.end())
      continue;
    outputs.push_back(std::make_unique<OutputFile>(option));
    const std::string refusal = outputs.back()->Find(named->second);
    if (!refusal.empty())
      return refusal;
  }
  for (size_t i = 0; i < outputs.size(); ++i) {
    const OutputFile& output = *outputs[i];
    const std::string named = "--" + output.option() + " " + output.name();
    if (output.is_stdout() && run.json)
      return named + ": --json writes to standard output already";
    for (size_t j = 0; j < i; ++j) {
      if (output.target() == outputs[j]->target())
        return named + ": --" + outputs[j]->option() + " writes there too";
    }
    if (output.is_stdout())
      continue;
    for (const Root& root : roots) {
      struct stat info;
      if (stat(root.path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && output.Under(info))
        return named + ": inside the root " + Printable(root.path) +
               ", among the evidence; write it outside every ROOT";
    }
  }
  for (const std::unique_ptr<OutputFile>& output : outputs) {
    const std::string refusal = output->Open();
    if (!refusal.empty())
      return refusal;
  }
  return "";
}

// The directory every root lies in, with its closing slash: "" when they
// share none, or when one root is the directory itself.
std::string SharedDirectory(const std::vector<std::string>& roots) {
  if (roots.empty())
    return "";
  std::string shared = roots.front();
  for (const std::string& root : roots) {
    size_t same = 0;
    while (same < shared.size() && same < root.size() && shared[same] == root[same])
      ++same;
    shared.resize(same);
  }
  const size_t slash = shared.rfind('/');
  shared.resize(slash == std::string::npos ? 0 : slash + 1);
  for (const std::string& root : roots) {
    if (root.size() == shared.size())
      return "";
  }
  return shared;
}

// The command line as the shell took it, each word quoted when it needs to be.
std::string CommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string line;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    std::string word = bytes.substr(start, end - start);
    if (start == 0)
      word = word.substr(word.rfind('/') + 1);
    const bool plain = !word.empty() && word.find_first_not_of(
                                            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                            "0123456789-_./=:,+@%") == std::string::npos;
    if (!plain) {
      std::string quoted = "'";
      for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      word = quoted + "'";
    }
    line += (line.empty() ? "" : " ") + Printable(word);
  }
  return line;
}

// Where the devices come from: the roots, read here or by workers, or the
// partial reports merged.
class Source {
 public:
  Source(const Args& args, const Run& run, std::vector<Root>* roots) {
    const auto merge = run.options.find("merge");
    if (merge != run.options.end()) {
      std::vector<std::string> files = {merge->second};
      files.insert(files.end(), args.begin(), args.end());
      merged_ = std::make_unique<Merged>(files);
      return;
    }
    if (args.empty()) {
      refusal_ = "missing arguments";
      return;
    }
    *roots = ListRoots(args, std::cin);
    if (roots->empty()) {
      refusal_ = "no ROOT on standard input";
      return;
    }
    jobs_ = AvailableCores();
    const auto jobs = run.options.find("jobs");
    UsageError refusal;
    if (jobs != run.options.end() &&
        !ParseNumber(jobs->second, "--jobs", 1, kMostJobs, &jobs_, &refusal))
      refusal_ = refusal.message;
  }

  // Why the command line names no source to read (a refusal, exit 2), or "".
  const std::string& refusal() const { return refusal_; }

  // Every root's name, in order, for the page.
  std::vector<std::string> Names(const std::vector<Root>& roots) {
    if (merged_ != nullptr)
      return merged_->Roots();
    std::vector<std::string> names;
    for (const Root& root : roots)
      names.push_back(root.path);
    return names;
  }

  // Starts the reading: why the devices cannot be read, or "".
  std::string Start(const std::vector<Root>& roots,
                    const std::vector<std::unique_ptr<OutputFile>>& outputs) {
    if (merged_ == nullptr) {
      readers_ = std::make_unique<Readers>(roots, jobs_, [&outputs] {
        for (const std::unique_ptr<OutputFile>& output : outputs)
          output->LeaveToParent();
      });
    }
    return failure();
  }

  // Why the devices stopped coming before the last: a merged file that does
  // not read as one, workers that could not be started; "" when none.
  std::string failure() const {
    return merged_ != nullptr    ? merged_->failure()
           : readers_ != nullptr ? readers_->failure()
                                 : std::string();
  }

  bool Next(Device* device) {
    return merged_ != nullptr ? merged_->Next(device) : readers_->Next(device);
  }

 private:
  static constexpr int kMostJobs = 4096;
  int jobs_ = 1;
  std::string refusal_;
  std::unique_ptr<Merged> merged_;
  std::unique_ptr<Readers> readers_;
};

int RunReport(const Args& args, Run& run) {
  RemoveOnSignal();
  run.streamed = true;  // whatever the run prints, even a refusal, it prints itself
  std::vector<Root> roots;
  Source source(args, run, &roots);
  if (!source.failure().empty())
    return NoEffect(run, source.failure());
  if (!source.refusal().empty())
    return RefuseInput(run, source.refusal());
  std::vector<std::unique_ptr<OutputFile>> outputs;
  const std::string refusal = OpenOutputs(run, roots, &outputs);
  if (!refusal.empty())
    return RefuseInput(run, refusal);
  bool stdout_taken = false;
  bool page = false;
  for (const std::unique_ptr<OutputFile>& output : outputs) {
    stdout_taken = stdout_taken || output->is_stdout();
    page = page || output->option() == "html";
  }
  const std::string shared = page ? SharedDirectory(source.Names(roots)) : "";
  if (!source.failure().empty())
    return NoEffect(run, source.failure());
  // The workers start before anything is written, so that none holds a copy
  // of what the parent has buffered.
  const std::string not_started = source.Start(roots, outputs);
  if (!not_started.empty())
    return NoEffect(run, not_started);

  Totals totals;
  std::vector<std::unique_ptr<ReportSink>> sinks;
  // A write that fails ends the run there, with no output put in place.
  std::string failed;
  // Standard output carries the page or the CSV when asked for it, and then
  // not the lines for people as well.
  if (!stdout_taken)
    sinks.push_back(run.json ? JsonSink(stdout, &failed) : TextSink(stdout));
  for (const std::unique_ptr<OutputFile>& output : outputs) {
    if (!failed.empty())
      break;
    if (output->option() == "csv")
      sinks.push_back(CsvSink(output->file(), output->name(), &failed));
    else if (output->option() == "jsonl")
      sinks.push_back(JsonLinesSink(output->file(), output->name()));
    else
      sinks.push_back(HtmlSink(output->file(), output->name(), shared, CommandLine(), &failed));
  }
  Device device;
  while (failed.empty() && source.Next(&device)) {
    if (device.unusable.has_value())
      fprintf(stderr, "trellane: report: %s: cannot be read: %s\n", Printable(device.root).c_str(),
              device.unusable->c_str());
    Count(device, &totals);
    for (const std::unique_ptr<ReportSink>& sink : sinks) {
      if (failed.empty())
        failed = sink->Add(device);
    }
  }
  if (!failed.empty())
    return NoEffect(run, failed);
  if (!source.failure().empty())
    return NoEffect(run, source.failure());  // no output is put in place
  for (const std::unique_ptr<ReportSink>& sink : sinks) {
    if (failed.empty())
      failed = sink->Finish(totals);
  }
  for (const std::unique_ptr<OutputFile>& output : outputs) {
    if (failed.empty())
      failed = output->Commit();
  }
  if (!failed.empty())
    return NoEffect(run, failed);
  if (totals.unusable > 0) {
    return NoEffect(run, std::to_string(totals.unusable) + " of " + std::to_string(totals.roots) +
                             " roots could not be read");
  }
  return kExitOk;
}

}  // namespace

Action actions::Report(const Args& args, UsageError* refusal) {
  for (const std::string& root : args) {
    if (root.empty()) {
      refusal->message = "ROOT must not be empty";
      return nullptr;
    }
  }
  return [args](Run& run) {
    // The tool throws nothing; what the C++ library throws (an allocation
    // that fails) and JsonCpp (a value out of its type's range, as a merged
    // file may hold) ends the run as a failed write does, no output put in
    // place, rather than the process.
    try {
      return RunReport(args, run);
    } catch (const std::exception& error) {
      return NoEffect(run, error.what());
    }
  };
}

}  // namespace trellane_tool
