// SPDX-License-Identifier: Apache-2.0
// One table of faults, each made for real on one call of an exported operation
// in a process of its own, by strace's fault injection or a file size limit.
// Each row states what the caller then sees: the messages on both log channels
// and on the UART at each level, the files with their modes and owners, and
// the caller's buffer; the trace shows every descriptor the call opened closed
// again, and one run of each row has descriptor 0 free for the call. A second test holds the table to the list of what each
// operation does, and that list to what strace sees the operations do.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device_state.h"
#include "exports.h"
#include "fixture.h"
#include "nv.h"
#include "privileges.h"
#include "strace.h"
#include "trellane.h"

namespace trellane_test {
namespace {

// What the files hold before a call. Item 9's result was written whole
// (SetFullTestNV), so the History NV does not have it.
const std::string kRecord = RecordWith({{2, 'F'}, {5, 'P'}, {7, 'F'}, {9, 'E'}});
const std::string kDamagedRecord = kRecord.substr(0, 100);
constexpr char kHistory[] = "02F05P07F";
constexpr char kFlags[] = "Y1NN";
constexpr char kCode[] = "ABC";
constexpr char kSales[] = "XYZ";
// A file of the caller's, written with SetTextToFilenVerify.
constexpr char kCallerFile[] = "/efs/FactoryApp/notes";
constexpr char kEfs[] = "/efs";

// The state each ground names.
DeviceState StateOf(Ground ground) {
  DeviceState sound = DeviceState::Bare(kSales);
  sound.Dir(kFactoryDir)
      .File(kTestNv, kRecord)
      .File(kHistNv, kHistory)
      .File(kFdata, kFlags)
      .File(kMpsCode, kCode);
  return OnGround(sound, ground);
}

enum class Op {
  kWrite,
  kGetText,
  kGetTextMps,
  kRecover,
  kGetTestNv,
  kGetFullTestNv,
  kSetTestNv12,
  kSetTestNv98,
  kSetFullTestNv,
  kInit,
  kAppend,
  kGetFullHist,
  kDelHist,
  kGetFdata,
  kSetFdata,
  kGetFullFdata,
  kSetFullFdata,
};

struct Operation {
  Op op;
  const char* which;              // after the export's name: which of its uses
  std::vector<std::string> args;  // trellane_drive's
  size_t buffer;                  // the caller's buffer in bytes; 0: none
};

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {Op::kWrite, "", {"write", kCallerFile, "PASS"}, 5},
      {Op::kGetText, "", {"gettext", kTestNv, "270"}, 271},
      {Op::kGetTextMps, " of the MPS code", {"gettext", kMpsCode, "3"}, 4},
      {Op::kRecover, "", {"recover"}, 0},
      {Op::kGetTestNv, "", {"gettestnv", "7"}, 271},
      {Op::kGetFullTestNv, "", {"getfulltestnv"}, 271},
      {Op::kSetTestNv12, " 12", {"settestnv", "12", "p"}, 2},
      {Op::kSetTestNv98, " 98", {"settestnv", "98", "p"}, 2},
      {Op::kSetFullTestNv, "", {"setfulltestnv", AllResults('F')}, 0},
      {Op::kInit, "", {"init"}, 0},
      {Op::kAppend, "", {"append", "33F"}, 0},
      {Op::kGetFullHist, "", {"gethist"}, 181},
      {Op::kDelHist, "", {"delhist"}, 1},
      {Op::kGetFdata, "", {"getfdata", "2"}, 5},
      {Op::kSetFdata, "", {"setfdata", "3", "y"}, 2},
      {Op::kGetFullFdata, "", {"getfullfdata"}, 5},
      {Op::kSetFullFdata, "", {"setfullfdata", "Z9NNX"}, 6},
  };
  return operations;
}

// The export's name and which of its uses: "GetText of the MPS code".
std::string NameOf(const Operation& operation) {
  const ExportForm* form = FormOfWord(operation.args[0]);
  return std::string(form != nullptr ? form->name : operation.args[0].c_str()) + operation.which;
}

const Operation& Of(Op op) {
  for (const Operation& operation : Operations()) {
    if (operation.op == op)
      return operation;
  }
  ADD_FAILURE() << "no operation " << static_cast<int>(op);
  return Operations().front();
}

// One step of an operation that can fail, on one path.
enum class Step {
  kOpenRead,
  kRead,
  kStatDir,     // the directory step's stat of the factory directory
  kMakeDir,     // its mkdir
  kOwnDir,      // its chown
  kOpenDir,     // the open of a directory whose entries are flushed
  kSyncDir,     // that flush
  kOpenWrite,   // the open of a file to write over, which finds nothing when it is not there
  kCreate,      // the open that creates a file that is not there
  kShortWrite,  // a write that stores only part of its bytes
  kWriteError,  // a write that returns -1
  kFsync,
  kSeek,
  kChmod,
  kChown,
  kRename,  // a file written whole beside its place, renamed into it
  kUnknown,
};

const char* StepName(Step step) {
  switch (step) {
    case Step::kOpenRead:
      return "open for reading";
    case Step::kRead:
      return "read";
    case Step::kStatDir:
      return "stat of the directory";
    case Step::kMakeDir:
      return "mkdir";
    case Step::kOwnDir:
      return "chown of the directory";
    case Step::kOpenDir:
      return "open of the directory to flush";
    case Step::kSyncDir:
      return "fsync of the directory";
    case Step::kOpenWrite:
      return "open for writing";
    case Step::kCreate:
      return "create";
    case Step::kShortWrite:
      return "short write";
    case Step::kWriteError:
      return "write returning -1";
    case Step::kFsync:
      return "fsync";
    case Step::kSeek:
      return "lseek";
    case Step::kChmod:
      return "chmod";
    case Step::kChown:
      return "chown";
    case Step::kRename:
      return "rename";
    case Step::kUnknown:
      break;
  }
  return "a call this test does not know";
}

struct Kind {
  Step step;
  std::string path;
  bool operator<(const Kind& other) const {
    return step != other.step ? step < other.step : path < other.path;
  }
};

bool IsDirectory(const std::string& path) {
  return path == kEfs || path == kFactoryDir || path == kImeiDir;
}

// The steps one traced call can fail in; none for a close, whose result nobody uses.
std::vector<Kind> KindsOf(const Syscall& call) {
  const std::string& name = call.name;
  if (name == "close")
    return {};
  if (name == "openat" || name == "openat2") {
    // The host root's resolution of a path for a stat, chown, chmod or mkdir,
    // whose own calls are the steps; one that fails is the failed stat of
    // the directory step, the only one of them made on a path that may be missing.
    if (call.flags.find("O_PATH") != std::string::npos) {
      if (call.result < 0 && call.flags.find("O_DIRECTORY") == std::string::npos)
        return {{Step::kStatDir, call.path}};
      return {};
    }
    if (call.flags.find("O_DIRECTORY") != std::string::npos)
      return {{Step::kOpenDir, call.path}};
    if (call.flags.compare(0, 8, "O_RDONLY") == 0)
      return {{Step::kOpenRead, call.path}};
    if (call.flags.find("O_CREAT") != std::string::npos)
      return {{Step::kCreate, call.path}};
    return {{Step::kOpenWrite, call.path}};
  }
  if (name == "read")
    return {{Step::kRead, call.path}};
  if (name == "write") {
    if (call.data.empty())
      return {{Step::kWriteError, call.path}};
    return {{Step::kShortWrite, call.path}, {Step::kWriteError, call.path}};
  }
  if (name == "fsync")
    return {{IsDirectory(call.path) ? Step::kSyncDir : Step::kFsync, call.path}};
  if (name == "lseek" || name == "_llseek")
    return {{Step::kSeek, call.path}};
  if (name == "newfstatat" || name == "statx" || name == "stat64" || name == "fstatat64")
    return {{Step::kStatDir, call.path}};
  if (name == "mkdir" || name == "mkdirat")
    return {{Step::kMakeDir, call.path}};
  if (name == "chown" || name == "chown32" || name == "fchownat")
    return {{call.path == kFactoryDir ? Step::kOwnDir : Step::kChown, call.path}};
  if (name == "chmod" || name == "fchmodat")
    return {{Step::kChmod, call.path}};
  if (name == "rename" || name == "renameat" || name == "renameat2")
    return {{Step::kRename, call.path}};
  return {{Step::kUnknown, name + " on " + call.path}};
}

// How a fault is made: strace injects `inject` into the calls on `on` alone,
// or the call runs with its files limited to `file_size` bytes.
struct Fault {
  std::string inject;
  std::string on;
  rlim_t file_size = RLIM_INFINITY;
};

