// SPDX-License-Identifier: Apache-2.0
// Every exported operation on sound files, in a sysroot on tmpfs and in one on
// disk, beside its floor (floor.h) and its SQLite counterpart (sqlite_nv.h),
// called in turn within each iteration. Each round runs every benchmark once,
// in a random order; the table gives the medians over the rounds.
#include <android/log.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "floor.h"
#include "sqlite_nv.h"
#include "store/catalogue.h"
#include "trellane.h"

namespace trellane_bench {
namespace {

namespace cat = trellane::catalogue;

// One sysroot: the sound files, the same bookkeeping in SQLite, and the floor's paths.
struct Place {
  // Ends each benchmark's name, as in "GetFullFdata/disk", and so is part of the key the reporter
  // looks results up by.
  std::string label;
  std::string root;
  std::unique_ptr<Floor> floor;
  // Its database file lies inside root, so main closes it before removing the tree.
  std::unique_ptr<SqliteNv> db;
  // Plain concatenation: the device path must bring its own leading slash.
  std::string Host(const char* device_path) const { return root + device_path; }
};

// Mixes results so that a read of the wrong item can show: every seventh item is F, the rest P,
// giving "01P" up to "06P" and then "07F".
std::string SoundRecord() {
  std::string record;
  char entry[8];
  for (int item = 1; item <= cat::kTestItems; ++item) {
    snprintf(entry, sizeof(entry), "%02d%c", item, item % 7 == 0 ? 'F' : 'P');
    record += entry;
  }
  return record;
}

// A station that has recorded for a while: the 60-entry window is full.
std::string SoundHistory() {
  std::string history;
  char entry[8];
  // Items 1 to 30 have no history entry, so a rebuild from this text leaves them at N.
  for (int item = 31; item <= cat::kTestItems; ++item) {
    snprintf(entry, sizeof(entry), "%02dP", item);
    history += entry;
  }
  return history;
}

// The second flag differs from its neighbours, so GetFdata 2 shows whether the index was taken
// right. SqliteNv::Check also insists on exactly four flags.
constexpr char kSoundFlags[] = "N0NN";
// Three characters, the same length as the "DEF" written over it, so an overwrite in place leaves
// no old text behind.
constexpr char kSoundMpsCode[] = "ABC";

// Prints errno, so it must be called before anything else can change it. It exits without
// unwinding main, which leaves the temporary directories on disk.
[[noreturn]] void Die(const std::string& what) {
  fprintf(stderr, "trellane_bench: %s: %s\n", what.c_str(), strerror(errno));
  exit(1);
}

// Truncates first, so what an earlier run left behind cannot survive past the new text. A short
// write counts as a failure.
void WriteSynced(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0775);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      fsync(fd) != 0)
    Die("write " + path);
  close(fd);
}

std::unique_ptr<Place> MakePlace(const std::string& label, const std::string& parent) {
  auto place = std::make_unique<Place>();
  place->label = label;
  std::string pattern = parent + "/trellane-bench-XXXXXX";
  // mkdtemp replaces the X characters in the string itself, so afterwards pattern is the name of
  // the new directory.
  if (mkdtemp(pattern.data()) == nullptr)
    Die("mkdtemp " + pattern);
  place->root = pattern;
  // mkdir makes one level at a time, so each parent has to come before its children in this list.
  for (const char* dir : {"/efs", cat::kFactoryDir, cat::kImeiDir, "/system", "/system/csc"}) {
    if (mkdir(place->Host(dir).c_str(), 0775) != 0)
      Die("mkdir " + place->Host(dir));
  }
  // The host paths are joined here once, so the floor's timed calls do no string building.
  place->floor = std::make_unique<Floor>(HostPaths{
      place->Host(cat::kFactoryDir), place->Host(cat::kTestNvPath), place->Host(cat::kHistNvPath),
      place->Host(cat::kFdataPath), place->Host(cat::kMpsCodePath)});
  place->db = std::make_unique<SqliteNv>(place->root + "/nv.db");
  return place;
}

// A nonzero return stops nftw, so the first entry that cannot be removed ends the walk.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

// With --device_paths the library runs with no stand-in root, making the
// device's own calls on /efs and /system/csc, which are this place's own
// directories bound there; it is then run in a mount namespace of its own with
// those two paths in it (scripts/bench.sh). Otherwise the place is the
// library's stand-in root.
bool gDevicePaths = false;

