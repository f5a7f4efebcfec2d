// Translates arbitrary text as a statement. A translation must agree with the cached one,
// and a translated statement is run on an empty in-memory database with the statement
// functions registered, so that odd values reach the functions too.
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/sql/tsql_functions.h"
#include "common/sql/tsql_translate.h"

namespace {

sqlite3* Database() {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    if (sqlite3_open(":memory:", &d) != SQLITE_OK || !RegisterTsqlFunctions(d)) std::abort();
    sqlite3_exec(d, "ATTACH ':memory:' AS dbQuintaro; CREATE TABLE t (a INTEGER, b TEXT);"
                    "INSERT INTO t VALUES (1, 'x'), (NULL, '2024-01-01 10:00:00.000');",
                 nullptr, nullptr, nullptr);
    // Bounds the work of one statement.
    sqlite3_progress_handler(d, 10000, [](void*) { return 1; }, nullptr);
    return d;
  }();
  return db;
}

void Run(const std::string& sql) {
  sqlite3* db = Database();
  const char* tail = sql.c_str();
  while (*tail) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, tail, -1, &st, &tail) != SQLITE_OK || !st) break;
    // Only reads: a write could grow the database from one input to the next.
    if (sqlite3_stmt_readonly(st)) {
      for (int rows = 0; rows < 100 && sqlite3_step(st) == SQLITE_ROW; ++rows) {
      }
    }
    sqlite3_finalize(st);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TranslatedStatement t;
  std::string error;
  const bool ok = TranslateTsql(text, &t, &error);
  if (!ok && error.empty()) std::abort();
  static TsqlTranslator cache(TsqlTranslator::Limits{64, 1 << 16, 4096});
  const auto cached = cache.Translate(text);
  if (cached->ok != ok || (ok && cached->statement.sql != t.sql)) std::abort();
  if (ok && t.kind == TranslatedStatement::Kind::Sql) {
    if (t.sql.empty()) std::abort();
    Run(t.sql);
  }
  return 0;
}