// The syscalls of each kind, under their names on both word sizes.
// Hosts open every path inside the root with openat2.
constexpr char kOpen[] = "openat2";
constexpr char kReadCall[] = "read";
constexpr char kWriteCall[] = "write";
constexpr char kFsyncCall[] = "fsync";
constexpr char kStatCalls[] = "/^(newfstatat|statx|stat64|fstatat64)$";
constexpr char kMkdirCalls[] = "/^(mkdir|mkdirat)$";
constexpr char kChownCalls[] = "/^(chown|chown32|fchownat)$";
constexpr char kChmodCalls[] = "/^(chmod|fchmodat)$";
constexpr char kSeekCalls[] = "/^(lseek|_llseek)$";
constexpr char kRenameCalls[] = "/^(rename|renameat|renameat2)$";

// The `when`-th call of `calls` on `on` fails with `error`.
// `when` in strace's terms: "2" the second call only, "1+" every call.
Fault Fails(const std::string& calls, const std::string& error, const std::string& on,
            const std::string& when = "1") {
  return {calls + ":error=" + error + ":when=" + when, on};
}

// The directory step's stat resolves /efs/FactoryApp with an openat2 of its
// own, so the open that flushes the directory is the second on it.
Fault FailsToOpenFactoryDir() {
  return Fails(kOpen, "EMFILE", kFactoryDir, "2");
}

// Hosts chmod through the resolved descriptor's link in /proc/self/fd, which
// strace cannot tie to a file: the fault is the when-th chmod of the run.
Fault FailsNthChmod(const std::string& when) {
  return {std::string(kChmodCalls) + ":error=EPERM:when=" + when, ""};
}

Fault FileSizeLimit(rlim_t bytes) {
  return {"", "", bytes};
}

// A file or directory after the call, where it differs from before: its mode
// and owner as "0775 1000:1001", its bytes (nothing: as before), or gone.
struct Change {
  std::string path;
  std::optional<std::string> access;
  std::optional<std::string> bytes;
  bool gone = false;
};

const std::string kCreated = "0775 0:0";  // made by the process, as root
const std::string kInitialised = "0775 1000:1001";

Change Rewritten(const std::string& path, const std::string& bytes) {
  return {path, std::nullopt, bytes};
}
Change Created(const std::string& path, const std::string& bytes) {
  return {path, kCreated, bytes};
}
Change Initialised(const std::string& path) {
  return {path, kInitialised, std::nullopt};
}
Change InitialisedWith(const std::string& path, const std::string& bytes) {
  return {path, kInitialised, bytes};
}
// The factory directory made by the directory step, with its owner set or not.
Change MadeFactoryDir(bool owned = true) {
  return {kFactoryDir, owned ? "0775 1000:1000" : kCreated, "(dir)"};
}

// The caller's buffer afterwards.
struct BufferAfter {
  enum Kind { kNone, kUntouched, kHolding, kExact } kind = kNone;
  std::string bytes;
};
BufferAfter Untouched() {
  return {BufferAfter::kUntouched, ""};
}
// The text and its NUL at the start, the fill after them.
BufferAfter Holding(const std::string& text) {
  return {BufferAfter::kHolding, text};
}
BufferAfter Exact(const std::string& bytes) {
  return {BufferAfter::kExact, bytes};
}

struct Row {
  Op op;
  Step step;  // the step whose failure the fault makes
  Ground ground;
  Fault fault;
  std::vector<Event> events;
  std::vector<Change> changes;
  BufferAfter buffer;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  out << NameOf(Of(row.op)) << ", " << StepName(row.step) << " (" << row.fault.inject
      << (row.fault.on.empty() ? "" : " on " + row.fault.on);
  if (row.fault.file_size != RLIM_INFINITY)
    out << "files limited to " << row.fault.file_size << " bytes";
  return out << ")";
}

// What the UART receives at `level`: the library's own messages that pass the threshold.
std::string UartAt(unsigned level, const std::vector<Event>& events) {
  std::string bytes;
  for (const Event& event : events) {
    if (!event.tag.empty())
      continue;
    if ((event.priority == 6 && level >= 1) || (event.priority == 3 && level >= 2))
      bytes += event.text + "\r\n";
  }
  return bytes;
}

std::vector<Row> Rows();

// Every file and directory of the sysroot with its mode, owner and bytes.
using Tree = std::map<std::string, std::string>;

Tree Expected(Tree tree, const std::vector<Change>& changes) {
  for (const Change& change : changes) {
    if (change.gone) {
      tree.erase(change.path);
      continue;
    }
    const auto found = tree.find(change.path);
    const std::string before = found == tree.end() ? "" : found->second;
    const size_t owner_end = before.find(' ', before.find(' ') + 1);
    const std::string access = change.access ? *change.access : before.substr(0, owner_end);
    const std::string bytes =
        change.bytes ? (*change.bytes == "(dir)" ? "(dir)" : Printable(*change.bytes))
                     : (owner_end == std::string::npos ? "" : before.substr(owner_end + 1));
    tree[change.path] = access + " " + bytes;
  }
  return tree;
}

// The descriptors a traced call opened and never closed, with their paths;
// "" when every one was closed.
std::string Unclosed(const std::vector<Syscall>& calls) {
  std::map<long long, std::string> open;
  for (const Syscall& call : calls) {
    // The stand-in root itself ("" once its host path is taken out) is held
    // by the host boundary for the process's life.
    if (call.name == "openat" && call.fd >= 0 && !call.path.empty())
      open[call.fd] = call.path;
    else if (call.name == "close")
      open.erase(call.fd);
  }
  std::string unclosed;
  for (const auto& [fd, path] : open)
    unclosed += "descriptor " + std::to_string(fd) + " of " + path + " left open; ";
  return unclosed;
}

class FaultMatrixTest : public TrellaneTest {
 protected:
  FaultMatrixTest() : old_mask_(umask(002)) {}
  ~FaultMatrixTest() override { umask(old_mask_); }

 private:
  mode_t old_mask_;
};

class FaultRowTest : public FaultMatrixTest, public ::testing::WithParamInterface<Row> {};

TEST_P(FaultRowTest, ReportsAndLeavesWhatTheRowSays) {
  // Owners are part of what each row states.
  TRELLANE_REQUIRE_UID0();
  const Row& row = GetParam();
  const Operation& operation = Of(row.op);
  ASSERT_EQ(operation.buffer == 0, row.buffer.kind == BufferAfter::kNone)
      << "a row states the caller's buffer exactly when the operation has one";
  for (unsigned level : {0u, 1u, 2u}) {
    SCOPED_TRACE("UART level " + std::to_string(level));
    DeviceRoot root;
    StateOf(row.ground).Lay(root);
    const Tree before = root.Snapshot(true);
    DriveOptions options;
    options.file_size_limit = row.fault.file_size;
    options.buffer_bytes = operation.buffer;
    options.uart_level = static_cast<int>(level);
    // Once with descriptor 0 free, as a daemon's closed stdin leaves it: the
    // call's first open gets it, and the drive fails when it stays open.
    options.fd0_free = level == 0;
    DriveResult result;
    if (row.fault.inject.empty()) {
      std::vector<std::string> paths = NvPaths();
      paths.push_back(kCallerFile);
      const TracedDrive traced = DriveTraced(root, operation.args, paths, options);
      result = traced.result;
      EXPECT_EQ(Unclosed(traced.calls), "");
    } else {
      // Traced on the faulted path alone, so that the record shows the fault
      // was made, and in the step the row is for.
      options.strace = {"-e", "inject=" + row.fault.inject};
      std::vector<std::string> on;
      if (!row.fault.on.empty())
        on.push_back(row.fault.on);
      const TracedDrive traced = DriveTraced(root, operation.args, on, options);
      result = traced.result;
      EXPECT_EQ(Unclosed(traced.calls), "");
      int injected = 0;
      for (const Syscall& call : traced.calls) {
        if (!call.injected)
          continue;
        ++injected;
        bool in_step = false;
        for (const Kind& kind : KindsOf(call))
          in_step = in_step || kind.step == row.step;
        EXPECT_TRUE(in_step) << "the fault hit " << call.name << " on " << call.path;
      }
      EXPECT_GT(injected, 0) << "the fault was never made";
    }
    ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0)
        << "the drive ended with wait status " << result.status;
    EXPECT_EQ(result.events, row.events);
    EXPECT_EQ(Printable(result.uart), Printable(UartAt(level, row.events)));
    EXPECT_EQ(root.Snapshot(true), Expected(before, row.changes));
    switch (row.buffer.kind) {
      case BufferAfter::kNone:
        break;
      case BufferAfter::kUntouched:
        EXPECT_EQ(Printable(result.buffer), Printable(FilledBuffer(operation.buffer)));
        break;
      case BufferAfter::kHolding:
        EXPECT_EQ(Printable(result.buffer),
                  Printable(FilledBufferHolding(operation.buffer, row.buffer.bytes)));
        break;
      case BufferAfter::kExact:
        EXPECT_EQ(Printable(result.buffer), Printable(row.buffer.bytes));
        break;
    }
  }
}

