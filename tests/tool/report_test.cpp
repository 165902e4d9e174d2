// SPDX-License-Identifier: Apache-2.0
// trellane report over a lot of generated roots, run as a user runs it: each
// device's CSV row and JSON object as the library reads its copy, the totals
// across devices, the findings, and the evidence byte for byte as it was.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "device_root.h"
#include "nv.h"
#include "process.h"

#ifndef TRELLANE_TOOL
#error "the build defines TRELLANE_TOOL"
#endif

namespace trellane_test {
namespace {

constexpr int kItems = 90;
// The CSV's columns by place: root, length_found, rebuilt, p, f, n, other,
// the items, fdata and mps_code as scripts have read them, then the rest.
constexpr size_t kFdataColumn = 1 + 6 + kItems;
constexpr size_t kMpsCodeColumn = kFdataColumn + 1;
constexpr size_t kUsableColumn = kMpsCodeColumn + 1;
constexpr size_t kReasonColumn = kUsableColumn + 1;
constexpr size_t kSeverityColumn = kReasonColumn + 1;
constexpr size_t kFindingsColumn = kSeverityColumn + 1;
constexpr size_t kRestoredColumn = kFindingsColumn + 1;
constexpr size_t kCsvColumns = kRestoredColumn + 1;

// RFC 4180 records, as a spreadsheet reads them.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  bool quoted = false;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (quoted && c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
      field += '"';
      ++at;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      row.push_back(field);
      field.clear();
    } else if (!quoted && c == '\n') {
      row.push_back(field);
      field.clear();
      rows.push_back(row);
      row.clear();
    } else {
      field += c;
    }
  }
  EXPECT_TRUE(field.empty() && row.empty()) << "the CSV does not end with a line end";
  return rows;
}

Json::Value ParseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["failIfExtra"] = true;
  Json::Value value;
  std::string errors;
  std::istringstream in(text);
  EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors << "\n" << text;
  return value;
}

std::string CsvHeader() {
  std::string header = "root,length_found,rebuilt,p,f,n,other";
  for (int item = 1; item <= kItems; ++item) {
    char column[16];
    snprintf(column, sizeof(column), ",item%02d", item);
    header += column;
  }
  return header + ",fdata,mps_code,usable,reason,severity,findings,restored";
}

// Everything under a directory, as DeviceRoot keeps it, for roots and for
// the files the tool writes; TRELLANE_SYSROOT points at neither.
class Scratch : public DeviceRoot {
 public:
  Scratch() {
    Remove("/efs");
    unsetenv("TRELLANE_SYSROOT");
  }
  std::string Path(const std::string& name) const { return host_dir() + "/" + name; }
  void Device(const std::string& name, const std::map<std::string, std::string>& files) const {
    MakeDir("/" + name);
    MakeDir("/" + name + "/efs");
    for (const auto& [path, bytes] : files)
      Write("/" + name + path, bytes);
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* listing = opendir(host_dir().c_str())) {
      while (const struct dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
          names.push_back(name);
      }
      closedir(listing);
    }
    return names;
  }
};

// One generated root and what the report must say of it.
struct DeviceCase {
  std::string name;
  std::function<void(const Scratch& lot, const std::string& name)> make;
  std::string length_found;          // as the CSV gives it: "" when no Test NV was there
  std::string rebuilt;               // "yes" or "no"
  std::string restored;              // "yes" or "no"
  std::array<int, 4> counts;         // P, F, N, other
  std::map<int, std::string> items;  // some results, as UTF-8
  std::string fdata;
  std::string mps_code;
  std::set<std::string> findings;  // "path kind"
  std::vector<int> retested;
  std::vector<int> disagreeing;
};

std::map<std::string, std::string> Sound(std::string test_nv, std::string history) {
  return {{kTestNv, std::move(test_nv)},
          {kHistNv, std::move(history)},
          {kFdata, "N0NN"},
          {kMpsCode, "XAA"}};
}

std::string Odd() {
  std::string record = RecordWith({{3, 'p'}, {4, 'f'}});
  record[3 * 5 - 1] = '\xe9';
  record[3 * 6 - 1] = '\xff';
  return record;
}

const std::vector<DeviceCase>& DeviceCases() {
  // A case a row, as the table reads best.
  // clang-format off
  static const std::vector<DeviceCase> cases = {
      {"a-sound",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, {{kTestNv, RecordWith({{1, 'P'}, {2, 'F'}, {12, 'P'}})},
                           {kHistNv, "12F02F12P01P40F"},
                           {kFdata, "Y1NN"},
                           {kMpsCode, "XAA"},
                           {kSalesCode, "KOR"}});
       },
       "270", "no", "no", {2, 1, 87, 0}, {{1, "P"}, {2, "F"}, {12, "P"}, {40, "N"}}, "Y1NN", "XAA",
       {}, {12}, {40}},
      {"b-reset",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, Sound(RecordWith({{2, 'P'}}), "02P05F98P"));
       },
       "270", "no", "no", {1, 0, 89, 0}, {{2, "P"}, {5, "N"}}, "N0NN", "XAA", {}, {}, {}},
      {"c-short",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, Sound(RecordWith({{5, 'F'}, {70, 'P'}}).substr(0, 200), "05F07P"));
       },
       "200", "yes", "no", {1, 1, 88, 0}, {{5, "F"}, {7, "P"}, {70, "N"}}, "N0NN", "XAA",
       {"efs/FactoryApp/test_nv rebuilt"}, {}, {}},
      {"d-missing",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, {{kHistNv, "33F"}, {kSalesCode, "KORX"}});
         lot.MakeDir("/" + name + kImeiDir);
       },
       "", "no", "yes", {0, 1, 89, 0}, {{33, "F"}}, "N0NN", "KOR",
       {"efs/FactoryApp/test_nv missing", "efs/FactoryApp/fdata missing",
        "efs/imei/mps_code.dat missing"},
       {}, {}},
      {"e-odd",
       [](const Scratch& lot, const std::string& name) { lot.Device(name, Sound(Odd(), "")); },
       "270", "no", "no", {0, 0, 86, 4}, {{3, "p"}, {4, "f"}, {5, "\u00e9"}, {6, "\u00ff"}}, "N0NN",
       "XAA", {}, {}, {}},
      {"f-link",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, Sound("", "07P"));
         lot.Remove("/" + name + kTestNv);
         lot.Symlink(lot.Path("outside/test_nv"), "/" + name + kTestNv);
       },
       "", "no", "yes", {1, 0, 89, 0}, {{1, "N"}, {7, "P"}}, "N0NN", "XAA",
       {"efs/FactoryApp/test_nv symlink"}, {}, {}},
      {"g-special",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, Sound(DefaultRecord(), ""));
         lot.Remove("/" + name + kHistNv);
         lot.MakeFifo("/" + name + kHistNv);
         lot.Remove("/" + name + kFdata);
         lot.Write("/" + name + kFdata + "/inside", "Y1YY");
       },
       "270", "no", "no", {0, 0, 90, 0}, {}, "N0NN", "XAA",
       {"efs/FactoryApp/hist_nv fifo", "efs/FactoryApp/fdata directory"}, {}, {}},
      // A second name for a file anywhere on the host's file system: its text
      // must not reach the report.
      {"h-hardlink",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, Sound("", "07P"));
         lot.Remove("/" + name + kTestNv);
         if (link(lot.Path("outside/test_nv").c_str(), lot.Path(name + kTestNv).c_str()) != 0)
           ADD_FAILURE() << "link: " << strerror(errno);
       },
       "", "no", "yes", {1, 0, 89, 0}, {{1, "N"}, {7, "P"}}, "N0NN", "XAA",
       {"efs/FactoryApp/test_nv hardlink"}, {}, {}},
      {"i-no-mps",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, {{kTestNv, DefaultRecord()},
                           {kHistNv, ""},
                           {kFdata, "N0NN"},
                           {kSalesCode, "KOR\n"}});
         lot.MakeDir("/" + name + kImeiDir);
       },
       "270", "no", "no", {0, 0, 90, 0}, {}, "N0NN", "KOR", {"efs/imei/mps_code.dat missing"}, {}, {}},
      // The library completes a short Fdata as it reads it: a repair, said
      // among the others (the History NV restored before it).
      {"j-short-fdata",
       [](const Scratch& lot, const std::string& name) {
         std::map<std::string, std::string> files = Sound(DefaultRecord(), "");
         files.erase(kHistNv);
         files[kFdata] = "Y";
         lot.Device(name, files);
       },
       "270", "no", "no", {0, 0, 90, 0}, {}, "Y0NN", "XAA",
       {"efs/FactoryApp/hist_nv missing", "efs/FactoryApp/fdata fdata"}, {}, {}},
      // No efs/imei: the MPS code is not restored, as the library makes no
      // directory there.
      {"k-no-imei",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, {{kTestNv, DefaultRecord()},
                           {kHistNv, ""},
                           {kFdata, "N0NN"},
                           {kSalesCode, "KOR"}});
       },
       "270", "no", "no", {0, 0, 90, 0}, {}, "N0NN", "", {"efs/imei/mps_code.dat missing"}, {}, {}},
  };
  // clang-format on
  return cases;
}

