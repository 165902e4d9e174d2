// SPDX-License-Identifier: Apache-2.0
// Crash points and power loss. Each operation runs in a process of its own
// that strace kills at each of its calls on the NV files in turn; a new
// process then loads the files left and checks that no result was lost. The
// trace of the same operation run whole then gives the states a power cut
// could leave, where the page cache does not survive: the files and
// directories created since their directory's last flush gone, and the last
// write not yet synced cut short as the storage allows: at any byte, or only
// at the boundaries of the 512-byte sectors it spans, with or without the
// file's new size landing before its data. Each is checked the same way.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_state.h"
#include "fixture.h"
#include "host_sysroot.h"
#include "nv.h"
#include "privileges.h"
#include "process.h"
#include "strace.h"
#include "trellane.h"

namespace trellane_test {
namespace {

// The files as the library left them after InitTestNVFiles, the results 2F,
// 5P and 7F recorded with SetTestNV and the flags set to Y1NN.
const std::string kRecord = RecordWith({{2, 'F'}, {5, 'P'}, {7, 'F'}});
constexpr char kHistory[] = "02F05P07F";
constexpr char kFlags[] = "Y1NN";

// A file of the caller's, new to the device, written with SetTextToFilenVerify.
constexpr char kCallerFile[] = "/efs/FactoryApp/notes";

// The state each ground names; this sound state has no MPS code.
DeviceState StateOf(Ground ground) {
  DeviceState sound = DeviceState::Bare("XYZ");
  sound.Dir(kFactoryDir).File(kTestNv, kRecord).File(kHistNv, kHistory).File(kFdata, kFlags);
  return OnGround(sound, ground);
}

struct Scenario {
  const char* name;
  std::vector<std::string> args;  // trellane_drive's
  Ground ground;
  // A fault strace injects into the traced run (an `inject=` value): the
  // power-loss states of that run are checked, and no kills are made.
  std::string inject = {};
  friend void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }
};

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"SetTestNV12", {"settestnv", "12", "p"}, Ground::kSound},
      {"SetTestNV12NoHistNv", {"settestnv", "12", "p"}, Ground::kNoHistNv},
      {"SetTestNV98", {"settestnv", "98", "p"}, Ground::kSound},
      {"AppendHistory", {"append", "33F"}, Ground::kSound},
      {"AppendHistoryFullWindow", {"append", "61F"}, Ground::kFullWindow},
      {"SetFullTestNV", {"setfulltestnv", AllResults('F')}, Ground::kSound},
      {"SetFullTestNVNoTestNv", {"setfulltestnv", AllResults('F')}, Ground::kNoTestNv},
      {"RecoverTestNVByUsingHistNV", {"recover"}, Ground::kDamaged},
      {"SetFdata", {"setfdata", "3", "y"}, Ground::kSound},
      {"SetFdataNoFdata", {"setfdata", "3", "y"}, Ground::kNoFdata},
      {"DelHistNv", {"delhist"}, Ground::kSound},
      {"InitTestNVFiles", {"init"}, Ground::kSound},
      {"InitTestNVFilesDamaged", {"init"}, Ground::kDamaged},
      {"InitTestNVFilesFresh", {"init"}, Ground::kFresh},
      {"SetTextToFilenVerifyNewFile", {"write", kCallerFile, "PASS"}, Ground::kSound},
      {"DelHistNvNoHistNv", {"delhist"}, Ground::kNoHistNv},
      {"GetTextMpsCodeSeeded", {"gettext", kMpsCode, "3"}, Ground::kNoMpsCode},
      // The restoration gives up, and the operation's own write creates the file.
      {"SetFullTestNVNoTestNvHistNvUnread",
       {"setfulltestnv", AllResults('F')},
       Ground::kNoTestNv,
       "read:error=EIO:when=1"},
      {"SetFdataFreshDirOwnerFailed",
       {"setfdata", "3", "y"},
       Ground::kFresh,
       "/^(chown|chown32|fchownat)$:error=EPERM"},
  };
  return scenarios;
}

