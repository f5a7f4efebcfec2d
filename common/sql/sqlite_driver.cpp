/*
 * Implements the SQL driver on embedded SQLite. Connect installs or upgrades both database files
 * once per data directory in the process, opens the file asked for and attaches the other under
 * its canonical name. It then hands out a connection that shares one SqliteDb (handle, two
 * statement caches, lock statements) with its statement leases. Each call translates the T-SQL
 * first, then either runs a built-in procedure inside a WriteTransaction or prepares the text
 * statement by statement through the cache. Query reads its whole result into BufferedRows before
 * returning, so no statement stays active between fetches. SQLite codes become result codes and
 * error records through HresultOf and AddSqliteError.
 */
#include "common/sql/sqlite_driver.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "common/files.h"
#include "common/sql/embedded.h"
#include "common/sql/embedded_tables.h"
#include "common/sql/statement_cache.h"
#include "common/sql/tsql_functions.h"
#include "common/sql/tsql_translate.h"

namespace {

// Prepared statements kept per connection: the translated statements, and the
// statements the driver and the procedure bodies run themselves.
constexpr size_t kStatementCacheSize = 64;
constexpr size_t kOwnStatementCacheSize = 32;

// Maps by the primary code only: extended codes are on (see Connect) and keep the primary code in
// the low byte. For example, SQLITE_CONSTRAINT_UNIQUE, 2067, masks to 19, SQLITE_CONSTRAINT, and
// gives kIntegrity. Any code not listed, busy included, becomes kFail.
int32_t HresultOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_ERROR:
      return sqlres::kErrorsInCommand;
    case SQLITE_CONSTRAINT:
      return sqlres::kIntegrity;
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
    case SQLITE_TOOBIG:
      return sqlres::kBadBinding;
    default:
      return sqlres::kFail;
  }
}

// Appends only when the caller passed a list, and returns the code so a caller can return it or
// store it in `*hresult` in one step.
int32_t AddError(SqlErrors* errors, int32_t hr, std::string description) {
  if (errors) errors->push_back({hr, std::move(description)});
  return hr;
}

// Prefers the connection's last message; without a handle, or if no message comes back, the
// generic text for `rc` is used.
int32_t AddSqliteError(SqlErrors* errors, sqlite3* db, int rc) {
  const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return AddError(errors, HresultOf(rc), message ? message : sqlite3_errstr(rc));
}

// Semicolons count as blanks, so "SELECT 1;;" is one statement with nothing after it; a comment is
// not blank and makes the rest count as more text.
bool OnlyBlanks(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') return false;
  }
  return true;
}

// The open database, shared by the connection and the results still open on it.
struct SqliteDb {
  // Each StatementLease holds the shared pointer, so the handle stays open while any lease is
  // alive.
  sqlite3* handle = nullptr;
  // Keyed by the whole translated text; Prepare only keys texts that are exactly one statement.
  StatementCache cache{kStatementCacheSize};
  StatementCache own{kOwnStatementCacheSize};
  // Take the write locks of both files, the base database's first (see
  // WriteTransaction).
  std::string lock_base_sql;
  // Both are set once in Connect as no-op UPDATEs on the schema-version table of the schema they
  // name.
  std::string lock_other_sql;
  // The other database, attached under this name.
  std::string attached;
  // The caches are cleared before sqlite3_close_v2, so their statements are let go while the
  // handle is still open.
  ~SqliteDb() {
    cache.Clear();
    own.Clear();
    sqlite3_close_v2(handle);
  }

  // Runs one statement of the driver's own (kept prepared) to its end.
  int RunOwn(std::string_view sql) {
    int rc = SQLITE_OK;
    sqlite3_stmt* st = own.TakeOrPrepare(handle, sql, &rc);
    if (!st) return rc;
    // Rows are stepped over and dropped; SQLITE_DONE becomes SQLITE_OK so callers compare with
    // SQLITE_OK only. A failed prepare returns its code without touching the cache.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    own.Return(std::string(sql), st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }
};

// Gives the statement back to the cache (or finalizes it) when the holder goes away.
class StatementLease {
 public:
  StatementLease() = default;
  // A non-empty key sends the statement back to the connection's cache on release; an empty key
  // finalizes it.
  StatementLease(std::shared_ptr<SqliteDb> db, std::string key, sqlite3_stmt* st)
      : db_(std::move(db)), key_(std::move(key)), st_(st) {}
  StatementLease(StatementLease&& o) noexcept
      : db_(std::move(o.db_)), key_(std::move(o.key_)), st_(std::exchange(o.st_, nullptr)) {}
  // Releases the statement held now before taking over the other's, so a reassigned lease never
  // leaks its old one.
  StatementLease& operator=(StatementLease&& o) noexcept {
    if (this != &o) {
      Release();
      db_ = std::move(o.db_);
      key_ = std::move(o.key_);
      st_ = std::exchange(o.st_, nullptr);
    }
    return *this;
  }
  StatementLease(const StatementLease&) = delete;
  ~StatementLease() { Release(); }