struct UnusableCase {
  std::string name;
  std::function<void(const Scratch& lot, const std::string& name)> make;
  std::string reason;
};

const std::vector<UnusableCase>& UnusableCases() {
  static const std::vector<UnusableCase> cases = {
      {"u-file", [](const Scratch& lot, const std::string& name) { lot.Write("/" + name, "x"); },
       "not a directory"},
      {"u-no-efs",
       [](const Scratch& lot, const std::string& name) {
         lot.Write("/" + name + kSalesCode, "KOR");
       },
       "no efs/ inside"},
      {"u-efs-link",
       [](const Scratch& lot, const std::string& name) {
         lot.MakeDir("/" + name);
         lot.Symlink(lot.Path("outside"), "/" + name + "/efs");
       },
       "efs is a symbolic link to "},
  };
  return cases;
}

std::string Items(const Json::Value& array) {
  std::string items;
  for (const Json::Value& item : array)
    items += std::to_string(item.asInt()) + " ";
  return items;
}

std::string Items(const std::vector<int>& list) {
  std::string items;
  for (const int item : list)
    items += std::to_string(item) + " ";
  return items;
}

class ReportTest : public ::testing::Test {
 protected:
  ReportTest() {
    lot_.Write("/outside/test_nv", AllResults('F'));
    for (const DeviceCase& c : DeviceCases())
      c.make(lot_, c.name);
    for (const UnusableCase& c : UnusableCases())
      c.make(lot_, c.name);
  }

  // The tool's run, with its temporary copies made where the test can see
  // them, and a device root of its own that a report has no business with;
  // env holds more of the environment, and "-C DIR" to run it in DIR.
  std::vector<std::string> Command(std::vector<std::string> args,
                                   const std::vector<std::string>& env = {}) const {
    std::vector<std::string> command = {"/usr/bin/env"};
    command.insert(command.end(), env.begin(), env.end());
    command.insert(command.end(),
                   {"TMPDIR=" + tmp_.host_dir(), "TRELLANE_SYSROOT=" + decoy_.host_dir()});
    command.push_back(TRELLANE_TOOL);
    command.insert(command.end(), args.begin(), args.end());
    return command;
  }
  ProgramRun Report(std::vector<std::string> args, const std::string& input = "",
                    const std::vector<std::string>& env = {}) {
    return RunProgram(Command(std::move(args), env), input);
  }
  // The tool's run under strace with strace_options; what it wrote to its
  // standard output and error together, and how it ended. The faults reach
  // the tool's own process alone, so it reads every root itself (--jobs 1).
  ChildOutput Traced(const std::vector<std::string>& strace_options,
                     std::vector<std::string> args) const {
    args.insert(args.begin() + 1, {"--jobs", "1"});
    std::vector<std::string> argv = {"strace", "-qq", "-o", "/dev/null"};
    argv.insert(argv.end(), strace_options.begin(), strace_options.end());
    const std::vector<std::string> command = Command(std::move(args));
    argv.insert(argv.end(), command.begin(), command.end());
    return RunChild([&argv](int out_fd) {
      dup2(out_fd, STDOUT_FILENO);
      dup2(out_fd, STDERR_FILENO);
      // LeakSanitizer cannot run under a tracer.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      std::vector<char*> pointers;
      for (const std::string& arg : argv)
        pointers.push_back(const_cast<char*>(arg.c_str()));
      pointers.push_back(nullptr);
      execvp(pointers[0], pointers.data());
      _exit(127);
    });
  }

  Scratch lot_;
  Scratch out_;
  Scratch tmp_;
  Scratch decoy_;
};

TEST_F(ReportTest, EachDeviceAsTheLibraryReadsItsCopy) {
  const std::map<std::string, std::string> evidence = lot_.Snapshot();
  std::vector<std::string> args = {"report", "-q", "--json", "--csv", out_.Path("lot.csv")};
  std::vector<std::string> expected_order;
  for (const DeviceCase& c : DeviceCases())
    expected_order.push_back(lot_.Path(c.name));
  for (const UnusableCase& c : UnusableCases())
    expected_order.push_back(lot_.Path(c.name));
  args.insert(args.end(), expected_order.rbegin(), expected_order.rend());  // any order given
  std::sort(expected_order.begin(), expected_order.end());

  const ProgramRun run = Report(args);
  ASSERT_EQ(run.status, 1) << run.err;
  for (const UnusableCase& c : UnusableCases())
    EXPECT_NE(run.err.find(lot_.Path(c.name) + ": cannot be read: " + c.reason), std::string::npos)
        << run.err;
  EXPECT_NE(run.err.find("trellane: report: 3 of 14 roots could not be read"), std::string::npos)
      << run.err;

  EXPECT_EQ(std::count_if(run.out.begin(), run.out.end(), [](char c) { return c & 0x80; }), 0)
      << "the JSON is ASCII, whatever the devices hold";
  const Json::Value report = ParseJson(run.out);
  const Json::Value& devices = report["devices"];
  ASSERT_EQ(devices.size(), expected_order.size()) << run.out;
  const std::vector<std::vector<std::string>> csv =
      ParseCsv(out_.Read("/lot.csv").value_or(""));
  ASSERT_EQ(csv.size(), expected_order.size() + 1);
  std::string header;
  for (const std::string& column : csv[0])
    header += (header.empty() ? "" : ",") + column;
  EXPECT_EQ(header, CsvHeader());
  const ProgramRun help = Report({"report", "--help"});
  EXPECT_NE(help.out.find("fdata,mps_code,usable,reason,severity,findings,\n"
                          "               restored "),
            std::string::npos)
      << help.out;

  std::map<std::string, std::pair<const Json::Value*, const std::vector<std::string>*>> by_root;
  for (Json::ArrayIndex i = 0; i < devices.size(); ++i) {
    EXPECT_EQ(devices[i]["root"].asString(), expected_order[i]) << "roots in name order";
    EXPECT_EQ(csv[i + 1].size(), kCsvColumns);
    EXPECT_EQ(csv[i + 1][0], devices[i]["root"].asString());
    by_root[devices[i]["root"].asString()] = {&devices[i], &csv[i + 1]};
  }

  for (const DeviceCase& c : DeviceCases()) {
    SCOPED_TRACE(c.name);
    const auto& [json, row] = by_root.at(lot_.Path(c.name));
    ASSERT_EQ(row->size(), kCsvColumns);
    EXPECT_TRUE((*json)["usable"].asBool());
    EXPECT_EQ((*row)[1], c.length_found);
    EXPECT_EQ((*json)["length_found"].isNull() ? "" : (*json)["length_found"].asString(),
              c.length_found);
    EXPECT_EQ((*row)[2], c.rebuilt);
    EXPECT_EQ((*json)["rebuilt"].asBool(), c.rebuilt == "yes");
    EXPECT_EQ((*row)[kRestoredColumn], c.restored);
    EXPECT_EQ((*json)["restored"].asBool(), c.restored == "yes");
    EXPECT_EQ((*row)[kUsableColumn], "yes");
    EXPECT_EQ((*row)[kReasonColumn], "");
    EXPECT_EQ((*row)[kSeverityColumn], (*json)["severity"].asString());
    const char* tallies[] = {"P", "F", "N", "other"};
    for (int t = 0; t < 4; ++t) {
      EXPECT_EQ((*row)[3 + t], std::to_string(c.counts[t])) << tallies[t];
      EXPECT_EQ((*json)["counts"][tallies[t]].asInt(), c.counts[t]) << tallies[t];
    }
    for (const auto& [item, result] : c.items) {
      EXPECT_EQ((*row)[6 + item], result) << "item " << item;
      EXPECT_EQ((*json)["test_nv"]["results"][item - 1].asString(), result)
          << "item " << item;
    }
    EXPECT_EQ((*row)[kFdataColumn], c.fdata);
    EXPECT_EQ((*json)["fdata"]["text"].asString(), c.fdata);
    EXPECT_EQ((*row)[kMpsCodeColumn], c.mps_code);
    EXPECT_EQ((*json)["mps_code"].asString(), c.mps_code);
    std::set<std::string> findings;
    for (const Json::Value& finding : (*json)["findings"])
      findings.insert(finding["path"].asString() + " " + finding["kind"].asString());
    EXPECT_EQ(findings, c.findings);
    // The CSV gives each kind once, in the order found.
    std::vector<std::string> seen_kinds;
    std::string kinds;
    for (const Json::Value& finding : (*json)["findings"]) {
      const std::string kind = finding["kind"].asString();
      if (std::find(seen_kinds.begin(), seen_kinds.end(), kind) != seen_kinds.end())
        continue;
      seen_kinds.push_back(kind);
      kinds += (kinds.empty() ? "" : ";") + kind;
    }
    EXPECT_EQ((*row)[kFindingsColumn], kinds);
    EXPECT_EQ((*json)["flagged"].asBool(), !c.findings.empty());
    EXPECT_EQ(Items((*json)["history"]["retested"]), Items(c.retested));
    EXPECT_EQ(Items((*json)["history"]["disagreeing"]), Items(c.disagreeing));
  }
  for (const UnusableCase& c : UnusableCases()) {
    SCOPED_TRACE(c.name);
    const auto& [json, row] = by_root.at(lot_.Path(c.name));
    EXPECT_FALSE((*json)["usable"].asBool());
    EXPECT_EQ((*json)["reason"].asString().rfind(c.reason, 0), 0u) << (*json)["reason"];
    ASSERT_EQ(row->size(), kCsvColumns);
    EXPECT_EQ((*row)[kUsableColumn], "no");
    EXPECT_EQ((*row)[kReasonColumn], (*json)["reason"].asString());
    for (size_t column = 1; column < kCsvColumns; ++column) {
      if (column != kUsableColumn && column != kReasonColumn) {
        EXPECT_EQ((*row)[column], "") << "no data for " << c.name << " in column " << column;
      }
    }
  }

  // The damage the library met, in its own words, kept with the device.
  const Json::Value& messages = (*by_root.at(lot_.Path("c-short")).first)["messages"];
  std::set<std::string> seen;
  for (const Json::Value& m : messages)
    seen.insert(m["buffer"].asString() + " " + m["tag"].asString() + " " +
                std::to_string(m["priority"].asInt()) + " " + m["text"].asString());
  const std::string wrong_length = "6 " + WrongLength(200).text;
  EXPECT_EQ(seen.count("main AT_Quennel " + wrong_length), 1u) << messages;
  EXPECT_EQ(seen.count("radio ATQ " + wrong_length), 1u) << messages;
  EXPECT_EQ((*by_root.at(lot_.Path("a-sound")).first)["messages"].size(), 0u);
  // How much a device's findings weigh: a rebuilt Test NV or a link is
  // serious, an MPS code the device restores by itself a notice.
  const std::map<std::string, std::string> severities = {
      {"a-sound", "none"},       {"c-short", "serious"}, {"f-link", "serious"},
      {"h-hardlink", "serious"}, {"i-no-mps", "notice"}, {"j-short-fdata", "notice"}};
  for (const auto& [name, severity] : severities)
    EXPECT_EQ((*by_root.at(lot_.Path(name)).first)["severity"].asString(), severity) << name;
  EXPECT_EQ((*by_root.at(lot_.Path("a-sound")).first)["sizes"]["efs/FactoryApp/hist_nv"].asInt(),
            15);
  EXPECT_EQ((*by_root.at(lot_.Path("c-short")).first)["test_nv_found"]["text"].asString(),
            RecordWith({{5, 'F'}, {70, 'P'}}).substr(0, 200));

  // The totals are the rows added up.
  const Json::Value& totals = report["totals"];
  EXPECT_EQ(totals["roots"].asInt(), 14);
  EXPECT_EQ(totals["read"].asInt(), 11);
  EXPECT_EQ(totals["unusable"].asInt(), 3);
  std::set<std::string> flagged;
  for (const Json::Value& root : totals["flagged"])
    flagged.insert(root.asString());
  std::set<std::string> expected_flagged;
  for (const DeviceCase& c : DeviceCases()) {
    if (!c.findings.empty())
      expected_flagged.insert(lot_.Path(c.name));
  }
  EXPECT_EQ(flagged, expected_flagged);
  for (int item = 1; item <= kItems; ++item) {
    std::map<std::string, int> counted = {{"P", 0}, {"F", 0}, {"N", 0}, {"other", 0}, {"none", 0}};
    for (const DeviceCase& c : DeviceCases()) {
      const std::string& result = (*by_root.at(lot_.Path(c.name)).second)[6 + item];
      ++counted[result == "P" || result == "F" || result == "N" ? result
                : result.empty()                                ? "none"
                                                                : "other"];
    }
    for (const auto& [tally, count] : counted)
      EXPECT_EQ(totals["items"][std::to_string(item)][tally].asInt(), count)
          << "item " << item << " " << tally;
  }
  EXPECT_EQ(totals["items"]["5"]["F"].asInt(), 1);

  EXPECT_EQ(lot_.Snapshot(), evidence) << "the evidence changed";
  EXPECT_EQ(tmp_.Entries(), std::vector<std::string>()) << "copies left behind";
  EXPECT_EQ(decoy_.Entries(), std::vector<std::string>()) << "the tool's own device root was used";
}

