// SPDX-License-Identifier: Apache-2.0
// A seeded random run of every export, with valid and out-of-range arguments,
// over files that are damaged, cut short, removed or replaced by a directory
// or a link loop between steps. Each call is checked against the model of the
// files (CallChecker); over the run, no descriptor may stay open and the heap
// may not grow. The
// same seed gives the same run, so a failing seed is reproduced from its
// printed value.
//
// usage: trellane_soak [--seed N] [--ops N] [--dir DIR]
#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TRELLANE_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRELLANE_SOAK_ASAN 1
#endif
#endif
#ifdef TRELLANE_SOAK_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include "call_checker.h"
#include "device_root.h"
#include "nv.h"
#include "nv_model.h"

namespace trellane_test {
namespace {

constexpr uint64_t kDefaultOps = 100000;
// Steps before the heap is first measured: the log capture's and the
// checker's own buffers reach their sizes in the first few hundred calls.
constexpr uint64_t kWarmUpSteps = 1000;
// glibc's mallinfo2 counts the chunks its thread cache holds as in use, so
// that the figure wanders by tens of KiB; with the cache off
// (GLIBC_TUNABLES=glibc.malloc.tcache_count=0, as the check runs it) it is
// what is allocated, as ASan's own count is.
constexpr size_t kAllowedHeapGrowth = 16 * 1024;
constexpr size_t kAllowedHeapGrowthWithCache = 256 * 1024;

bool HeapCountIsExact() {
#ifdef TRELLANE_SOAK_ASAN
  return true;
#else
  const char* tunables = getenv("GLIBC_TUNABLES");
  return tunables != nullptr && strstr(tunables, "glibc.malloc.tcache_count=0") != nullptr;
#endif
}
constexpr int kDetailedSteps = 10;

size_t HeapInUse() {
#ifdef TRELLANE_SOAK_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// The descriptors open but the stand-in root's, which the host boundary opens
// at the first call and holds for the run.
int OpenDescriptors(const std::string& root) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr)
    return -1;
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    char target[PATH_MAX];
    const ssize_t length = readlinkat(dirfd(dir), entry->d_name, target, sizeof(target) - 1);
    if (length >= 0 && root.compare(0, std::string::npos, target, length) == 0)
      continue;
    ++count;
  }
  closedir(dir);
  return count - 1;  // the one opendir holds
}

// Deterministic for a seed on every build: no distribution objects, whose
// results the standard leaves to the implementation.
class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  uint64_t Below(uint64_t n) { return engine_() % n; }
  bool Percent(unsigned p) { return Below(100) < p; }
  int Between(int low, int high) {
    return low + static_cast<int>(Below(static_cast<uint64_t>(high - low) + 1));
  }
  template <typename T>
  const T& Pick(const std::vector<T>& choices) {
    return choices[Below(choices.size())];
  }

  // Any byte but NUL, mostly the kinds results and flags are made of.
  char Byte() {
    static const char kCommon[] = "pfneyPFNEY0123456789 +-_/.";
    if (Percent(70))
      return kCommon[Below(sizeof(kCommon) - 1)];
    return static_cast<char>(Between(1, 255));
  }
  std::string Text(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i)
      text += Byte();
    return text;
  }
  // Bytes a damaged file may hold, NUL among them.
  std::string Junk(size_t length) {
    std::string junk = Text(length);
    for (char& c : junk) {
      if (Percent(10))
        c = '\0';
    }
    return junk;
  }
  std::string Entry() {
    const int item = Percent(90) ? Between(1, 90) : Between(0, 99);
    return trellane_test::Entry(item, Percent(50) ? Pick<char>({'P', 'F', 'N', 'E'}) : Byte());
  }
  std::string Window() {
    std::string window;
    for (int e = Between(0, 60); e > 0; --e)
      window += Entry();
    return window;
  }
  std::string Record() {
    std::string record = DefaultRecord();
    for (int item = 1; item <= 90; ++item) {
      if (Percent(30))
        record[3 * item - 1] = Byte();
    }
    return record;
  }

 private:
  std::mt19937_64 engine_;
};

int Item(Random& random) {
  if (random.Percent(75))
    return random.Between(1, 90);
  if (random.Percent(50))
    return random.Pick<int>({0, 91, 92, 95, 97, 98, 99});
  return random.Pick<int>({-1, -2, -1000, 100, 101, 1000, INT_MIN, INT_MAX});
}

int FlagIndex(Random& random) {
  return random.Percent(75) ? random.Between(1, 4) : random.Pick<int>({-1, 0, 5, 6, INT_MIN});
}

// Besides the catalogue's own spellings: a doubled slash, "." and ".." steps
// and a relative path, which the OS resolves inside the root but the
// library's comparisons take as they are.
const std::vector<std::string> kReadPaths = {
    kTestNv,     kHistNv,    kFdata,
    kMpsCode,    kOtherFile, "//efs/FactoryApp/test_nv",
    kFactoryDir, kSalesCode, "/efs/FactoryApp/none",
    "/efs/FactoryApp/../FactoryApp/test_nv", "/../efs/./imei/mps_code.dat", "efs/FactoryApp/fdata",
};
const std::vector<std::string> kWritePaths = {
    kOtherFile, kOtherFile, kTestNv, kHistNv, kFdata, kMpsCode, "//efs/FactoryApp/hist_nv",
    kFactoryDir, "/efs/imei/../FactoryApp/./test_nv",
};

