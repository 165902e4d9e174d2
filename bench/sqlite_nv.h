// SPDX-License-Identifier: Apache-2.0
// What a developer would otherwise pick for the same bookkeeping: one SQLite
// database in WAL mode with synchronous=FULL, holding the 90 results, the
// 60-entry history, the four flags and the free-form text files, where every
// change is one durable transaction.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>

namespace trellane_bench {

class SqliteNv {
 public:
  explicit SqliteNv(const std::string& path);
  ~SqliteNv();
  SqliteNv(const SqliteNv&) = delete;
  SqliteNv& operator=(const SqliteNv&) = delete;

  // Replaces everything with the given record (270 characters), history
  // (whole entries), flags and MPS code.
  void Lay(const std::string& record, const std::string& history, const std::string& flags,
           const std::string& mps_code);

  // SetTestNV: the result joins the history (the oldest beyond 60 leaves) and
  // the record, in one transaction.
  void RecordResult(int item, char result);
  // The record as the Test NV text (buffer of 271 bytes).
  void ReadRecord(char* buffer);
  char ReadResult(int item);
  void WriteRecord(const char* record);
  // Every result back to N, then the history replayed, oldest first.
  void Rebuild();
  // The initialisation: the record and the flags are all there, and the
  // database's files get their mode and owner.
  void Check();

  void AppendHistory(const char* entry);
  void ReadHistory(char* buffer);
  void ClearHistory();

  char ReadFlag(int index);
  void WriteFlag(int index, char value);
  void ReadFlags(char* buffer);
  void WriteFlags(const char* flags);

  void WriteText(const char* name, const char* text);
  void ReadText(const char* name, char* buffer, size_t most);

 private:
  sqlite3_stmt* Prepare(const char* sql);
  void Exec(const char* sql);
  void Step(sqlite3_stmt* statement);
  // The one-character value of a row keyed by an integer (?1 key, ?2 value).
  void WriteKeyed(sqlite3_stmt* statement, int key, char value);
  char ReadKeyed(sqlite3_stmt* statement, int key);
  void SetResult(int item, char result);
  void SetFlag(int index, char value);
  void AddHistory(const char* entry);

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_;
  sqlite3_stmt* commit_;
  sqlite3_stmt* insert_history_;
  sqlite3_stmt* trim_history_;
  sqlite3_stmt* set_result_;
  sqlite3_stmt* get_result_;
  sqlite3_stmt* get_record_;
  sqlite3_stmt* reset_results_;
  sqlite3_stmt* count_;
  sqlite3_stmt* get_history_;
  sqlite3_stmt* clear_history_;
  sqlite3_stmt* set_flag_;
  sqlite3_stmt* get_flag_;
  sqlite3_stmt* get_flags_;
  sqlite3_stmt* set_text_;
  sqlite3_stmt* get_text_;
};

}  // namespace trellane_bench