// Words as one name: "open for reading" as "OpenForReading", "-1" as "Minus1".
std::string CamelCase(const std::string& words) {
  std::string name;
  bool word_start = true;
  for (size_t i = 0; i < words.size(); ++i) {
    const char c = words[i];
    if (c == '+' ||
        (c == '-' && i + 1 < words.size() && isdigit(static_cast<unsigned char>(words[i + 1])))) {
      name += c == '+' ? "Plus" : "Minus";
      word_start = true;
      continue;
    }
    if (!isalnum(static_cast<unsigned char>(c))) {
      word_start = true;
      continue;
    }
    name += word_start ? static_cast<char>(toupper(static_cast<unsigned char>(c))) : c;
    word_start = false;
  }
  return name;
}

// A row's test name: its operation, step and ground, then what tells rows of
// the same three apart (the path faulted, which of its calls, the size limit),
// so that a filter still names the same row after rows are added.
std::string RowName(const Row& row) {
  std::string name = CamelCase(NameOf(Of(row.op))) + "_" + CamelCase(StepName(row.step)) + "_" +
                     GroundName(row.ground);
  if (!row.fault.on.empty())
    name += "_On" + CamelCase(row.fault.on.substr(row.fault.on.rfind('/') + 1));
  const size_t when = row.fault.inject.find(":when=");
  if (when != std::string::npos &&
      row.fault.inject.compare(when, std::string::npos, ":when=1") != 0)
    name += "_When" + CamelCase(row.fault.inject.substr(when + 6));
  if (row.fault.file_size != RLIM_INFINITY)
    name += "_Limit" + std::to_string(row.fault.file_size);
  return name;
}

INSTANTIATE_TEST_SUITE_P(Matrix, FaultRowTest, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return RowName(info.param); });

// The steps strace sees the operation take from the ground.
std::set<Kind> TracedKinds(Op op, Ground ground) {
  DeviceRoot root;
  StateOf(ground).Lay(root);
  std::vector<std::string> paths = NvPaths();
  paths.push_back(kCallerFile);
  // Traced whole and picked by path afterwards: strace cannot tie a chmod made
  // through /proc/self/fd to its file.
  const TracedDrive traced = DriveTraced(root, Of(op).args, {});
  EXPECT_TRUE(WIFEXITED(traced.result.status) && WEXITSTATUS(traced.result.status) == 0);
  std::set<Kind> kinds;
  for (const Syscall& call : traced.calls) {
    if (std::find(paths.begin(), paths.end(), call.path) == paths.end())
      continue;
    for (const Kind& kind : KindsOf(call))
      kinds.insert(kind);
  }
  return kinds;
}

// What each operation does that can fail, in the grounds of TracedKinds.
std::map<Op, std::set<Step>> Performs() {
  using S = Step;
  // A read with the restoration behind it: the read, then the durable write
  // of the default with its directory step and the flush of the new entry.
  // A file written over is opened as it is; one that is not there is created.
  const std::set<Step> restoring = {S::kOpenRead, S::kRead,       S::kStatDir,    S::kMakeDir,
                                    S::kOwnDir,   S::kOpenDir,    S::kSyncDir,    S::kOpenWrite,
                                    S::kCreate,   S::kShortWrite, S::kWriteError, S::kFsync};
  // A durable write alone.
  const std::set<Step> writing = {S::kStatDir,    S::kMakeDir,   S::kOwnDir, S::kOpenDir,
                                  S::kSyncDir,    S::kOpenWrite, S::kCreate, S::kShortWrite,
                                  S::kWriteError, S::kFsync};
  std::set<Step> empty_default = restoring;  // the History NV's default cannot be short
  empty_default.erase(S::kShortWrite);
  std::set<Step> clearing = writing;  // nor can DelHistNv's empty text
  clearing.erase(S::kShortWrite);
  std::set<Step> in_place = restoring;
  in_place.insert(S::kSeek);
  std::set<Step> initialising = restoring;
  initialising.insert({S::kChmod, S::kChown});
  // A read whose restoration creates its file, and writes over nothing.
  std::set<Step> creating = restoring;
  creating.erase(S::kOpenWrite);
  std::set<Step> creating_empty = empty_default;
  creating_empty.erase(S::kOpenWrite);
  // The MPS code's seed is written beside it and renamed into place.
  std::set<Step> seeding = creating;
  seeding.insert(S::kRename);
  return {
      {Op::kWrite, writing},           {Op::kGetText, restoring},
      {Op::kGetTextMps, seeding},      {Op::kRecover, restoring},
      {Op::kGetTestNv, restoring},     {Op::kGetFullTestNv, restoring},
      {Op::kSetTestNv12, in_place},    {Op::kSetTestNv98, restoring},
      {Op::kSetFullTestNv, restoring}, {Op::kInit, initialising},
      {Op::kAppend, restoring},        {Op::kGetFullHist, creating_empty},
      {Op::kDelHist, clearing},        {Op::kGetFdata, creating},
      {Op::kSetFdata, restoring},      {Op::kGetFullFdata, creating},
      {Op::kSetFullFdata, writing},
  };
}

std::string Names(const std::set<Step>& steps) {
  std::string names;
  for (Step step : steps)
    names += std::string(names.empty() ? "" : ", ") + StepName(step);
  return names;
}

// The table has a row for every step of every operation that can fail, and
// the list of those steps is what strace sees the operations do.
TEST_F(FaultMatrixTest, CoversEveryStepOfEveryOperation) {
  // Without root the chown of a new factory directory fails, and the steps after it differ.
  TRELLANE_REQUIRE_UID0();
  const std::map<Op, std::set<Step>> performs = Performs();
  std::map<Op, std::set<Step>> covered;
  const std::vector<Row> rows = Rows();
  for (const Row& row : rows) {
    covered[row.op].insert(row.step);
    EXPECT_TRUE(performs.at(row.op).count(row.step) == 1)
        << "a row for a step the operation does not take: " << row;
  }
  size_t pairs = 0;
  for (const Operation& operation : Operations()) {
    SCOPED_TRACE(NameOf(operation));
    const std::set<Step>& steps = performs.at(operation.op);
    pairs += steps.size();
    for (Step step : steps)
      EXPECT_TRUE(covered[operation.op].count(step) == 1) << "no row for " << StepName(step);
    std::set<Step> traced;
    std::string unknown;
    for (Ground ground : {Ground::kSound, Ground::kFresh, Ground::kDamaged}) {
      for (const Kind& kind : TracedKinds(operation.op, ground)) {
        traced.insert(kind.step);
        if (kind.step == Step::kUnknown)
          unknown += kind.path + "; ";
      }
    }
    EXPECT_EQ(Names(traced), Names(steps)) << unknown;
  }
  printf("fault matrix: %zu rows over %zu (operation, step) pairs of %zu operations\n", rows.size(),
         pairs, Operations().size());
}

const std::string kDefault = DefaultRecord();
// The History NV replayed over the default record.
const std::string kReplayed = RecordWith({{2, 'F'}, {5, 'P'}, {7, 'F'}});
// The reset of item 98 over kRecord: the default record keeping items 1 to 3.
const std::string kReset = RecordWith({{2, 'F'}});
const std::string kAllF = AllResults('F');
const std::string kWith12P = RecordWith({{2, 'F'}, {5, 'P'}, {7, 'F'}, {9, 'E'}, {12, 'P'}});

constexpr char kEio[] = "Input/output error";
constexpr char kEmfile[] = "Too many open files";
constexpr char kEacces[] = "Permission denied";

// What a reading operation hands its caller after its load gave `loaded`
// (nothing: the load put nothing in the buffer).
BufferAfter Handed(Op op, const std::optional<std::string>& loaded) {
  // GetTestNV and GetFdata empty the buffer, load into it, then put the one
  // result (item 7 at offset 20, flag 2 at offset 1) and a NUL at its start.
  if (op == Op::kGetTestNv || op == Op::kGetFdata) {
    const size_t size = Of(op).buffer;
    const size_t position = op == Op::kGetTestNv ? 20 : 1;
    std::string bytes = loaded ? FilledBufferHolding(size, *loaded) : FilledBuffer(size);
    const char result = loaded && position < loaded->size() ? (*loaded)[position] : '\0';
    bytes[0] = result;
    bytes[1] = '\0';
    return Exact(bytes);
  }
  return loaded ? Holding(*loaded) : Untouched();
}

