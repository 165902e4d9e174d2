// SPDX-License-Identifier: Apache-2.0
#include "call_checker.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <memory>
#include <set>

#include "device_root.h"
#include "nv.h"
#include "nv_model.h"
#include "properties.h"
#include "trellane.h"

namespace trellane_test {
namespace {

// More than the largest text the library copies (the Test NV's 271 bytes), so
// that in builds without ASan a copy of the wrong size lands in the canary and
// not in the heap's own data.
constexpr size_t kCanaryBytes = 512;
constexpr char kCanary = '\xa5';
constexpr size_t kUartTextChars = 4093;

// A caller's buffer: the bytes the contract sizes, then canary bytes that ASan
// watches too (in its builds), so that a write past the contract is caught at
// the write itself and, in other builds, shows in the bytes afterwards.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(const std::string& contents)
      : size_(contents.size()), bytes_(new char[size_ + kCanaryBytes]) {
    std::copy(contents.begin(), contents.end(), bytes_.get());
    std::fill_n(bytes_.get() + size_, kCanaryBytes, kCanary);
    ASAN_POISON_MEMORY_REGION(bytes_.get() + size_, kCanaryBytes);
  }
  ~GuardedBuffer() { ASAN_UNPOISON_MEMORY_REGION(bytes_.get() + size_, kCanaryBytes); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  char* get() { return bytes_.get(); }
  // Every byte, the canary's too.
  std::string bytes() {
    ASAN_UNPOISON_MEMORY_REGION(bytes_.get() + size_, kCanaryBytes);
    std::string all(bytes_.get(), size_ + kCanaryBytes);
    ASAN_POISON_MEMORY_REGION(bytes_.get() + size_, kCanaryBytes);
    return all;
  }

 private:
  size_t size_;
  std::unique_ptr<char[]> bytes_;
};

// The bytes the model starts a caller's buffer with: the contract's size of
// kFill, or the text and its NUL, then the canary.
std::string Guarded(const std::string& contents) {
  return contents + std::string(kCanaryBytes, kCanary);
}

// The size of the caller's buffer that the contract asks for.
size_t ContractSize(const Call& call) {
  switch (call.which) {
    case Call::kGetText:
      return call.number >= 0 ? static_cast<size_t>(call.number) + 1 : 1;
    case Call::kGetTestNV:
    case Call::kGetFullTestNV:
      return 271;
    case Call::kGetFullHistNv:
      return 181;
    case Call::kGetFdata:
    case Call::kGetFullFdata:
      return 5;
    case Call::kSetTestNV:
    case Call::kSetFdata:
      return 2;
    case Call::kDelHistNv:
      return 1;
    case Call::kSetTextToFilenVerify:
      return call.text.size() + 1;
    default:
      return 0;
  }
}

// Most characters of each file of the catalogue.
const std::map<std::string, size_t>& CatalogueSizes() {
  static const std::map<std::string, size_t> sizes = {
      {kTestNv, 270}, {kHistNv, 180}, {kFdata, 4}, {kMpsCode, 3}};
  return sizes;
}

std::string Quoted(const std::string& bytes) {
  return "\"" + Printable(bytes) + "\"";
}

void Compare(const std::string& what, const std::string& expected, const std::string& actual,
             std::vector<std::string>& differences) {
  if (expected == actual)
    return;
  const size_t contract = expected.size() - kCanaryBytes;
  if (actual.compare(contract, kCanaryBytes, expected, contract, kCanaryBytes) != 0) {
    const size_t shown = actual.find_last_not_of(kCanary) + 1;
    differences.push_back(what + ": written past its " + std::to_string(contract) +
                          " bytes: " + Quoted(actual.substr(0, shown)));
  } else {
    differences.push_back(what + ": expected " + Quoted(expected.substr(0, contract)) + ", got " +
                          Quoted(actual.substr(0, contract)));
  }
}

// What the library itself writes stays within each file's size from offset 0
// and holds no NUL; the bytes an in-place entry write skips past a short
// file's end (a hole, zeros) are the only NULs that may appear. A caller's own
// SetTextToFilenVerify may write any length.
void CheckWrites(const Call& call, const FileState& before, const FileState& after,
                 std::vector<std::string>& differences) {
  for (const auto& [path, most] : CatalogueSizes()) {
    const Node& was = before.at(path);
    const Node& now = after.at(path);
    if (now.kind != Node::kFile || now == was)
      continue;
    const std::string old_bytes = was.kind == Node::kFile ? was.bytes : "";
    // Bytes past the size are the old ones, or gone when the empty text truncated.
    const bool tail_kept =
        now.bytes.size() <= most ||
        (now.bytes.size() <= old_bytes.size() &&
         now.bytes.compare(most, std::string::npos, old_bytes, most, now.bytes.size() - most) == 0);
    if (call.which != Call::kSetTextToFilenVerify && !tail_kept) {
      differences.push_back(path + ": written past its " + std::to_string(most) +
                            " characters: " + Describe(was) + " became " + Describe(now));
    }
    size_t hole_end = 0;
    if (call.which == Call::kSetTestNV && path == kTestNv && call.number >= 1 && call.number <= 90)
      hole_end = 3 * static_cast<size_t>(call.number - 1);
    for (size_t i = 0; i < now.bytes.size(); ++i) {
      const bool written = i >= old_bytes.size() || now.bytes[i] != old_bytes[i];
      const bool hole = i >= old_bytes.size() && i < hole_end;
      if (written && !hole && now.bytes[i] == '\0') {
        differences.push_back(path + ": NUL written at offset " + std::to_string(i) + ": " +
                              Describe(now));
        break;
      }
    }
  }
}

// A window of whole entries stays so when a whole entry is appended.
void CheckHistoryForm(const Call& call, const FileState& before, const FileState& after,
                      std::vector<std::string>& differences) {
  const bool appends_entry =
      call.which == Call::kSetTestNV ||
      (call.which == Call::kAppendHistory && IsWellFormedHistory(call.text) &&
       call.text.size() == 3);
  const Node& was = before.at(kHistNv);
  const Node& now = after.at(kHistNv);
  if (appends_entry && was.kind == Node::kFile && IsWellFormedHistory(was.bytes) &&
      !(now.kind == Node::kFile && IsWellFormedHistory(now.bytes))) {
    differences.push_back(std::string(kHistNv) + ": not whole entries after " + Describe(call) +
                          ": " + Describe(was) + " became " + Describe(now));
  }
}

// What a call gave back besides the files and the buffers.
struct Returned {
  int result = 0;
  int expected_result = 0;
  std::string expected_uart;  // what the call itself writes to the UART
};

// Makes the call on the library, with out and text as its buffers, and on the
// model, with model_buffer and expected_text as those.
Returned Invoke(const Call& call, char* out, char* text, NvModel& model, Buffer& model_buffer,
                std::string& expected_text) {
  const int number = call.number;
  const char* const path = call.path.c_str();
  Returned returned;
  switch (call.which) {
    case Call::kSetTextToFilenVerify:
      SetTextToFilenVerify(path, call.text.c_str(), out);
      model.SetTextToFilenVerify(call.path, call.text, model_buffer);
      break;
    case Call::kGetText:
      GetText(path, number, out);
      model.GetText(call.path, number, model_buffer);
      break;
    case Call::kRecoverTestNVByUsingHistNV:
      RecoverTestNVByUsingHistNV();
      model.RecoverTestNVByUsingHistNV();
      break;
    case Call::kGetTestNV:
      GetTestNV(number, out);
      model.GetTestNV(number, model_buffer);
      break;
    case Call::kGetFullTestNV:
      GetFullTestNV(out);
      model.GetFullTestNV(model_buffer);
      break;
    case Call::kSetTestNV:
      SetTestNV(number, text, out);
      model.SetTestNV(number, expected_text, *model_buffer);
      break;
    case Call::kSetFullTestNV:
      SetFullTestNV(text);
      model.SetFullTestNV(call.text);
      break;
    case Call::kInitTestNVFiles:
      InitTestNVFiles();
      model.InitTestNVFiles();
      break;
    case Call::kAppendHistory:
      AppendHistory(text);
      model.AppendHistory(call.text);
      break;
    case Call::kGetFullHistNv:
      GetFullHistNv(out);
      model.GetFullHistNv(model_buffer);
      break;
    case Call::kDelHistNv:
      DelHistNv(out);
      model.DelHistNv(model_buffer);
      break;
    case Call::kGetFdata:
      GetFdata(number, out);
      model.GetFdata(number, model_buffer);
      break;
    case Call::kSetFdata:
      SetFdata(number, text, out);
      model.SetFdata(number, call.text, *model_buffer);
      break;
    case Call::kGetFullFdata:
      GetFullFdata(out);
      model.GetFullFdata(model_buffer);
      break;
    case Call::kSetFullFdata:
      SetFullFdata(text);
      model.SetFullFdata(expected_text);
      break;
    case Call::kSupportExpandedNV:
      returned.result = supportExpandedNV();
      break;
    case Call::kLogPrintUart:
      LogPrintUart("%s", text);
      returned.expected_uart = call.text.substr(0, kUartTextChars) + "\r\n";
      break;
    case Call::kGetLogLevel:
      property_set("ro.debug_level", call.text.c_str());
      returned.result = GetLogLevel();
      returned.expected_result = call.text == "0x4f4c" ? 0 : call.text == "0x4948" ? 2 : 1;
      break;
  }
  return returned;
}

// The files at the model's paths are what the model holds, and nothing else
// under the root was created.
void CheckFiles(const DeviceRoot& root, const NvModel& model, const FileState& before,
                const FileState& after, std::vector<std::string>& differences) {
  for (const std::string& device_path : ModelPaths()) {
    const auto expected = model.files().find(device_path);
    const Node missing;
    const Node& should = expected == model.files().end() ? missing : expected->second;
    if (should != after.at(device_path)) {
      differences.push_back(device_path + ": expected " + Describe(should) + ", got " +
                            Describe(after.at(device_path)) + " (was " +
                            Describe(before.at(device_path)) + ")");
    }
  }
  const std::set<std::string> known(ModelPaths().begin(), ModelPaths().end());
  for (const auto& [device_path, contents] : root.Snapshot()) {
    if (known.count(device_path) == 0)
      differences.push_back(device_path + ": created, holding " + contents);
  }
}

void CheckReturned(const Returned& returned, unsigned uart_level, int uart_fd,
                   std::vector<std::string>& differences) {
  if (returned.result != returned.expected_result) {
    differences.push_back("returned " + std::to_string(returned.result) + ", expected " +
                          std::to_string(returned.expected_result));
  }
  if (gPrintLogLevel != uart_level || gUartFd != uart_fd)
    differences.push_back("the library changed gPrintLogLevel or gUartFd");
}

// Every library message reached both log channels alike, and the UART got
// those that pass uart_level, after what the call wrote there itself.
void CheckMessages(const std::vector<Event>& events, unsigned uart_level, std::string expected_uart,
                   const std::string& uart, std::vector<std::string>& differences) {
  for (const Event& event : events) {
    if (event.tag == "UNPAIRED")
      differences.push_back("message not on both logs alike: " + Printable(event.text));
    const bool to_uart = (event.priority == 3 && uart_level >= 2) ||
                         (event.priority == 6 && uart_level >= 1);
    if (event.tag.empty() && to_uart)
      expected_uart += event.text.substr(0, kUartTextChars) + "\r\n";
  }
  if (uart != expected_uart)
    differences.push_back("UART: expected " + Quoted(expected_uart) + ", got " + Quoted(uart));
}

}  // namespace

std::string Describe(const Call& call) {
  std::vector<std::string> arguments;
  switch (call.which) {
    case Call::kSetTextToFilenVerify:
      arguments = {Quoted(call.path), Quoted(call.text), call.null_buffer ? "null" : "echo"};
      break;
    case Call::kGetText:
      arguments = {Quoted(call.path), std::to_string(call.number),
                   call.null_buffer ? "null" : "buffer"};
      break;
    case Call::kGetTestNV:
    case Call::kGetFdata:
      arguments = {std::to_string(call.number), call.null_buffer ? "null" : "buffer"};
      break;
    case Call::kSetTestNV:
    case Call::kSetFdata:
      arguments = {std::to_string(call.number), Quoted(call.text), "out"};
      break;
    case Call::kSetFullTestNV:
    case Call::kAppendHistory:
    case Call::kSetFullFdata:
      arguments = {Quoted(call.text)};
      break;
    case Call::kLogPrintUart:
      arguments = {"\"%s\"", Quoted(call.text)};
      break;
    case Call::kGetLogLevel:
      arguments = {"ro.debug_level " + Quoted(call.text)};
      break;
    case Call::kSupportExpandedNV:
    case Call::kGetFullTestNV:
    case Call::kGetFullHistNv:
    case Call::kGetFullFdata:
      arguments = {call.null_buffer ? "null" : "buffer"};
      break;
    case Call::kDelHistNv:
      arguments = {call.null_buffer ? "null" : "out"};
      break;
    case Call::kRecoverTestNVByUsingHistNV:
    case Call::kInitTestNVFiles:
      break;
  }
  std::string described = std::string(ExportName(call.which)) + "(";
  for (size_t i = 0; i < arguments.size(); ++i)
    described += (i ? ", " : "") + arguments[i];
  return described + ")";
}

CallChecker::CallChecker() = default;

std::vector<std::string> CallChecker::Run(const DeviceRoot& root, const Call& call,
                                          unsigned uart_level) {
  const FileState before = Observe(root);
  NvModel model(before);
  // SetTestNV and SetFdata take no null out.
  const bool null_buffer =
      call.null_buffer && call.which != Call::kSetTestNV && call.which != Call::kSetFdata;
  const std::string text_buffer = call.text + '\0';
  std::string expected_buffer = Guarded(FilledBuffer(ContractSize(call)));
  std::string expected_text = Guarded(text_buffer);
  Buffer model_buffer;
  if (!null_buffer)
    model_buffer = expected_buffer;

  GuardedBuffer buffer(FilledBuffer(ContractSize(call)));
  GuardedBuffer text(text_buffer);
  log_.Clear();
  uart_.Drain();
  gPrintLogLevel = uart_level;
  const int uart_fd = gUartFd;
  const Returned returned = Invoke(call, null_buffer ? nullptr : buffer.get(), text.get(), model,
                                   model_buffer, expected_text);
  if (model_buffer)
    expected_buffer = *model_buffer;

  std::vector<std::string> differences;
  const FileState after = Observe(root);
  CheckFiles(root, model, before, after, differences);
  CheckWrites(call, before, after, differences);
  CheckHistoryForm(call, before, after, differences);
  if (model_buffer)
    Compare("caller's buffer", expected_buffer, buffer.bytes(), differences);
  Compare("caller's text", expected_text, text.bytes(), differences);
  CheckReturned(returned, uart_level, uart_fd, differences);
  const std::vector<Event> events = log_.events();
  // Nothing of this call stays allocated after it.
  log_.Clear();
  CheckMessages(events, uart_level, returned.expected_uart, uart_.Drain(), differences);
  return differences;
}

}  // namespace trellane_test