void BindDevicePaths(const Place& place) {
  for (const char* path : {"/efs", "/system/csc"}) {
    // The result is ignored because on the first call there may be nothing to unmount. MNT_DETACH
    // lets the old mount go even while something still uses it.
    umount2(path, MNT_DETACH);  // the place before's, if any
    // A bind mount ignores the file system type, so "none" is just a filler.
    if (mount(place.Host(path).c_str(), path, "none", MS_BIND, nullptr) != 0)
      Die(std::string("bind ") + place.Host(path) + " on " + path);
  }
}

// Every benchmark run starts from the sound files, synced, and the library
// looks at this place.
void LaySound(const Place& place) {
  // The library and the floor share these four files, while SQLite gets the same contents in its
  // own database below.
  WriteSynced(place.Host(cat::kTestNvPath), SoundRecord());
  WriteSynced(place.Host(cat::kHistNvPath), SoundHistory());
  WriteSynced(place.Host(cat::kFdataPath), kSoundFlags);
  WriteSynced(place.Host(cat::kMpsCodePath), kSoundMpsCode);
  place.db->Lay(SoundRecord(), SoundHistory(), kSoundFlags, kSoundMpsCode);
  if (gDevicePaths) {
    unsetenv("TRELLANE_SYSROOT");
    BindDevicePaths(place);
  } else {
    // The last argument makes setenv overwrite, which is needed because runs of the two places are
    // interleaved and each must replace the other's root.
    setenv("TRELLANE_SYSROOT", place.root.c_str(), 1);
  }
}

// Every message is formatted by liblog and then dropped, for the library and
// the baselines alike.
void DropMessage(const struct __android_logger_data*, const char*) {}

// Opened on /dev/null by main, which gives the library the same descriptor, so both pay for the
// same kind of write.
int gUart = -1;

using Step = std::function<void(const Place&, char* buffer)>;

// One row of the benchmark: the same operation done three ways. The steps share a signature so
// that CheckAnswers and Register can put them in an array and pick one by number.
struct Operation {
  const char* name;
  Step library;
  Step floor;
  Step sqlite;  // empty: SQLite has nothing to do for it
  // The caller's buffer holds the answer, which the three must agree on.
  bool answers = false;
  // Calls timed together: a call of a few nanoseconds is shorter than a clock read.
  int batch = 1;
};

// Differs from SoundRecord at every seventh item, where F becomes P. It is built before main, so
// no timed call pays for it.
const std::string kRecordP = [] {
  std::string record = SoundRecord();
  for (size_t at = 2; at < record.size(); at += 3)
    record[at] = 'P';
  return record;
}();

// SetTestNV's text is upper-cased in place, so each call gets it afresh.
char* FreshText(char* buffer) {
  // Offset 64 keeps the text clear of the answer, which is written to the start of the same
  // buffer.
  buffer[64] = 'p';
  buffer[65] = '\0';
  return buffer + 64;
}

