/*
 * Keeps a connection's prepared SQLite statements in a most-recently-used list indexed by their
 * text. A statement leaves the cache while in use and comes back through Return, reset. A
 * thread-local connection/cache pair, set by ProcedureStatements around a body, lets code that
 * holds only the connection find its cache.
 */
#include "common/sql/statement_cache.h"

#include <sqlite3.h>

#include <utility>

sqlite3_stmt* StatementCache::Take(std::string_view sql) {
  auto it = index_.find(sql);
  if (it == index_.end()) return nullptr;
  sqlite3_stmt* st = it->second->stmt;
  lru_.erase(it->second);
  index_.erase(it);
  return st;
}

void StatementCache::Put(std::string sql, sqlite3_stmt* st) {
  if (index_.count(sql) != 0) {  // the same text was prepared twice: keep one
    sqlite3_finalize(st);
    return;
  }
  lru_.push_front({std::move(sql), st});
  // The index key is a view of the string held in the list node, so it lives only as long as that
  // node.
  index_.emplace(lru_.front().sql, lru_.begin());
  // For example, with capacity 2, putting A, B and then C finalizes A.
  if (lru_.size() > capacity_) {
    index_.erase(lru_.back().sql);
    sqlite3_finalize(lru_.back().stmt);
    lru_.pop_back();
  }
}

void StatementCache::Clear() {
  index_.clear();
  for (Entry& e : lru_) sqlite3_finalize(e.stmt);
  lru_.clear();
}

sqlite3_stmt* StatementCache::TakeOrPrepare(sqlite3* db, std::string_view sql, int* rc) {
  *rc = SQLITE_OK;
  if (sqlite3_stmt* kept = Take(sql)) return kept;
  sqlite3_stmt* st = nullptr;
  *rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                           nullptr);
  if (*rc == SQLITE_OK) return st;
  sqlite3_finalize(st);
  return nullptr;
}

void StatementCache::Return(std::string sql, sqlite3_stmt* st) {
  sqlite3_reset(st);
  sqlite3_clear_bindings(st);
  Put(std::move(sql), st);
}

namespace {
thread_local sqlite3* t_db = nullptr;
thread_local StatementCache* t_cache = nullptr;
}  // namespace

ProcedureStatements::ProcedureStatements(sqlite3* db, StatementCache* cache)
    : previous_db_(std::exchange(t_db, db)), previous_cache_(std::exchange(t_cache, cache)) {}

ProcedureStatements::~ProcedureStatements() {
  t_db = previous_db_;
  t_cache = previous_cache_;
}

// Matches only the connection named by the innermost live ProcedureStatements; its destructor
// restores the outer pair, so nested bodies unwind in order.
StatementCache* ProcedureStatements::For(sqlite3* db) { return db != nullptr && db == t_db ? t_cache : nullptr; }
