// SPDX-License-Identifier: Apache-2.0
// The floor of each operation on sound files: the fewest POSIX calls that do
// the same durable work with the same durability and send the same messages,
// written out by hand, with the host paths worked out beforehand.
#pragma once

#include <string>
#include <utility>

namespace trellane_bench {

struct HostPaths {
  std::string factory_dir;
  std::string test_nv;
  std::string hist_nv;
  std::string fdata;
  std::string mps_code;
};

// The messages the operations must send, on both channels as the library sends them.
void LogTemp(const char* entry);
void LogRecovered(const char* record);

class Floor {
 public:
  explicit Floor(HostPaths paths) : paths_(std::move(paths)) {}

  // The two "temp" messages; the History NV read, its window moved on and
  // written back over one descriptor and synced; the entry written in place
  // synchronously and synced.
  void SetTestNV(int item, char* text, char* out) const;
  // One read of the record and its length test.
  void GetFullTestNV(char* buffer) const;
  void GetTestNV(int item, char* buffer) const;
  // The record read, tested, then replaced over the same descriptor and synced.
  void SetFullTestNV(const char* record) const;
  // The History NV read, the record written and synced, the closing message.
  void Recover() const;
  // Each file read (the Test NV tested), given its mode and owner through its descriptor.
  void Init() const;
  void AppendHistory(const char* entry) const;
  void GetFullHistNv(char* buffer) const;
  // Truncated on open and synced: an empty write adds nothing.
  void DelHistNv(char* out) const;
  void GetFdata(int index, char* buffer) const;
  void SetFdata(int index, const char* value, char* out) const;
  void GetFullFdata(char* buffer) const;
  void SetFullFdata(char* text) const;
  // A file outside /efs/FactoryApp: the directory's stat, then open, write, sync.
  void WriteText(const char* text, char* echo) const;
  void ReadText(size_t most, char* buffer) const;
  static void PrintUart(int fd, const char* text);
  static int LogLevel();

 private:
  HostPaths paths_;
};

}  // namespace trellane_bench