// Built on first use and kept until exit. The registered benchmarks hold references to its
// elements, so the vector must not change afterwards.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"SetTestNV 12 p", [](const Place&, char* b) { SetTestNV(12, FreshText(b), b); },
       [](const Place& p, char* b) { p.floor->SetTestNV(12, FreshText(b), b); },
       [](const Place& p, char* b) {
         char* text = FreshText(b);
         text[0] = static_cast<char>(toupper(text[0]));
         // The floor sends this message inside SetTestNV; SQLite has to send it here to do the
         // same work.
         LogTemp("12P");
         p.db->RecordResult(12, text[0]);
       }},
      {"GetTestNV 12", [](const Place&, char* b) { GetTestNV(12, b); },
       [](const Place& p, char* b) { p.floor->GetTestNV(12, b); },
       [](const Place& p, char* b) { b[0] = p.db->ReadResult(12), b[1] = '\0'; }, true},
      {"GetFullTestNV", [](const Place&, char* b) { GetFullTestNV(b); },
       [](const Place& p, char* b) { p.floor->GetFullTestNV(b); },
       [](const Place& p, char* b) { p.db->ReadRecord(b); }, true},
      {"SetFullTestNV", [](const Place&, char*) { SetFullTestNV(kRecordP.c_str()); },
       [](const Place& p, char*) { p.floor->SetFullTestNV(kRecordP.c_str()); },
       [](const Place& p, char*) { p.db->WriteRecord(kRecordP.c_str()); }},
      {"RecoverTestNVByUsingHistNV", [](const Place&, char*) { RecoverTestNVByUsingHistNV(); },
       [](const Place& p, char*) { p.floor->Recover(); },
       [](const Place& p, char* b) {
         p.db->Rebuild();
         // The rebuilt record is read back because the closing message prints it whole.
         p.db->ReadRecord(b);
         LogRecovered(b);
       }},
      {"InitTestNVFiles", [](const Place&, char*) { InitTestNVFiles(); },
       [](const Place& p, char*) { p.floor->Init(); },
       [](const Place& p, char*) { p.db->Check(); }},
      {"AppendHistory 12P", [](const Place&, char*) { AppendHistory("12P"); },
       [](const Place& p, char*) { p.floor->AppendHistory("12P"); },
       [](const Place& p, char*) { p.db->AppendHistory("12P"); }},
      {"GetFullHistNv", [](const Place&, char* b) { GetFullHistNv(b); },
       [](const Place& p, char* b) { p.floor->GetFullHistNv(b); },
       [](const Place& p, char* b) { p.db->ReadHistory(b); }, true},
      {"DelHistNv", [](const Place&, char* b) { DelHistNv(b); },
       [](const Place& p, char* b) { p.floor->DelHistNv(b); },
       [](const Place& p, char*) { p.db->ClearHistory(); }},
      {"GetFdata 2", [](const Place&, char* b) { GetFdata(2, b); },
       [](const Place& p, char* b) { p.floor->GetFdata(2, b); },
       [](const Place& p, char* b) { b[0] = p.db->ReadFlag(2), b[1] = '\0'; }, true},
      {"SetFdata 2 1", [](const Place&, char* b) { SetFdata(2, "1", b); },
       [](const Place& p, char* b) { p.floor->SetFdata(2, "1", b); },
       [](const Place& p, char*) { p.db->WriteFlag(2, '1'); }},
      {"GetFullFdata", [](const Place&, char* b) { GetFullFdata(b); },
       [](const Place& p, char* b) { p.floor->GetFullFdata(b); },
       [](const Place& p, char* b) { p.db->ReadFlags(b); }, true},
      {"SetFullFdata N1NN", [](const Place&, char* b) { SetFullFdata(strcpy(b, "N1NN")); },
       [](const Place& p, char* b) { p.floor->SetFullFdata(strcpy(b, "N1NN")); },
       [](const Place& p, char*) { p.db->WriteFlags("N1NN"); }},
      {"SetTextToFilenVerify mps DEF",
       [](const Place&, char* b) { SetTextToFilenVerify(cat::kMpsCodePath, "DEF", b); },
       [](const Place& p, char* b) { p.floor->WriteText("DEF", b); },
       [](const Place& p, char*) { p.db->WriteText("mps_code", "DEF"); }},
      {"GetText mps 3", [](const Place&, char* b) { GetText(cat::kMpsCodePath, 3, b); },
       [](const Place& p, char* b) { p.floor->ReadText(3, b); },
       [](const Place& p, char* b) { p.db->ReadText("mps_code", b, 3); }, true},
      {"supportExpandedNV",
       [](const Place&, char* b) { b[0] = static_cast<char>(supportExpandedNV()); },
       [](const Place&, char* b) { b[0] = 0; },
       {},
       false,
       100},
      {"LogPrintUart",
       [](const Place&, char*) { LogPrintUart("%s", "12P"); },
       [](const Place&, char*) { Floor::PrintUart(gUart, "12P"); },
       {},
       false,
       100},
      {"GetLogLevel",
       [](const Place&, char* b) { b[0] = static_cast<char>('0' + GetLogLevel()), b[1] = '\0'; },
       [](const Place&, char* b) {
         // Adding '0' makes the level a printable digit; level 0 as a raw byte would end the
         // string and compare as an empty answer.
         b[0] = static_cast<char>('0' + Floor::LogLevel()), b[1] = '\0';
       },
       {},
       true,
       100},
  };
  return operations;
}

// The order is shared by the steps arrays, the spent totals and Round::seconds, with the library
// at 0. The baselines' names are also their counter keys.
constexpr const char* kKinds[] = {"library", "floor", "SQLite"};
// Counter that carries the batch size from Register to ReportRuns, which needs it to get from
// iterations to calls.
constexpr char kBatch[] = "batch";

