#pragma once
// Translation of the programs' SQL Server (T-SQL) statements for the embedded SQLite
// databases.
//
// The translator understands the statement's tokens (strings, bracketed names, numbers,
// operators, parentheses) and rewrites what SQLite reads differently: TOP n becomes a
// LIMIT at the end of its SELECT, table hints (nolock) disappear, "db.dbo.table" names
// the attached database, the T-SQL functions (GETDATE, DATEDIFF, ISNULL, ISNUMERIC, LEN,
// CAST) call the functions of tsql_functions.h, "/" and "%" fail on a zero divisor, "+"
// joins texts, TRUNCATE TABLE empties the table and restarts its identity, and EXEC
// becomes a procedure call with parsed arguments. Anything it does not understand is
// refused with a reason; nothing is passed on that SQLite would read with another
// meaning.
//
// What stays as SQLite does it: text comparison follows the column's collation (the
// schema declares text columns COLLATE NOCASE); ISNULL returns its second argument as
// written when the first is NULL (SQL Server would convert it to the first one's type).
//
// EXEC arguments: numbers (with an optional sign; leading zeros as in "001" read as the
// number 1, as SQL Server reads them), 'text' and N'text' (doubled quotes undone), NULL,
// and a bare word, which SQL Server passes as text. Integers too large for 64 bits stay
// as their text.
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/sql/embedded.h"

// Translates one statement. On failure returns false and sets `error` (when given) to
// the reason; `out` is then unspecified.
bool TranslateTsql(std::string_view tsql, TranslatedStatement* out, std::string* error);

// A translator that remembers its recent results, keyed by the statement text, so that a
// statement issued again (the same polling query every few seconds) costs one lookup.
// Statements carry their values, so the cache is bounded: at most `max_entries`
// statements and `max_bytes` of statement text, dropping the least recently used; a
// statement longer than `max_statement`, and a procedure call longer than 256 bytes (it
// carries values, as a batch of posts does), is translated every time and not kept.
// Failed translations are remembered too. Safe to share between threads (one
// lock around the cache; translation itself runs outside it).
class TsqlTranslator {
 public:
  struct Limits {
    size_t max_entries = 1024;
    size_t max_bytes = 4 * 1024 * 1024;
    size_t max_statement = 8 * 1024;
  };

  // The result of one translation: the statement, or the reason it was refused.
  struct Result {
    bool ok = false;
    TranslatedStatement statement;
    std::string error;
  };

  TsqlTranslator();
  explicit TsqlTranslator(Limits limits);
  TsqlTranslator(const TsqlTranslator&) = delete;
  TsqlTranslator& operator=(const TsqlTranslator&) = delete;

  // Never null. Shared with the cache: do not modify it.
  std::shared_ptr<const Result> Translate(std::string_view tsql);

  // As TranslateTsql, through the cache.
  bool Translate(std::string_view tsql, TranslatedStatement* out, std::string* error);

  size_t size() const;
  void Clear();

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct Entry;
  using Map = std::unordered_map<std::string, Entry, Hash, std::equal_to<>>;
  using Order = std::list<const std::string*>;  // the map's keys, most recent first
  struct Entry {
    Order::iterator position;
    std::shared_ptr<const Result> result;
  };

  void EvictLocked();

  Limits limits_;
  mutable std::mutex mutex_;
  Order order_;
  Map map_;
  size_t bytes_ = 0;
};

// The process-wide translator the database connections share.
TsqlTranslator& SharedTsqlTranslator();
