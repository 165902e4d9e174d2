// SPDX-License-Identifier: Apache-2.0
#include "nv_model.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "device_root.h"
#include "device_state.h"
#include "nv.h"

namespace trellane_test {
namespace {

constexpr size_t kTestNvChars = 270;
constexpr size_t kHistNvChars = 180;
constexpr size_t kFdataChars = 4;
constexpr size_t kSalesCodeChars = 3;
constexpr size_t kEntryChars = 3;
constexpr char kFdataDefault[] = "N0NN";

// The C string at the start of a buffer.
std::string Text(const std::string& buffer) {
  return buffer.substr(0, strnlen(buffer.data(), buffer.size()));
}

size_t TextLength(const std::string& buffer, size_t most) {
  return strnlen(buffer.data(), std::min(most, buffer.size()));
}

// Puts bytes and a NUL at the start of buffer, as a read or a copy into it does.
void PutText(std::string& buffer, const std::string& bytes) {
  buffer.replace(0, bytes.size(), bytes);
  buffer[bytes.size()] = '\0';
}

std::string Parent(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

// Whether the library knows path as one of its NV files: by the path exactly as
// given, as the device compares it ("/efs/FactoryApp/./fdata" is not the Fdata).
bool IsCatalogued(const std::string& path) {
  return path == kTestNv || path == kHistNv || path == kFdata || path == kMpsCode;
}

// The default record with the entries of a History NV text replayed, oldest
// first: the item is what atoi makes of an entry's two first characters.
std::string Replay(const std::string& history) {
  std::string record = DefaultRecord();
  for (size_t e = 0; e + kEntryChars <= history.size(); e += kEntryChars) {
    const int item = atoi(history.substr(e, 2).c_str());
    if (item >= 1 && item <= 90)
      record[kEntryChars * item - 1] = history[e + 2];
  }
  return record;
}

}  // namespace

std::string Describe(const Node& node) {
  switch (node.kind) {
    case Node::kMissing:
      return "(missing)";
    case Node::kDirectory:
      return "(directory)";
    case Node::kLinkLoop:
      return "(link loop)";
    case Node::kFile:
      break;
  }
  return "\"" + Printable(node.bytes) + "\" (" + std::to_string(node.bytes.size()) + " bytes)";
}

const std::vector<std::string>& ModelPaths() {
  static const std::vector<std::string> paths = {
      "/efs",   kFactoryDir, kTestNv,       kHistNv, kFdata, kOtherFile, kImeiDir, kMpsCode,
      "/system", "/system/csc", kSalesCode,
  };
  return paths;
}

FileState Observe(const DeviceRoot& root) {
  FileState state;
  for (const std::string& path : ModelPaths()) {
    const mode_t mode = root.Stat(path).st_mode;
    Node& node = state[path];
    if (S_ISDIR(mode)) {
      node.kind = Node::kDirectory;
    } else if (S_ISLNK(mode)) {
      node.kind = Node::kLinkLoop;
    } else if (mode != 0) {
      node.kind = Node::kFile;
      node.bytes = root.Read(path).value_or("(unreadable)");
    }
  }
  return state;
}

void Place(const DeviceRoot& root, const FileState& state) {
  DeviceState laid = DeviceState::Empty();
  for (const std::string& path : ModelPaths()) {
    const auto found = state.find(path);
    if (found == state.end())
      continue;
    switch (found->second.kind) {
      case Node::kFile:
        laid.File(path, found->second.bytes);
        break;
      case Node::kDirectory:
        laid.Dir(path);
        break;
      case Node::kLinkLoop:
        laid.Link(path, path.substr(path.rfind('/') + 1));
        break;
      case Node::kMissing:
        break;
    }
  }
  laid.Lay(root);
}

std::string DevicePath(const std::string& path) {
  std::vector<std::string> kept;
  size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  for (;;) {
    const size_t end = path.find('/', start);
    const std::string component = path.substr(start, end - start);
    if (component == "..") {
      while (!kept.empty() && kept.back().empty())
        kept.pop_back();
      if (!kept.empty())
        kept.pop_back();
    } else if (component != ".") {
      kept.push_back(component);
    }
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  std::string resolved;
  for (const std::string& component : kept)
    resolved += "/" + component;
  return resolved.empty() ? "/" : resolved;
}

std::string OsPath(const std::string& path) {
  std::string folded;
  for (char c : DevicePath(path)) {
    if (c != '/' || folded.empty() || folded.back() != '/')
      folded += c;
  }
  return folded;
}

bool IsWellFormedHistory(const std::string& text) {
  if (text.size() > kHistNvChars || text.size() % kEntryChars != 0)
    return false;
  for (size_t e = 0; e < text.size(); e += kEntryChars) {
    if (!isdigit(static_cast<unsigned char>(text[e])) ||
        !isdigit(static_cast<unsigned char>(text[e + 1])) || text[e + 2] == '\0')
      return false;
  }
  return true;
}

Node& NvModel::At(const std::string& path) {
  return files_[OsPath(path)];
}

bool NvModel::IsDirectory(const std::string& path) {
  return path.empty() || At(path).kind == Node::kDirectory;
}

// The OS takes a "." or ".." only in a directory it has found: after a
// missing one the path leads nowhere, where a lexical reading would go on.
bool NvModel::Walks(const std::string& path) {
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('/', start);
    const std::string component = path.substr(start, end - start);
    const std::string before = path.substr(0, start == 0 ? 0 : start - 1);
    if ((component == "." || component == "..") && !IsDirectory(before))
      return false;
    if (end == std::string::npos)
      return true;
    start = end + 1;
  }
}

// Whatever is found at the factory directory's path counts as the directory.
bool NvModel::EnsureFactoryDir() {
  Node& dir = At(kFactoryDir);
  if (dir.kind != Node::kMissing)
    return true;
  if (!IsDirectory(Parent(kFactoryDir)))
    return false;
  dir.kind = Node::kDirectory;
  return true;
}

// Overwrites the start of the file; only the empty text truncates.
bool NvModel::WriteDurably(const std::string& path, const std::string& text) {
  if (!EnsureFactoryDir() || !Walks(path))
    return false;
  const std::string os_path = OsPath(path);
  Node& node = At(os_path);
  if (node.kind == Node::kDirectory || node.kind == Node::kLinkLoop)
    return false;
  if (node.kind == Node::kMissing && !IsDirectory(Parent(os_path)))
    return false;
  Node& file = At(os_path);
  file.kind = Node::kFile;
  if (text.empty())
    file.bytes.clear();
  else
    file.bytes.replace(0, std::min(text.size(), file.bytes.size()), text);
  return true;
}

// Only a file that is not there is restored; a directory opens but does not
// read. A file of the catalogue that is there but does not open is reported
// with the empty text; any other path that does not open gets the restoration's
// message alone, as a missing one does.
NvModel::ReadOutcome NvModel::ReadBounded(const std::string& path, std::string& buffer,
                                          size_t most) {
  const Node node = Walks(path) ? At(path) : Node{};
  if (node.kind == Node::kLinkLoop && IsCatalogued(path)) {
    buffer[0] = '\0';
    return ReadOutcome::kFailed;
  }
  if (node.kind == Node::kMissing || node.kind == Node::kLinkLoop) {
    Restore(path, &buffer, most);
    return ReadOutcome::kRestored;
  }
  if (node.kind == Node::kDirectory) {
    buffer[0] = '\0';
    return ReadOutcome::kFailed;
  }
  PutText(buffer, node.bytes.substr(0, most));
  return ReadOutcome::kRead;
}

void NvModel::Restore(const std::string& path, std::string* dest, size_t most) {
  const std::string& known = path;
  std::string text;
  if (known == kTestNv) {
    const std::optional<std::string> record = ReplayedRecord();
    if (!record)
      return;
    text = *record;
  } else if (known == kHistNv) {
    text = "";
  } else if (known == kFdata) {
    text = kFdataDefault;
  } else if (known == kMpsCode) {
    // The first line of the sales code, at most 3 characters, its line feed kept.
    const Node sales = At(kSalesCode);
    if (sales.kind == Node::kDirectory)
      return;
    text = Text(sales.bytes.substr(0, kSalesCodeChars));
    const size_t line_end = text.find('\n');
    if (line_end != std::string::npos)
      text.resize(line_end + 1);
  } else {
    return;
  }
  if (WriteDurably(path, text) && dest != nullptr)
    PutText(*dest, text.substr(0, most));
}

std::optional<std::string> NvModel::ReplayedRecord() {
  const Node history = At(kHistNv);
  if (history.kind == Node::kDirectory || history.kind == Node::kLinkLoop)
    return std::nullopt;
  if (history.kind == Node::kMissing) {
    Restore(kHistNv, nullptr, kHistNvChars);
    return Replay("");
  }
  return Replay(Text(history.bytes.substr(0, kHistNvChars)));
}

void NvModel::Recover() {
  const std::optional<std::string> record = ReplayedRecord();
  if (record)
    WriteDurably(kTestNv, *record);
}

NvModel::ReadOutcome NvModel::LoadTestNV(std::string& buffer) {
  const ReadOutcome outcome = ReadBounded(kTestNv, buffer, kTestNvChars);
  if (outcome == ReadOutcome::kRead && TextLength(buffer, kTestNvChars) != kTestNvChars)
    Recover();
  return outcome;
}

// A text of fewer than four flags is completed from the defaults, position
// by position, and with write_back stored so.
NvModel::ReadOutcome NvModel::LoadFdata(std::string& buffer, bool write_back) {
  const ReadOutcome outcome = ReadBounded(kFdata, buffer, kFdataChars);
  const size_t length = TextLength(buffer, kFdataChars);
  if (outcome != ReadOutcome::kRead || length == kFdataChars)
    return outcome;
  PutText(buffer, Text(buffer).substr(0, length) + std::string(kFdataDefault).substr(length));
  if (write_back)
    WriteDurably(kFdata, Text(buffer));
  return outcome;
}

// No create, no read: the three characters land at the item's offset,
// past the end of a short file too.
void NvModel::WriteEntryInPlace(int item, const std::string& entry) {
  Node& file = At(kTestNv);
  if (file.kind != Node::kFile)
    return;
  const size_t offset = kEntryChars * static_cast<size_t>(item - 1);
  if (file.bytes.size() < offset + kEntryChars)
    file.bytes.resize(offset + kEntryChars, '\0');
  file.bytes.replace(offset, kEntryChars, entry);
}

void NvModel::SetTextToFilenVerify(const std::string& path, const std::string& text,
                                   Buffer& echo) {
  if (WriteDurably(path, text) && echo)
    PutText(*echo, text);
}

void NvModel::GetText(const std::string& path, int bound, Buffer& buffer) {
  if (bound < 0) {
    if (buffer)
      (*buffer)[0] = '\0';
    return;
  }
  if (!buffer)
    return;
  const size_t most = static_cast<size_t>(bound);
  if (ReadBounded(path, *buffer, most) != ReadOutcome::kRead || path != kTestNv)
    return;
  const size_t judged = std::min(most, kTestNvChars);
  if (TextLength(*buffer, judged) != judged)
    Recover();
}

void NvModel::RecoverTestNVByUsingHistNV() {
  Recover();
}

void NvModel::GetTestNV(int item, Buffer& buffer) {
  if (item < 1 || item > 90 || !buffer)
    return;
  std::string& bytes = *buffer;
  bytes[0] = '\0';
  LoadTestNV(bytes);
  const size_t offset = kEntryChars * static_cast<size_t>(item) - 1;
  const char result = offset < TextLength(bytes, kTestNvChars) ? bytes[offset] : '\0';
  bytes[0] = result;
  bytes[1] = '\0';
}

void NvModel::GetFullTestNV(Buffer& buffer) {
  if (buffer)
    LoadTestNV(*buffer);
}

void NvModel::SetTestNV(int item, std::string& text, std::string& out) {
  if (item < 0 || item > 99 || text[0] == '\0')
    return;
  for (size_t i = 0; text[i] != '\0'; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z')
      text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
  const std::string entry = Entry(item, text[0]);
  AppendHistory(entry);
  if (item == 98 || item == 99) {
    std::string loaded(kTestNvChars + 1, '\0');
    if (LoadTestNV(loaded) != ReadOutcome::kFailed) {
      const size_t keep = item == 98 ? 9 : 18;
      std::string record = DefaultRecord();
      record.replace(0, TextLength(loaded, keep), Text(loaded).substr(0, keep));
      WriteDurably(kTestNv, record);
    }
    PutText(out, "P");
  } else if (item >= 1 && item <= 90) {
    WriteEntryInPlace(item, entry);
    PutText(out, std::string(1, text[0]));
  }
}

void NvModel::SetFullTestNV(const std::string& record) {
  std::string work(kTestNvChars + 1, '\0');
  LoadTestNV(work);
  WriteDurably(kTestNv, record.substr(0, kTestNvChars));
}

void NvModel::InitTestNVFiles() {
  std::string work(kTestNvChars + 1, '\0');
  ReadBounded(kHistNv, work, kHistNvChars);
  LoadFdata(work, true);
  LoadTestNV(work);
}

// The full window loses its oldest entry, and whole entries go from the front
// until the new one fits.
void NvModel::AppendHistory(const std::string& entry) {
  if (entry.size() > kHistNvChars)
    return;
  std::string buffer(kHistNvChars + 1, '\0');
  if (ReadBounded(kHistNv, buffer, kHistNvChars) == ReadOutcome::kFailed)
    return;
  const std::string stored = Text(buffer);
  size_t drop = stored.size() == kHistNvChars ? kEntryChars : 0;
  while (drop < stored.size() && stored.size() - drop + entry.size() > kHistNvChars)
    drop += kEntryChars;
  WriteDurably(kHistNv, stored.substr(std::min(drop, stored.size())) + entry);
}

void NvModel::GetFullHistNv(Buffer& buffer) {
  if (buffer)
    ReadBounded(kHistNv, *buffer, kHistNvChars);
}

void NvModel::DelHistNv(Buffer& out) {
  if (WriteDurably(kHistNv, "") && out)
    (*out)[0] = '\0';
}

void NvModel::GetFdata(int index, Buffer& buffer) {
  if (index < 1 || index > 4 || !buffer)
    return;
  std::string& bytes = *buffer;
  bytes[0] = '\0';
  LoadFdata(bytes, true);
  const size_t position = static_cast<size_t>(index - 1);
  const char flag = position < TextLength(bytes, kFdataChars) ? bytes[position] : '\0';
  bytes[0] = flag;
  bytes[1] = '\0';
}

void NvModel::SetFdata(int index, const std::string& value, std::string& out) {
  if (index < 1 || index > 4 || value.empty())
    return;
  const size_t position = static_cast<size_t>(index - 1);
  std::string work(kFdataChars + 1, '\0');
  if (LoadFdata(work, false) != ReadOutcome::kFailed) {
    // Flags missing before this one take their defaults (after a restoration
    // that gave up; a short text read is completed by the load).
    for (size_t gap = Text(work).size(); gap < position; ++gap)
      work[gap] = kFdataDefault[gap];
    work[position] = value[0];
    WriteDurably(kFdata, Text(work));
  }
  PutText(out, value.substr(0, 1));
}

void NvModel::GetFullFdata(Buffer& buffer) {
  if (buffer)
    LoadFdata(*buffer, true);
}

void NvModel::SetFullFdata(std::string& text) {
  const std::string stored = Text(text).substr(0, kFdataChars);
  if (WriteDurably(kFdata, stored))
    PutText(text, stored);
}

}  // namespace trellane_test