// A baseline that answers differently does other work: nothing is timed then.
void CheckAnswers(const Place& place) {
  for (const Operation& op : Operations()) {
    if (!op.answers)
      continue;
    // The library comes first, so answers[0] is filled in before a baseline is compared with it.
    const Step* steps[] = {&op.library, &op.floor, &op.sqlite};
    std::string answers[3];
    for (int kind = 0; kind < 3; ++kind) {
      if (!*steps[kind])
        continue;
      // Laid afresh for each kind, so an answer cannot depend on what the previous step left.
      LaySound(place);
      char buffer[4096] = {};
      (*steps[kind])(place, buffer);
      // Copies up to the first zero byte, so whatever a step leaves in the buffer beyond its
      // answer is not compared.
      answers[kind] = buffer;
      if (answers[kind] != answers[0]) {
        fprintf(stderr, "trellane_bench: %s on %s: the %s answers \"%s\", the library \"%s\"\n",
                op.name, place.label.c_str(), kKinds[kind], buffer, answers[0].c_str());
        exit(1);
      }
    }
  }
}

// One benchmark for each operation and place. Each iteration calls the
// library and its baselines once each, starting with a different one in turn,
// so that whatever the machine does falls on all of them; the library's time
// is the iteration's, the baselines' go into counters.
void Register(const Place& place) {
  // The lambda keeps references to op and place. Both outlive the run: the operations are static,
  // and each Place sits on the heap behind main's vector.
  for (const Operation& op : Operations()) {
    const std::string name = std::string(op.name) + "/" + place.label;
    benchmark::RegisterBenchmark(name.c_str(), [&place, &op](benchmark::State& state) {
      const Step* steps[] = {&op.library, &op.floor, &op.sqlite};
      // Done once for each run, outside the timed loop. Later iterations find what earlier calls
      // left: after the first DelHistNv, for instance, the history file is already empty.
      LaySound(place);
      char buffer[4096];
      double spent[3] = {};
      int first = 0;
      for (auto _ : state) {
        for (int turn = 0; turn < 3; ++turn) {
          // With first at 1 the order is floor, SQLite, library; the next iteration starts with
          // SQLite.
          const int kind = (first + turn) % 3;
          if (!*steps[kind])
            continue;
          const auto start = std::chrono::steady_clock::now();
          // One pair of clock reads spans the whole batch, so with 100 calls the cost of reading
          // the clock is spread over all of them.
          for (int call = 0; call < op.batch; ++call) {
            (*steps[kind])(place, buffer);
            // Makes the compiler treat the buffer as used, so it cannot drop the work of a step
            // whose result nobody reads.
            benchmark::DoNotOptimize(buffer);
          }
          const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
          spent[kind] += took.count();
          // Just the library's time reaches the framework, so it alone decides how many iterations
          // a run needs to fill its minimum time.
          if (kind == 0)
            state.SetIterationTime(took.count());
        }
        first = (first + 1) % 3;
      }
      // These are totals in seconds over the whole run; ReportRuns divides them by the number of
      // calls.
      state.counters[kKinds[1]] = spent[1];
      state.counters[kKinds[2]] = spent[2];
      state.counters[kBatch] = op.batch;
    })->UseManualTime();
  }
}

std::string FileSystemType(const std::string& path) {
  struct statfs info;
  if (statfs(path.c_str(), &info) != 0)
    return "?";
  // The type of f_type varies between platforms, and the cast gives one unsigned value to compare
  // with the constants.
  switch (static_cast<unsigned long>(info.f_type)) {
    case TMPFS_MAGIC:
      return "tmpfs";
    case EXT4_SUPER_MAGIC:
      return "ext4";
    case XFS_SUPER_MAGIC:
      return "xfs";
    case BTRFS_SUPER_MAGIC:
      return "btrfs";
    case OVERLAYFS_SUPER_MAGIC:
      return "overlayfs";
  }
  char hex[32];
  // An unlisted file system is shown by its raw number, so the table still tells it apart.
  snprintf(hex, sizeof(hex), "0x%lx", static_cast<unsigned long>(info.f_type));
  return hex;
}

std::string CpuModel() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    // rfind from position 0 tests for a prefix. The first match is enough, and the + 2 steps over
    // the colon and the space after it. Where no such line exists the answer is "?".
    if (line.rfind("model name", 0) == 0)
      return line.substr(line.find(':') + 2);
  }
  return "?";
}