  sqlite3_stmt* get() const { return st_; }
  // Reset ends the statement's run so it holds no read on the database. Clearing bindings drops
  // pointers into caller buffers bound with SQLITE_STATIC before the statement is reused. Runs at
  // most once, as st_ becomes null.
  void Release() {
    if (!st_) return;
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    if (key_.empty()) {
      sqlite3_finalize(st_);
    } else {
      db_->cache.Put(std::move(key_), st_);
    }
    st_ = nullptr;
  }

 private:
  std::shared_ptr<SqliteDb> db_;
  std::string key_;  // empty: not cached
  sqlite3_stmt* st_ = nullptr;
};

// A result read in full when the query runs, so that it holds no read snapshot while
// the caller works through it: writes on the same connection between two fetches (the
// readers' pattern) then start their own transaction and wait for locks as usual.
class BufferedRows : public ISqlRows {
 public:
  // Reads the rows of a statement whose first step gave `rc` (SQLITE_ROW or
  // SQLITE_DONE), at most `max_rows` of them (0: all). An error after the first row is
  // kept and reported by the fetch that reaches it.
  BufferedRows(sqlite3_stmt* st, int rc, size_t max_rows) : columns_(sqlite3_column_count(st)) {
    // With max_rows 0 the test never matches, since rows is at least 1 after the increment, so
    // every row is read. With max_rows 2 the loop stops after the second row without stepping
    // again.
    size_t rows = 0;
    while (rc == SQLITE_ROW) {
      // Cells are kept flat, row after row: with 3 columns, row r starts at index 3*r.
      for (int c = 0; c < columns_; ++c) cells_.push_back(ReadCell(st, c));
      if (++rows == max_rows) break;
      rc = sqlite3_step(st);
    }
    // A failed step after some rows leaves those rows readable; the records wait in
    // pending_errors_ until Next reaches the end.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      sqlite3* db = sqlite3_db_handle(st);
      AddSqliteError(&pending_errors_, db, rc);
    }
  }

  // The one-column row of a procedure's value, or no column when it gives none.
  explicit BufferedRows(const ProcResult& r) : columns_(r.has_value ? 1 : 0) {
    // With no value the result has no column, and Next returns false at once.
    if (r.has_value) cells_.push_back({SqlValueType::Integer, r.value, 0, {}});
  }

  int ColumnCount() const override { return columns_; }

  bool Next(SqlErrors* errors) override {
    // Walks by whole rows. With 3 columns and 6 cells, current_ goes 0, then 3; the next call
    // computes 6, which is not below 6, and returns false.
    size_t next = current_ == kBeforeFirst ? 0 : current_ + static_cast<size_t>(columns_);
    if (columns_ > 0 && next < cells_.size()) {
      current_ = next;
      return true;
    }
    // Parking current_ at the end makes At return null, so readers get Null, 0 or empty text after
    // the last row. The kept errors are handed over once and then cleared.
    current_ = cells_.size();
    if (errors) errors->insert(errors->end(), pending_errors_.begin(), pending_errors_.end());
    pending_errors_.clear();
    return false;
  }

  SqlValueType Type(int column) const override {
    const Cell* cell = At(column);
    return cell ? cell->type : SqlValueType::Null;
  }
  int64_t Integer(int column) const override {
    const Cell* cell = At(column);
    return cell ? cell->integer : 0;
  }
  double Real(int column) const override {
    const Cell* cell = At(column);
    return cell ? cell->real : 0;
  }
  std::string_view Text(int column) const override {
    const Cell* cell = At(column);
    return cell ? std::string_view(cell->text) : std::string_view();
  }