// The files and directories of a sysroot, with the bytes of each file.
struct Files {
  std::map<std::string, std::string> files;
  std::set<std::string> dirs;
  bool operator==(const Files& other) const { return files == other.files && dirs == other.dirs; }
  bool operator<(const Files& other) const {
    return files != other.files ? files < other.files : dirs < other.dirs;
  }
};

Files ReadFiles(const DeviceRoot& root) {
  Files tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.host_dir())) {
    const std::string path = entry.path().string().substr(root.host_dir().size());
    if (entry.is_directory())
      tree.dirs.insert(path);
    else
      tree.files[path] = root.Read(path).value_or("(unreadable)");
  }
  return tree;
}

void WriteFiles(const DeviceRoot& root, const Files& tree) {
  // In name order a directory comes before what it holds.
  for (const std::string& dir : tree.dirs) {
    if (dir != "/efs")
      root.MakeDir(dir);
  }
  for (const auto& [path, bytes] : tree.files)
    root.Write(path, bytes);
}

std::string Show(const Files& tree) {
  std::string shown;
  for (const std::string& dir : tree.dirs)
    shown += dir + "/\n";
  for (const auto& [path, bytes] : tree.files)
    shown += path + ": " + Printable(bytes) + "\n";
  return shown;
}

std::string ParentOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

// What a power cut at one point of the trace leaves: `torn` says which write
// was cut short and how far it got.
struct PowerState {
  Files files;
  size_t calls_done;
  std::string torn;  // "" when no write was torn
};

// What storage makes of a write that power cuts short. Every write of the
// library is a few hundred bytes at an offset below 512.
enum class Storage {
  kByteTear,       // any prefix of it lands
  kSectorAtomic,   // a 512-byte sector lands whole or not at all, in order
  kSizeRunsAhead,  // as sectors, and the file's new size may land before its data
};
constexpr Storage kStorages[] = {Storage::kByteTear, Storage::kSectorAtomic,
                                 Storage::kSizeRunsAhead};
constexpr size_t kSector = 512;

const char* StorageName(Storage storage) {
  switch (storage) {
    case Storage::kByteTear:
      return "byte tear";
    case Storage::kSectorAtomic:
      return "sector-atomic";
    case Storage::kSizeRunsAhead:
      return "sector-atomic, size may run ahead of data";
  }
  return "?";
}

// The page cache and the storage below it, as the traced calls change them.
class StorageModel {
 public:
  StorageModel(const Files& initial, Storage storage)
      : storage_(storage), seen_(initial), synced_(initial.files) {}

  // What the process saw, which a kill leaves behind.
  const Files& seen() const { return seen_; }

  void Apply(const Syscall& call) {
    const std::string& path = call.path;
    if (call.killed || call.result < 0 || path.empty())
      return;
    if (call.name == "mkdir" || call.name == "mkdirat") {
      seen_.dirs.insert(path);
      unflushed_.insert(path);
    } else if ((call.name == "openat" || call.name == "openat2") &&
               call.flags.find("O_DIRECTORY") == std::string::npos &&
               call.flags.find("O_PATH") == std::string::npos) {
      if (seen_.files.count(path) == 0 && call.flags.find("O_CREAT") != std::string::npos) {
        seen_.files[path] = "";
        synced_[path] = "";
        unflushed_.insert(path);
      }
      if (call.flags.find("O_TRUNC") != std::string::npos)
        seen_.files[path] = "";
      position_[path] = 0;
      synchronous_[path] = call.flags.find("O_SYNC") != std::string::npos;
    } else if (call.name == "renameat" || call.name == "renameat2") {
      // The new name is an entry of its own until the directory is flushed;
      // till then a cut finds the old one, if that was ever flushed.
      seen_.files[call.to] = seen_.files[path];
      synced_[call.to] = synced_[path];
      seen_.files.erase(path);
      if (unflushed_.erase(path) == 0)
        renamed_from_[call.to] = path;
      unflushed_.insert(call.to);
    } else if (call.name == "lseek" || call.name == "_llseek") {
      position_[path] = static_cast<size_t>(call.offset);
    } else if (call.name == "write") {
      const std::string data = call.data.substr(0, static_cast<size_t>(call.result));
      Write write = {path, position_[path], data, synced_[path]};
      Overwrite(seen_.files[path], write.offset, data);
      position_[path] += data.size();
      if (synchronous_[path]) {
        synced_[path] = seen_.files[path];
        in_flight_ = write;
      } else {
        unsynced_ = write;
      }
    } else if (call.name == "fsync") {
      if (seen_.dirs.count(path) != 0) {
        for (auto entry = unflushed_.begin(); entry != unflushed_.end();)
          entry = ParentOf(*entry) == path ? unflushed_.erase(entry) : std::next(entry);
      } else {
        synced_[path] = seen_.files[path];
        if (unsynced_ && unsynced_->path == path)
          unsynced_.reset();
      }
    }
  }