Call RandomCall(Random& random) {
  Call call;
  call.which = static_cast<Call::Export>(random.Below(Call::kExports));
  // Results are what the host records most; a second draw makes them common.
  if (random.Percent(25))
    call.which = Call::kSetTestNV;
  call.null_buffer = random.Percent(5);
  switch (call.which) {
    case Call::kSetTextToFilenVerify:
      call.path = random.Pick(kWritePaths);
      call.text = random.Percent(50) ? random.Text(random.Below(12)) : random.Text(random.Below(300));
      break;
    case Call::kGetText:
      call.path = random.Pick(kReadPaths);
      if (random.Percent(40))
        call.number = random.Pick<int>({270, 180, 4, 3});
      else if (random.Percent(80))
        call.number = random.Between(0, 400);
      else
        call.number = random.Pick<int>({-1, -270, INT_MIN});
      break;
    case Call::kGetTestNV:
      call.number = Item(random);
      break;
    case Call::kSetTestNV:
      call.number = Item(random);
      call.text = random.Percent(3) ? "" : random.Text(random.Between(1, 5));
      break;
    case Call::kSetFullTestNV:
      call.text = random.Percent(60) ? random.Record() : random.Text(random.Below(300));
      break;
    case Call::kAppendHistory:
      call.text = random.Percent(70) ? random.Entry() : random.Text(random.Below(190));
      break;
    case Call::kGetFdata:
      call.number = FlagIndex(random);
      break;
    case Call::kSetFdata:
      call.number = FlagIndex(random);
      call.text = random.Text(random.Below(4));
      break;
    case Call::kSetFullFdata:
      call.text = random.Text(random.Below(9));
      break;
    case Call::kLogPrintUart:
      call.text = random.Percent(5) ? random.Text(random.Between(4000, 4200))
                                    : random.Text(random.Below(80));
      break;
    case Call::kGetLogLevel:
      call.text = random.Percent(80) ? random.Pick<std::string>({"0x4f4c", "0x4948", "0x494d", ""})
                                     : random.Text(random.Below(10));
      break;
    default:
      break;
  }
  return call;
}

// Damages one of the files or directories the way a crash, a bad flash or a
// hand on the device might; returns what was done.
std::string Damage(const DeviceRoot& root, Random& random) {
  static const std::vector<std::string> kTargets = {
      kTestNv, kTestNv, kTestNv, kHistNv, kHistNv, kFdata, kFdata, kMpsCode,
      kSalesCode, kOtherFile, kFactoryDir, kImeiDir,
  };
  const std::string path = random.Pick(kTargets);
  const std::string host = root.Host(path);
  std::error_code ignored;
  if (path == kFactoryDir || path == kImeiDir) {
    if (root.Exists(path)) {
      std::filesystem::remove_all(host, ignored);
      return "removed " + path;
    }
    root.MakeDir(path);
    return "made " + path;
  }
  const Node node = Observe(root).at(path);
  if (node.kind == Node::kDirectory) {
    std::filesystem::remove_all(host, ignored);
    return "removed the directory " + path;
  }
  if (node.kind == Node::kLinkLoop) {
    root.Remove(path);
    return "removed the link loop " + path;
  }
  if (!root.Exists(OsPath(path.substr(0, path.rfind('/')))))
    return "none: " + path + " has no directory";
  std::string bytes = node.bytes;
  std::string done;
  switch (random.Below(10)) {
    case 0:
      bytes.resize(random.Below(bytes.size() + 1));
      done = "truncated to " + std::to_string(bytes.size()) + " bytes";
      break;
    case 1:
      if (bytes.empty())
        return "none: " + path + " is empty";
      bytes[random.Below(bytes.size())] = random.Percent(30) ? '\0' : random.Byte();
      done = "one byte changed";
      break;
    case 2:
      bytes += random.Junk(random.Between(1, 20));
      done = "junk appended";
      break;
    case 3:
      bytes = random.Junk(random.Below(300));
      done = "replaced with junk";
      break;
    case 4:
      if (path == kTestNv)
        bytes = random.Record();
      else if (path == kHistNv)
        bytes = random.Window();
      else
        bytes = random.Text(random.Between(1, 4));
      done = "replaced with a sound text";
      break;
    case 5:
      // A restoration or write cut short: the first characters of a default.
      bytes = path == kTestNv ? DefaultRecord() : path == kFdata ? "N0NN" : bytes;
      bytes.resize(random.Below(bytes.size() + 1));
      done = "cut to " + std::to_string(bytes.size()) + " bytes of its default";
      break;
    case 6:
    case 7:
      if (node.kind == Node::kMissing)
        return "none: " + path + " is missing";
      root.Remove(path);
      return "removed " + path;
    case 8:
      if (node.kind == Node::kFile)
        root.Remove(path);
      root.MakeDir(path);
      return "replaced " + path + " by a directory";
    default:
      // There, but no open of it succeeds: reported, never restored over.
      if (node.kind == Node::kFile)
        root.Remove(path);
      root.Symlink(path.substr(path.rfind('/') + 1), path);
      return "replaced " + path + " by a link loop";
  }
  root.Write(path, bytes);
  return path + ": " + done;
}