// Keeps each run's time per call and prints the table once all rounds are done.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  // Keeps a reference, so the vector must outlive the reporter.
  explicit RatioReporter(const std::vector<std::unique_ptr<Place>>& places) : places_(places) {}

  bool ReportContext(const Context& context) override {
    struct utsname host;
    uname(&host);
    printf("machine: %s, %d CPUs at %.0f MHz, Linux %s\n", CpuModel().c_str(),
           context.cpu_info.num_cpus, context.cpu_info.cycles_per_second / 1e6, host.release);
    for (const auto& place : places_)
      printf("%-5s %s: %s (%s)\n", place->label.c_str(),
             gDevicePaths ? "bound on /efs and /system/csc" : "sysroot", place->root.c_str(),
             FileSystemType(place->root).c_str());
    printf("running every benchmark once a round, in a random order...\n");
    // Pushes the heading out before the long run, even when the output goes to a pipe or file.
    fflush(stdout);
    // Returning false would make the framework skip the benchmarks.
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With repetitions the framework also reports aggregates such as means, which must not be
      // counted as rounds of their own.
      if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0)
        continue;
      const auto batch = run.counters.find(kBatch);
      // 1000 iterations of a batch of 100 are 100000 calls.
      const double calls = static_cast<double>(run.iterations) *
                           (batch == run.counters.end() ? 1 : batch->second.value);
      // Under manual timing the accumulated real time is the sum of what SetIterationTime was
      // given, here the library's share.
      Round round = {run.real_accumulated_time / calls, 0, 0};
      for (int kind = 1; kind < 3; ++kind) {
        const auto counter = run.counters.find(kKinds[kind]);
        round.seconds[kind] = counter == run.counters.end() ? 0 : counter->second.value / calls;
      }
      // The function name is the one given to RegisterBenchmark, free of suffixes for repetitions
      // or timing, so Finalize can rebuild it as the key.
      rounds_[run.run_name.function_name].push_back(round);
    }
  }

  void Finalize() override {
    for (const auto& place : places_) {
      printf(
          "\n%s (%s): median time per call over %zu rounds, and the median of the library's\n"
          "ratios to its baselines in each round\n",
          place->label.c_str(), FileSystemType(place->root).c_str(), Rounds());
      printf("%-30s %12s %12s %12s %9s %9s\n", "operation", "library", "floor", "SQLite", "x floor",
             "x SQLite");
      // Follows the order of Operations rather than the map's, which sorts by name, or the random
      // order of the runs.
      for (const Operation& op : Operations()) {
        // Left out by --benchmark_filter.
        const auto found = rounds_.find(std::string(op.name) + "/" + place->label);
        if (found == rounds_.end())
          continue;
        const std::vector<Round>& rounds = found->second;
        auto median = [&](auto value) {
          std::vector<double> values;
          for (const Round& round : rounds)
            values.push_back(value(round));
          return Median(values);
        };
        const auto time = [&](int kind) {
          return median([kind](const Round& r) { return r.seconds[kind]; });
        };
        // The ratio is taken within each round and then the median, so a slow round weighs on both
        // sides. Library times 2, 4, 9 against 1, 4, 3 give ratios 2, 1, 3 and a median of 2,
        // where the ratio of the medians would be 4 / 3.
        const auto ratio = [&](int kind) {
          return median([kind](const Round& r) {
            return r.seconds[kind] > 0 ? r.seconds[0] / r.seconds[kind] : 0;
          });
        };
        printf("%-30s %12s %12s %12s %9s %9s\n", op.name, Time(time(0)).c_str(),
               Time(time(1)).c_str(), Time(time(2)).c_str(), Ratio(ratio(1)).c_str(),
               Ratio(ratio(2)).c_str());
      }
    }
  }

 private:
  struct Round {
    double seconds[3];  // per call: the library, the floor, SQLite (0: none)
  };

  // Takes its own copy, since sorting reorders the values.
  static double Median(std::vector<double> values) {
    if (values.empty())
      return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Nine values give the one at index 4; four give the mean of those at 1 and 2.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

  // Takes the largest count, since a benchmark with failed runs has fewer rounds than the others.
  size_t Rounds() const {
    size_t rounds = 0;
    for (const auto& [name, runs] : rounds_)
      rounds = std::max(rounds, runs.size());
    return rounds;
  }

  static std::string Time(double seconds) {
    // Zero stands for a baseline that does not exist, not for a measured time.
    if (seconds == 0)
      return "-";
    char text[32];
    // 2.5e-7 seconds prints as "250.0 ns" and 1.5e-5 as "15.00 us".
    if (seconds < 1e-6)
      snprintf(text, sizeof(text), "%.1f ns", seconds * 1e9);
    else
      snprintf(text, sizeof(text), "%.2f us", seconds * 1e6);
    return text;
  }

  static std::string Ratio(double ratio) {
    if (ratio == 0)
      return "-";
    char text[32];
    snprintf(text, sizeof(text), "%.2f", ratio);
    return text;
  }

  const std::vector<std::unique_ptr<Place>>& places_;
  // Keyed by operation and place, as in "GetFullFdata/disk", with one element for each round.
  std::map<std::string, std::vector<Round>> rounds_;
};