 private:
  // Only the field matching `type` carries the value; the others stay 0 or empty.
  struct Cell {
    SqlValueType type;
    int64_t integer;
    double real;
    std::string text;
  };
  // The position before the first Next; as the largest size_t, it is never a real index.
  static constexpr size_t kBeforeFirst = static_cast<size_t>(-1);

  // Copies each value at once, since SQLite's pointers last only until the next step or reset. The
  // byte count is asked after the text or blob pointer, the order SQLite requires. A null pointer,
  // as for a zero-length blob, gives an empty string.
  static Cell ReadCell(sqlite3_stmt* st, int c) {
    switch (sqlite3_column_type(st, c)) {
      case SQLITE_INTEGER:
        return {SqlValueType::Integer, sqlite3_column_int64(st, c), 0, {}};
      case SQLITE_FLOAT:
        return {SqlValueType::Real, 0, sqlite3_column_double(st, c), {}};
      case SQLITE_TEXT: {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        return {SqlValueType::Text, 0, 0, std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, c)))};
      }
      case SQLITE_BLOB: {
        const char* p = static_cast<const char*>(sqlite3_column_blob(st, c));
        return {SqlValueType::Bytes, 0, 0, std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, c)))};
      }
      default:
        return {SqlValueType::Null, 0, 0, {}};
    }
  }

  // Null before the first row, after the last, or for a column number out of range.
  const Cell* At(int column) const {
    if (current_ == kBeforeFirst || current_ >= cells_.size() || column < 0 || column >= columns_) return nullptr;
    return &cells_[current_ + static_cast<size_t>(column)];
  }

  int columns_;
  std::vector<Cell> cells_;  // row after row
  size_t current_ = kBeforeFirst;
  SqlErrors pending_errors_;
};

