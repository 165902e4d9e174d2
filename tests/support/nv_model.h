// SPDX-License-Identifier: Apache-2.0
// A small model of what each exported operation must leave in the files and
// in the caller's buffers, stated from the contracts in include/trellane.h and
// kept apart from the library's code, so that the soak and the fuzzers can
// check every call against it.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace trellane_test {

class DeviceRoot;

// What one path holds. A link loop (a link that names itself) stands for a
// file that is there but does not open: every open of it fails with ELOOP.
struct Node {
  enum Kind { kMissing, kFile, kDirectory, kLinkLoop };
  Kind kind = kMissing;
  std::string bytes;  // a file's content
  bool operator==(const Node& other) const {
    return kind == other.kind && bytes == other.bytes;
  }
  bool operator!=(const Node& other) const { return !(*this == other); }
};
std::string Describe(const Node& node);

// Device paths (single slashes) and what they hold; a path not listed is missing.
using FileState = std::map<std::string, Node>;

// The paths the library may touch: the NV files, their directories, a file of
// the caller's beside them and the sales code. Nothing else may change.
const std::vector<std::string>& ModelPaths();
// The scratch file of the caller's in the factory directory.
inline constexpr char kOtherFile[] = "/efs/FactoryApp/other";

// What the device root holds now at each of ModelPaths().
FileState Observe(const DeviceRoot& root);
// Makes the device root hold state at the paths it names (parents first).
void Place(const DeviceRoot& root, const FileState& state);

// The device path the OS reaches for a caller's path inside the root, when
// each directory that a "." or ".." follows is there (NvModel::Walks): "."
// and ".." taken lexically and never above the root, a relative path from the
// root; doubled slashes stay. The library compares the path as given.
std::string DevicePath(const std::string& path);
// The path as the OS resolves it: the device path with doubled slashes folded.
std::string OsPath(const std::string& path);

// A caller's buffer: its bytes, or nothing for a null pointer.
using Buffer = std::optional<std::string>;

class NvModel {
 public:
  explicit NvModel(FileState files) : files_(std::move(files)) {}
  const FileState& files() const { return files_; }

  // Each export as its contract states it; text arguments hold no NUL, and
  // buffers are at least the size the contract asks of the caller.
  void SetTextToFilenVerify(const std::string& path, const std::string& text, Buffer& echo);
  void GetText(const std::string& path, int bound, Buffer& buffer);
  void RecoverTestNVByUsingHistNV();
  void GetTestNV(int item, Buffer& buffer);
  void GetFullTestNV(Buffer& buffer);
  // text: the caller's buffer, text and NUL; it is upper-cased in place.
  void SetTestNV(int item, std::string& text, std::string& out);
  void SetFullTestNV(const std::string& record);
  void InitTestNVFiles();
  void AppendHistory(const std::string& entry);
  void GetFullHistNv(Buffer& buffer);
  void DelHistNv(Buffer& out);
  void GetFdata(int index, Buffer& buffer);
  void SetFdata(int index, const std::string& value, std::string& out);
  void GetFullFdata(Buffer& buffer);
  // text: the caller's buffer, text and NUL; it receives what was stored.
  void SetFullFdata(std::string& text);

 private:
  enum class ReadOutcome { kRead, kRestored, kFailed };

  Node& At(const std::string& path);
  bool IsDirectory(const std::string& path);
  bool Walks(const std::string& path);
  bool EnsureFactoryDir();
  bool WriteDurably(const std::string& path, const std::string& text);
  ReadOutcome ReadBounded(const std::string& path, std::string& buffer, size_t most);
  void Restore(const std::string& path, std::string* dest, size_t most);
  std::optional<std::string> ReplayedRecord();
  void Recover();
  ReadOutcome LoadTestNV(std::string& buffer);
  ReadOutcome LoadFdata(std::string& buffer, bool write_back);
  void WriteEntryInPlace(int item, const std::string& entry);

  FileState files_;
};

// A History NV text of whole entries: two digits and a result character each.
bool IsWellFormedHistory(const std::string& text);

}  // namespace trellane_test