  // Call after each Apply: the states a power cut right then could leave.
  // `last_was_write` says whether that call was a write still in flight.
  void AddPowerStates(size_t calls_done, bool last_was_write, std::vector<PowerState>* states) {
    // Every entry created since its directory's flush gone, unsynced data lost.
    states->push_back({Durable(false), calls_done, ""});
    // Entries kept, and the last unsynced write cut short wherever storage may cut it.
    const std::optional<Write> torn = last_was_write && in_flight_ ? in_flight_ : unsynced_;
    if (!torn) {
      states->push_back({Durable(true), calls_done, ""});
    }
    const size_t length = torn ? torn->data.size() : 0;
    for (size_t k = 0; torn && k <= length; ++k) {
      if (storage_ != Storage::kByteTear && k != 0 && k != length &&
          (torn->offset + k) % kSector != 0)
        continue;
      Files files = Durable(true);
      std::string& bytes = files.files[torn->path];
      bytes = torn->synced_before;
      Overwrite(bytes, torn->offset, torn->data.substr(0, k));
      const std::string what = torn->path + " torn after " + std::to_string(k) + " of " +
                               std::to_string(length) + " bytes";
      states->push_back({files, calls_done, what});
      // The size the write gave the file, its data not yet there: NULs.
      if (storage_ == Storage::kSizeRunsAhead && k < length &&
          bytes.size() < torn->offset + length) {
        bytes.resize(torn->offset + length, '\0');
        states->push_back({files, calls_done, what + ", the size ahead"});
      }
    }
    if (!last_was_write)
      in_flight_.reset();
  }

 private:
  struct Write {
    std::string path;
    size_t offset;
    std::string data;
    std::string synced_before;  // the file's synced bytes before the write
  };

  static void Overwrite(std::string& bytes, size_t offset, const std::string& data) {
    if (bytes.size() < offset + data.size())
      bytes.resize(offset + data.size(), '\0');
    bytes.replace(offset, data.size(), data);
  }

  // What storage holds: synced bytes only, and, unless `keep_entries`, no
  // file or directory whose entry (or whose directory's entry) was not flushed.
  Files Durable(bool keep_entries) const {
    Files files;
    const auto reachable = [&](const std::string& path) {
      if (keep_entries)
        return true;
      for (std::string at = path; !at.empty(); at = ParentOf(at)) {
        if (unflushed_.count(at) != 0)
          return false;
      }
      return true;
    };
    for (const std::string& dir : seen_.dirs) {
      if (reachable(dir))
        files.dirs.insert(dir);
    }
    for (const auto& [path, bytes] : seen_.files) {
      if (reachable(path)) {
        files.files[path] = synced_.at(path);
        continue;
      }
      const auto from = renamed_from_.find(path);
      if (from != renamed_from_.end() && reachable(from->second))
        files.files[from->second] = synced_.at(path);
    }
    return files;
  }

  Storage storage_;
  Files seen_;
  std::map<std::string, std::string> synced_;
  std::set<std::string> unflushed_;
  std::map<std::string, std::string> renamed_from_;  // an unflushed new name -> its old one
  std::map<std::string, size_t> position_;
  std::map<std::string, bool> synchronous_;
  std::optional<Write> unsynced_;   // the last write whose file was not synced since
  std::optional<Write> in_flight_;  // a synchronous write, torn only while it runs
};