// Runs every statement of the text and drops any rows; nothing is kept prepared.
int ExecPlain(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// A write transaction around several statements (a procedure, a text of several
// statements), else a savepoint inside an open one.
//
// The write locks of both files are taken before the first read, so that a later write
// never finds its snapshot outdated (which fails at once, without waiting), and always
// in the same order, the base database's first, whichever database the connection was
// opened on: BEGIN IMMEDIATE would take its own database's lock first, and two
// connections opened on different databases would each hold one lock and wait for the
// other until the busy time-out.
class WriteTransaction {
 public:
  // Autocommit on means no transaction is open, so this one is the top level and uses BEGIN;
  // otherwise it nests as a savepoint inside the open transaction.
  explicit WriteTransaction(SqliteDb& db) : db_(db), top_(sqlite3_get_autocommit(db.handle) != 0) {}
  ~WriteTransaction() {
    if (open_) Rollback();
  }
  int Begin() {
    // Plain BEGIN takes no lock; the two lock statements then take the write locks, base first,
    // before any read. Inside a savepoint no lock statement runs.
    int rc = db_.RunOwn(top_ ? "BEGIN" : "SAVEPOINT csql_tx");
    open_ = rc == SQLITE_OK;
    // When a lock cannot be had, the caller reports the error and the destructor rolls
    // the transaction back.
    if (open_ && top_) rc = db_.RunOwn(db_.lock_base_sql);
    // Runs only once the base lock is held. A failure here leaves open_ true, so the destructor
    // rolls back.
    if (rc == SQLITE_OK && top_) rc = db_.RunOwn(db_.lock_other_sql);
    return rc;
  }
  int Commit() {
    // On failure open_ stays true, and the destructor rolls back.
    int rc = db_.RunOwn(top_ ? "COMMIT" : "RELEASE csql_tx");
    if (rc == SQLITE_OK) open_ = false;
    return rc;
  }
  void Rollback() {
    if (top_) {
      db_.RunOwn("ROLLBACK");
    } else {
      // ROLLBACK TO undoes the work but leaves the savepoint on the stack, so RELEASE removes it;
      // the outer transaction stays open.
      db_.RunOwn("ROLLBACK TO csql_tx");
      db_.RunOwn("RELEASE csql_tx");
    }
    open_ = false;
  }

 private:
  SqliteDb& db_;
  bool top_;
  bool open_ = false;
};

class SqliteConnection : public ISqlConnection {
 public:
  explicit SqliteConnection(std::shared_ptr<SqliteDb> db) : db_(std::move(db)) {}

  // A procedure call runs with its value dropped. A text naming an identity table gets the reset
  // statements appended, so it runs as several statements in one transaction with them. Any other
  // text runs as translated.
  int32_t Execute(std::string_view tsql, SqlErrors* errors) override {
    Translation tr;
    int32_t hr = Translate(tsql, &tr, errors);
    if (sqlres::Failed(hr)) return hr;
    const TranslatedStatement& t = tr->statement;
    if (t.kind == TranslatedStatement::Kind::Procedure) {
      ProcResult r;
      return RunProcedure(t, &r, errors);
    }
    if (!t.identity_table.empty()) return RunScript(WithIdentityReset(t), errors);
    return RunScript(t.sql, errors);
  }

  std::unique_ptr<ISqlRows> Query(std::string_view tsql, size_t max_rows, int32_t* hresult,
                                  SqlErrors* errors) override {
    Translation tr;
    *hresult = Translate(tsql, &tr, errors);
    if (sqlres::Failed(*hresult)) return nullptr;
    const TranslatedStatement& t = tr->statement;
    if (t.kind == TranslatedStatement::Kind::Procedure) {
      ProcResult r;
      *hresult = RunProcedure(t, &r, errors);
      if (sqlres::Failed(*hresult)) return nullptr;
      return std::make_unique<BufferedRows>(r);
    }
    // Statements before the last run to their end; the last one gives the rows.
    const std::string script = t.identity_table.empty() ? std::string() : WithIdentityReset(t);
    std::string_view rest = t.identity_table.empty() ? std::string_view(t.sql) : std::string_view(script);
    while (true) {
      StatementLease lease;
      const char* tail = nullptr;
      *hresult = Prepare(rest, &lease, &tail, errors);
      if (sqlres::Failed(*hresult)) return nullptr;
      // `after` is the text after the prepared statement; a statement taken from the cache has an
      // empty tail.
      std::string_view after(tail, static_cast<size_t>(rest.data() + rest.size() - tail));
      if (!lease.get()) {  // nothing but blanks or comments
        *hresult = AddError(errors, sqlres::kErrorsInCommand, "statement without content");
        return nullptr;
      }
      int rc = sqlite3_step(lease.get());
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        *hresult = AddSqliteError(errors, db_->handle, rc);
        return nullptr;
      }
      // Only the last statement's rows are returned. BufferedRows reads them here, and the lease
      // resets the statement when it goes out of scope.
      if (OnlyBlanks(after.data(), after.data() + after.size())) {
        return std::make_unique<BufferedRows>(lease.get(), rc, max_rows);
      }
      while (rc == SQLITE_ROW) rc = sqlite3_step(lease.get());
      if (rc != SQLITE_DONE) {
        *hresult = AddSqliteError(errors, db_->handle, rc);
        return nullptr;
      }
      rest = after;
    }
  }

  PreparedStage ExecutePrepared(std::string_view tsql, std::span<const SqlParam> params,
                                int32_t* hresult, SqlErrors* errors) override {
    Translation tr;
    *hresult = Translate(tsql, &tr, errors);
    // Create covers a text that does not translate or is a procedure call. Prepare covers a text
    // that does not compile, is not exactly one statement, or whose marker count differs from the
    // number of values. Execute covers binding and running.
    if (sqlres::Failed(*hresult)) return PreparedStage::Create;
    const TranslatedStatement& t = tr->statement;
    if (t.kind != TranslatedStatement::Kind::Sql) {
      *hresult = AddError(errors, sqlres::kErrorsInCommand, "a procedure call cannot be prepared");
      return PreparedStage::Create;
    }
    StatementLease lease;
    const char* tail = nullptr;
    *hresult = Prepare(t.sql, &lease, &tail, errors);
    if (sqlres::Failed(*hresult)) return PreparedStage::Prepare;
    if (!lease.get() || !OnlyBlanks(tail, t.sql.data() + t.sql.size())) {
      *hresult = AddError(errors, sqlres::kErrorsInCommand, "a prepared statement must be one statement");
      return PreparedStage::Prepare;
    }
    sqlite3_stmt* st = lease.get();
    // For example, "INSERT INTO t VALUES (?, ?)" with three values fails here with kBadBinding:
    // "the statement has 2 markers and 3 values were given".
    if (sqlite3_bind_parameter_count(st) != static_cast<int>(params.size())) {
      *hresult = AddError(errors, sqlres::kBadBinding,
                          "the statement has " + std::to_string(sqlite3_bind_parameter_count(st)) +
                              " markers and " + std::to_string(params.size()) + " values were given");
      return PreparedStage::Prepare;
    }
    for (size_t i = 0; i < params.size(); ++i) {
      const SqlParam& p = params[i];
      // SQLite numbers markers from 1, so params[0] binds to marker 1.
      int index = static_cast<int>(i) + 1;
      int rc = SQLITE_OK;
      switch (p.kind) {
        case SqlParam::Kind::Integer:
          rc = sqlite3_bind_int(st, index, p.integer);
          break;
        case SqlParam::Kind::Text:
        case SqlParam::Kind::LongText:
          // SQLITE_STATIC makes SQLite read the caller's buffer without copying. The buffer stays
          // in place through the step, and the lease clears the bindings on release. LongText
          // binds exactly like Text.
          rc = sqlite3_bind_text64(st, index, p.data.data(), p.data.size(), SQLITE_STATIC, SQLITE_UTF8);
          break;
        case SqlParam::Kind::Bytes:
          rc = sqlite3_bind_blob64(st, index, p.data.data(), p.data.size(), SQLITE_STATIC);
          break;
      }
      if (rc != SQLITE_OK) {
        *hresult = AddSqliteError(errors, db_->handle, rc);
        return PreparedStage::Execute;
      }
    }
    *hresult = StepToEnd(st, errors);
    return sqlres::Failed(*hresult) ? PreparedStage::Execute : PreparedStage::Done;
  }

 private:
  using Translation = std::shared_ptr<const TsqlTranslator::Result>;

  // The statement as SQLite reads it (shared with the process-wide translation cache).
  static int32_t Translate(std::string_view tsql, Translation* t, SqlErrors* errors) {
    *t = SharedTsqlTranslator().Translate(tsql);
    // The shared result stays held in `*t`, so the callers' references into it stay valid for the
    // call. A failed translation becomes one kErrorsInCommand record with the translator's
    // message.
    if (!(*t)->ok) return AddError(errors, sqlres::kErrorsInCommand, (*t)->error);
    return sqlres::kOk;
  }

  // Prepares the first statement of `sql` (taken from the cache when `sql` is exactly
  // one statement prepared before). `*tail` gets the rest of the text.
  int32_t Prepare(std::string_view sql, StatementLease* lease, const char** tail, SqlErrors* errors) {
    // The whole text is the key. A hit can only be a text that was a single statement when first
    // prepared, so its tail is the end of the text.
    std::string key(sql);
    if (sqlite3_stmt* cached = db_->cache.Take(key)) {
      *tail = sql.data() + sql.size();
      *lease = StatementLease(db_, std::move(key), cached);
      return sqlres::kOk;
    }
    sqlite3_stmt* st = nullptr;
    const char* end = nullptr;
    // For a text with no statement in it, SQLite returns SQLITE_OK with no statement; the lease
    // then holds null, which callers check.
    int rc = sqlite3_prepare_v3(db_->handle, sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &st, &end);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(st);
      return AddSqliteError(errors, db_->handle, rc);
    }
    *tail = end;
    bool whole = OnlyBlanks(end, sql.data() + sql.size());
    // For example, in "UPDATE a ...; UPDATE b ..." the first statement gets no key and is
    // finalized on release, as its key would be the whole two-statement text.
    if (!whole) key.clear();  // part of a longer text: not cached
    *lease = StatementLease(db_, std::move(key), st);
    return sqlres::kOk;
  }

  int32_t StepToEnd(sqlite3_stmt* st, SqlErrors* errors) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return AddSqliteError(errors, db_->handle, rc);
    return sqlres::kOk;
  }

  // An emptied table's identity numbering starts again: its sqlite_sequence row goes, in
  // whichever of the two databases holds the table (its name exists in only one).
  std::string WithIdentityReset(const TranslatedStatement& t) const {
    // %Q gives a quoted string literal and %w doubles quotes inside the quoted schema name. Both
    // DELETEs run; the one on the database without the table removes no row.
    char* reset = sqlite3_mprintf(
        "; DELETE FROM main.sqlite_sequence WHERE name = %Q COLLATE NOCASE"
        "; DELETE FROM \"%w\".sqlite_sequence WHERE name = %Q COLLATE NOCASE",
        t.identity_table.c_str(), db_->attached.c_str(), t.identity_table.c_str());
    std::string script = t.sql + (reset ? reset : "");
    sqlite3_free(reset);
    return script;
  }

  // Runs every statement of `sql` in order; several statements run as one transaction.
  int32_t RunScript(std::string_view sql, SqlErrors* errors) {
    StatementLease first;
    const char* tail = nullptr;
    int32_t hr = Prepare(sql, &first, &tail, errors);
    if (sqlres::Failed(hr)) return hr;
    if (!first.get()) return AddError(errors, sqlres::kErrorsInCommand, "statement without content");
    // A single statement runs on its own with no transaction opened here, and its lease may return
    // it to the cache.
    if (OnlyBlanks(tail, sql.data() + sql.size())) return StepToEnd(first.get(), errors);
    // With several statements, the first one is uncacheable and is finalized here. The loop then
    // prepares the text again from its start, inside the transaction.
    first.Release();

    // Any return before Commit leaves tx open, and its destructor rolls back every statement run
    // so far.
    WriteTransaction tx(*db_);
    int rc = tx.Begin();
    if (rc != SQLITE_OK) return AddSqliteError(errors, db_->handle, rc);
    std::string_view rest = sql;
    while (!OnlyBlanks(rest.data(), rest.data() + rest.size())) {
      StatementLease lease;
      hr = Prepare(rest, &lease, &tail, errors);
      if (sqlres::Failed(hr)) return hr;
      // A piece that is only a comment prepares to no statement and is skipped; `tail` still moves
      // past it.
      if (lease.get()) {
        hr = StepToEnd(lease.get(), errors);
        if (sqlres::Failed(hr)) return hr;
      }
      rest = std::string_view(tail, static_cast<size_t>(rest.data() + rest.size() - tail));
    }
    rc = tx.Commit();
    if (rc != SQLITE_OK) return AddSqliteError(errors, db_->handle, rc);
    return sqlres::kOk;
  }

  // Runs a procedure body in its own transaction, rolled back when the body fails.
  int32_t RunProcedure(const TranslatedStatement& t, ProcResult* result, SqlErrors* errors) {
    // The body is a function built into the program, looked up by the translated name; an unknown
    // name fails before any transaction starts.
    EmbeddedProcedureFn fn = FindEmbeddedProcedure(t.procedure);
    if (!fn) {
      return AddError(errors, sqlres::kErrorsInCommand,
                      "Could not find stored procedure '" + t.procedure + "'.");
    }
    WriteTransaction tx(*db_);
    int rc = tx.Begin();
    if (rc != SQLITE_OK) return AddSqliteError(errors, db_->handle, rc);
    {
      // The block ends `kept` before the transaction is committed or rolled back.
      ProcedureStatements kept(db_->handle, &db_->own);
      *result = fn(db_->handle, t.args);
    }
    // The body's writes are rolled back, and the failure is reported as kFail with the procedure
    // name before its message.
    if (!result->ok) {
      tx.Rollback();
      return AddError(errors, sqlres::kFail, t.procedure + ": " + result->error);
    }
    rc = tx.Commit();
    if (rc != SQLITE_OK) return AddSqliteError(errors, db_->handle, rc);
    return sqlres::kOk;
  }

  std::shared_ptr<SqliteDb> db_;
};