// The tables keep one row a case; the formatter would spread each over eight lines.
// clang-format off
// The loads of the Test NV: GetText with the bound 270, GetFullTestNV and
// GetTestNV behave alike and differ only in what they hand over.
std::vector<Row> TestNvLoadRows(Op op) {
  const auto row = [op](Step step, Ground ground, Fault fault, std::vector<Event> events,
                        std::vector<Change> changes, std::optional<std::string> loaded) {
    return Row{op, step, ground, fault, events, changes, Handed(op, loaded)};
  };
  return {
      // A record that is there but does not open is reported, not restored over.
      row(Step::kOpenRead, Ground::kSound, Fails(kOpen, "EACCES", kTestNv),
          {OpenReadFailed(kTestNv, kEacces)}, {}, ""),
      row(Step::kRead, Ground::kSound, Fails(kReadCall, "EIO", kTestNv),
          {ReadFailed(kTestNv, kEio)}, {}, ""),
      // The restoration's replay gives up on a History NV that is there but does not open.
      row(Step::kOpenRead, Ground::kNoTestNv, Fails(kOpen, "EACCES", kHistNv),
          {Restoring(kTestNv), OpenReadFailed(kHistNv, kEacces)}, {}, std::nullopt),
      row(Step::kRead, Ground::kNoTestNv, Fails(kReadCall, "EIO", kHistNv),
          {Restoring(kTestNv), ReadFailed(kHistNv, kEio)}, {}, std::nullopt),
      // The rebuild of a damaged record gives up on a History NV it cannot read.
      row(Step::kRead, Ground::kDamaged, Fails(kReadCall, "EIO", kHistNv),
          {WrongLength(100), Dump(), ReadFailed(kHistNv, kEio), Recovered("")}, {},
          kDamagedRecord),
      // The make finds the directory there: the restoration goes on.
      row(Step::kStatDir, Ground::kNoTestNv, Fails(kStatCalls, "EIO", kFactoryDir),
          {Restoring(kTestNv)}, {Created(kTestNv, kReplayed)}, kReplayed),
      row(Step::kMakeDir, Ground::kFresh, Fails(kMkdirCalls, "EROFS", kFactoryDir, "1+"),
          {Restoring(kTestNv), Restoring(kHistNv)}, {}, std::nullopt),
      // The History NV's write gives up at the owner; the Test NV's finds the directory.
      row(Step::kOwnDir, Ground::kFresh, Fails(kChownCalls, "EPERM", kFactoryDir, "1+"),
          {Restoring(kTestNv), Restoring(kHistNv)},
          {MadeFactoryDir(false), Created(kTestNv, kDefault)}, kDefault),
      row(Step::kOpenDir, Ground::kNoTestNv, FailsToOpenFactoryDir(),
          {Restoring(kTestNv), DirectoryFailed("open", kFactoryDir, kEmfile)},
          {Created(kTestNv, kReplayed)}, kReplayed),
      row(Step::kSyncDir, Ground::kNoTestNv, Fails(kFsyncCall, "EIO", kFactoryDir),
          {Restoring(kTestNv), DirectoryFailed("fsync", kFactoryDir, kEio)},
          {Created(kTestNv, kReplayed)}, kReplayed),
      // The rebuild of a damaged record writes over it.
      row(Step::kOpenWrite, Ground::kDamaged, Fails(kOpen, "EACCES", kTestNv, "2"),
          {WrongLength(100), Dump(), OpenFailed(kTestNv), Recovered("")}, {}, kDamagedRecord),
      row(Step::kCreate, Ground::kNoTestNv, Fails(kOpen, "EACCES", kTestNv, "2"),
          {Restoring(kTestNv), OpenFailed(kTestNv)}, {}, std::nullopt),
      row(Step::kShortWrite, Ground::kNoTestNv, FileSizeLimit(100),
          {Restoring(kTestNv), WriteFailed(kTestNv, 270, 100)},
          {Created(kTestNv, kReplayed.substr(0, 100))}, kReplayed),
      row(Step::kWriteError, Ground::kNoTestNv, Fails(kWriteCall, "ENOSPC", kTestNv),
          {Restoring(kTestNv), WriteFailed(kTestNv, 270, -1)}, {Created(kTestNv, "")}, kReplayed),
      row(Step::kFsync, Ground::kNoTestNv, Fails(kFsyncCall, "EIO", kTestNv),
          {Restoring(kTestNv), FsyncFailed(kEio)}, {Created(kTestNv, kReplayed)}, kReplayed),
  };
}

// The reads of a file whose default is a text: GetFullHistNv, GetFdata, GetFullFdata.
std::vector<Row> TextReadRows(Op op, const char* path, const std::string& fallback,
                              Ground without) {
  const auto row = [op](Step step, Ground ground, Fault fault, std::vector<Event> events,
                        std::vector<Change> changes, std::optional<std::string> loaded) {
    return Row{op, step, ground, fault, events, changes, Handed(op, loaded)};
  };
  std::vector<Row> rows = {
      // Reported, not restored over what is stored.
      row(Step::kOpenRead, Ground::kSound, Fails(kOpen, "EACCES", path),
          {OpenReadFailed(path, kEacces)}, {}, ""),
      row(Step::kRead, Ground::kSound, Fails(kReadCall, "EIO", path), {ReadFailed(path, kEio)}, {},
          ""),
      row(Step::kStatDir, without, Fails(kStatCalls, "EIO", kFactoryDir), {Restoring(path)},
          {Created(path, fallback)}, fallback),
      row(Step::kMakeDir, Ground::kFresh, Fails(kMkdirCalls, "EROFS", kFactoryDir, "1+"),
          {Restoring(path)}, {}, std::nullopt),
      row(Step::kOwnDir, Ground::kFresh, Fails(kChownCalls, "EPERM", kFactoryDir, "1+"),
          {Restoring(path)}, {MadeFactoryDir(false)}, std::nullopt),
      row(Step::kOpenDir, without, FailsToOpenFactoryDir(),
          {Restoring(path), DirectoryFailed("open", kFactoryDir, kEmfile)},
          {Created(path, fallback)}, fallback),
      row(Step::kSyncDir, without, Fails(kFsyncCall, "EIO", kFactoryDir),
          {Restoring(path), DirectoryFailed("fsync", kFactoryDir, kEio)},
          {Created(path, fallback)}, fallback),
      row(Step::kCreate, without, Fails(kOpen, "EACCES", path, "2"),
          {Restoring(path), OpenFailed(path)}, {}, std::nullopt),
      row(Step::kWriteError, without, Fails(kWriteCall, "ENOSPC", path),
          {Restoring(path), WriteFailed(path, static_cast<int>(fallback.size()), -1)},
          {Created(path, "")}, fallback),
      row(Step::kFsync, without, Fails(kFsyncCall, "EIO", path),
          {Restoring(path), FsyncFailed(kEio)}, {Created(path, fallback)}, fallback),
  };
  // An empty default cannot be written short.
  if (!fallback.empty()) {
    rows.push_back(row(Step::kShortWrite, without, FileSizeLimit(2),
                       {Restoring(path), WriteFailed(path, 4, 2)},
                       {Created(path, fallback.substr(0, 2))}, fallback));
  }
  return rows;
}

std::vector<Row> WriteRows() {
  const BufferAfter echoed = Holding("PASS");
  return {
      // A stat that fails on the directory that is there: the make finds it
      // (EEXIST) and the write goes on, the directory as it was.
      {Op::kWrite, Step::kStatDir, Ground::kSound, Fails(kStatCalls, "EIO", kFactoryDir), {},
       {Created(kCallerFile, "PASS")}, echoed},
      {Op::kWrite, Step::kMakeDir, Ground::kFresh, Fails(kMkdirCalls, "EROFS", kFactoryDir),
       {}, {}, Untouched()},
      {Op::kWrite, Step::kOwnDir, Ground::kFresh, Fails(kChownCalls, "EPERM", kFactoryDir), {},
       {MadeFactoryDir(false)}, Untouched()},
      {Op::kWrite, Step::kOpenDir, Ground::kFresh, Fails(kOpen, "EMFILE", kEfs),
       {DirectoryFailed("open", kEfs, kEmfile)},
       {MadeFactoryDir(), Created(kCallerFile, "PASS")}, echoed},
      {Op::kWrite, Step::kSyncDir, Ground::kFresh, Fails(kFsyncCall, "EIO", kEfs),
       {DirectoryFailed("fsync", kEfs, kEio)}, {MadeFactoryDir(), Created(kCallerFile, "PASS")},
       echoed},
      {Op::kWrite, Step::kOpenWrite, Ground::kSound, Fails(kOpen, "EACCES", kCallerFile),
       {OpenFailed(kCallerFile)}, {}, Untouched()},
      // The file is not there: the first open finds nothing, the second creates it.
      {Op::kWrite, Step::kCreate, Ground::kSound, Fails(kOpen, "EACCES", kCallerFile, "2"),
       {OpenFailed(kCallerFile)}, {}, Untouched()},
      // The new file's entry flushed: the factory directory's first open is its stat's.
      {Op::kWrite, Step::kOpenDir, Ground::kSound, FailsToOpenFactoryDir(),
       {DirectoryFailed("open", kFactoryDir, kEmfile)}, {Created(kCallerFile, "PASS")}, echoed},
      {Op::kWrite, Step::kSyncDir, Ground::kSound, Fails(kFsyncCall, "EIO", kFactoryDir),
       {DirectoryFailed("fsync", kFactoryDir, kEio)}, {Created(kCallerFile, "PASS")}, echoed},
      {Op::kWrite, Step::kShortWrite, Ground::kSound, FileSizeLimit(3),
       {WriteFailed(kCallerFile, 4, 3)}, {Created(kCallerFile, "PAS")}, echoed},
      {Op::kWrite, Step::kWriteError, Ground::kSound, Fails(kWriteCall, "ENOSPC", kCallerFile),
       {WriteFailed(kCallerFile, 4, -1)}, {Created(kCallerFile, "")}, echoed},
      {Op::kWrite, Step::kFsync, Ground::kSound, Fails(kFsyncCall, "EIO", kCallerFile),
       {FsyncFailed(kEio)}, {Created(kCallerFile, "PASS")}, echoed},
  };
}

