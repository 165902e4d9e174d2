// SPDX-License-Identifier: Apache-2.0
#include "sqlite_nv.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace trellane_bench {
namespace {

// Keeps the record, history, flags and texts in four SQLite tables, so that a database can be
// timed doing the same jobs as the plain files. The constructor opens the database and prepares
// the statements; the methods then bind, step and reset them, which leaves no SQL to parse in
// those calls. Writes of several rows run between begin_ and commit_ and so reach the disk as one
// commit. SetResult, SetFlag and AddHistory open no transaction themselves, because BEGIN cannot
// be nested and their callers may hold one. Errors that are tested for end the process through
// Fail.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS results(item INTEGER PRIMARY KEY, result TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS history(seq INTEGER PRIMARY KEY, entry TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS flags(idx INTEGER PRIMARY KEY, flag TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS texts(name TEXT PRIMARY KEY, text TEXT NOT NULL);";

constexpr int kItems = 90;
constexpr int kEntryChars = 3;
// Sixty entries of three characters, the most that the trimmed history table can hand to Rebuild's
// buffer.
constexpr size_t kHistoryChars = 180;
constexpr char kMpsCodeName[] = "mps_code";

// db may be null: sqlite3_open can fail without giving a handle, and Check passes null for an
// error that is not SQLite's.
[[noreturn]] void Fail(sqlite3* db, const char* what) {
  fprintf(stderr, "trellane_bench: SQLite %s: %s\n", what, db ? sqlite3_errmsg(db) : "no database");
  exit(1);
}

}  // namespace

SqliteNv::SqliteNv(const std::string& path) : path_(path) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK)
    Fail(db_, "open");
  Exec("PRAGMA journal_mode=WAL");
  // In WAL mode, FULL syncs the log at every commit, which makes a commit as durable as the
  // floor's fsync.
  Exec("PRAGMA synchronous=FULL");
  // The tables must exist before the statements below are prepared, since preparing looks up their
  // names.
  Exec(kSchema);
  begin_ = Prepare("BEGIN");
  commit_ = Prepare("COMMIT");
  // seq is left out, so SQLite assigns the highest present plus one. After a 61st insert the
  // highest is 61, and the trim deletes seq 1.
  insert_history_ = Prepare("INSERT INTO history(entry) VALUES(?1)");
  // The window keeps the newest 60 entries.
  trim_history_ = Prepare("DELETE FROM history WHERE seq <= (SELECT max(seq) FROM history) - 60");
  set_result_ = Prepare("INSERT OR REPLACE INTO results(item, result) VALUES(?1, ?2)");
  get_result_ = Prepare("SELECT result FROM results WHERE item = ?1");
  get_record_ = Prepare("SELECT item, result FROM results ORDER BY item");
  // Changes the rows in place, so the count that Check tests stays the same.
  reset_results_ = Prepare("UPDATE results SET result = 'N'");
  count_ = Prepare("SELECT (SELECT count(*) FROM results), (SELECT count(*) FROM flags)");
  get_history_ = Prepare("SELECT entry FROM history ORDER BY seq");
  clear_history_ = Prepare("DELETE FROM history");
  set_flag_ = Prepare("INSERT OR REPLACE INTO flags(idx, flag) VALUES(?1, ?2)");
  get_flag_ = Prepare("SELECT flag FROM flags WHERE idx = ?1");
  get_flags_ = Prepare("SELECT flag FROM flags ORDER BY idx");
  set_text_ = Prepare("INSERT OR REPLACE INTO texts(name, text) VALUES(?1, ?2)");
  get_text_ = Prepare("SELECT text FROM texts WHERE name = ?1");
}

SqliteNv::~SqliteNv() {
  sqlite3_stmt* statement = nullptr;
  // Asking for the statement after null gives the first one still open, and finalizing takes it
  // off the list, so the loop ends. sqlite3_close refuses to close while statements remain.
  while ((statement = sqlite3_next_stmt(db_, nullptr)) != nullptr)
    sqlite3_finalize(statement);
  sqlite3_close(db_);
}

sqlite3_stmt* SqliteNv::Prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
    Fail(db_, sql);
  return statement;
}

