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
constexpr size_t kCsvColumns = 1 + 6 + kItems + 2;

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
  return header + ",fdata,mps_code";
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
        if (entry->d_name[0] != '.')
          names.emplace_back(entry->d_name);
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
  static const std::vector<DeviceCase> cases = {
      {"a-sound",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, {{kTestNv, RecordWith({{1, 'P'}, {2, 'F'}, {12, 'P'}})},
                           {kHistNv, "12F02F12P01P40F"},
                           {kFdata, "Y1NN"},
                           {kMpsCode, "XAA"},
                           {kSalesCode, "KOR"}});
       },
       "270", "no", {2, 1, 87, 0}, {{1, "P"}, {2, "F"}, {12, "P"}, {40, "N"}}, "Y1NN", "XAA",
       {}, {12}, {40}},
      {"b-reset",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, Sound(RecordWith({{2, 'P'}}), "02P05F98P"));
       },
       "270", "no", {1, 0, 89, 0}, {{2, "P"}, {5, "N"}}, "N0NN", "XAA", {}, {}, {}},
      {"c-short",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, Sound(RecordWith({{5, 'F'}, {70, 'P'}}).substr(0, 200), "05F07P"));
       },
       "200", "yes", {1, 1, 88, 0}, {{5, "F"}, {7, "P"}, {70, "N"}}, "N0NN", "XAA",
       {"efs/FactoryApp/test_nv rebuilt"}, {}, {}},
      {"d-missing",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, {{kHistNv, "33F"}, {kSalesCode, "KORX"}});
         lot.MakeDir("/" + name + kImeiDir);
       },
       "", "no", {0, 1, 89, 0}, {{33, "F"}}, "N0NN", "KOR",
       {"efs/FactoryApp/test_nv missing", "efs/FactoryApp/fdata missing",
        "efs/imei/mps_code.dat missing"},
       {}, {}},
      {"e-odd",
       [](const Scratch& lot, const std::string& name) { lot.Device(name, Sound(Odd(), "")); },
       "270", "no", {0, 0, 86, 4}, {{3, "p"}, {4, "f"}, {5, "\u00e9"}, {6, "\u00ff"}}, "N0NN",
       "XAA", {}, {}, {}},
      {"f-link",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, Sound("", "07P"));
         lot.Remove("/" + name + kTestNv);
         lot.Symlink(lot.Path("outside/test_nv"), "/" + name + kTestNv);
       },
       "", "no", {1, 0, 89, 0}, {{1, "N"}, {7, "P"}}, "N0NN", "XAA",
       {"efs/FactoryApp/test_nv symlink"}, {}, {}},
      {"g-special",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, Sound(DefaultRecord(), ""));
         lot.Remove("/" + name + kHistNv);
         lot.MakeFifo("/" + name + kHistNv);
         lot.Remove("/" + name + kFdata);
         lot.Write("/" + name + kFdata + "/inside", "Y1YY");
       },
       "270", "no", {0, 0, 90, 0}, {}, "N0NN", "XAA",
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
       "", "no", {1, 0, 89, 0}, {{1, "N"}, {7, "P"}}, "N0NN", "XAA",
       {"efs/FactoryApp/test_nv hardlink"}, {}, {}},
      {"i-no-mps",
       [](const Scratch& lot, const std::string& name) {
         lot.Device(name, {{kTestNv, DefaultRecord()},
                           {kHistNv, ""},
                           {kFdata, "N0NN"},
                           {kSalesCode, "KOR\n"}});
         lot.MakeDir("/" + name + kImeiDir);
       },
       "270", "no", {0, 0, 90, 0}, {}, "N0NN", "KOR", {"efs/imei/mps_code.dat missing"}, {}, {}},
  };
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
  // standard output and error together, and how it ended.
  ChildOutput Traced(const std::vector<std::string>& strace_options,
                     std::vector<std::string> args) const {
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
  EXPECT_NE(run.err.find("trellane: report: 3 of 12 roots could not be read"), std::string::npos)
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
    EXPECT_EQ((*row)[kCsvColumns - 2], c.fdata);
    EXPECT_EQ((*json)["fdata"]["text"].asString(), c.fdata);
    EXPECT_EQ((*row)[kCsvColumns - 1], c.mps_code);
    EXPECT_EQ((*json)["mps_code"].asString(), c.mps_code);
    std::set<std::string> findings;
    for (const Json::Value& finding : (*json)["findings"])
      findings.insert(finding["path"].asString() + " " + finding["kind"].asString());
    EXPECT_EQ(findings, c.findings);
    EXPECT_EQ((*json)["flagged"].asBool(), !c.findings.empty());
    EXPECT_EQ(Items((*json)["history"]["retested"]), Items(c.retested));
    EXPECT_EQ(Items((*json)["history"]["disagreeing"]), Items(c.disagreeing));
  }
  for (const UnusableCase& c : UnusableCases()) {
    SCOPED_TRACE(c.name);
    const auto& [json, row] = by_root.at(lot_.Path(c.name));
    EXPECT_FALSE((*json)["usable"].asBool());
    EXPECT_EQ((*json)["reason"].asString().rfind(c.reason, 0), 0u) << (*json)["reason"];
    EXPECT_EQ(std::string(row->size() > 1 ? (*row)[1] : "x"), "") << "no data for " << c.name;
  }

  // The damage the library met, in its own words, kept with the device.
  const Json::Value& messages = (*by_root.at(lot_.Path("c-short")).first)["messages"];
  std::set<std::string> seen;
  for (const Json::Value& m : messages)
    seen.insert(m["buffer"].asString() + " " + m["tag"].asString() + " " +
                std::to_string(m["priority"].asInt()) + " " + m["text"].asString());
  const std::string wrong_length =
      "6 The length of Test NV is 200. Test NV will be recovered by using History NV.";
  EXPECT_EQ(seen.count("main AT_Quennel " + wrong_length), 1u) << messages;
  EXPECT_EQ(seen.count("radio ATQ " + wrong_length), 1u) << messages;
  EXPECT_EQ((*by_root.at(lot_.Path("a-sound")).first)["messages"].size(), 0u);
  // How much a device's findings weigh: a rebuilt Test NV or a link is
  // serious, an MPS code the device restores by itself a notice.
  const std::map<std::string, std::string> severities = {{"a-sound", "none"},
                                                         {"c-short", "serious"},
                                                         {"f-link", "serious"},
                                                         {"h-hardlink", "serious"},
                                                         {"i-no-mps", "notice"}};
  for (const auto& [name, severity] : severities)
    EXPECT_EQ((*by_root.at(lot_.Path(name)).first)["severity"].asString(), severity) << name;
  EXPECT_EQ((*by_root.at(lot_.Path("a-sound")).first)["sizes"]["efs/FactoryApp/hist_nv"].asInt(),
            15);
  EXPECT_EQ((*by_root.at(lot_.Path("c-short")).first)["test_nv_found"]["text"].asString(),
            RecordWith({{5, 'F'}, {70, 'P'}}).substr(0, 200));

  // The totals are the rows added up.
  const Json::Value& totals = report["totals"];
  EXPECT_EQ(totals["roots"].asInt(), 12);
  EXPECT_EQ(totals["read"].asInt(), 9);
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
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--csv", csv, "--html", out_.Path("no/such/dir/page.html")},
       2,
       "--html " + out_.Path("no/such/dir/page.html") + ": No such file or directory"},
      {{"--csv", csv, "--html", "/dev/full"}, 1, "cannot write /dev/full: No space left on device"},
      {{"--csv", csv, "--html", csv_again}, 2, "--csv writes there too"},
      {{"--csv", test_nv}, 2, "--csv " + test_nv + ": inside the root " + lot_.Path("a-sound")},
      {{"--csv", csv, "--html", lot_.Path("a-sound") + "/page.html"}, 2, "inside the root"},
      {{"--json", "--html", "-"}, 2, "--html standard output: --json writes to standard output"},
      {{"--csv", out_.host_dir()}, 2, "--csv " + out_.host_dir() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    out_.Write("/lot.csv", "the earlier CSV\n");
    out_.Write("/lot.html", "the earlier page\n");
    std::vector<std::string> args = {"report", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(lot_.Path("a-sound"));
    const ProgramRun run = Report(args);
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
  // A complete run replaces them, through a link as through the name.
  out_.Symlink(page, "/link.html");
  const ProgramRun run = Report(
      {"report", "-q", "--csv", csv, "--html", out_.Path("link.html"), lot_.Path("a-sound")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(out_.Read("/lot.csv").value_or("").rfind(CsvHeader() + "\n", 0), 0u);
  EXPECT_EQ(out_.Read("/lot.html").value_or("").rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_TRUE(S_ISLNK(out_.Stat("/link.html").st_mode));
}

// A signal in the middle of a device's read ends the run as the signal
// would, and takes the copy of the evidence and the unfinished outputs
// with it. strace sends the signal when the library first syncs a file in
// the copy, so the copy is there when it comes.
TEST_F(ReportTest, ASignalRemovesTheCopyAndTheUnfinishedOutputs) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(strsignal(signal));
    out_.Write("/lot.csv", "the earlier CSV\n");
    const std::string inject =
        std::string("inject=fsync:signal=") + sigabbrev_np(signal) + ":when=1";
    const ChildOutput child =
        Traced({"-e", "trace=fsync", "-e", inject},
               {"report", "-q", "--csv", out_.Path("lot.csv"), "--html", out_.Path("lot.html"),
                lot_.Path("c-short")});
    EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == signal)
        << "wait status " << child.status << ": " << child.output;
    EXPECT_EQ(tmp_.Entries(), std::vector<std::string>()) << "the copy left behind";
    EXPECT_EQ(out_.Entries(), std::vector<std::string>({"lot.csv"})) << "the outputs left behind";
    EXPECT_EQ(out_.Read("/lot.csv"), "the earlier CSV\n");
  }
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
  const ProgramRun run = Report({"report", "-q", "--json", lot.Path("long")});
  ASSERT_EQ(run.status, 0) << run.err;
  const Json::Value device = ParseJson(run.out)["devices"][0];
  ASSERT_EQ(device["findings"].size(), 1u) << device;
  EXPECT_EQ(device["findings"][0]["kind"].asString(), "long");
  EXPECT_EQ(device["findings"][0]["text"].asString(),
            "5368709120 bytes, longer than the 270 the library reads; the first 271 copied");
  EXPECT_EQ(device["sizes"]["efs/FactoryApp/test_nv"].asUInt64(), 5368709120u);
  EXPECT_EQ(device["test_nv"]["results"][2].asString(), "F");
  EXPECT_EQ(device["rebuilt"].asBool(), false);
}

// A cell that a spreadsheet would take for a formula is text in the CSV;
// the JSON keeps what the device holds.
TEST_F(ReportTest, CsvCellsThatASpreadsheetWouldRunAreText) {
  Scratch lot;
  std::string record = DefaultRecord();
  record[2] = '=';
  lot.Device("=HYPERLINK(x)", {{kTestNv, record}, {kHistNv, ""}, {kFdata, "=1+1"},
                               {kMpsCode, "@AA"}});
  lot.Device("+one", {{kTestNv, record}, {kHistNv, ""}, {kFdata, "-1NN"}, {kMpsCode, "\tAA"}});
  const ProgramRun run = Report({"report", "-q", "--json", "--csv", out_.Path("lot.csv"),
                                 lot.Path("=HYPERLINK(x)"), lot.Path("+one")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<std::string>> csv = ParseCsv(out_.Read("/lot.csv").value_or(""));
  ASSERT_EQ(csv.size(), 3u);
  // Roots as given: relative ones begin with what was typed.
  EXPECT_EQ(csv[1][7], "'=");
  EXPECT_EQ(csv[1][kCsvColumns - 2], "'-1NN");
  EXPECT_EQ(csv[1][kCsvColumns - 1], "'\tAA");
  EXPECT_EQ(csv[2][kCsvColumns - 2], "'=1+1");
  EXPECT_EQ(csv[2][kCsvColumns - 1], "'@AA");
  const Json::Value devices = ParseJson(run.out)["devices"];
  EXPECT_EQ(devices[1]["fdata"]["text"].asString(), "=1+1");
  EXPECT_EQ(devices[1]["mps_code"].asString(), "@AA");
  EXPECT_EQ(devices[1]["test_nv"]["results"][0].asString(), "=");

  const ProgramRun relative =
      Report({"report", "-q", "--csv", out_.Path("rel.csv"), "=HYPERLINK(x)", "+one"}, "",
             {"-C", lot.host_dir()});
  ASSERT_EQ(relative.status, 0) << relative.err;
  const std::vector<std::vector<std::string>> rows =
      ParseCsv(out_.Read("/rel.csv").value_or(""));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][0], "'+one");
  EXPECT_EQ(rows[2][0], "'=HYPERLINK(x)");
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