TEST_F(ReportTest, RootsOfADirectoryAndFromStandardInputInNameOrder) {
  Scratch more;
  more.Device("z-last", Sound(DefaultRecord(), ""));
  more.Device("0-first", Sound(DefaultRecord(), ""));
  more.MakeDir("/notes");  // a failed pull: no efs/, still a device of the lot
  more.Write("/lot.txt", "not a device folder");
  const ProgramRun run = Report({"report", "-q", more.host_dir(), "-"},
                                lot_.Path("b-reset") + "\n" + lot_.Path("a-sound") + "\n");
  ASSERT_EQ(run.status, 1) << run.err;
  std::vector<std::string> roots;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": P ") != std::string::npos)
      roots.push_back(line.substr(0, line.find(": P ")));
  }
  std::vector<std::string> expected = {more.Path("0-first"), more.Path("z-last"),
                                       lot_.Path("a-sound"), lot_.Path("b-reset")};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(roots, expected) << run.out;
  EXPECT_NE(run.out.find(more.Path("notes") + ": unusable: no efs/ inside\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("5 roots: 4 read, 1 unusable, 0 flagged\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Failed most: item 2 on 1 device\n"), std::string::npos) << run.out;
}

// A device folder is one row however it is named: by the folder opened, not
// by the name. Every other name is said on that row, a folder that is a link
// is read where it leads and flagged with the link's target, and a hidden
// folder holding efs/ is a device of its lot.
TEST_F(ReportTest, ADeviceIsOneRowHoweverItIsNamed) {
  Scratch place;
  place.MakeDir("/lot");
  place.MakeDir("/elsewhere");
  place.MakeDir("/failed");
  const std::string record = RecordWith({{13, 'F'}});
  place.Device("lot/devA", Sound(record, "13F"));
  place.Device("lot/devB", Sound(record, "13F"));
  place.Device("lot/.devD", Sound(record, "13F"));
  place.Device("elsewhere/devX", Sound(record, "13F"));
  place.Symlink("devA", "/lot/devL");
  place.Symlink(place.Path("elsewhere/devX"), "/lot/devC");
  place.MakeDir("/lot/.cache");  // hidden and no device's: not a row
  const std::string absolute = place.Path("lot/devA");
  struct Name {
    std::string given;
    std::string said;  // on devA's row; "" for the name the row goes by
  };
  const std::vector<Name> names = {
      {absolute, ""},
      {"lot/devA", "also named lot/devA; read once"},
      {"lot//devA", "also named lot//devA; read once"},
      {"lot/./devA", "also named lot/./devA; read once"},
      {"lot/devA/", "also named lot/devA/; read once"},
      {"lot/devL", "also named lot/devL (a symbolic link to devA); read once"},
      {"lot", ""},  // the lot names devA once more, and the others
  };
  std::vector<std::string> args = {"report", "-q", "--json"};
  std::set<std::string> said;
  for (const Name& name : names) {
    args.push_back(name.given);
    if (!name.said.empty())
      said.insert(name.said);
  }
  const ProgramRun run = Report(args, "", {"-C", place.host_dir()});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json::Value report = ParseJson(run.out);
  const Json::Value& devices = report["devices"];
  std::vector<std::string> roots;
  for (const Json::Value& device : devices)
    roots.push_back(device["root"].asString());
  EXPECT_EQ(roots, std::vector<std::string>({absolute, "lot/.devD", "lot/devB", "lot/devC"}));
  ASSERT_EQ(devices.size(), 4u);

  std::set<std::string> on_a;
  for (const Json::Value& finding : devices[0]["findings"]) {
    EXPECT_EQ(finding["path"].asString() + " " + finding["kind"].asString(), ". alias");
    on_a.insert(finding["text"].asString());
  }
  EXPECT_EQ(on_a, said);
  EXPECT_EQ(devices[0]["severity"].asString(), "notice");
  ASSERT_EQ(devices[3]["findings"].size(), 1u) << devices[3];
  EXPECT_EQ(devices[3]["findings"][0]["kind"].asString(), "symlink");
  EXPECT_EQ(devices[3]["findings"][0]["text"].asString(),
            "the device folder is a symbolic link to " + place.Path("elsewhere/devX") +
                "; read where it leads");
  EXPECT_EQ(devices[3]["severity"].asString(), "serious");
  EXPECT_EQ(devices[1]["findings"].size(), 0u) << devices[1];
  EXPECT_EQ(report["totals"]["roots"].asInt(), 4);
  EXPECT_EQ(report["totals"]["items"]["13"]["F"].asInt(), 4);

  // A lot whose every pull failed is its devices, each unusable with its
  // reason; a root whose efs/ did not come, though its system/ did, is one.
  place.MakeDir("/failed/dev1");
  place.MakeDir("/failed/dev2");
  place.MakeDir("/failed/dev3");
  place.MakeDir("/failed/dev3/system");
  place.MakeDir("/failed/dev3/system/csc");
  place.Write("/failed/dev3/system/csc/sales_code.dat", "KOR");
  place.Write("/failed/notes.txt", "no device");
  const ProgramRun failed =
      Report({"report", "-q", "failed", "failed/dev3"}, "", {"-C", place.host_dir()});
  EXPECT_EQ(failed.status, 1) << failed.err;
  EXPECT_EQ(failed.out,
            "failed/dev1: unusable: no efs/ inside\n"
            "failed/dev2: unusable: no efs/ inside\n"
            "failed/dev3: unusable: no efs/ inside\n"
            "3 roots: 0 read, 3 unusable, 0 flagged\n"
            "No item failed.\n");
  EXPECT_NE(failed.err.find("3 of 3 roots could not be read"), std::string::npos) << failed.err;
}

TEST_F(ReportTest, AnOutputThatCannotBeWrittenFailsTheRun) {
  const ProgramRun run = Report({"report", "-q", "--csv", "/dev/full", lot_.Path("a-sound")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot write /dev/full: No space left on device"), std::string::npos)
      << run.err;
}

TEST_F(ReportTest, RefusesBadUsageBeforeReadingAnything) {
  struct Refusal {
    std::vector<std::string> args;
    std::string input;
    std::string message;
  };
  const std::string missing_dir = out_.Path("no/such/dir/page.html");
  const std::vector<Refusal> refusals = {
      {{"report"}, "", "missing arguments"},
      {{"report", "-"}, "", "no ROOT on standard input"},
      {{"show", "--html", out_.Path("page.html")}, "", "--html is an option of 'trellane report'"},
      {{"report", "--root", lot_.Path("a-sound"), lot_.Path("a-sound")},
       "",
       "--root does not apply: the roots are ROOT..."},
      {{"report", "--html", missing_dir, lot_.Path("a-sound")},
       "",
       "--html " + missing_dir + ": No such file or directory"},
  };
  for (const Refusal& refusal : refusals) {
    const ProgramRun run = Report(refusal.args, refusal.input);
    EXPECT_EQ(run.status, 2) << refusal.message;
    EXPECT_NE(run.err.find(refusal.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(out_.Entries(), std::vector<std::string>());
}


// What a run leaves of files written before it: a refused or failed run, or
// one whose output would land among the evidence, changes none of them.
TEST_F(ReportTest, ARunThatDoesNotCompleteLeavesEarlierOutputsAsTheyWere) {
  const std::string csv = out_.Path("lot.csv");
  const std::string page = out_.Path("lot.html");
  const std::string test_nv = lot_.Path("a-sound") + kTestNv;
  const std::string evidence = lot_.Read("/a-sound" + std::string(kTestNv)).value();
  // The CSV's own path spelled another way.
  const std::string name = out_.host_dir().substr(out_.host_dir().rfind('/') + 1);
  const std::string csv_again = out_.host_dir() + "/../" + name + "/lot.csv";
  // A link that leads nowhere leads where its target will be made.
  Scratch links;
  links.Symlink("target.csv", "/link.csv");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
    std::vector<std::string> strace = {};  // faults the run meets
  };
  const std::vector<Case> cases = {
      {{"--csv", csv, "--html", out_.Path("no/such/dir/page.html")},
       2,
       "--html " + out_.Path("no/such/dir/page.html") + ": No such file or directory"},
      {{"--csv", csv, "--html", "/dev/full"}, 1, "cannot write /dev/full: No space left on device"},
      {{"--csv", csv, "--html", csv_again}, 2, "--csv writes there too"},
      {{"--csv", links.Path("link.csv"), "--html", links.Path("target.csv")},
       2,
       "--csv writes there too"},
      {{"--csv", test_nv}, 2, "--csv " + test_nv + ": inside the root " + lot_.Path("a-sound")},
      {{"--csv", csv, "--html", lot_.Path("a-sound") + "/page.html"}, 2, "inside the root"},
      {{"--json", "--html", "-"}, 2, "--html standard output: --json writes to standard output"},
      {{"--csv", out_.host_dir()}, 2, "--csv " + out_.host_dir() + ": Is a directory"},
      // A file renamed into place must be on the disk first.
      {{"--csv", csv},
       1,
       "cannot write " + csv + ": Input/output error",
       {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    out_.Write("/lot.csv", "the earlier CSV\n");
    out_.Write("/lot.html", "the earlier page\n");
    std::vector<std::string> args = {"report", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(lot_.Path("a-sound"));
    ProgramRun run;
    if (c.strace.empty()) {
      run = Report(args);
    } else {
      const ChildOutput child = Traced(c.strace, args);
      run.status = WIFEXITED(child.status) ? WEXITSTATUS(child.status) : -1;
      run.err = child.output;
    }
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (c.status == 2) {
      EXPECT_EQ(run.out, "") << "a refused run printed an answer";
    }
    EXPECT_EQ(out_.Read("/lot.csv"), "the earlier CSV\n");
    EXPECT_EQ(out_.Read("/lot.html"), "the earlier page\n");
    std::vector<std::string> entries = out_.Entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, std::vector<std::string>({"lot.csv", "lot.html"})) << "files left beside";
    EXPECT_EQ(lot_.Read("/a-sound" + std::string(kTestNv)), evidence);
    EXPECT_EQ(lot_.Entries().size(), DeviceCases().size() + UnusableCases().size() + 1);
  }
  EXPECT_EQ(links.Entries(), std::vector<std::string>({"link.csv"}));
  // A complete run replaces them, through a link as through the name.
  out_.Symlink(page, "/link.html");
  const ProgramRun run = Report(
      {"report", "-q", "--csv", csv, "--html", out_.Path("link.html"), lot_.Path("a-sound")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(out_.Read("/lot.csv").value_or("").rfind(CsvHeader() + "\n", 0), 0u);
  EXPECT_EQ(out_.Read("/lot.html").value_or("").rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_TRUE(S_ISLNK(out_.Stat("/link.html").st_mode));
}

// The page's rows and panels wait in the scratch directory until the last
// root is read; when it fills, the run fails there and puts no page in place,
// rather than one missing the devices that did not fit.
TEST_F(ReportTest, APageWhosePartsCannotBeKeptIsNotPutInPlace) {
  Scratch lot;
  for (int i = 0; i < 200; ++i)
    lot.Device("d" + std::to_string(i), Sound(DefaultRecord(), "01P"));
  // Room for one device's copy, not for the page's parts of 200.
  const std::string why = tmp_.MountFilesystemOf(64 * 1024);
  if (!why.empty())
    GTEST_SKIP() << why;
  out_.Write("/lot.html", "the earlier page\n");
  const ProgramRun run =
      Report({"report", "-q", "--jobs", "1", "--html", out_.Path("lot.html"), lot.host_dir()});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("trellane: report: cannot write the page's "), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(": No space left on device\n"), std::string::npos) << run.err;
  // Its start is enough to tell the earlier page from one put in its place.
  EXPECT_EQ(out_.Read("/lot.html").value_or("").substr(0, 40), "the earlier page\n");
  EXPECT_EQ(out_.Entries(), std::vector<std::string>({"lot.html"})) << "files left beside";
  EXPECT_EQ(tmp_.Entries(), std::vector<std::string>()) << "copies left behind";
}

// A reset in the History NV sets back the items after those it keeps, and
// those alone: a kept item's earlier result disagrees with a record that
// holds N for it, a reset one's does not.
TEST_F(ReportTest, AResetSetsBackOnlyTheItemsItDoesNotKeep) {
  const struct {
    std::string history;
    std::vector<int> disagreeing;
  } cases[] = {
      {"03P04P98P", {3}},  // 98 keeps items 1 to 3: item 3 kept, item 4 set back
      {"06P07P99P", {6}},  // 99 keeps items 1 to 6: item 6 kept, item 7 set back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.history);
    Scratch lot;
    lot.Device("d", Sound(DefaultRecord(), c.history));
    const ProgramRun run = Report({"report", "-q", "--json", lot.Path("d")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json::Value device = ParseJson(run.out)["devices"][0];
    EXPECT_EQ(Items(device["history"]["disagreeing"]), Items(c.disagreeing)) << run.out;
  }
}

// A copy whose directories cannot be made reads nothing: the root is its row,
// unusable with why, and the run goes on to its totals.
TEST_F(ReportTest, ACopyThatCannotBeMadeIsAnUnusableRow) {
  const ChildOutput child = Traced({"-e", "trace=mkdirat", "-e", "inject=mkdirat:error=ENOSPC"},
                                   {"report", lot_.Path("a-sound")});
  ASSERT_TRUE(WIFEXITED(child.status)) << child.output;
  EXPECT_EQ(WEXITSTATUS(child.status), 1) << child.output;
  EXPECT_NE(child.output.find(lot_.Path("a-sound") +
                              ": unusable: cannot copy efs: No space left on device\n"),
            std::string::npos)
      << child.output;
  EXPECT_NE(child.output.find("1 roots: 0 read, 1 unusable, 0 flagged\n"), std::string::npos)
      << child.output;
}

// A replaced output keeps the earlier file's permissions and owner, reached
// through a link or by its name; a link that leads nowhere makes its target.
TEST_F(ReportTest, AReplacedOutputKeepsItsModeAndOwner) {
  out_.Write("/lot.csv", "the earlier CSV\n");
  out_.Write("/lot.html", "the earlier page\n");
  ASSERT_EQ(chmod(out_.Path("lot.csv").c_str(), 0600), 0);
  ASSERT_EQ(chmod(out_.Path("lot.html").c_str(), 0640), 0);
  const bool may_chown = geteuid() == 0;  // else the owner stays the runner's
  if (may_chown) {
    ASSERT_EQ(chown(out_.Path("lot.csv").c_str(), 1234, 5678), 0) << strerror(errno);
  }
  out_.Symlink("lot.html", "/link.html");
  out_.Symlink("new.csv", "/dangling.csv");
  const ProgramRun run = Report({"report", "-q", "--csv", out_.Path("lot.csv"), "--html",
                                 out_.Path("link.html"), lot_.Path("a-sound")});
  ASSERT_EQ(run.status, 0) << run.err;
  const struct stat csv = out_.Stat("/lot.csv");
  EXPECT_EQ(csv.st_mode & 07777, 0600u);
  if (may_chown) {
    EXPECT_EQ(csv.st_uid, 1234u);
    EXPECT_EQ(csv.st_gid, 5678u);
  }
  EXPECT_EQ(out_.Stat("/lot.html").st_mode & 07777, 0640u);
  EXPECT_TRUE(S_ISLNK(out_.Stat("/link.html").st_mode));
  EXPECT_EQ(out_.Read("/lot.html").value_or("").rfind("<!DOCTYPE html>", 0), 0u);

  const ProgramRun made =
      Report({"report", "-q", "--csv", out_.Path("dangling.csv"), lot_.Path("a-sound")});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(S_ISLNK(out_.Stat("/dangling.csv").st_mode));
  EXPECT_TRUE(S_ISREG(out_.Stat("/new.csv").st_mode));
  EXPECT_EQ(out_.Read("/new.csv").value_or("").rfind(CsvHeader() + "\n", 0), 0u);
}

// A signal in the middle of a device's read ends the run as the signal
// would, and takes the copy of the evidence and the unfinished outputs
// with it. strace sends the signal when the library first opens a file in
// the copy (openat2, which only the stand-in root calls), so the copy is
// there when it comes.
TEST_F(ReportTest, ASignalRemovesTheCopyAndTheUnfinishedOutputs) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(signal));
    out_.Write("/lot.csv", "the earlier CSV\n");
    const std::string inject =
        std::string("inject=openat2:signal=") + sigabbrev_np(signal) + ":when=1";
    const ChildOutput child = Traced({"-e", "trace=openat2", "-e", inject},
                                     {"report", "-q", "--csv", out_.Path("lot.csv"), "--html",
                                      out_.Path("lot.html"), lot_.Path("c-short")});
    EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == signal)
        << "wait status " << child.status << ": " << child.output;
    EXPECT_EQ(tmp_.Entries(), std::vector<std::string>()) << "the copy left behind";
    EXPECT_EQ(out_.Entries(), std::vector<std::string>({"lot.csv"})) << "the outputs left behind";
    EXPECT_EQ(out_.Read("/lot.csv"), "the earlier CSV\n");
  }
}

// The library's repairs in a copy ask for their flushes as on a device, and
// the host leaves them out there alone: the copy is thrown away once read.
// A writing command's root keeps every flush, even with the environment
// marking it as the tool marks its copy.
TEST_F(ReportTest, OnlyTheCopyGoesUnflushed) {
  Scratch trace;
  Scratch device;
  device.Device("w", Sound(RecordWith({{5, 'F'}}).substr(0, 200), "05F"));
  const std::string written = device.Path("w");
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string said;  // what shows the library wrote
    bool flushed;
  };
  const std::vector<Case> cases = {
      {"report",
       {"report", "-q", "--jobs", "1", lot_.Path("c-short"), lot_.Path("d-missing")},
       {},
       "test_nv: 200 characters, not 270: rebuilt from the History NV",
       false},
      {"show", {"--root", lot_.Path("c-short"), "show"}, {}, "repaired in a scratch copy", false},
      {"record",
       {"--root", written, "record", "12", "P"},
       {"TRELLANE_SYSROOT_SCRATCH=" + written},
       "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> command = {"/usr/bin/strace",   "-f", "-qq", "-e", "trace=fsync", "-o",
                                        trace.Path("fsyncs")};
    // LeakSanitizer cannot run under a tracer.
    std::vector<std::string> env = c.env;
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    const std::vector<std::string> tool = Command(c.args, env);
    command.insert(command.end(), tool.begin(), tool.end());
    const ProgramRun run = RunProgram(command);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
    const std::string fsyncs = trace.Read("/fsyncs").value_or("");
    EXPECT_EQ(fsyncs.find("fsync(") != std::string::npos, c.flushed) << fsyncs;
  }
  EXPECT_EQ(device.Read("/w" + std::string(kTestNv)).value_or("").substr(33, 3), "12P");
}

// What goes wrong with one device is that device's alone: a copy that cannot
// be made (no space for it, no descriptor for it) its unusable row, evidence
// that does not read its finding; the devices after it are read and the
// totals come.
TEST_F(ReportTest, WhatGoesWrongWithOneDeviceIsThatDevicesAlone) {
  struct Case {
    std::string inject;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"write:error=ENOSPC:when=1", "cannot copy efs/FactoryApp/test_nv: No space left on device"},
      {"mkdir:error=EMFILE:when=1", "Too many open files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inject);
    const ChildOutput child =
        Traced({"-e", "trace=write,mkdir", "-e", "inject=" + c.inject},
               {"report", "-q", lot_.Path("a-sound"), lot_.Path("b-reset")});
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 1) << child.output;
    EXPECT_NE(child.output.find(lot_.Path("a-sound") + ": cannot be read: "), std::string::npos)
        << child.output;
    EXPECT_NE(child.output.find(c.reason), std::string::npos) << child.output;
    EXPECT_NE(child.output.find(lot_.Path("b-reset") + ": P 1, F 0, N 89, other 0\n"),
              std::string::npos)
        << child.output;
    EXPECT_NE(child.output.find("2 roots: 1 read, 1 unusable, 0 flagged\n"), std::string::npos)
        << child.output;
    EXPECT_EQ(tmp_.Entries(), std::vector<std::string>()) << "copies left behind";
  }
  // A piece of evidence that does not read is that device's finding.
  const std::string history = lot_.Path("a-sound") + kHistNv;
  const ChildOutput child =
      Traced({"-e", "trace=read", "-P", history, "-e", "inject=read:error=EIO"},
             {"report", "-q", lot_.Path("a-sound"), lot_.Path("b-reset")});
  EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.output;
  EXPECT_NE(child.output.find("flagged: efs/FactoryApp/hist_nv: read failed: Input/output error, "
                              "not copied"),
            std::string::npos)
      << child.output;
  EXPECT_NE(child.output.find("2 roots: 2 read, 0 unusable, 1 flagged\n"), std::string::npos)
      << child.output;
}

// A file far longer than the library reads (a 5 GiB sparse Test NV, past
// what a 32-bit stat gives without large-file support) is copied no further
// than the library reads and one byte, and is a finding, not a failure.
TEST_F(ReportTest, AFileLongerThanTheLibraryReadsIsAFinding) {
  Scratch lot;
  lot.Device("long", Sound(RecordWith({{3, 'F'}}), "03F"));
  constexpr off64_t kLength = off64_t{5} << 30;
  const int fd =
      open(lot.Path("long" + std::string(kTestNv)).c_str(), O_WRONLY | O_LARGEFILE | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate64(fd, kLength), 0) << strerror(errno);
  close(fd);
  const ProgramRun run =
      Report({"report", "-q", "--json", "--csv", out_.Path("lot.csv"), lot.Path("long")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<std::string>> csv = ParseCsv(out_.Read("/lot.csv").value_or(""));
  ASSERT_EQ(csv.size(), 2u);
  EXPECT_EQ(csv[1][1], "5368709120") << "length_found is the length found";
  EXPECT_EQ(csv[1][kFindingsColumn], "long");
  EXPECT_EQ(csv[1][kSeverityColumn], "serious");
  const Json::Value device = ParseJson(run.out)["devices"][0];
  EXPECT_EQ(device["length_found"].asUInt64(), 5368709120u);
  ASSERT_EQ(device["findings"].size(), 1u) << device;
  EXPECT_EQ(device["findings"][0]["kind"].asString(), "long");
  EXPECT_EQ(device["findings"][0]["text"].asString(),
            "5368709120 bytes, longer than the 270 the library reads; the first 271 copied");
  EXPECT_EQ(device["sizes"]["efs/FactoryApp/test_nv"].asUInt64(), 5368709120u);
  EXPECT_EQ(device["test_nv"]["results"][2].asString(), "F");
  EXPECT_EQ(device["rebuilt"].asBool(), false);
}

// show and the report read one root alike: the same record and the same
// counts, the found text and its length beside them, for a Test NV the
// library rebuilds (cut to 100 characters, its item 11 F lost to the
// History NV's record) as for a sound one.
TEST_F(ReportTest, ShowAndTheReportGiveOneRecord) {
  Scratch lot;
  const std::string failed_11 = RecordWith({{11, 'F'}});
  lot.Device("cut", Sound(failed_11.substr(0, 100), "45P"));
  lot.Device("sound", Sound(failed_11, "11F"));
  for (const std::string name : {"cut", "sound"}) {
    SCOPED_TRACE(name);
    const ProgramRun report = Report({"report", "-q", "--json", lot.Path(name)});
    ASSERT_EQ(report.status, 0) << report.err;
    const Json::Value device = ParseJson(report.out)["devices"][0];
    const ProgramRun show = Report({"--root", lot.Path(name), "-q", "--json", "show"});
    ASSERT_EQ(show.status, 0) << show.err;
    const Json::Value shown = ParseJson(show.out);
    EXPECT_EQ(shown["test_nv"], device["test_nv"]);
    std::map<std::string, int> counts;
    for (const Json::Value& result : shown["test_nv"]["results"])
      ++counts[result.asString()];
    EXPECT_EQ(counts["P"], device["counts"]["P"].asInt());
    EXPECT_EQ(counts["F"], device["counts"]["F"].asInt());
    EXPECT_EQ(counts["N"], device["counts"]["N"].asInt());
    if (name == "cut") {
      EXPECT_EQ(shown["test_nv"]["results"][10].asString(), "N");
      EXPECT_EQ(shown["test_nv"]["results"][44].asString(), "P");
      EXPECT_EQ(shown["found"]["length"].asUInt(), device["length_found"].asUInt());
      EXPECT_EQ(shown["found"]["text"], device["test_nv_found"]["text"]);
    } else {
      EXPECT_FALSE(shown.isMember("found")) << show.out;
    }
  }
}

// A cell that a spreadsheet would take for a formula, even once it trims the
// spaces before it, is text in the CSV; the JSON keeps what the device holds.
TEST_F(ReportTest, CsvCellsThatASpreadsheetWouldRunAreText) {
  struct Cells {
    std::string root;
    std::string fdata;
    std::string mps_code;
    // As the CSV gives them.
    std::string root_cell;
    std::string fdata_cell;
    std::string mps_code_cell;
  };
  const std::vector<Cells> table = {
      // in name order
      {" =HYPERLINK(y)", "  -1", "\r=A", "' =HYPERLINK(y)", "'  -1", "'\r=A"},
      {"+one", "-1NN", "\tAA", "'+one", "'-1NN", "'\tAA"},
      {"=HYPERLINK(x)", "=1+1", "@AA", "'=HYPERLINK(x)", "'=1+1", "'@AA"},
      {"plain", "Y=NN", " AB", "plain", "Y=NN", " AB"},
      {"z\rcr", "\r1NN", " \rA", "z\rcr", "'\r1NN", "' \rA"},
  };
  Scratch lot;
  std::string record = DefaultRecord();
  record[2] = '=';
  std::vector<std::string> args = {"report", "-q", "--csv", out_.Path("lot.csv")};
  for (const Cells& cells : table) {
    lot.Device(
        cells.root,
        {{kTestNv, record}, {kHistNv, ""}, {kFdata, cells.fdata}, {kMpsCode, cells.mps_code}});
    args.push_back(cells.root);
  }
  const ProgramRun run = Report(args, "", {"-C", lot.host_dir()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<std::string>> csv = ParseCsv(out_.Read("/lot.csv").value_or(""));
  ASSERT_EQ(csv.size(), table.size() + 1);
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].root);
    ASSERT_EQ(csv[i + 1].size(), kCsvColumns);
    EXPECT_EQ(csv[i + 1][0], table[i].root_cell);
    EXPECT_EQ(csv[i + 1][7], "'=");
    EXPECT_EQ(csv[i + 1][kFdataColumn], table[i].fdata_cell);
    EXPECT_EQ(csv[i + 1][kMpsCodeColumn], table[i].mps_code_cell);
  }

  const ProgramRun json = Report({"report", "-q", "--json", lot.Path("=HYPERLINK(x)")});
  ASSERT_EQ(json.status, 0) << json.err;
  const Json::Value device = ParseJson(json.out)["devices"][0];
  EXPECT_EQ(device["fdata"]["text"].asString(), "=1+1");
  EXPECT_EQ(device["mps_code"].asString(), "@AA");
  EXPECT_EQ(device["test_nv"]["results"][0].asString(), "=");
}

// The page names the command line that made it; two runs that differ in it
// alone must make pages that differ nowhere else.
std::string WithoutCommandLine(std::string page) {
  const size_t start = page.find("<code>trellane report");
  const size_t end = page.find("</code>", start);
  EXPECT_NE(end, std::string::npos) << "the page names its command line";
  return end == std::string::npos ? page : page.erase(start, end - start);
}

std::vector<std::string> AllRoots(const Scratch& lot) {
  std::vector<std::string> roots;
  for (const DeviceCase& c : DeviceCases())
    roots.push_back(lot.Path(c.name));
  for (const UnusableCase& c : UnusableCases())
    roots.push_back(lot.Path(c.name));
  return roots;
}

// A process reads all its roots in one copy, each over the one before: a
// device reads alike whatever device came before it. Every ordered pair of
// the device cases follows one another in one lot, read by one process,
// and each reading of a case gives the JSON of that case read alone.
TEST_F(ReportTest, ADeviceReadsAlikeWhateverCameBeforeIt) {
  Scratch lot;
  lot.Write("/outside/test_nv", AllResults('F'));
  const std::vector<DeviceCase>& cases = DeviceCases();
  std::vector<const DeviceCase*> order;
  for (const DeviceCase& before : cases) {
    for (const DeviceCase& after : cases) {
      order.push_back(&before);
      order.push_back(&after);
    }
  }
  std::vector<std::string> args = {"report", "-q", "--json", "--jobs", "1"};
  for (size_t i = 0; i < order.size(); ++i) {
    const std::string name = std::to_string(1000 + i) + "-" + order[i]->name;  // in name order
    order[i]->make(lot, name);
    args.push_back(lot.Path(name));
  }
  const ProgramRun run = Report(args);
  ASSERT_EQ(run.status, 0) << run.err;
  Json::Value devices = ParseJson(run.out)["devices"];
  ASSERT_EQ(devices.size(), order.size());
  std::map<std::string, Json::Value> alone;
  for (Json::ArrayIndex i = 0; i < devices.size(); ++i) {
    const std::string& name = order[i]->name;
    if (alone.count(name) == 0) {
      const ProgramRun first = Report({"report", "-q", "--json", args[5 + i]});
      ASSERT_EQ(first.status, 0) << first.err;
      alone[name] = ParseJson(first.out)["devices"][0];
      alone[name].removeMember("root");
    }
    devices[i].removeMember("root");
    EXPECT_EQ(devices[i], alone[name]) << name << " after " << (i > 0 ? order[i - 1]->name : "");
  }
  EXPECT_EQ(tmp_.Entries(), std::vector<std::string>()) << "the copy left behind";
}

// Read in worker processes, a lot with every kind of damage gives the bytes
// that one process gives, in every output.
TEST_F(ReportTest, TheOutputsAreTheSameForAnyNumberOfJobs) {
  Scratch trace;
  struct Outputs {
    ProgramRun run;
    std::string csv, page, jsonl;
  };
  auto report = [&](const std::string& jobs, const std::vector<std::string>& prefix) {
    std::vector<std::string> args = {"report",
                                     "-q",
                                     "--json",
                                     "--jobs",
                                     jobs,
                                     "--csv",
                                     out_.Path(jobs + ".csv"),
                                     "--html",
                                     out_.Path(jobs + ".html"),
                                     "--jsonl",
                                     out_.Path(jobs + ".jsonl")};
    const std::vector<std::string> roots = AllRoots(lot_);
    args.insert(args.end(), roots.begin(), roots.end());
    // Named twice: a device and a root that cannot be read.
    args.push_back(lot_.Path("c-short/"));
    args.push_back(lot_.Path("u-no-efs/"));
    std::vector<std::string> command = prefix;
    // LeakSanitizer cannot run under a tracer, and its thread would count.
    const std::vector<std::string> tool =
        Command(args, {"SOURCE_DATE_EPOCH=1798156800", "ASAN_OPTIONS=detect_leaks=0"});
    command.insert(command.end(), tool.begin(), tool.end());
    Outputs outputs;
    outputs.run = RunProgram(command);
    outputs.csv = out_.Read("/" + jobs + ".csv").value_or("no CSV");
    outputs.page = out_.Read("/" + jobs + ".html").value_or("no page");
    outputs.jsonl = out_.Read("/" + jobs + ".jsonl").value_or("no JSON lines");
    return outputs;
  };
  const Outputs one = report("1", {});
  // Every process the run starts, counted.
  const Outputs four =
      report("4", {"/usr/bin/strace", "-f", "-qq", "-e", "trace=clone,clone3,fork,vfork", "-e",
                   "signal=none", "-o", trace.Path("forks")});
  EXPECT_EQ(one.run.status, 1) << one.run.err;
  EXPECT_EQ(four.run.status, one.run.status) << four.run.err;
  // Compared whole, shown only in part: the outputs run to many kilobytes.
  EXPECT_TRUE(four.run.out == one.run.out) << "the JSON differs";
  EXPECT_EQ(four.run.err, one.run.err);
  EXPECT_TRUE(four.csv == one.csv) << "the CSV differs";
  EXPECT_TRUE(four.jsonl == one.jsonl) << "the JSON lines differ";
  EXPECT_TRUE(WithoutCommandLine(four.page) == WithoutCommandLine(one.page)) << "the page differs";
  EXPECT_EQ(ParseJson(four.run.out)["devices"].size(),
            DeviceCases().size() + UnusableCases().size());
  const std::string forks = trace.Read("/forks").value_or("");
  EXPECT_EQ(std::count(forks.begin(), forks.end(), '\n'), 4) << forks;
  EXPECT_EQ(tmp_.Entries(), std::vector<std::string>()) << "copies left behind";
}

// Starts command with its standard output and error on /dev/null, not
// waited for: its pid, or -1.
pid_t StartQuietly(const std::vector<std::string>& command) {
  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  std::vector<char*> pointers;
  for (const std::string& arg : command)
    pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  execv(pointers[0], pointers.data());
  _exit(127);
}

// A signal to a run that reads in workers ends them too: each removes the
// copy it was reading, and the run's unfinished output goes with the run.
// The signal comes once a copy is seen; the waits are bounds, not timings.
TEST_F(ReportTest, ASignalEndsTheWorkersAndTheirCopies) {
  Scratch lot;
  for (int i = 0; i < 2000; ++i)
    lot.Device("d" + std::to_string(i), Sound(DefaultRecord(), "01P"));
  out_.Write("/lot.csv", "the earlier CSV\n");
  const std::vector<std::string> command = Command(
      {"report", "-q", "--jobs", "4", "--csv", out_.Path("lot.csv"), lot.host_dir()});
  const pid_t pid = StartQuietly(command);
  ASSERT_GE(pid, 0) << strerror(errno);
  auto within = [](const std::function<bool()>& done) {
    for (int waited = 0; waited < 10000 && !done(); ++waited)
      usleep(1000);
    return done();
  };
  EXPECT_TRUE(within([this] { return !tmp_.Entries().empty(); })) << "no copy was ever made";
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
  EXPECT_TRUE(within([this] { return tmp_.Entries().empty(); }))
      << "copies left behind: " << tmp_.Entries().front();
  EXPECT_EQ(out_.Entries(), std::vector<std::string>({"lot.csv"})) << "the outputs left behind";
  EXPECT_EQ(out_.Read("/lot.csv"), "the earlier CSV\n");

  // A worker ended alone takes its copy and no more: its roots are unusable
  // rows that say so, and the run writes its outputs.
  const pid_t run = StartQuietly(command);
  ASSERT_GE(run, 0) << strerror(errno);
  // The tool is env's child once env has exec'd it: its pid is env's.
  const std::string children =
      "/proc/" + std::to_string(run) + "/task/" + std::to_string(run) + "/children";
  pid_t worker = 0;
  EXPECT_TRUE(within([&] {
    std::ifstream listed(children);
    return static_cast<bool>(listed >> worker) && !tmp_.Entries().empty();
  })) << "no worker was seen";
  if (worker > 0)
    kill(worker, SIGTERM);
  ASSERT_EQ(waitpid(run, &status, 0), run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
  EXPECT_TRUE(within([this] { return tmp_.Entries().empty(); })) << "copies left behind";
  const std::vector<std::vector<std::string>> csv = ParseCsv(out_.Read("/lot.csv").value_or(""));
  ASSERT_EQ(csv.size(), 2001u);
  size_t ended = 0;
  for (const std::vector<std::string>& row : csv) {
    if (row.size() == kCsvColumns &&
        row[kReasonColumn] == "its worker process ended before reading it")
      ++ended;
  }
  EXPECT_GT(ended, 0u);
  EXPECT_LE(ended, 500u) << "more than the worker's share";
  EXPECT_EQ(out_.Entries(), std::vector<std::string>({"lot.csv"}));
}

// A lot read in two parts, each written as JSON lines, and merged gives the
// outputs of one run over the whole lot; a device in two parts is one device,
// with a finding; a part that is not what --jsonl writes fails the merge.
TEST_F(ReportTest, ALotReadInPartsAndMerged) {
  const std::vector<std::string> roots = AllRoots(lot_);
  std::vector<std::string> whole = {
      "report", "-q", "--json", "--csv", out_.Path("whole.csv"), "--html", out_.Path("whole.html")};
  whole.insert(whole.end(), roots.begin(), roots.end());
  const std::vector<std::string> epoch = {"SOURCE_DATE_EPOCH=1798156800"};
  const ProgramRun one = Report(whole, "", epoch);
  ASSERT_EQ(one.status, 1) << one.err;
  Scratch parts;
  for (size_t part = 0; part < 2; ++part) {
    std::vector<std::string> args = {"report", "-q", "--jsonl", parts.Path(std::to_string(part))};
    for (size_t i = part; i < roots.size(); i += 2)  // every other root: the parts interleave
      args.push_back(roots[i]);
    EXPECT_EQ(Report(args).status, 1);
  }
  const ProgramRun merged =
      Report({"report", "-q", "--json", "--csv", out_.Path("merged.csv"), "--html",
              out_.Path("merged.html"), "--merge", parts.Path("0"), parts.Path("1")},
             "", epoch);
  EXPECT_EQ(merged.status, 1) << merged.err;
  EXPECT_TRUE(merged.out == one.out) << "the JSON differs";
  EXPECT_EQ(merged.err, one.err);
  EXPECT_TRUE(out_.Read("/merged.csv") == out_.Read("/whole.csv")) << "the CSV differs";
  EXPECT_TRUE(WithoutCommandLine(out_.Read("/merged.html").value_or("")) ==
              WithoutCommandLine(out_.Read("/whole.html").value_or("")))
      << "the page differs";

  // The first part again, as a third: each of its devices is still one.
  const ProgramRun twice = Report(
      {"report", "-q", "--json", "--merge", parts.Path("0"), parts.Path("1"), parts.Path("0")});
  EXPECT_EQ(twice.status, 1) << twice.err;
  const Json::Value report = ParseJson(twice.out);
  EXPECT_EQ(report["totals"]["roots"].asUInt(), roots.size());
  const Json::Value& first = report["devices"][0];
  ASSERT_EQ(first["root"].asString(), lot_.Path("a-sound"));
  ASSERT_EQ(first["findings"].size(), 1u) << first;
  EXPECT_EQ(first["findings"][0]["kind"].asString(), "duplicate");
  EXPECT_EQ(first["findings"][0]["text"].asString(),
            "also in " + parts.Path("0") + "; the first kept");
  EXPECT_EQ(first["severity"].asString(), "notice");

  struct Broken {
    std::string bytes;
    std::string message;
  };
  const std::string part = parts.Read("/0").value_or("");
  const std::string first_line = part.substr(0, part.find('\n') + 1);
  const std::vector<Broken> broken = {
      {"{\"root\": 1}\n", ", line 1: not a device as the report writes one"},
      {"not json\n", ", line 1: not JSON"},
      {first_line + first_line, ", line 2: " + lot_.Path("a-sound") + " twice"},
      {first_line.substr(0, first_line.size() - 1), ", line 1: cut short (no line end)"},
  };
  for (const Broken& b : broken) {
    SCOPED_TRACE(b.message);
    parts.Write("/broken", b.bytes);
    const ProgramRun run =
        Report({"report", "-q", "--csv", out_.Path("merged.csv"), "--merge", parts.Path("broken")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(parts.Path("broken") + b.message), std::string::npos) << run.err;
    EXPECT_TRUE(out_.Read("/merged.csv") == out_.Read("/whole.csv")) << "an earlier output changed";
  }
}

// --html - puts the page on standard output, alone: with the date, the
// command line that made it, the devices named without the directory they
// share, and each flag by its finding's weight.
TEST_F(ReportTest, ThePageOnStandardOutput) {
  const ProgramRun run = Report({"report", "-q", "--html", "-", lot_.Path("a-sound"),
                                 lot_.Path("c-short"), lot_.Path("i-no-mps")},
                                "", {"SOURCE_DATE_EPOCH=1798156800"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("<!DOCTYPE html>\n", 0), 0u) << run.out.substr(0, 200);
  EXPECT_EQ(run.out.substr(run.out.size() - 8), "</html>\n");
  EXPECT_EQ(run.out.find("roots: "), std::string::npos) << "the lines for people as well";
  EXPECT_NE(run.out.find("Made 2026-12-25 00:00 UTC by <code>trellane report -q --html - " +
                         lot_.Path("a-sound")),
            std::string::npos);
  EXPECT_NE(run.out.find("3 roots under <code>" + lot_.host_dir() + "/</code>"), std::string::npos);
  EXPECT_NE(run.out.find("<span class=\"mark s2\" title=\"serious finding\">!</span><a "
                         "href=\"#r2\">c-short</a>"),
            std::string::npos);
  EXPECT_NE(run.out.find("<span class=\"mark s1\" title=\"notice\">i</span><a "
                         "href=\"#r3\">i-no-mps</a>"),
            std::string::npos);
  EXPECT_NE(run.out.find("<tr><td><a href=\"#r1\">a-sound</a>"), std::string::npos);
  // A rebuilt device's panel shows the text the Test NV held, not only its length.
  EXPECT_NE(run.out.find("found 200 characters long, <code>" +
                         RecordWith({{5, 'F'}, {70, 'P'}}).substr(0, 200) + "</code>"),
            std::string::npos);
}

// The rows of the page's table with the given id, each as its cells' text
// with the markup left in; the table ends at its first </table>.
std::vector<std::vector<std::string>> PageTable(const std::string& page, const std::string& id) {
  std::vector<std::vector<std::string>> rows;
  const size_t start = page.find("<table class=" + id + " id=" + id + ">");
  if (start == std::string::npos)
    return rows;
  const size_t body = page.find("<tbody>", start);
  const std::string table = page.substr(body + 7, page.find("</tbody>", body) - body - 7);
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    for (size_t at = line.find("<td"); at != std::string::npos;) {
      const size_t text = line.find('>', at) + 1;
      const size_t next = line.find("<td", text);
      cells.push_back(line.substr(text, next == std::string::npos ? next : next - text));
      at = next;
    }
    if (!cells.empty())
      rows.push_back(cells);
  }
  return rows;
}

// Names and bytes with <, & and " reach the page as text, wherever they are
// shown: the tables on top, the heatmap's data and the device's panel.
TEST_F(ReportTest, ThePageShowsHostileNamesAndBytesAsText) {
  Scratch lot;
  const std::string hostile = "<b x=\"1\"><!--&amp;";
  lot.Device("dev" + hostile, {{kTestNv, RecordWith({{1, 'F'}, {2, '<'}, {3, '&'}})},
                               {kHistNv, "01F02<"},
                               {kFdata, "&\"<>"},
                               {kMpsCode, "<&\""}});
  lot.Device("plain", Sound(DefaultRecord(), ""));
  // A reason the tool gives with a name in it, which the page shows as text too.
  lot.MakeDir("/unusable");
  lot.Symlink("/no\tsuch<b>", "/unusable/efs");
  const ProgramRun run = Report({"report", "-q", "--html", "-", lot.Path("dev" + hostile),
                                 lot.Path("plain"), lot.Path("unusable")});
  ASSERT_EQ(run.status, 1) << run.err;
  const std::string shown = "&lt;b x=&quot;1&quot;&gt;&lt;!--&amp;amp;";
  for (const std::string& raw :
       {hostile, std::string("<&\""), std::string("&\"<>"), std::string("02<")})
    EXPECT_EQ(run.out.find(raw), std::string::npos) << raw << " unescaped in the page";
  EXPECT_NE(run.out.find("<a href=\"#r1\">dev" + shown + "</a>"), std::string::npos)
      << "the name in the tables on top";
  EXPECT_NE(run.out.find("\tdev" + shown + "\t"), std::string::npos) << "the name in the heatmap";
  EXPECT_NE(run.out.find("Fdata <code>&amp;&quot;&lt;&gt;</code> &middot; MPS code "
                         "<code>&lt;&amp;&quot;</code>"),
            std::string::npos)
      << "the bytes in the panel";
  EXPECT_NE(run.out.find("<code>01F 02&lt; </code>"), std::string::npos) << "the History NV";
  const size_t line = run.out.find("\nx\tunusable\t");
  ASSERT_NE(line, std::string::npos) << "the unusable device's line";
  const std::string reason = run.out.substr(line + 12, run.out.find('\n', line + 1) - line - 12);
  EXPECT_EQ(reason.find_first_of("\t<"), std::string::npos) << reason;
  EXPECT_NE(reason.find("&lt;b&gt;"), std::string::npos) << reason;
  // The data blocks that the page's script reads: nothing in them ends the
  // block or starts a comment, and a device's line, which the script draws,
  // holds no markup at all.
  for (const std::string block : {"rows", "panels"}) {
    const size_t start = run.out.find("<script type=\"text/plain\" id=" + block + ">");
    ASSERT_NE(start, std::string::npos) << block;
    const size_t text = run.out.find('>', start) + 1;
    const std::string data = run.out.substr(text, run.out.find("</script>", text) - text);
    for (const char* markup : {"</script", "<!--", "<script"})
      EXPECT_EQ(data.find(markup), std::string::npos) << block << ": " << data;
    if (block == "rows") {
      EXPECT_EQ(data.find('<'), std::string::npos) << data;
    }
  }
}

// The items that failed on most devices, most first and, among as many, in
// item order; ten of them where more failed.
TEST_F(ReportTest, TheItemsThatFailedMostInOrder) {
  // Item, and the number of devices it fails on: none in item order, and
  // more of them on six devices than a sort need keep in order.
  std::vector<std::pair<int, int>> failing = {{40, 12}, {7, 11}, {88, 10}, {15, 9}, {60, 8},
                                              {33, 7},  {2, 7},  {71, 6},  {9, 5},  {50, 4},
                                              {25, 3},  {80, 2}, {1, 1}};
  for (int item = 79; item > 61; --item) {
    if (item != 71)
      failing.emplace_back(item, 6);
  }
  Scratch lot;
  std::vector<std::string> args = {"report", "-q", "--html", "-"};
  for (int device = 1; device <= 12; ++device) {
    std::string record = DefaultRecord();
    for (const auto& [item, devices] : failing) {
      if (device <= devices)
        record[3 * item - 1] = 'F';
    }
    const std::string name = "dev" + std::to_string(100 + device);
    lot.Device(name, Sound(record, ""));
    args.push_back(lot.Path(name));
  }
  const ProgramRun run = Report(args);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::pair<int, int>> expected = failing;
  std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  expected.resize(10);
  std::vector<std::pair<int, int>> ranked;
  for (const std::vector<std::string>& row : PageTable(run.out, "rank")) {
    ASSERT_GE(row.size(), 3u);
    ranked.emplace_back(std::stoi(row[0]), std::stoi(row[1]));
  }
  EXPECT_EQ(ranked, expected);
}

// Among the devices to look at, those that cannot be read come first, each
// with its reason; then the weight of the findings.
TEST_F(ReportTest, TheDevicesToLookAtBeginWithThoseThatCannotBeRead) {
  std::vector<std::string> args = {"report", "-q", "--html", "-"};
  for (const DeviceCase& c : DeviceCases())
    args.push_back(lot_.Path(c.name));
  for (const UnusableCase& c : UnusableCases())
    args.push_back(lot_.Path(c.name));
  const ProgramRun run = Report(args);
  ASSERT_EQ(run.status, 1) << run.err;
  const std::vector<std::vector<std::string>> rows = PageTable(run.out, "devs");
  ASSERT_GT(rows.size(), UnusableCases().size());
  for (size_t i = 0; i < UnusableCases().size(); ++i) {
    ASSERT_EQ(rows[i].size(), 4u);
    const auto c =
        std::find_if(UnusableCases().begin(), UnusableCases().end(), [&](const UnusableCase& c) {
          return rows[i][0].find(">" + c.name + "</a>") != std::string::npos;
        });
    ASSERT_NE(c, UnusableCases().end()) << rows[i][0];
    EXPECT_NE(rows[i][0].find("title=\"cannot be read\""), std::string::npos) << rows[i][0];
    EXPECT_NE(rows[i][3].find("cannot be read: "), std::string::npos) << rows[i][3];
    EXPECT_NE(rows[i][3].find(c->reason), std::string::npos) << rows[i][3];
  }
  // Then serious before notice before none.
  int weight = 2;
  for (size_t i = UnusableCases().size(); i < rows.size(); ++i) {
    const int here = rows[i][0].find("serious finding") != std::string::npos ? 2
                     : rows[i][0].find("notice") != std::string::npos        ? 1
                                                                             : 0;
    EXPECT_LE(here, weight) << rows[i][0];
    weight = here;
  }
}

// One of anything is said in the singular.
TEST_F(ReportTest, ThePageCountsInTheSingularForOne) {
  struct Case {
    std::vector<std::string> roots;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {{"c-short"},
       {"<title>Factory test report: 1 root</title>", ">1 root under ", ">1 device that ",
        "found 200 characters long", "1 serious, 0 notices"}},
      {{"a-sound", "u-file"},
       {"<title>Factory test report: 2 roots</title>", ">2 roots under ", ">2 devices that ",
        "0 serious, 0 notices"}},
      {{"i-no-mps", "a-sound"}, {"0 serious, 1 notice)"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"report", "-q", "--html", "-"};
    for (const std::string& root : c.roots)
      args.push_back(lot_.Path(root));
    const ProgramRun run = Report(args);
    for (const std::string& said : c.said)
      EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << run.out.substr(0, 4000);
  }
}

}  // namespace
}  // namespace trellane_test