void SqliteNv::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail(db_, sql);
}

// Runs a statement that returns no rows and makes it ready for the next use.
void SqliteNv::Step(sqlite3_stmt* statement) {
  // A returned row is treated as a failure too, so queries must not come through here.
  if (sqlite3_step(statement) != SQLITE_DONE)
    Fail(db_, sqlite3_sql(statement));
  // A statement has to be reset before it can be stepped afresh; its bindings stay until they are
  // replaced.
  sqlite3_reset(statement);
}

void SqliteNv::Lay(const std::string& record, const std::string& history, const std::string& flags,
                   const std::string& mps_code) {
  // One transaction spans the deletes and the inserts, which costs one sync instead of one for
  // each row.
  Exec("BEGIN; DELETE FROM results; DELETE FROM history; DELETE FROM flags; DELETE FROM texts");
  for (int item = 1; item <= kItems; ++item)
    SetResult(item, record[item * kEntryChars - 1]);
  // A tail shorter than three characters is passed over.
  for (size_t at = 0; at + kEntryChars <= history.size(); at += kEntryChars)
    AddHistory(history.substr(at, kEntryChars).c_str());
  for (int index = 1; index <= static_cast<int>(flags.size()); ++index)
    SetFlag(index, flags[index - 1]);
  Exec("COMMIT");
  WriteText(kMpsCodeName, mps_code.c_str());
  // Start every run from a checkpointed database.
  Exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

void SqliteNv::WriteKeyed(sqlite3_stmt* statement, int key, char value) {
  sqlite3_bind_int(statement, 1, key);
  // The explicit length of 1 means the character needs no terminator. SQLITE_TRANSIENT makes
  // SQLite copy it, as the binding outlasts this parameter.
  sqlite3_bind_text(statement, 2, &value, 1, SQLITE_TRANSIENT);
  Step(statement);
}

// Gives '\0' when the key has no row. The character is taken out before the reset, which makes the
// column's text pointer invalid.
char SqliteNv::ReadKeyed(sqlite3_stmt* statement, int key) {
  sqlite3_bind_int(statement, 1, key);
  char value = '\0';
  if (sqlite3_step(statement) == SQLITE_ROW)
    value = static_cast<char>(sqlite3_column_text(statement, 0)[0]);
  sqlite3_reset(statement);
  return value;
}

void SqliteNv::SetResult(int item, char result) {
  WriteKeyed(set_result_, item, result);
}

void SqliteNv::SetFlag(int index, char value) {
  WriteKeyed(set_flag_, index, value);
}

// Inserts and then trims, so it belongs inside a caller's transaction; otherwise the two steps
// would be committed separately.
void SqliteNv::AddHistory(const char* entry) {
  sqlite3_bind_text(insert_history_, 1, entry, -1, SQLITE_TRANSIENT);
  Step(insert_history_);
  Step(trim_history_);
}

// The history entry and the result commit together, so neither can be stored without the other.
// Item 12 with P is logged as "12P".
void SqliteNv::RecordResult(int item, char result) {
  char entry[8];
  snprintf(entry, sizeof(entry), "%02d%c", item, result);
  Step(begin_);
  AddHistory(entry);
  SetResult(item, result);
  Step(commit_);
}

void SqliteNv::ReadRecord(char* buffer) {
  size_t length = 0;
  while (sqlite3_step(get_record_) == SQLITE_ROW) {
    const int item = sqlite3_column_int(get_record_, 0);
    const unsigned char* result = sqlite3_column_text(get_record_, 1);
    // The size of 4 covers three characters and a terminator, which the next row overwrites.
    // Ninety rows need a buffer of 271 bytes.
    snprintf(buffer + length, 4, "%02d%c", item, result ? result[0] : 'N');
    length += kEntryChars;
  }
  sqlite3_reset(get_record_);
  buffer[length] = '\0';
}

char SqliteNv::ReadResult(int item) {
  return ReadKeyed(get_result_, item);
}

void SqliteNv::WriteRecord(const char* record) {
  const size_t length = strnlen(record, kItems * kEntryChars);
  Step(begin_);
  // Just whole entries count: a text of 8 characters sets items 1 and 2 and ignores the rest.
  for (int item = 1; item * kEntryChars <= static_cast<int>(length); ++item)
    SetResult(item, record[item * kEntryChars - 1]);
  Step(commit_);
}

void SqliteNv::Rebuild() {
  char history[kHistoryChars + 1];
  Step(begin_);
  ReadHistory(history);
  // Clears every result to N before the replay, so items without history end as N. The entries
  // come in seq order, so the newest result for an item wins.
  Step(reset_results_);
  for (size_t at = 0; at + kEntryChars <= strlen(history); at += kEntryChars) {
    const int item = (history[at] - '0') * 10 + (history[at + 1] - '0');
    if (item >= 1 && item <= kItems)
      SetResult(item, history[at + 2]);
  }
  Step(commit_);
}

void SqliteNv::Check() {
  // The query gives a single row with both counts: 90 results and 4 flags are expected.
  if (sqlite3_step(count_) != SQLITE_ROW || sqlite3_column_int(count_, 0) != kItems ||
      sqlite3_column_int(count_, 1) != 4)
    Fail(db_, "check");
  sqlite3_reset(count_);
  // In WAL mode the database has two companion files while it is open, so mode and owner are set
  // on all three.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string file = path_ + suffix;
    chmod(file.c_str(), 0775);
    if (chown(file.c_str(), 1000, 1001) != 0)
      Fail(nullptr, "chown");
  }
}