// ---- Installation --------------------------------------------------------------------

int32_t QueryInt(sqlite3* db, const char* sql, int64_t* value) {
  // Reads the first column of the first row into `*value`. No row leaves `*value` as it was and
  // still counts as success; NULL reads as 0.
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      *value = sqlite3_column_int64(st, 0);
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(st);
  return rc;
}

// Brings one file up to the newest embedded schema and reports the version reached. Reading the
// stored version, applying the newer steps in ascending order and writing the new version all
// happen in one BEGIN IMMEDIATE transaction, so a failed step leaves the file at its old version.
bool InstallOne(const std::string& path, const char* database, int32_t busy_timeout_ms, int* version,
                std::string* error) {
  sqlite3* db = nullptr;
  auto fail = [&](const std::string& what) {
    *error = std::string(database) + ": " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    if (db) ExecPlain(db, "ROLLBACK");
    sqlite3_close_v2(db);
    return false;
  };
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) return fail("cannot open " + path);
  sqlite3_busy_timeout(db, busy_timeout_ms);
  if (!RegisterTsqlFunctions(db)) return fail("statement functions");
  // WAL is set before the transaction begins, as SQLite does not change the journal mode inside
  // one.
  if (ExecPlain(db, "PRAGMA journal_mode=WAL") != SQLITE_OK) return fail("journal mode");
  if (ExecPlain(db, kSchemaVersionTableSql) != SQLITE_OK) return fail("schema version table");
  if (ExecPlain(db, "BEGIN IMMEDIATE") != SQLITE_OK) return fail("begin");
  int64_t stored = 0;
  std::string read_version = std::string("SELECT max(versao) FROM ") + kSchemaVersionTable;
  // An empty version table gives max() = NULL, read as 0, so every step runs on a new file.
  if (QueryInt(db, read_version.c_str(), &stored) != SQLITE_OK) return fail("schema version");
  std::vector<const SchemaMigration*> steps;
  for (const SchemaMigration& m : EmbeddedMigrations()) steps.push_back(&m);
  std::sort(steps.begin(), steps.end(),
            [](const SchemaMigration* a, const SchemaMigration* b) { return a->version < b->version; });
  int64_t reached = stored;
  bool is_base = std::string_view(database) == kDbBase;
  for (const SchemaMigration* m : steps) {
    if (m->version <= stored) continue;
    // A null or empty text for this file still advances `reached`, so both files end on the same
    // version number. Example: stored 3 with steps 2, 4, 5 runs 4 and 5 and reaches 5.
    const char* sql = is_base ? m->db_base_sql : m->db_quintaro_sql;
    if (sql && *sql && ExecPlain(db, sql) != SQLITE_OK) {
      return fail("schema step " + std::to_string(m->version) + " (" + m->description + ")");
    }
    reached = m->version;
  }
  // The version table keeps a single row, replaced only when some step was newer.
  if (reached != stored) {
    std::string set_version = std::string("DELETE FROM ") + kSchemaVersionTable + "; INSERT INTO " +
                              kSchemaVersionTable + " (versao) VALUES (" + std::to_string(reached) + ")";
    if (ExecPlain(db, set_version.c_str()) != SQLITE_OK) return fail("schema version");
  }
  if (ExecPlain(db, "COMMIT") != SQLITE_OK) return fail("commit");
  sqlite3_close_v2(db);
  *version = static_cast<int>(reached);
  return true;
}