std::vector<Row> MpsCodeRows() {
  const Op op = Op::kGetTextMps;
  const Event seeded = Debug("write mps_code : XYZ");
  return {
      // Reported, not seeded anew over the stored code.
      {op, Step::kOpenRead, Ground::kSound, Fails(kOpen, "EACCES", kMpsCode),
       {OpenReadFailed(kMpsCode, kEacces)}, {}, Holding("")},
      {op, Step::kRead, Ground::kSound, Fails(kReadCall, "EIO", kMpsCode),
       {ReadFailed(kMpsCode, kEio)}, {}, Holding("")},
      // A sales code that does not open gives the empty code, for good.
      {op, Step::kOpenRead, Ground::kNoMpsCode, Fails(kOpen, "EACCES", kSalesCode),
       {Restoring(kMpsCode), Error("Not open File : /system/csc/sales_code.dat")},
       {Created(kMpsCode, "")}, Holding("")},
      // No code is made up from a sales code that could not be read.
      {op, Step::kRead, Ground::kNoMpsCode, Fails(kReadCall, "EIO", kSalesCode),
       {Restoring(kMpsCode), ReadFailed(kSalesCode, kEio)}, {}, Untouched()},
      // The MPS code's directory is /efs/imei, but the factory directory is ensured all the same.
      {op, Step::kStatDir, Ground::kNoMpsCode, Fails(kStatCalls, "EIO", kFactoryDir),
       {Restoring(kMpsCode), seeded}, {Created(kMpsCode, "XYZ")}, Holding("XYZ")},
      {op, Step::kMakeDir, Ground::kFresh, Fails(kMkdirCalls, "EROFS", kFactoryDir),
       {Restoring(kMpsCode), seeded}, {}, Untouched()},
      {op, Step::kOwnDir, Ground::kFresh, Fails(kChownCalls, "EPERM", kFactoryDir),
       {Restoring(kMpsCode), seeded}, {MadeFactoryDir(false)}, Untouched()},
      // The rename resolves both its parents, /efs/imei, before the flush opens it.
      {op, Step::kOpenDir, Ground::kNoMpsCode, Fails(kOpen, "EMFILE", kImeiDir, "3"),
       {Restoring(kMpsCode), seeded, DirectoryFailed("open", kImeiDir, kEmfile)},
       {Created(kMpsCode, "XYZ")}, Holding("XYZ")},
      {op, Step::kSyncDir, Ground::kNoMpsCode, Fails(kFsyncCall, "EIO", kImeiDir),
       {Restoring(kMpsCode), seeded, DirectoryFailed("fsync", kImeiDir, kEio)},
       {Created(kMpsCode, "XYZ")}, Holding("XYZ")},
      // The messages name the MPS code, whose seed goes to the temporary file
      // first; a seed not whole on storage is never renamed into place, so the
      // next read seeds the code again.
      {op, Step::kCreate, Ground::kNoMpsCode, Fails(kOpen, "EACCES", kMpsCodeTemp),
       {Restoring(kMpsCode), seeded, OpenFailed(kMpsCode)}, {}, Untouched()},
      {op, Step::kShortWrite, Ground::kNoMpsCode, FileSizeLimit(1),
       {Restoring(kMpsCode), seeded, WriteFailed(kMpsCode, 3, 1)},
       {Created(kMpsCodeTemp, "X")}, Holding("XYZ")},
      {op, Step::kWriteError, Ground::kNoMpsCode, Fails(kWriteCall, "ENOSPC", kMpsCodeTemp),
       {Restoring(kMpsCode), seeded, WriteFailed(kMpsCode, 3, -1)},
       {Created(kMpsCodeTemp, "")}, Holding("XYZ")},
      {op, Step::kFsync, Ground::kNoMpsCode, Fails(kFsyncCall, "EIO", kMpsCodeTemp),
       {Restoring(kMpsCode), seeded, FsyncFailed(kEio)}, {Created(kMpsCodeTemp, "XYZ")},
       Holding("XYZ")},
      {op, Step::kRename, Ground::kNoMpsCode, Fails(kRenameCalls, "EIO", kImeiDir),
       {Restoring(kMpsCode), seeded,
        Error("SetTextToFilenVerify: rename(/efs/imei/mps_code.dat) failed: Input/output error")},
       {Created(kMpsCodeTemp, "XYZ")}, Holding("XYZ")},
  };
}

std::vector<Row> RecoverRows() {
  const Op op = Op::kRecover;
  const BufferAfter none;
  return {
      // A History NV that is there but does not open rebuilds nothing.
      {op, Step::kOpenRead, Ground::kSound, Fails(kOpen, "EACCES", kHistNv),
       {OpenReadFailed(kHistNv, kEacces), Recovered("")}, {}, none},
      {op, Step::kRead, Ground::kSound, Fails(kReadCall, "EIO", kHistNv),
       {ReadFailed(kHistNv, kEio), Recovered("")}, {}, none},
      {op, Step::kStatDir, Ground::kSound, Fails(kStatCalls, "EIO", kFactoryDir),
       {Recovered(kReplayed)}, {Rewritten(kTestNv, kReplayed)}, none},
      {op, Step::kMakeDir, Ground::kFresh, Fails(kMkdirCalls, "EROFS", kFactoryDir, "1+"),
       {Restoring(kHistNv), Recovered("")}, {}, none},
      {op, Step::kOwnDir, Ground::kFresh, Fails(kChownCalls, "EPERM", kFactoryDir, "1+"),
       {Restoring(kHistNv), Recovered(kDefault)},
       {MadeFactoryDir(false), Created(kTestNv, kDefault)}, none},
      {op, Step::kOpenDir, Ground::kNoHistNv, FailsToOpenFactoryDir(),
       {Restoring(kHistNv), DirectoryFailed("open", kFactoryDir, kEmfile), Recovered(kDefault)},
       {Created(kHistNv, ""), Rewritten(kTestNv, kDefault)}, none},
      {op, Step::kSyncDir, Ground::kNoHistNv, Fails(kFsyncCall, "EIO", kFactoryDir),
       {Restoring(kHistNv), DirectoryFailed("fsync", kFactoryDir, kEio), Recovered(kDefault)},
       {Created(kHistNv, ""), Rewritten(kTestNv, kDefault)}, none},
      {op, Step::kOpenWrite, Ground::kSound, Fails(kOpen, "EACCES", kTestNv),
       {OpenFailed(kTestNv), Recovered("")}, {}, none},
      {op, Step::kCreate, Ground::kNoTestNv, Fails(kOpen, "EACCES", kTestNv, "2"),
       {OpenFailed(kTestNv), Recovered("")}, {}, none},
      {op, Step::kShortWrite, Ground::kSound, FileSizeLimit(100),
       {WriteFailed(kTestNv, 270, 100), Recovered(kReplayed)},
       {Rewritten(kTestNv, kReplayed.substr(0, 100) + kRecord.substr(100))}, none},
      {op, Step::kWriteError, Ground::kSound, Fails(kWriteCall, "ENOSPC", kTestNv),
       {WriteFailed(kTestNv, 270, -1), Recovered(kReplayed)}, {}, none},
      // Item 9 is not in the History NV: the rebuild sets it back to N.
      {op, Step::kFsync, Ground::kSound, Fails(kFsyncCall, "EIO", kTestNv),
       {FsyncFailed(kEio), Recovered(kReplayed)}, {Rewritten(kTestNv, kReplayed)}, none},
  };
}

// The History NV append of AppendHistory (entry 33F) and of SetTestNV (12P and 98P):
// `before` are the messages that come first, `then` what follows the append on each
// of its paths (the call went on after it, or the Test NV as it is then).
struct AppendCase {
  Op op;
  std::string entry;
  std::vector<Event> before;
  std::vector<Event> then;        // after an append that went on to the Test NV
  std::vector<Change> test_nv;    // what that Test NV step did to a sound Test NV
  std::vector<Event> then_fresh;  // after an append on a fresh device, owner of the directory lost
  std::vector<Change> fresh;      // what the Test NV step did there
  BufferAfter buffer;
};