// What a new process finds when it loads the files: the Test NV text of the
// first load, the record after it (a second load, which must be quiet), the
// History NV, the Fdata and the MPS code, the messages of the first load, and
// the caller's file as it lies.
struct Reading {
  std::string first_load;
  std::vector<Event> first_events;
  std::string test_nv;
  std::vector<Event> second_events;
  std::string history;
  size_t history_bytes = 0;  // the History NV file's length afterwards
  std::string fdata;
  std::string mps_code;
  std::string caller_file;      // "(missing)" when not there
  std::set<std::string> paths;  // every path in the sysroot afterwards
};

constexpr char kSeparator = '\x1c';

Reading Load(const DeviceRoot& root, LogCapture& log) {
  const std::string output = CollectFromChild(
      [&](int out_fd) {
        setenv(trellane_host::kSysrootVariable, root.host_dir().c_str(), 1);
        char first[271] = {};
        char second[271] = {};
        char history[181] = {};
        char fdata[5] = {};
        char mps_code[4] = {};
        log.Clear();
        GetFullTestNV(first);
        const std::string first_events = EncodeEvents(log.events());
        log.Clear();
        GetFullTestNV(second);
        const std::string second_events = EncodeEvents(log.events());
        GetFullHistNv(history);
        GetFullFdata(fdata);
        GetText(kMpsCode, 3, mps_code);
        const std::string report = std::string(first) + kSeparator + first_events + kSeparator +
                                   second + kSeparator + second_events + kSeparator + history +
                                   kSeparator + fdata + kSeparator + mps_code;
        const bool sent =
            write(out_fd, report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(sent ? 0 : 3);
      },
      "the loading process");
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end; (end = output.find(kSeparator, start)) != std::string::npos; start = end + 1)
    fields.push_back(output.substr(start, end - start));
  fields.push_back(output.substr(start));
  Reading reading;
  // As the cut left it: no load touches it.
  reading.caller_file = root.Read(kCallerFile).value_or("(missing)");
  if (fields.size() != 7) {
    ADD_FAILURE() << "the loading process sent " << Printable(output);
    return reading;
  }
  reading.first_load = fields[0];
  reading.first_events = DecodeEvents(fields[1]);
  reading.test_nv = fields[2];
  reading.second_events = DecodeEvents(fields[3]);
  reading.history = fields[4];
  reading.fdata = fields[5];
  reading.mps_code = fields[6];
  reading.history_bytes = root.Read(kHistNv).value_or("").size();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root.host_dir()))
    reading.paths.insert(entry.path().string().substr(root.host_dir().size()));
  return reading;
}

// Why a state is allowed to lose a result: the losses the design accepts,
// each set out in docs/reliability.md.
enum class Loss {
  kNone,
  // The History NV is rewritten in place, so a power cut in its write can
  // leave part of the new window over the old one.
  kHistoryWriteTorn,
  // A new file of the caller's, created and cut before its text was all
  // there: the library cannot tell it from what the caller meant.
  kCallerFileCutShort,
};

const char* LossName(Loss loss) {
  switch (loss) {
    case Loss::kNone:
      return "none";
    case Loss::kHistoryWriteTorn:
      return "the History NV's write torn";
    case Loss::kCallerFileCutShort:
      return "the caller's new file cut short";
  }
  return "?";
}

// What the checks found in one state: nothing, a loss the design accepts, or
// a failure, described.
struct Verdict {
  std::string failure;
  Loss loss = Loss::kNone;
};

const std::set<std::string> kCataloguePaths = {"/efs",    kFactoryDir,   kTestNv,    kHistNv,
                                               kFdata,    kImeiDir,      kMpsCode,   kMpsCodeTemp,
                                               "/system", "/system/csc", kSalesCode, kCallerFile};

bool HasEvent(const std::vector<Event>& events, const Event& wanted) {
  for (const Event& event : events) {
    if (event == wanted)
      return true;
  }
  return false;
}