// Takes out --NAME=VALUE, giving VALUE, or fallback when absent.
std::string TakeFlag(std::vector<char*>& args, const std::string& name, const char* fallback) {
  const std::string prefix = "--" + name + "=";
  std::string value = fallback;
  for (auto arg = args.begin(); arg != args.end();) {
    if (std::string(*arg).rfind(prefix, 0) == 0) {
      // The value points past the prefix. The loop goes on after a match, so the last of several
      // wins and none is left for the framework to reject.
      value = *arg + prefix.size();
      // erase returns the element after the removed one, so the iterator must not be advanced as
      // well.
      arg = args.erase(arg);
    } else {
      ++arg;
    }
  }
  return value;
}

}  // namespace
}  // namespace trellane_bench

// The order matters: own flags are taken out before the framework parses the rest, the logger and
// UART descriptor are set before any operation runs, and each place is checked before its
// benchmarks are registered.
int main(int argc, char** argv) {
  using namespace trellane_bench;
  std::vector<char*> args(argv, argv + argc);
  const std::string tmpfs_dir = TakeFlag(args, "tmpfs_dir", "/dev/shm");
  const std::string disk_dir = TakeFlag(args, "disk_dir", "/var/tmp");
  gDevicePaths = TakeFlag(args, "device_paths", "0") == "1";
  // The binds go on this mount namespace's /efs: never the machine's own.
  char own[64] = "", init[64] = "";
  // Two processes in one mount namespace read the same link text. readlink adds no terminator, so
  // one byte of each zeroed array is held back for it.
  if (gDevicePaths && readlink("/proc/self/ns/mnt", own, sizeof(own) - 1) > 0 &&
      readlink("/proc/1/ns/mnt", init, sizeof(init) - 1) > 0 && strcmp(own, init) == 0) {
    fprintf(stderr, "trellane_bench: --device_paths=1 outside a mount namespace of its own\n");
    return 2;
  }
  // Rounds by default; any of these given on the command line wins.
  static char kDefaults[][48] = {"--benchmark_repetitions=9",
                                 "--benchmark_enable_random_interleaving=true",
                                 "--benchmark_min_time=0.1"};
  // Placed right after the program name, so that the user's flags are parsed later and override
  // them. The array is static and writable because args holds plain char pointers into it.
  args.insert(args.begin() + 1, std::begin(kDefaults), std::end(kDefaults));
  int count = static_cast<int>(args.size());
  // Added after counting, to end the array with a null as argv does.
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  // Initialize has removed the flags it knows and lowered count, so what remains is unknown.
  if (benchmark::ReportUnrecognizedArguments(count, args.data()))
    return 2;

  // Must come before CheckAnswers, which already runs steps that log.
  __android_log_set_logger(DropMessage);
  gPrintLogLevel = 0;
  gUart = open("/dev/null", O_WRONLY);
  gUartFd = gUart;

  std::vector<std::unique_ptr<Place>> places;
  places.push_back(MakePlace("tmpfs", tmpfs_dir));
  places.push_back(MakePlace("disk", disk_dir));
  for (const auto& place : places) {
    CheckAnswers(*place);
    Register(*place);
  }
  RatioReporter reporter(places);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const auto& place : places) {
    const std::string root = place->root;
    // Closes the database while its directory still exists.
    place->db.reset();
    // FTW_DEPTH visits a directory after its contents, so remove finds it empty; FTW_PHYS keeps
    // the walk from following symbolic links.
    nftw(root.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  return 0;
}
