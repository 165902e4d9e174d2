// SPDX-License-Identifier: Apache-2.0
// The syscall budget: each exported call, run under strace on sound files, on
// missing files and on a damaged Test NV, makes exactly the file syscalls its
// job needs, with every open's flags and mode, and not one more.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "budget.h"
#include "device_paths.h"
#include "device_root.h"
#include "device_state.h"
#include "host_sysroot.h"
#include "nv.h"
#include "strace.h"

namespace trellane_test {
namespace {

using Calls = std::vector<std::string>;

Calls operator+(Calls first, const Calls& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// ---- The steps the table is written in, each as strace shows it once mapped
// back to device paths: "name path arguments", and " = -1 ERRNO" when it failed.

// A read of a file holding `chars` characters with the given bound: reads go on
// until the bound is reached or a read returns 0.
Calls Read(const std::string& path, size_t bound, size_t chars) {
  Calls calls = {"open " + path + " O_RDONLY"};
  size_t got = 0;
  while (got < bound) {
    const size_t count = std::min(chars - got, bound - got);
    calls.push_back("read " + path + " " + std::to_string(bound - got) + " = " +
                    std::to_string(count));
    got += count;
    if (count == 0)
      break;
  }
  return calls + Calls{"close " + path};
}

Calls Absent(const std::string& path) {
  return {"open " + path + " O_RDONLY = -1 ENOENT"};
}

Calls SyncDir(const std::string& dir) {
  return {"open " + dir + " O_RDONLY|O_DIRECTORY", "fsync " + dir, "close " + dir};
}

enum class Dir { kThere, kMade };

// The directory step: the stat of /efs/FactoryApp, and when it is missing its
// making, the sync of /efs that keeps it, and its owner.
Calls EnsureDir(Dir dir) {
  if (dir == Dir::kThere)
    return {"stat /efs/FactoryApp"};
  return Calls{"stat /efs/FactoryApp = -1 ENOENT", "mkdir /efs/FactoryApp 0775"} + SyncDir("/efs") +
         Calls{"chown /efs/FactoryApp 1000 1000"};
}

// The durable write of `chars` characters over a file that is there: only
// the empty text truncates.
Calls Write(const std::string& path, size_t chars, Dir dir = Dir::kThere) {
  const std::string flags = chars == 0 ? "O_RDWR|O_TRUNC" : "O_RDWR";
  const std::string count = std::to_string(chars);
  return EnsureDir(dir) + Calls{"open " + path + " " + flags,
                                "write " + path + " " + count + " = " + count, "fsync " + path,
                                "close " + path};
}

std::string ParentDir(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

// The open, write, sync and close of a file that the write creates.
Calls WriteNew(const std::string& path, const std::string& flags, size_t chars) {
  const std::string count = std::to_string(chars);
  return {"open " + path + " " + flags + " 0775", "write " + path + " " + count + " = " + count,
          "fsync " + path, "close " + path};
}

// A file that did not open for reading, written anew with its default and its
// directory entry synced.
Calls Restored(const std::string& path, size_t chars, Dir dir = Dir::kThere) {
  const std::string flags = chars == 0 ? "O_RDWR|O_CREAT|O_TRUNC" : "O_RDWR|O_CREAT";
  return Absent(path) + EnsureDir(dir) + WriteNew(path, flags, chars) + SyncDir(ParentDir(path));
}

// The durable write of a file that is not there: the open that finds nothing,
// the create, and the sync of the directory that now names it.
Calls Created(const std::string& path, size_t chars, Dir dir = Dir::kThere) {
  const bool empty = chars == 0;
  return EnsureDir(dir) +
         Calls{"open " + path + (empty ? " O_RDWR|O_TRUNC" : " O_RDWR") + " = -1 ENOENT"} +
         WriteNew(path, empty ? "O_RDWR|O_CREAT|O_TRUNC" : "O_RDWR|O_CREAT", chars) +
         SyncDir(ParentDir(path));
}

const std::string kT = kTestNv;
const std::string kH = kHistNv;
const std::string kF = kFdata;
const std::string kM = kMpsCode;

const Calls kReadTestNv = Read(kT, 270, 270);
const Calls kReadHistNv = Read(kH, 180, 180);
const Calls kReadFdata = Read(kF, 4, 4);
const Calls kInPlace = {"open " + kT + " O_RDWR|O_SYNC", "lseek " + kT + " 33 SEEK_SET",
                        "write " + kT + " 3 = 3", "fsync " + kT, "close " + kT};
// The rebuild from the sound History NV.
const Calls kRebuild = kReadHistNv + Write(kT, 270);
// A damaged Test NV read, its length test failed, and the rebuild.
const Calls kDamagedLoad = Read(kT, 270, kDamagedTestNvChars) + kRebuild;
// The History NV restored empty as the first file of the missing state.
const Calls kRestoredHist = Restored(kH, 0, Dir::kMade);
// The Test NV restored in the missing state: the default record with the
// History NV replayed, which is itself restored first.
const Calls kRestoredTestNv = Absent(kT) + kRestoredHist + EnsureDir(Dir::kThere) +
                              WriteNew(kT, "O_RDWR|O_CREAT", 270) + SyncDir(kFactoryDir);
const Calls kChmodChown = {"chmod " + kT + " 0775",      "chmod " + kH + " 0775",
                           "chmod " + kF + " 0775",      "chown " + kT + " 1000 1001",
                           "chown " + kH + " 1000 1001", "chown " + kF + " 1000 1001"};

constexpr unsigned kSound = 1u << static_cast<int>(NvState::kSound);
constexpr unsigned kMissing = 1u << static_cast<int>(NvState::kMissing);
constexpr unsigned kDamaged = 1u << static_cast<int>(NvState::kDamaged);
constexpr unsigned kAll = kSound | kMissing | kDamaged;

struct Budget {
  std::string call;  // the call's title, as CallTitle gives it
  unsigned states;
  Calls calls;
  friend void PrintTo(const Budget& b, std::ostream* out) { *out << b.call; }
};

// The budget: one row for each call and state (a row may serve several states).
// Every write that creates its file syncs the directory after it: a
// restoration creates it at once, a plain write (write, recover, delhist and
// setfullfdata in the missing state) once the file it opens is not there.
const std::vector<Budget>& Budgets() {
  static const std::vector<Budget> table = {
      {"write /efs/imei/mps_code.dat DEF", kSound | kDamaged, Write(kM, 3)},
      {"write /efs/imei/mps_code.dat DEF", kMissing, Created(kM, 3, Dir::kMade)},

      {"gettext /efs/FactoryApp/test_nv 270", kSound, kReadTestNv},
      {"gettext /efs/FactoryApp/test_nv 270", kDamaged, kDamagedLoad},
      {"gettext /efs/FactoryApp/test_nv 270", kMissing, kRestoredTestNv},

      {"gettext /efs/imei/mps_code.dat 3", kSound | kDamaged, Read(kM, 3, 3)},
      {"gettext /efs/imei/mps_code.dat 3", kMissing,
       Absent(kM) + Read(kSalesCode, 3, 3) + EnsureDir(Dir::kMade) +
           WriteNew(kMpsCodeTemp, "O_RDWR|O_CREAT|O_TRUNC", 3) +
           Calls{"rename " + std::string(kMpsCodeTemp) + " " + kM} + SyncDir(kImeiDir)},

      {"recover", kSound | kDamaged, kRebuild},
      {"recover", kMissing, kRestoredHist + Created(kT, 270)},

      {"gettestnv 12", kSound, kReadTestNv},
      {"gettestnv 12", kDamaged, kDamagedLoad},
      {"gettestnv 12", kMissing, kRestoredTestNv},

      {"getfulltestnv", kSound, kReadTestNv},
      {"getfulltestnv", kDamaged, kDamagedLoad},
      {"getfulltestnv", kMissing, kRestoredTestNv},

      {"expanded", kAll, {}},

      {"settestnv 12 p", kSound | kDamaged, kReadHistNv + Write(kH, 180) + kInPlace},
      {"settestnv 12 p", kMissing,
       kRestoredHist + Write(kH, 3) + Calls{"open " + kT + " O_RDWR|O_SYNC = -1 ENOENT"}},

      {"settestnv 98 p", kSound, kReadHistNv + Write(kH, 180) + kReadTestNv + Write(kT, 270)},
      {"settestnv 98 p", kDamaged, kReadHistNv + Write(kH, 180) + kDamagedLoad + Write(kT, 270)},
      {"settestnv 98 p", kMissing,
       kRestoredHist + Write(kH, 3) + Absent(kT) + Read(kH, 180, 3) + EnsureDir(Dir::kThere) +
           WriteNew(kT, "O_RDWR|O_CREAT", 270) + SyncDir(kFactoryDir) + Write(kT, 270)},

      {"setfulltestnv 01P02P03P04P...", kSound, kReadTestNv + Write(kT, 270)},
      {"setfulltestnv 01P02P03P04P...", kDamaged, kDamagedLoad + Write(kT, 270)},
      {"setfulltestnv 01P02P03P04P...", kMissing, kRestoredTestNv + Write(kT, 270)},

      {"init", kSound, kReadHistNv + kReadFdata + kReadTestNv + kChmodChown},
      {"init", kDamaged, kReadHistNv + kReadFdata + kDamagedLoad + kChmodChown},
      {"init", kMissing,
       kRestoredHist + Restored(kF, 4) + Absent(kT) + Read(kH, 180, 0) + EnsureDir(Dir::kThere) +
           WriteNew(kT, "O_RDWR|O_CREAT", 270) + SyncDir(kFactoryDir) + kChmodChown},

      {"append 12P", kSound | kDamaged, kReadHistNv + Write(kH, 180)},
      {"append 12P", kMissing, kRestoredHist + Write(kH, 3)},

      {"gethist", kSound | kDamaged, kReadHistNv},
      {"gethist", kMissing, kRestoredHist},

      {"delhist", kSound | kDamaged, Write(kH, 0)},
      {"delhist", kMissing, Created(kH, 0, Dir::kMade)},

      {"getfdata 2", kSound | kDamaged, kReadFdata},
      {"getfdata 2", kMissing, Restored(kF, 4, Dir::kMade)},

      {"setfdata 2 1", kSound | kDamaged, kReadFdata + Write(kF, 4)},
      {"setfdata 2 1", kMissing, Restored(kF, 4, Dir::kMade) + Write(kF, 4)},

      {"getfullfdata", kSound | kDamaged, kReadFdata},
      {"getfullfdata", kMissing, Restored(kF, 4, Dir::kMade)},

      {"setfullfdata N1NN", kSound | kDamaged, Write(kF, 4)},
      {"setfullfdata N1NN", kMissing, Created(kF, 4, Dir::kMade)},

      // One line, with its CR LF, in one write to the UART.
      {"uart 12P", kAll, {"write /dev/null 5 = 5"}},
      {"loglevel", kAll, {}},
  };
  return table;
}

// ---- strace's lines, with one name per call whatever the word size (i386
// has _llseek, statx and chown32).

// The top-level arguments of a syscall line and what follows " = ".
struct Parsed {
  std::string name;
  std::vector<std::string> args;
  std::string result;
};

Parsed Parse(const std::string& line) {
  Parsed parsed;
  const size_t open_paren = line.find('(');
  parsed.name = line.substr(0, open_paren);
  int depth = 0;
  bool quoted = false;
  std::string arg;
  size_t i = open_paren + 1;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '\\')
        arg += line[i++];
      else if (c == '"')
        quoted = false;
      arg += line[i];
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '{' || c == '[' || c == '<') {
      ++depth;
    } else if ((c == ')' || c == '}' || c == ']' || c == '>') && depth > 0) {
      --depth;
    } else if (c == ')' || (c == ',' && depth == 0)) {
      parsed.args.push_back(arg);
      arg.clear();
      if (c == ')')
        break;
      ++i;  // the space after the comma
      continue;
    }
    arg += c;
  }
  const size_t equals = line.find(" = ", i);
  parsed.result = equals == std::string::npos ? "" : line.substr(equals + 3);
  return parsed;
}

// A path argument ("..." or a descriptor shown as N</path>).
std::string PathOf(const std::string& arg) {
  if (!arg.empty() && arg.front() == '"')
    return arg.substr(1, arg.size() - 2);
  const size_t open = arg.find('<');
  return open == std::string::npos ? arg : arg.substr(open + 1, arg.size() - open - 2);
}

// The canonical line, or "" for a line that is no file work: anonymous memory,
// which the sanitizer's allocator maps for the drive's log capture (the heap
// is the heap test's to watch).
std::string Canonical(const std::string& line) {
  const Parsed p = Parse(line);
  const std::vector<std::string>& a = p.args;
  const bool failed = p.result.compare(0, 3, "-1 ") == 0;
  const std::string error = failed ? " = -1 " + p.result.substr(3, p.result.find(' ', 3) - 3) : "";
  const std::string& name = p.name;
  if ((name == "mmap" || name == "mmap2") && a.size() > 4 && a[4] == "-1")
    return "";
  if (name == "openat" && a.size() >= 3)
    return "open " + PathOf(a[1]) + " " + a[2] + (a.size() > 3 ? " " + a[3] : "") + error;
  if (name == "open" && a.size() >= 2)
    return "open " + PathOf(a[0]) + " " + a[1] + (a.size() > 2 ? " " + a[2] : "") + error;
  if ((name == "read" || name == "write") && a.size() == 3)
    return name + " " + PathOf(a[0]) + " " + a[2] + " = " + p.result;
  if (name == "lseek" && a.size() == 3)
    return "lseek " + PathOf(a[0]) + " " + a[1] + " " + a[2] + error;
  if (name == "_llseek" && a.size() == 4)
    return "lseek " + PathOf(a[0]) + " " + a[1] + " " + a[3] + error;
  if ((name == "fsync" || name == "close" || name == "fdatasync") && a.size() == 1)
    return name + " " + PathOf(a[0]) + error;
  if (name == "newfstatat" || name == "fstatat64" || name == "statx") {
    // An empty path with AT_EMPTY_PATH is an fstat of the descriptor.
    if (a.size() >= 2 && a[1] == "\"\"")
      return "fstat " + PathOf(a[0]) + error;
    return "stat " + PathOf(a[1]) + error;
  }
  if ((name == "stat" || name == "stat64" || name == "lstat" || name == "lstat64") && !a.empty())
    return "stat " + PathOf(a[0]) + error;
  if (name == "rename" && a.size() == 2)
    return "rename " + PathOf(a[0]) + " " + PathOf(a[1]) + error;
  if (name == "mkdir" && a.size() == 2)
    return "mkdir " + PathOf(a[0]) + " " + a[1] + error;
  if (name == "chmod" && a.size() == 2)
    return "chmod " + PathOf(a[0]) + " " + a[1] + error;
  if ((name == "chown" || name == "chown32") && a.size() == 3)
    return "chown " + PathOf(a[0]) + " " + a[1] + " " + a[2] + error;
  return "unexpected: " + line;
}

// The descriptor number of a result such as "5</efs/x>"; "" for a failure.
std::string DescriptorOf(const std::string& result) {
  const size_t end = result.find('<');
  return result.compare(0, 1, "-") == 0 || end == std::string::npos ? "" : result.substr(0, end);
}

// Hosts resolve each path inside the root, which the device does not: the
// root's own open and close, and the O_PATH descriptors that a stat, chmod,
// chown or mkdir acts on, are folded into the calls they serve, so that each
// reads as the device's plain call. Other lines go to Canonical.
class HostRootCalls {
 public:
  std::string Canonical(const std::string& line) {
    const Parsed p = Parse(line);
    const std::vector<std::string>& a = p.args;
    const bool failed = p.result.compare(0, 3, "-1 ") == 0;
    const std::string error =
        failed ? " = -1 " + p.result.substr(3, p.result.find(' ', 3) - 3) : "";
    // The root itself, whose path the trace no longer shows.
    if (p.name == "openat" && a.size() >= 3 && PathOf(a[1]).empty())
      return "";
    if (p.name == "close" && a.size() == 1) {
      const std::string fd = DescriptorOf(a[0]);
      if (PathOf(a[0]).empty() || resolved_.erase(fd) == 1)
        return "";
    }
    if (p.name == "openat2" && a.size() >= 3) {
      const std::string path = PathOf(a[1]);
      const std::string& how = a[2];
      const size_t flags_at = how.find("flags=") + 6;
      const std::string flags = how.substr(flags_at, how.find_first_of(",}", flags_at) - flags_at);
      if (flags.find("O_PATH") != std::string::npos) {
        if (!failed) {
          resolved_[DescriptorOf(p.result)] = path;
          return "";
        }
        // Of the calls so served only the stat is made on a path that may be missing.
        return flags.find("O_DIRECTORY") == std::string::npos ? "stat " + path + error
                                                              : "unexpected: " + line;
      }
      const size_t mode_at = how.find("mode=");
      const std::string mode =
          mode_at == std::string::npos
              ? ""
              : " " + how.substr(mode_at + 5, how.find(',', mode_at) - mode_at - 5);
      return "open " + path + " " + flags + mode + error;
    }
    if (p.name == "mkdirat" && a.size() == 3)
      return "mkdir " + PathOf(a[0]) + "/" + PathOf(a[1]) + " " + a[2] + error;
    if ((p.name == "renameat" || p.name == "renameat2") && a.size() >= 4)
      return "rename " + PathOf(a[0]) + "/" + PathOf(a[1]) + " " + PathOf(a[2]) + "/" +
             PathOf(a[3]) + error;
    if ((p.name == "newfstatat" || p.name == "fstatat64" || p.name == "statx") && a.size() >= 2 &&
        a[1] == "\"\"" && resolved_.count(DescriptorOf(a[0])) == 1)
      return "stat " + PathOf(a[0]) + error;
    if ((p.name == "fchownat" || p.name == "fchownat32") && a.size() >= 4 && a[1] == "\"\"")
      return "chown " + PathOf(a[0]) + " " + a[2] + " " + a[3] + error;
    constexpr char kSelfFd[] = "/proc/self/fd/";
    if (p.name == "chmod" && a.size() == 2 && PathOf(a[0]).rfind(kSelfFd, 0) == 0) {
      const auto found = resolved_.find(PathOf(a[0]).substr(sizeof(kSelfFd) - 1));
      if (found != resolved_.end())
        return "chmod " + found->second + " " + a[1] + error;
    }
    return trellane_test::Canonical(line);
  }