// Holds a reading to what loading the files before and after a whole run of
// the operation gives. `complete`: the operation returned, so only the
// reading after it will do. `torn`, the write a power cut tore (if any),
// tells the loss the design accepts; a torn History NV only where storage
// tears writes at any byte (`byte_tears`).
Verdict Judge(const Reading& reading, const Reading& before, const Reading& after, bool complete,
              const std::string& torn, bool byte_tears) {
  enum Subject {
    kTestNvLoad,
    kHistory,
    kHistoryLength,
    kFdataFlags,
    kMpsCodeText,
    kCallerText,
    kOtherFile
  };
  std::map<Subject, std::string> failures;
  const auto fail = [&failures](Subject subject, const std::string& what) {
    failures[subject] += what + "; ";
  };
  // The Test NV loads as 270 characters or is found damaged and rebuilt.
  if (reading.first_load.size() != 270 &&
      !HasEvent(reading.first_events, WrongLength(static_cast<int>(reading.first_load.size()))))
    fail(kTestNvLoad, "the Test NV read as " + std::to_string(reading.first_load.size()) +
                          " characters without a rebuild");
  if (reading.test_nv.size() != 270 || !reading.second_events.empty())
    fail(kTestNvLoad, "the second load gave " + Printable(reading.test_nv));
  // Each entry is as before the call or as after it: no earlier result lost.
  for (size_t item = 1; item <= 90 && reading.test_nv.size() == 270; ++item) {
    const std::string entry = reading.test_nv.substr(3 * (item - 1), 3);
    const std::string was = before.test_nv.substr(3 * (item - 1), 3);
    const std::string now = after.test_nv.substr(3 * (item - 1), 3);
    if (entry != now && (complete || entry != was))
      fail(kTestNvLoad, "item " + std::to_string(item) + " reads " + Printable(entry) + ", not " +
                            now + (complete ? "" : " or " + was));
  }
  const auto judge_text = [&](Subject subject, const char* name, const std::string& text,
                              const std::string& was, const std::string& now) {
    if (text != now && (complete || text != was))
      fail(subject, std::string(name) + " reads " + Printable(text) + ", not " + Printable(now) +
                        (complete ? "" : " or " + Printable(was)));
  };
  judge_text(kHistory, "the History NV", reading.history, before.history, after.history);
  if (reading.history_bytes > 180)
    fail(kHistoryLength,
         "the History NV holds " + std::to_string(reading.history_bytes) + " bytes");
  judge_text(kFdataFlags, "the Fdata", reading.fdata, before.fdata, after.fdata);
  judge_text(kMpsCodeText, "the MPS code", reading.mps_code, before.mps_code, after.mps_code);
  judge_text(kCallerText, "the caller's file", reading.caller_file, before.caller_file,
             after.caller_file);
  for (const std::string& path : reading.paths) {
    if (kCataloguePaths.count(path) == 0)
      fail(kOtherFile, "a file outside the catalogue: " + path);
  }

  Verdict verdict;
  if (failures.empty())
    return verdict;
  // Only a loss the design accepts, with nothing else lost beside it, is excused.
  const bool history_alone = failures.size() == 1 && failures.count(kHistory) == 1;
  const bool caller_alone = failures.size() == 1 && failures.count(kCallerText) == 1;
  // What reached the caller's file: its text's start, then only NULs where
  // its size ran ahead of its data.
  const std::string& whole = after.caller_file;
  const std::string& cut = reading.caller_file;
  const std::string landed = cut.substr(0, cut.find_last_not_of('\0') + 1);
  if (history_alone && byte_tears && torn.compare(0, strlen(kHistNv), kHistNv) == 0) {
    verdict.loss = Loss::kHistoryWriteTorn;
  } else if (caller_alone && !complete && before.caller_file == "(missing)" &&
             cut.size() <= whole.size() && whole.compare(0, landed.size(), landed) == 0) {
    verdict.loss = Loss::kCallerFileCutShort;
  } else {
    for (const auto& [subject, what] : failures)
      verdict.failure += what;
  }
  return verdict;
}

// The figures of the power-loss states under one storage model.
struct PowerFigures {
  int states = 0;
  int distinct = 0;
  int failures = 0;
  std::map<Loss, int> losses;
};

// The figures of all scenarios run in this process.
struct Figures {
  std::map<std::string, int> crash_points;  // by syscall
  int crash_failures = 0;
  std::map<Loss, int> crash_losses;
  std::map<Storage, PowerFigures> power;
};