// Holds an exclusive lock on a file for its lifetime.
class FileLock {
 public:
  // Opens or creates the file and waits for an exclusive flock, retrying when a signal interrupts
  // the wait. Any other failure closes the file and leaves locked() false.
  explicit FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Serializes installation within the process; FileLock serializes it across processes.
std::mutex g_install_mutex;
// Version installed per data directory in this process.
std::unordered_map<std::string, int>& InstalledVersions() {
  static std::unordered_map<std::string, int> versions;
  return versions;
}

}  // namespace

// Matches without regard to case and returns the constant itself, so callers may compare the
// result by pointer with kDbBase, as Connect does.
const char* CanonicalDatabaseName(std::string_view database) {
  for (const char* name : {kDbBase, kDbQuintaro}) {
    if (database.size() == std::char_traits<char>::length(name) &&
        strncasecmp(database.data(), name, database.size()) == 0) {
      return name;
    }
  }
  return nullptr;
}

// Example: dir "" gives "./" + database + ".sqlite"; "data" and "data/" both give "data/" +
// database + ".sqlite".
std::string EmbeddedDatabasePath(const std::string& dir, const char* database) {
  std::string path = dir.empty() ? std::string(".") : dir;
  if (path.back() != '/') path += '/';
  return path + database + ".sqlite";
}