struct Options {
  uint64_t seed = 0;
  uint64_t ops = kDefaultOps;
  std::string dir = "/dev/shm";
};

bool ParseOptions(int argc, char** argv, Options& options) {
  options.seed = std::random_device{}();
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc)
      return false;
    const char* value = argv[++i];
    if (flag == "--seed")
      options.seed = strtoull(value, nullptr, 10);
    else if (flag == "--ops")
      options.ops = strtoull(value, nullptr, 10);
    else if (flag == "--dir")
      options.dir = value;
    else
      return false;
  }
  return true;
}

int Soak(const Options& options) {
  printf("soak: seed %llu, %llu operations on %s (reproduce with --seed %llu)\n",
         static_cast<unsigned long long>(options.seed),
         static_cast<unsigned long long>(options.ops), options.dir.c_str(),
         static_cast<unsigned long long>(options.seed));
  fflush(stdout);
  Random random(options.seed);
  DeviceRoot root(options.dir.c_str());
  root.Write(kSalesCode, random.Pick<std::string>({"XAA", "AB\nC", "", "KOREAN"}));
  root.MakeDir(kImeiDir);
  CallChecker checker;

  const int descriptors = OpenDescriptors(root.host_dir());
  size_t heap_at_warm_up = 0;
  uint64_t calls[Call::kExports] = {};
  uint64_t damages = 0;
  uint64_t mismatched = 0;
  uint64_t descriptor_leaks = 0;
  std::string last_damage = "none";
  for (uint64_t step = 1; step <= options.ops; ++step) {
    if (step == kWarmUpSteps)
      heap_at_warm_up = HeapInUse();
    if (random.Percent(8)) {
      last_damage = Damage(root, random);
      ++damages;
    }
    const Call call = RandomCall(random);
    const unsigned uart_level = static_cast<unsigned>(random.Below(4));
    std::vector<std::string> differences = checker.Run(root, call, uart_level);
    ++calls[call.which];
    const int open_now = OpenDescriptors(root.host_dir());
    if (open_now != descriptors) {
      differences.push_back(std::to_string(open_now) + " descriptors open, " +
                            std::to_string(descriptors) + " before the run");
      ++descriptor_leaks;
    }
    if (differences.empty())
      continue;
    if (++mismatched <= kDetailedSteps) {
      printf("step %llu: %s at UART level %u (last damage: %s)\n",
             static_cast<unsigned long long>(step), Describe(call).c_str(), uart_level,
             last_damage.c_str());
      for (const std::string& difference : differences)
        printf("  %s\n", difference.c_str());
    }
  }
  const size_t heap_at_end = HeapInUse();
  const long long growth = options.ops >= kWarmUpSteps
                               ? static_cast<long long>(heap_at_end) -
                                     static_cast<long long>(heap_at_warm_up)
                               : 0;

  printf("calls:");
  for (int which = 0; which < Call::kExports; ++which)
    printf(" %s %llu", ExportName(static_cast<Call::Export>(which)),
           static_cast<unsigned long long>(calls[which]));
  const bool exact = HeapCountIsExact();
  printf(
      "\nsoak: seed %llu, %llu operations, %llu damages, %llu mismatches, "
      "descriptors %d before and %d after, heap growth %lld bytes after step %llu%s\n",
      static_cast<unsigned long long>(options.seed), static_cast<unsigned long long>(options.ops),
      static_cast<unsigned long long>(damages), static_cast<unsigned long long>(mismatched),
      descriptors, OpenDescriptors(root.host_dir()), growth,
      static_cast<unsigned long long>(kWarmUpSteps), exact ? "" : " (glibc's thread cache on)");
  const size_t allowed = exact ? kAllowedHeapGrowth : kAllowedHeapGrowthWithCache;
  const bool heap_grew = growth > static_cast<long long>(allowed);
  if (heap_grew)
    printf("soak: the heap grew by more than %zu bytes\n", allowed);
  return mismatched == 0 && descriptor_leaks == 0 && !heap_grew ? 0 : 1;
}

}  // namespace
}  // namespace trellane_test

int main(int argc, char** argv) {
  // The model has the factory directory's chown to 1000:1000 succeed. 77 is
  // what ctest counts as a skip.
  if (geteuid() != 0) {
    printf("trellane_soak: skipped, needs root\n");
    return 77;
  }
  trellane_test::Options options;
  if (!trellane_test::ParseOptions(argc, argv, options)) {
    fprintf(stderr, "usage: trellane_soak [--seed N] [--ops N] [--dir DIR]\n");
    return 2;
  }
  return trellane_test::Soak(options);
}