Figures& Totals() {
  static Figures figures;
  return figures;
}

std::string LossesOf(const std::map<Loss, int>& losses) {
  std::string text;
  for (const auto& [loss, count] : losses)
    text += std::string(text.empty() ? "" : ", ") + LossName(loss) + " " + std::to_string(count);
  return text.empty() ? "none" : text;
}

class CrashPointTest : public TrellaneTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  // Loads the files of `tree` in a new process, in a sysroot of their own.
  Reading LoadFiles(const Files& tree) {
    DeviceRoot root;
    WriteFiles(root, tree);
    return Load(root, log_);
  }

  // Counts a verdict; a failure fails the test. False for a failure.
  bool Record(const std::string& what, const Verdict& verdict, std::map<Loss, int>* losses) {
    if (verdict.loss != Loss::kNone)
      ++(*losses)[verdict.loss];
    if (verdict.failure.empty())
      return true;
    ADD_FAILURE() << GetParam().name << ", " << what << ": " << verdict.failure;
    return false;
  }
};

TEST_P(CrashPointTest, LosesNoResultAtAnyCallOrPowerCut) {
  // A fresh device's factory directory gets its owner only as root.
  TRELLANE_REQUIRE_UID0();
  const Scenario& scenario = GetParam();
  Figures figures;
  std::vector<std::string> traced_paths = NvPaths();
  traced_paths.push_back(kCallerFile);

  // The whole run, traced: the calls, and the files before and after.
  Files initial;
  Files final_files;
  std::vector<Syscall> calls;
  {
    DeviceRoot root;
    StateOf(scenario.ground).Lay(root);
    initial = ReadFiles(root);
    DriveOptions options;
    if (!scenario.inject.empty())
      options.strace = {"-e", "inject=" + scenario.inject};
    const TracedDrive traced = DriveTraced(root, scenario.args, traced_paths, options);
    ASSERT_TRUE(WIFEXITED(traced.result.status) && WEXITSTATUS(traced.result.status) == 0);
    calls = traced.calls;
    final_files = ReadFiles(root);
  }
  ASSERT_FALSE(calls.empty());
  const Reading before = LoadFiles(initial);
  const Reading after = LoadFiles(final_files);

  // What the process had done before each call, which a kill leaves, and the
  // states a power cut after each call could leave under each storage model.
  std::vector<Files> seen_before;
  std::map<Storage, std::vector<PowerState>> power_states;
  for (const Storage storage : kStorages) {
    StorageModel model(initial, storage);
    std::vector<PowerState>& states = power_states[storage];
    model.AddPowerStates(0, false, &states);
    for (size_t i = 0; i < calls.size(); ++i) {
      if (storage == kStorages[0])
        seen_before.push_back(model.seen());
      model.Apply(calls[i]);
      model.AddPowerStates(i + 1, calls[i].name == "write", &states);
    }
    EXPECT_EQ(Show(model.seen()), Show(final_files)) << "the model does not follow the trace";
  }

  // Kill at the K-th call of each name, K = 1, 2, ... until the run ends
  // without a kill. A run that needs an injected fault is not killed.
  std::map<std::string, std::vector<size_t>> indices;
  for (size_t i = 0; i < calls.size() && scenario.inject.empty(); ++i)
    indices[calls[i].name].push_back(i);
  std::map<Loss, int> kill_losses;
  for (const auto& [name, at] : indices) {
    for (size_t k = 1;; ++k) {
      DeviceRoot root;
      StateOf(scenario.ground).Lay(root);
      DriveOptions options;
      options.strace = TracePathOptions(root, traced_paths);
      options.strace.insert(options.strace.end(),
                            {"-e", "inject=" + name + ":signal=SIGKILL:when=" + std::to_string(k)});
      const DriveResult result = Drive(scenario.args, options);
      if (WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) {
        EXPECT_EQ(k - 1, at.size()) << name << " was killed " << k - 1 << " times";
        break;
      }
      ASSERT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGKILL)
          << name << " #" << k << ": wait status " << result.status;
      ASSERT_LE(k, at.size()) << "more kills at " << name << " than the trace has calls";
      ++figures.crash_points[name];
      const size_t done = at[k - 1];
      const Files left = ReadFiles(root);
      EXPECT_EQ(Show(left), Show(seen_before[done]))
          << "the kill at " << name << " #" << k << " left other files than the trace says";
      const Verdict verdict = Judge(Load(root, log_), before, after, false, "", false);
      if (!Record("killed at " + name + " #" + std::to_string(k), verdict, &kill_losses))
        ++figures.crash_failures;
    }
  }

  // Each distinct power-loss state once per model; once the operation has
  // returned, the same files are held to more. Files that two models share
  // are loaded once.
  std::map<Files, Reading> loaded;
  std::string by_model;
  for (const Storage storage : kStorages) {
    PowerFigures& power = figures.power[storage];
    std::set<std::pair<bool, Files>> checked;
    for (const PowerState& state : power_states[storage]) {
      ++power.states;
      const bool complete = state.calls_done == calls.size();
      if (!checked.insert({complete, state.files}).second)
        continue;
      ++power.distinct;
      auto found = loaded.find(state.files);
      if (found == loaded.end())
        found = loaded.emplace(state.files, LoadFiles(state.files)).first;
      const Verdict verdict = Judge(found->second, before, after, complete, state.torn,
                                    storage == Storage::kByteTear);
      if (!Record(std::string(StorageName(storage)) + ", power cut after " +
                      std::to_string(state.calls_done) + " of " + std::to_string(calls.size()) +
                      " calls" + (state.torn.empty() ? "" : ", " + state.torn) + "\n" +
                      Show(state.files),
                  verdict, &power.losses))
        ++power.failures;
    }
    int lost = 0;
    for (const auto& [loss, count] : power.losses)
      lost += count;
    by_model += std::string(by_model.empty() ? "" : ", ") + StorageName(storage) + " " +
                std::to_string(power.states) + " (" + std::to_string(power.distinct) +
                " distinct, " + std::to_string(lost) + " lost by design, " +
                std::to_string(power.failures) + " failed)";
    PowerFigures& total = Totals().power[storage];
    total.states += power.states;
    total.distinct += power.distinct;
    total.failures += power.failures;
    for (const auto& [loss, count] : power.losses)
      total.losses[loss] += count;
  }

  int kills = 0;
  std::string by_call;
  for (const auto& [name, count] : figures.crash_points) {
    kills += count;
    by_call += " " + name + " " + std::to_string(count);
    Totals().crash_points[name] += count;
  }
  Totals().crash_failures += figures.crash_failures;
  int kills_lost = 0;
  for (const auto& [loss, count] : kill_losses) {
    kills_lost += count;
    Totals().crash_losses[loss] += count;
  }
  printf("%s: %d crash points (%s ), %d lost by design, %d failed; power-loss states: %s\n",
         scenario.name, kills, by_call.empty() ? "none" : by_call.c_str() + 1, kills_lost,
         figures.crash_failures, by_model.c_str());
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashPointTest, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

// The figures of every scenario this process ran, once all have run.
class FiguresPrinter : public ::testing::Environment {
 public:
  void TearDown() override {
    const Figures& totals = Totals();
    int kills = 0;
    for (const auto& [name, count] : totals.crash_points)
      kills += count;
    if (totals.power.empty())
      return;
    printf("crash points: %d run, %d failed; lost by design (docs/reliability.md): %s\n", kills,
           totals.crash_failures, LossesOf(totals.crash_losses).c_str());
    for (const Storage storage : kStorages) {
      const auto found = totals.power.find(storage);
      if (found == totals.power.end())
        continue;
      const PowerFigures& power = found->second;
      printf(
          "power loss, %s: %d states, %d distinct, %d failed; lost by design "
          "(docs/reliability.md): %s\n",
          StorageName(storage), power.states, power.distinct, power.failures,
          LossesOf(power.losses).c_str());
    }
  }
};

const auto* const kFiguresPrinter = ::testing::AddGlobalTestEnvironment(new FiguresPrinter);

}  // namespace
}  // namespace trellane_test