void SqliteNv::AppendHistory(const char* entry) {
  Step(begin_);
  AddHistory(entry);
  Step(commit_);
}

void SqliteNv::ReadHistory(char* buffer) {
  size_t length = 0;
  while (sqlite3_step(get_history_) == SQLITE_ROW) {
    const int bytes = sqlite3_column_bytes(get_history_, 0);
    // Copies by byte count, so the entries run together with no separators. The caller's buffer
    // needs 181 bytes for a full history.
    memcpy(buffer + length, sqlite3_column_text(get_history_, 0), bytes);
    length += static_cast<size_t>(bytes);
  }
  sqlite3_reset(get_history_);
  buffer[length] = '\0';
}

// A single statement commits by itself, so no BEGIN is needed.
void SqliteNv::ClearHistory() {
  Step(clear_history_);
}

char SqliteNv::ReadFlag(int index) {
  return ReadKeyed(get_flag_, index);
}

void SqliteNv::WriteFlag(int index, char value) {
  SetFlag(index, value);
}

void SqliteNv::ReadFlags(char* buffer) {
  size_t length = 0;
  while (sqlite3_step(get_flags_) == SQLITE_ROW)
    buffer[length++] = static_cast<char>(sqlite3_column_text(get_flags_, 0)[0]);
  sqlite3_reset(get_flags_);
  buffer[length] = '\0';
}

void SqliteNv::WriteFlags(const char* flags) {
  Step(begin_);
  // Stops at the end of a shorter text, leaving the remaining flags as they were.
  for (int index = 1; index <= 4 && flags[index - 1] != '\0'; ++index)
    SetFlag(index, flags[index - 1]);
  Step(commit_);
}

void SqliteNv::WriteText(const char* name, const char* text) {
  sqlite3_bind_text(set_text_, 1, name, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(set_text_, 2, text, -1, SQLITE_TRANSIENT);
  Step(set_text_);
}

void SqliteNv::ReadText(const char* name, char* buffer, size_t most) {
  sqlite3_bind_text(get_text_, 1, name, -1, SQLITE_TRANSIENT);
  size_t length = 0;
  if (sqlite3_step(get_text_) == SQLITE_ROW) {
    const size_t bytes = static_cast<size_t>(sqlite3_column_bytes(get_text_, 0));
    // Cuts the text to most characters, so the buffer needs most + 1 bytes. A name with no row
    // gives an empty string.
    length = bytes < most ? bytes : most;
    memcpy(buffer, sqlite3_column_text(get_text_, 0), length);
  }
  sqlite3_reset(get_text_);
  buffer[length] = '\0';
}

}  // namespace trellane_bench