std::vector<Row> AppendRows(const AppendCase& c) {
  const std::string appended = kHistory + c.entry;
  const auto row = [&c](Step step, Ground ground, Fault fault, std::vector<Event> events,
                        std::vector<Change> changes) {
    std::vector<Event> all = c.before;
    all.insert(all.end(), events.begin(), events.end());
    return Row{c.op, step, ground, fault, all, changes, c.buffer};
  };
  const auto plus = [](std::vector<Event> events, const std::vector<Event>& more) {
    events.insert(events.end(), more.begin(), more.end());
    return events;
  };
  const auto with = [](std::vector<Change> changes, const std::vector<Change>& more) {
    changes.insert(changes.end(), more.begin(), more.end());
    return changes;
  };
  return {
      // Nothing is appended over a window that is there but does not open.
      row(Step::kOpenRead, Ground::kSound, Fails(kOpen, "EACCES", kHistNv),
          plus({OpenReadFailed(kHistNv, kEacces)}, c.then), c.test_nv),
      // Nothing is appended after a failed read; the Test NV step still runs.
      row(Step::kRead, Ground::kSound, Fails(kReadCall, "EIO", kHistNv),
          plus({ReadFailed(kHistNv, kEio)}, c.then), c.test_nv),
      // The make finds the directory there: the append goes on.
      row(Step::kStatDir, Ground::kSound, Fails(kStatCalls, "EIO", kFactoryDir), c.then,
          with({Rewritten(kHistNv, appended)}, c.test_nv)),
      row(Step::kOwnDir, Ground::kFresh, Fails(kChownCalls, "EPERM", kFactoryDir, "1+"),
          plus({Restoring(kHistNv)}, c.then_fresh),
          with({MadeFactoryDir(false), Created(kHistNv, c.entry)}, c.fresh)),
      row(Step::kOpenDir, Ground::kNoHistNv, FailsToOpenFactoryDir(),
          plus({Restoring(kHistNv), DirectoryFailed("open", kFactoryDir, kEmfile)}, c.then),
          with({Created(kHistNv, c.entry)}, c.test_nv)),
      row(Step::kSyncDir, Ground::kNoHistNv, Fails(kFsyncCall, "EIO", kFactoryDir),
          plus({Restoring(kHistNv), DirectoryFailed("fsync", kFactoryDir, kEio)}, c.then),
          with({Created(kHistNv, c.entry)}, c.test_nv)),
      row(Step::kOpenWrite, Ground::kSound, Fails(kOpen, "EACCES", kHistNv, "2"),
          plus({OpenFailed(kHistNv)}, c.then), c.test_nv),
      row(Step::kCreate, Ground::kNoHistNv, Fails(kOpen, "EACCES", kHistNv, "2"),
          plus({Restoring(kHistNv), OpenFailed(kHistNv)}, c.then),
          with({Created(kHistNv, c.entry)}, c.test_nv)),
      row(Step::kWriteError, Ground::kSound, Fails(kWriteCall, "ENOSPC", kHistNv),
          plus({WriteFailed(kHistNv, static_cast<int>(appended.size()), -1)}, c.then), c.test_nv),
      row(Step::kFsync, Ground::kSound, Fails(kFsyncCall, "EIO", kHistNv),
          plus({FsyncFailed(kEio)}, c.then), with({Rewritten(kHistNv, appended)}, c.test_nv)),
  };
}