 private:
  std::map<std::string, std::string> resolved_;  // O_PATH descriptor -> device path
};

std::string Joined(const Calls& calls) {
  std::string text;
  for (const std::string& call : calls)
    text += call + "\n";
  return text;
}

class SyscallBudgetTest : public ::testing::TestWithParam<Budget> {};

TEST_P(SyscallBudgetTest, OnlyTheCallsTheJobNeeds) {
  const Budget& budget = GetParam();
  std::vector<std::string> args;
  for (const std::vector<std::string>& call : BudgetCalls()) {
    if (CallTitle(call) == budget.call)
      args = call;
  }
  ASSERT_FALSE(args.empty()) << "no call is named " << budget.call;
  for (const NvState state : kNvStates) {
    if ((budget.states & (1u << static_cast<int>(state))) == 0)
      continue;
    const DeviceRoot root;
    BudgetState(state).Lay(root);
    Calls made;
    HostRootCalls host;
    for (const std::string& line : TraceCall("%file,%desc", args, root.host_dir())) {
      const std::string call = host.Canonical(line);
      if (!call.empty())
        made.push_back(call);
    }
    EXPECT_EQ(Joined(made), Joined(budget.calls)) << budget.call << ", " << StateName(state);
  }
}

std::string RowName(const Budget& budget) {
  std::string name = CaseName(budget.call);
  for (const NvState state : kNvStates) {
    if (budget.states & (1u << static_cast<int>(state)))
      name += std::string("_") + StateName(state);
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, SyscallBudgetTest, ::testing::ValuesIn(Budgets()),
                         [](const auto& info) { return RowName(info.param); });

// ---- No stand-in root: a host then makes the device's own calls, on /efs
// and /system/csc of a mount namespace of their own, and each sequence is the
// row's as it stands, with no host plumbing to fold away.

class DevicePathsBudgetTest : public ::testing::TestWithParam<Budget> {};

TEST_P(DevicePathsBudgetTest, TheDevicesCallsExactly) {
  const Budget& budget = GetParam();
  std::vector<std::string> args = {"--device-paths"};
  for (const std::vector<std::string>& call : BudgetCalls()) {
    if (CallTitle(call) == budget.call)
      args.insert(args.end(), call.begin(), call.end());
  }
  ASSERT_GT(args.size(), 1u) << "no call is named " << budget.call;
  for (const NvState state : kNvStates) {
    if ((budget.states & (1u << static_cast<int>(state))) == 0)
      continue;
    const DeviceRoot root;
    BudgetState(state).Lay(root);
    std::string why;
    const std::string made = OnDevicePaths(
        root,
        [&](int out) {
          const std::string joined = Joined(TraceCall("%file,%desc", args, ""));
          (void)!write(out, joined.data(), joined.size());
          _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        &why);
    if (!why.empty())
      GTEST_SKIP() << why;
    Calls canonical;
    std::istringstream lines(made);
    for (std::string line; std::getline(lines, line);) {
      const std::string call = Canonical(line);
      if (!call.empty())
        canonical.push_back(call);
    }
    EXPECT_EQ(Joined(canonical), Joined(budget.calls)) << budget.call << ", " << StateName(state);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DevicePathsBudgetTest, ::testing::ValuesIn(Budgets()),
                         [](const auto& info) { return RowName(info.param); });

// Every call that the budget tests run has exactly one row for each state.
TEST(SyscallBudgetTable, CoversEveryCallInEveryState) {
  std::set<std::pair<std::string, NvState>> wanted;
  for (const std::vector<std::string>& call : BudgetCalls()) {
    for (const NvState state : kNvStates)
      wanted.insert({CallTitle(call), state});
  }
  std::set<std::pair<std::string, NvState>> covered;
  for (const Budget& budget : Budgets()) {
    for (const NvState state : kNvStates) {
      if ((budget.states & (1u << static_cast<int>(state))) == 0)
        continue;
      EXPECT_TRUE(covered.insert({budget.call, state}).second)
          << budget.call << " has two rows for " << StateName(state);
    }
  }
  EXPECT_EQ(covered, wanted);
}

// The library asks for every flush, and the host passes each on but in a
// copy that the tool throws away: a root named by a descriptor the process
// holds, and marked as that very root. A root named by its path, or marked
// otherwise, keeps its flushes whatever the environment says.
TEST(FlushBudget, OnlyAThrowawayCopyGoesUnflushed) {
  const DeviceRoot root;
  root.MakeDir(kFactoryDir);
  // Held across exec, as the tool holds its copy, so the drive has it too.
  const int held = open(root.host_dir().c_str(), O_PATH | O_DIRECTORY);
  ASSERT_GE(held, 0);
  const int other = dup(held);
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(held);
  struct Case {
    const char* name;
    std::string root;
    std::optional<std::string> marked;
    bool flushed;
  };
  const std::vector<Case> cases = {
      {"unmarked", root.host_dir(), std::nullopt, true},
      {"marked by its path", root.host_dir(), root.host_dir(), true},
      {"held, unmarked", by_descriptor, std::nullopt, true},
      {"held, another marked", by_descriptor, "/proc/self/fd/" + std::to_string(other), true},
      {"held and marked", by_descriptor, by_descriptor, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink((root.host_dir() + kFdata).c_str());
    setenv(trellane_host::kSysrootVariable, c.root.c_str(), 1);
    if (c.marked.has_value())
      setenv(trellane_host::kScratchVariable, c.marked->c_str(), 1);
    else
      unsetenv(trellane_host::kScratchVariable);
    size_t flushes = 0;
    for (const std::string& line : TraceDrive("fsync", {"setfullfdata", "Y1NN"}, root.host_dir()))
      flushes += line.rfind("fsync(", 0) == 0 ? 1 : 0;
    // The file and its new directory entry: the same two asked for either way.
    EXPECT_EQ(flushes, c.flushed ? 2u : 0u);
    EXPECT_EQ(root.Read(kFdata), "Y1NN");
  }
  unsetenv(trellane_host::kScratchVariable);
  setenv(trellane_host::kSysrootVariable, root.host_dir().c_str(), 1);
  close(other);
  close(held);
}

}  // namespace
}  // namespace trellane_test
