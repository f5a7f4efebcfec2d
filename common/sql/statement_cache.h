#pragma once
// Prepared statements kept with a connection, keyed by their SQLite text, so that a
// statement run again is not parsed again. A statement is taken out while in use (two
// users never share one) and given back reset; the least recently used goes when the
// cache is full.
//
// The driver keeps one for the statements it translates and one for the statements it
// runs itself (transactions) and the procedure bodies run; a body reaches the latter
// through ProcedureStatements while the driver runs it.
#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

class StatementCache {
 public:
  explicit StatementCache(size_t capacity) : capacity_(capacity) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() { Clear(); }

  // The statement kept for `sql`, now the caller's, or nullptr.
  sqlite3_stmt* Take(std::string_view sql);
  // Gives a statement back (reset, bindings cleared by the caller).
  void Put(std::string sql, sqlite3_stmt* st);
  // Finalizes every statement kept.
  void Clear();

  // Takes the statement of `sql` or prepares it (to be kept) on `db`; nullptr with the
  // SQLite code in `*rc` when it cannot be prepared.
  sqlite3_stmt* TakeOrPrepare(sqlite3* db, std::string_view sql, int* rc);
  // Resets `st`, clears its bindings and gives it back under `sql`.
  void Return(std::string sql, sqlite3_stmt* st);

 private:
  struct Entry {
    std::string sql;
    sqlite3_stmt* stmt;
  };
  size_t capacity_;
  std::list<Entry> lru_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

// While alive, procedure bodies running on this thread on connection `db` keep their
// statements in `cache` (the driver opens one around each body it runs).
class ProcedureStatements {
 public:
  ProcedureStatements(sqlite3* db, StatementCache* cache);
  ~ProcedureStatements();
  ProcedureStatements(const ProcedureStatements&) = delete;
  ProcedureStatements& operator=(const ProcedureStatements&) = delete;

  // The cache of the body running on `db` on this thread, or nullptr (a body called
  // directly prepares its statements each time).
  static StatementCache* For(sqlite3* db);

 private:
  sqlite3* previous_db_;
  StatementCache* previous_cache_;
};