std::vector<Row> AppendHistoryRows() {
  const Op op = Op::kAppend;
  const BufferAfter none;
  std::vector<Row> rows = AppendRows({op, "33F", {}, {}, {}, {}, {}, none});
  const std::vector<Row> more = {
      {op, Step::kMakeDir, Ground::kFresh, Fails(kMkdirCalls, "EROFS", kFactoryDir, "1+"),
       {Restoring(kHistNv)}, {}, none},
      // Part of the new entry is stored; nothing realigns the window afterwards.
      {op, Step::kShortWrite, Ground::kSound, FileSizeLimit(10),
       {WriteFailed(kHistNv, 12, 10)}, {Rewritten(kHistNv, "02F05P07F3")}, none},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

std::vector<Row> SetTestNv12Rows() {
  const Op op = Op::kSetTestNv12;
  const BufferAfter out = Holding("P");
  const Event temp = Temp("12P");
  const Event no_test_nv = InPlaceFailed("open", "No such file or directory");
  std::vector<Row> rows = AppendRows({op, "12P", {temp}, {}, {Rewritten(kTestNv, kWith12P)},
                                      {no_test_nv}, {}, out});
  const std::string history = std::string(kHistory) + "12P";
  const std::vector<Row> more = {
      {op, Step::kMakeDir, Ground::kFresh, Fails(kMkdirCalls, "EROFS", kFactoryDir, "1+"),
       {temp, Restoring(kHistNv), no_test_nv}, {}, out},
      // Both writes meet the limit: the History NV's is short, the entry's lies past it.
      {op, Step::kShortWrite, Ground::kSound, FileSizeLimit(10),
       {temp, WriteFailed(kHistNv, 12, 10), InPlaceFailed("write", "File too large")},
       {Rewritten(kHistNv, "02F05P07F1")}, out},
      // The in-place write of the Test NV.
      {op, Step::kOpenWrite, Ground::kSound, Fails(kOpen, "EACCES", kTestNv),
       {temp, InPlaceFailed("open", "Permission denied")}, {Rewritten(kHistNv, history)}, out},
      {op, Step::kSeek, Ground::kSound, Fails(kSeekCalls, "EINVAL", kTestNv),
       {temp, InPlaceFailed("lseek", "Invalid argument")}, {Rewritten(kHistNv, history)}, out},
      {op, Step::kShortWrite, Ground::kSound, FileSizeLimit(35),
       {temp, InPlaceShort(2)},
       {Rewritten(kHistNv, history), Rewritten(kTestNv, RecordWith({{2, 'F'}, {5, 'P'}, {7, 'F'},
                                                                    {9, 'E'}, {12, 'N'}}))},
       out},
      {op, Step::kWriteError, Ground::kSound, Fails(kWriteCall, "ENOSPC", kTestNv),
       {temp, InPlaceFailed("write", "No space left on device")}, {Rewritten(kHistNv, history)},
       out},
      {op, Step::kFsync, Ground::kSound, Fails(kFsyncCall, "EIO", kTestNv),
       {temp, InPlaceFailed("fsync", kEio)},
       {Rewritten(kHistNv, history), Rewritten(kTestNv, kWith12P)}, out},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

std::vector<Row> SetTestNv98Rows() {
  const Op op = Op::kSetTestNv98;
  const BufferAfter out = Holding("P");
  const Event temp = Temp("98P");
  std::vector<Row> rows = AppendRows({op, "98P", {temp}, {}, {Rewritten(kTestNv, kReset)},
                                      {Restoring(kTestNv)}, {Created(kTestNv, kDefault)}, out});
  const std::string history = std::string(kHistory) + "98P";
  const std::vector<Row> more = {
      {op, Step::kMakeDir, Ground::kFresh, Fails(kMkdirCalls, "EROFS", kFactoryDir, "1+"),
       {temp, Restoring(kHistNv), Restoring(kTestNv), Restoring(kHistNv)}, {}, out},
      // The reset write meets the limit too; its first 10 bytes are those stored.
      {op, Step::kShortWrite, Ground::kSound, FileSizeLimit(10),
       {temp, WriteFailed(kHistNv, 12, 10), WriteFailed(kTestNv, 270, 10)},
       {Rewritten(kHistNv, "02F05P07F9")}, out},
      // The reset's load and write of the Test NV.
      {op, Step::kOpenRead, Ground::kSound, Fails(kOpen, "EACCES", kTestNv),
       {temp, OpenReadFailed(kTestNv, kEacces)}, {Rewritten(kHistNv, history)}, out},
      // Items that could not be read are not reset over.
      {op, Step::kRead, Ground::kSound, Fails(kReadCall, "EIO", kTestNv),
       {temp, ReadFailed(kTestNv, kEio)}, {Rewritten(kHistNv, history)}, out},
      {op, Step::kOpenWrite, Ground::kSound, Fails(kOpen, "EACCES", kTestNv, "2"),
       {temp, OpenFailed(kTestNv)}, {Rewritten(kHistNv, history)}, out},
      {op, Step::kShortWrite, Ground::kSound, FileSizeLimit(100),
       {temp, WriteFailed(kTestNv, 270, 100)},
       {Rewritten(kHistNv, history),
        Rewritten(kTestNv, kReset.substr(0, 100) + kRecord.substr(100))},
       out},
      {op, Step::kWriteError, Ground::kSound, Fails(kWriteCall, "ENOSPC", kTestNv),
       {temp, WriteFailed(kTestNv, 270, -1)}, {Rewritten(kHistNv, history)}, out},
      {op, Step::kFsync, Ground::kSound, Fails(kFsyncCall, "EIO", kTestNv),
       {temp, FsyncFailed(kEio)}, {Rewritten(kHistNv, history), Rewritten(kTestNv, kReset)},
       out},
  };
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

std::vector<Row> SetFullTestNvRows() {
  const Op op = Op::kSetFullTestNv;
  const BufferAfter none;
  return {
      {op, Step::kOpenRead, Ground::kSound, Fails(kOpen, "EACCES", kTestNv),
       {OpenReadFailed(kTestNv, kEacces)}, {Rewritten(kTestNv, kAllF)}, none},
      {op, Step::kRead, Ground::kSound, Fails(kReadCall, "EIO", kTestNv),
       {ReadFailed(kTestNv, kEio)}, {Rewritten(kTestNv, kAllF)}, none},
      {op, Step::kOpenRead, Ground::kNoTestNv, Fails(kOpen, "EACCES", kHistNv),
       {Restoring(kTestNv), OpenReadFailed(kHistNv, kEacces)}, {Created(kTestNv, kAllF)}, none},
      // The restoration gives up; the record's own write creates the file.
      {op, Step::kRead, Ground::kNoTestNv, Fails(kReadCall, "EIO", kHistNv),
       {Restoring(kTestNv), ReadFailed(kHistNv, kEio)}, {Created(kTestNv, kAllF)}, none},
      {op, Step::kStatDir, Ground::kSound, Fails(kStatCalls, "EIO", kFactoryDir), {},
       {Rewritten(kTestNv, kAllF)}, none},
      {op, Step::kMakeDir, Ground::kFresh, Fails(kMkdirCalls, "EROFS", kFactoryDir, "1+"),
       {Restoring(kTestNv), Restoring(kHistNv)}, {}, none},
      {op, Step::kOwnDir, Ground::kFresh, Fails(kChownCalls, "EPERM", kFactoryDir, "1+"),
       {Restoring(kTestNv), Restoring(kHistNv)},
       {MadeFactoryDir(false), Created(kTestNv, kAllF)}, none},
      {op, Step::kOpenDir, Ground::kNoTestNv, FailsToOpenFactoryDir(),
       {Restoring(kTestNv), DirectoryFailed("open", kFactoryDir, kEmfile)},
       {Created(kTestNv, kAllF)}, none},
      {op, Step::kSyncDir, Ground::kNoTestNv, Fails(kFsyncCall, "EIO", kFactoryDir),
       {Restoring(kTestNv), DirectoryFailed("fsync", kFactoryDir, kEio)},
       {Created(kTestNv, kAllF)}, none},
      {op, Step::kOpenWrite, Ground::kSound, Fails(kOpen, "EACCES", kTestNv, "2"),
       {OpenFailed(kTestNv)}, {}, none},
      // The restoration gives up at its create; the record's own write creates the file.
      {op, Step::kCreate, Ground::kNoTestNv, Fails(kOpen, "EACCES", kTestNv, "2"),
       {Restoring(kTestNv), OpenFailed(kTestNv)}, {Created(kTestNv, kAllF)}, none},
      {op, Step::kShortWrite, Ground::kSound, FileSizeLimit(100),
       {WriteFailed(kTestNv, 270, 100)},
       {Rewritten(kTestNv, kAllF.substr(0, 100) + kRecord.substr(100))}, none},
      {op, Step::kWriteError, Ground::kSound, Fails(kWriteCall, "ENOSPC", kTestNv),
       {WriteFailed(kTestNv, 270, -1)}, {}, none},
      {op, Step::kFsync, Ground::kSound, Fails(kFsyncCall, "EIO", kTestNv),
       {FsyncFailed(kEio)}, {Rewritten(kTestNv, kAllF)}, none},
  };
}

std::vector<Row> InitRows() {
  const BufferAfter none;
  // Every row ends with the three files given their mode and owner.
  const auto row = [none](Step step, Ground ground, Fault fault, std::vector<Event> events,
                              std::vector<Change> changes) {
    std::vector<Change> all;
    for (const char* path : {kTestNv, kHistNv, kFdata}) {
      bool stated = false;
      for (const Change& change : changes)
        stated = stated || change.path == path;
      if (!stated)
        all.push_back(Initialised(path));
    }
    all.insert(all.end(), changes.begin(), changes.end());
    return Row{Op::kInit, step, ground, fault, events, all, none};
  };
  // A file that is not there has neither mode nor owner to be given.
  const Change absent_fdata = {kFdata, std::nullopt, std::nullopt, true};
  const std::string unchanged_mode = "0664 1000:1001";
  return {
      row(Step::kOpenRead, Ground::kSound, Fails(kOpen, "EACCES", kHistNv),
          {OpenReadFailed(kHistNv, kEacces)}, {}),
      row(Step::kOpenRead, Ground::kSound, Fails(kOpen, "EACCES", kFdata),
          {OpenReadFailed(kFdata, kEacces)}, {}),
      row(Step::kOpenRead, Ground::kSound, Fails(kOpen, "EACCES", kTestNv),
          {OpenReadFailed(kTestNv, kEacces)}, {}),
      row(Step::kRead, Ground::kSound, Fails(kReadCall, "EIO", kHistNv),
          {ReadFailed(kHistNv, kEio)}, {}),
      row(Step::kRead, Ground::kSound, Fails(kReadCall, "EIO", kFdata), {ReadFailed(kFdata, kEio)},
          {}),
      row(Step::kRead, Ground::kSound, Fails(kReadCall, "EIO", kTestNv),
          {ReadFailed(kTestNv, kEio)}, {}),
      // The rebuild's read of the History NV: its third read call, after the
      // two of the initialisation's own read (the text, then the end).
      row(Step::kRead, Ground::kDamaged, Fails(kReadCall, "EIO", kHistNv, "3"),
          {WrongLength(100), Dump(), ReadFailed(kHistNv, kEio), Recovered("")}, {}),
      row(Step::kStatDir, Ground::kNoFdata, Fails(kStatCalls, "EIO", kFactoryDir),
          {Restoring(kFdata)}, {InitialisedWith(kFdata, "N0NN")}),
      row(Step::kMakeDir, Ground::kFresh, Fails(kMkdirCalls, "EROFS", kFactoryDir, "1+"),
          {Restoring(kHistNv), Restoring(kFdata), Restoring(kTestNv), Restoring(kHistNv)},
          {{kTestNv, std::nullopt, std::nullopt, true}, {kHistNv, std::nullopt, std::nullopt, true},
           absent_fdata}),
      // Only the first write gives up; the others find the directory.
      row(Step::kOwnDir, Ground::kFresh, Fails(kChownCalls, "EPERM", kFactoryDir, "1+"),
          {Restoring(kHistNv), Restoring(kFdata), Restoring(kTestNv), Restoring(kHistNv)},
          {MadeFactoryDir(false), InitialisedWith(kFdata, "N0NN"), InitialisedWith(kHistNv, ""),
           InitialisedWith(kTestNv, kDefault)}),
      row(Step::kOpenDir, Ground::kNoFdata, FailsToOpenFactoryDir(),
          {Restoring(kFdata), DirectoryFailed("open", kFactoryDir, kEmfile)},
          {InitialisedWith(kFdata, "N0NN")}),
      row(Step::kSyncDir, Ground::kNoFdata, Fails(kFsyncCall, "EIO", kFactoryDir),
          {Restoring(kFdata), DirectoryFailed("fsync", kFactoryDir, kEio)},
          {InitialisedWith(kFdata, "N0NN")}),
      row(Step::kOpenWrite, Ground::kDamaged, Fails(kOpen, "EACCES", kTestNv, "2"),
          {WrongLength(100), Dump(), OpenFailed(kTestNv), Recovered("")}, {}),
      row(Step::kCreate, Ground::kNoFdata, Fails(kOpen, "EACCES", kFdata, "2"),
          {Restoring(kFdata), OpenFailed(kFdata)}, {absent_fdata}),
      row(Step::kShortWrite, Ground::kNoFdata, FileSizeLimit(2),
          {Restoring(kFdata), WriteFailed(kFdata, 4, 2)}, {InitialisedWith(kFdata, "N0")}),
      row(Step::kShortWrite, Ground::kNoTestNv, FileSizeLimit(100),
          {Restoring(kTestNv), WriteFailed(kTestNv, 270, 100)},
          {InitialisedWith(kTestNv, kReplayed.substr(0, 100))}),
      row(Step::kWriteError, Ground::kNoHistNv, Fails(kWriteCall, "ENOSPC", kHistNv),
          {Restoring(kHistNv), WriteFailed(kHistNv, 0, -1)}, {InitialisedWith(kHistNv, "")}),
      row(Step::kFsync, Ground::kNoFdata, Fails(kFsyncCall, "EIO", kFdata),
          {Restoring(kFdata), FsyncFailed(kEio)}, {InitialisedWith(kFdata, "N0NN")}),
      // Neither failure is reported, nor does it stop the calls after it.
      row(Step::kChmod, Ground::kSound, FailsNthChmod("1"), {},
          {{kTestNv, unchanged_mode, std::nullopt}}),
      row(Step::kChmod, Ground::kSound, FailsNthChmod("2"), {},
          {{kHistNv, unchanged_mode, std::nullopt}}),
      row(Step::kChmod, Ground::kSound, FailsNthChmod("3"), {},
          {{kFdata, unchanged_mode, std::nullopt}}),
      row(Step::kChown, Ground::kSound, Fails(kChownCalls, "EPERM", kTestNv), {},
          {{kTestNv, kCreated, std::nullopt}}),
      row(Step::kChown, Ground::kSound, Fails(kChownCalls, "EPERM", kHistNv), {},
          {{kHistNv, kCreated, std::nullopt}}),
      row(Step::kChown, Ground::kSound, Fails(kChownCalls, "EPERM", kFdata), {},
          {{kFdata, kCreated, std::nullopt}}),
  };
}

// DelHistNv and SetFullFdata write without reading first.
std::vector<Row> DelHistRows() {
  const Op op = Op::kDelHist;
  const BufferAfter cleared = Holding("");
  return {
      {op, Step::kStatDir, Ground::kSound, Fails(kStatCalls, "EIO", kFactoryDir), {},
       {Rewritten(kHistNv, "")}, cleared},
      {op, Step::kMakeDir, Ground::kFresh, Fails(kMkdirCalls, "EROFS", kFactoryDir), {}, {},
       Untouched()},
      {op, Step::kOwnDir, Ground::kFresh, Fails(kChownCalls, "EPERM", kFactoryDir), {},
       {MadeFactoryDir(false)}, Untouched()},
      {op, Step::kOpenDir, Ground::kFresh, Fails(kOpen, "EMFILE", kEfs),
       {DirectoryFailed("open", kEfs, kEmfile)}, {MadeFactoryDir(), Created(kHistNv, "")},
       cleared},
      {op, Step::kSyncDir, Ground::kFresh, Fails(kFsyncCall, "EIO", kEfs),
       {DirectoryFailed("fsync", kEfs, kEio)}, {MadeFactoryDir(), Created(kHistNv, "")}, cleared},
      {op, Step::kOpenWrite, Ground::kSound, Fails(kOpen, "EACCES", kHistNv),
       {OpenFailed(kHistNv)}, {}, Untouched()},
      {op, Step::kCreate, Ground::kNoHistNv, Fails(kOpen, "EACCES", kHistNv, "2"),
       {OpenFailed(kHistNv)}, {}, Untouched()},
      // The open truncated the file already.
      {op, Step::kWriteError, Ground::kSound, Fails(kWriteCall, "ENOSPC", kHistNv),
       {WriteFailed(kHistNv, 0, -1)}, {Rewritten(kHistNv, "")}, cleared},
      {op, Step::kFsync, Ground::kSound, Fails(kFsyncCall, "EIO", kHistNv), {FsyncFailed(kEio)},
       {Rewritten(kHistNv, "")}, cleared},
  };
}

std::vector<Row> SetFullFdataRows() {
  const Op op = Op::kSetFullFdata;
  const BufferAfter kept = Holding("Z9NNX");
  // Cut to what was stored: the copy's NUL over the X.
  const BufferAfter cut = Exact(std::string("Z9NN\0\0", 6));
  return {
      {op, Step::kStatDir, Ground::kSound, Fails(kStatCalls, "EIO", kFactoryDir), {},
       {Rewritten(kFdata, "Z9NN")}, cut},
      {op, Step::kMakeDir, Ground::kFresh, Fails(kMkdirCalls, "EROFS", kFactoryDir), {}, {},
       kept},
      {op, Step::kOwnDir, Ground::kFresh, Fails(kChownCalls, "EPERM", kFactoryDir), {},
       {MadeFactoryDir(false)}, kept},
      {op, Step::kOpenDir, Ground::kFresh, Fails(kOpen, "EMFILE", kEfs),
       {DirectoryFailed("open", kEfs, kEmfile)}, {MadeFactoryDir(), Created(kFdata, "Z9NN")}, cut},
      {op, Step::kSyncDir, Ground::kFresh, Fails(kFsyncCall, "EIO", kEfs),
       {DirectoryFailed("fsync", kEfs, kEio)}, {MadeFactoryDir(), Created(kFdata, "Z9NN")}, cut},
      {op, Step::kOpenWrite, Ground::kSound, Fails(kOpen, "EACCES", kFdata), {OpenFailed(kFdata)},
       {}, kept},
      {op, Step::kCreate, Ground::kNoFdata, Fails(kOpen, "EACCES", kFdata, "2"),
       {OpenFailed(kFdata)}, {}, kept},
      // The first two flags reach the file over Y1: Z9NN is stored all the same.
      {op, Step::kShortWrite, Ground::kSound, FileSizeLimit(2), {WriteFailed(kFdata, 4, 2)},
       {Rewritten(kFdata, "Z9NN")}, cut},
      {op, Step::kWriteError, Ground::kSound, Fails(kWriteCall, "ENOSPC", kFdata),
       {WriteFailed(kFdata, 4, -1)}, {}, cut},
      {op, Step::kFsync, Ground::kSound, Fails(kFsyncCall, "EIO", kFdata), {FsyncFailed(kEio)},
       {Rewritten(kFdata, "Z9NN")}, cut},
  };
}

std::vector<Row> SetFdataRows() {
  const Op op = Op::kSetFdata;
  const BufferAfter out = Holding("y");
  return {
      // Y1NN is there but does not open: nothing is written over it.
      {op, Step::kOpenRead, Ground::kSound, Fails(kOpen, "EACCES", kFdata),
       {OpenReadFailed(kFdata, kEacces)}, {}, out},
      // The other flags are unknown after a failed read: nothing is written.
      {op, Step::kRead, Ground::kSound, Fails(kReadCall, "EIO", kFdata),
       {ReadFailed(kFdata, kEio)}, {}, out},
      {op, Step::kStatDir, Ground::kSound, Fails(kStatCalls, "EIO", kFactoryDir), {},
       {Rewritten(kFdata, "Y1yN")}, out},
      {op, Step::kMakeDir, Ground::kFresh, Fails(kMkdirCalls, "EROFS", kFactoryDir, "1+"),
       {Restoring(kFdata)}, {}, out},
      // The restoration gives up at the owner; the flags before the new one take their defaults.
      {op, Step::kOwnDir, Ground::kFresh, Fails(kChownCalls, "EPERM", kFactoryDir, "1+"),
       {Restoring(kFdata)}, {MadeFactoryDir(false), Created(kFdata, "N0y")}, out},
      {op, Step::kOpenDir, Ground::kNoFdata, FailsToOpenFactoryDir(),
       {Restoring(kFdata), DirectoryFailed("open", kFactoryDir, kEmfile)},
       {Created(kFdata, "N0yN")}, out},
      {op, Step::kSyncDir, Ground::kNoFdata, Fails(kFsyncCall, "EIO", kFactoryDir),
       {Restoring(kFdata), DirectoryFailed("fsync", kFactoryDir, kEio)},
       {Created(kFdata, "N0yN")}, out},
      {op, Step::kOpenWrite, Ground::kSound, Fails(kOpen, "EACCES", kFdata, "2"),
       {OpenFailed(kFdata)}, {}, out},
      // The restoration gives up at its create; the flags' own write creates the file.
      {op, Step::kCreate, Ground::kNoFdata, Fails(kOpen, "EACCES", kFdata, "2"),
       {Restoring(kFdata), OpenFailed(kFdata)}, {Created(kFdata, "N0y")}, out},
      // Only Y1 reaches the file, as it was: the flag is lost with its message.
      {op, Step::kShortWrite, Ground::kSound, FileSizeLimit(2), {WriteFailed(kFdata, 4, 2)}, {},
       out},
      {op, Step::kWriteError, Ground::kSound, Fails(kWriteCall, "ENOSPC", kFdata),
       {WriteFailed(kFdata, 4, -1)}, {}, out},
      {op, Step::kFsync, Ground::kSound, Fails(kFsyncCall, "EIO", kFdata), {FsyncFailed(kEio)},
       {Rewritten(kFdata, "Y1yN")}, out},
  };
}

// clang-format on

std::vector<Row> Rows() {
  std::vector<Row> rows;
  const auto add = [&rows](const std::vector<Row>& more) {
    rows.insert(rows.end(), more.begin(), more.end());
  };
  add(WriteRows());
  add(TestNvLoadRows(Op::kGetText));
  add(TestNvLoadRows(Op::kGetFullTestNv));
  add(TestNvLoadRows(Op::kGetTestNv));
  add(MpsCodeRows());
  add(TextReadRows(Op::kGetFullHist, kHistNv, "", Ground::kNoHistNv));
  add(TextReadRows(Op::kGetFdata, kFdata, "N0NN", Ground::kNoFdata));
  add(TextReadRows(Op::kGetFullFdata, kFdata, "N0NN", Ground::kNoFdata));
  add(RecoverRows());
  add(AppendHistoryRows());
  add(SetTestNv12Rows());
  add(SetTestNv98Rows());
  add(SetFullTestNvRows());
  add(InitRows());
  add(DelHistRows());
  add(SetFdataRows());
  add(SetFullFdataRows());
  return rows;
}

}  // namespace
}  // namespace trellane_test