bool InstallEmbeddedDatabases(const std::string& dir, int32_t busy_timeout_ms, int* version,
                              std::string* error) {
  std::lock_guard<std::mutex> guard(g_install_mutex);
  std::string base_path = EmbeddedDatabasePath(dir, kDbBase);
  std::string quintaro_path = EmbeddedDatabasePath(dir, kDbQuintaro);
  auto done = InstalledVersions().find(dir);
  // Skipped only when this directory was installed before in this process and FileSize gives a
  // non-negative size for both files; a deleted file makes it install again.
  if (done != InstalledVersions().end() && FileSize(base_path) >= 0 && FileSize(quintaro_path) >= 0) {
    *version = done->second;
    return true;
  }
  if (!MakeDirectories(dir.empty() ? std::string(".") : dir)) {
    *error = "cannot create the data directory " + dir;
    return false;
  }
  // The lock is held until `lock` goes out of scope, after both installs.
  FileLock lock((dir.empty() ? std::string(".") : dir) + "/.instalacao.lock");
  if (!lock.locked()) {
    *error = "cannot lock the data directory " + dir;
    return false;
  }
  int base_version = 0;
  int quintaro_version = 0;
  // If the second install fails, the first file stays upgraded and nothing is recorded, so the
  // next call tries both again.
  if (!InstallOne(base_path, kDbBase, busy_timeout_ms, &base_version, error)) return false;
  if (!InstallOne(quintaro_path, kDbQuintaro, busy_timeout_ms, &quintaro_version, error)) return false;
  *version = std::min(base_version, quintaro_version);
  InstalledVersions()[dir] = *version;
  return true;
}

SqliteDriver::SqliteDriver(std::string data_dir, int32_t busy_timeout_ms)
    : data_dir_(std::move(data_dir)), busy_timeout_ms_(busy_timeout_ms) {}

// `*stage` moves from DataSource, through Session once the file is open, to Done. On any failure
// the shared SqliteDb goes away and its destructor closes the handle.
std::unique_ptr<ISqlConnection> SqliteDriver::Connect(const SqlConnectParams& params, ConnectStage* stage,
                                                      int32_t* hresult, SqlErrors* errors) {
  *stage = ConnectStage::DataSource;
  const char* own = CanonicalDatabaseName(params.database);
  if (!own) {
    *hresult = AddError(errors, sqlres::kFail, "Cannot open database \"" + params.database + "\": unknown database");
    return nullptr;
  }
  // The attached database is the one not asked for, so each connection sees both files.
  const char* other = own == kDbBase ? kDbQuintaro : kDbBase;
  int version = 0;
  std::string error;
  if (!InstallEmbeddedDatabases(data_dir_, busy_timeout_ms_, &version, &error)) {
    *hresult = AddError(errors, sqlres::kFail, error);
    return nullptr;
  }
  auto db = std::make_shared<SqliteDb>();
  std::string path = EmbeddedDatabasePath(data_dir_, own);
  int rc = sqlite3_open_v2(path.c_str(), &db->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    *hresult = AddSqliteError(errors, db->handle, rc);
    return nullptr;
  }

  *stage = ConnectStage::Session;
  // Extended codes reach HresultOf, which masks them back to primary codes.
  sqlite3_extended_result_codes(db->handle, 1);
  sqlite3_busy_timeout(db->handle, busy_timeout_ms_);
  std::string other_path = EmbeddedDatabasePath(data_dir_, other);
  // The path is bound as a parameter, so it needs no quoting (SQLITE_TRANSIENT copies it). The
  // alias is the canonical name that WithIdentityReset uses as a schema.
  std::string attach = std::string("ATTACH DATABASE ? AS ") + other;
  sqlite3_stmt* st = nullptr;
  rc = sqlite3_prepare_v2(db->handle, attach.c_str(), -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(st, 1, other_path.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  if (rc == SQLITE_OK) {
    // synchronous is a per-schema setting, so main and the attached schema each get it.
    std::string pragmas = std::string("PRAGMA main.synchronous=NORMAL; PRAGMA ") + other + ".synchronous=NORMAL";
    rc = ExecPlain(db->handle, pragmas.c_str());
  }
  if (rc != SQLITE_OK) {
    *hresult = AddSqliteError(errors, db->handle, rc);
    return nullptr;
  }
  // A write that changes nothing takes the file's write lock, waiting for it as any write.
  auto take_lock = [](const char* schema) {
    return std::string("UPDATE ") + schema + "." + kSchemaVersionTable + " SET versao = versao WHERE 0";
  };
  db->attached = other;
  // Example: a connection opened on the other database has the base file attached, so
  // lock_base_sql names kDbBase's schema and lock_other_sql names main. Either way the base file's
  // lock comes first.
  db->lock_base_sql = take_lock(own == kDbBase ? "main" : kDbBase);
  db->lock_other_sql = take_lock(own == kDbBase ? kDbQuintaro : "main");
  // Functions are registered per handle, so this connection needs its own registration apart from
  // InstallOne's.
  if (!RegisterTsqlFunctions(db->handle)) {
    *hresult = AddError(errors, sqlres::kFail, "cannot register the statement functions");
    return nullptr;
  }
  *stage = ConnectStage::Done;
  *hresult = sqlres::kOk;
  return std::make_unique<SqliteConnection>(std::move(db));
}
