#pragma once
// Contracts between the pieces of the embedded (SQLite) installation of the two
// databases: the T-SQL translator, the schema and its migrations, the procedure
// bodies, and the driver that runs them.
//
// Files: one per database in the data directory, "<dir>/dbBase.sqlite" and
// "<dir>/dbQuintaro.sqlite". A connection opens its own database as "main" and attaches
// the other one under its name ("dbBase" or "dbQuintaro"), so that names resolve in
// either. No table name exists in both databases, so a name qualified with one of them
// ("dbquintaro.dbo.X") is translated to the plain name, which works on a connection of
// either database.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

// The database names as the programs write them.
inline constexpr const char* kDbBase = "dbBase";
inline constexpr const char* kDbQuintaro = "dbQuintaro";

// ---- T-SQL translation -------------------------------------------------------------

// One argument of "exec proc arg, arg, ...": a number, a string literal (quotes
// undoubled), or NULL.
struct ProcArg {
  enum class Kind { Null, Integer, Real, Text } kind = Kind::Null;
  int64_t integer = 0;
  double real = 0;
  std::string text;
};

// A T-SQL statement made ready for the embedded database.
struct TranslatedStatement {
  enum class Kind {
    Sql,        // `sql` holds one or more SQLite statements, run in order
    Procedure,  // "exec name args": run the embedded procedure `procedure` with `args`
  } kind = Kind::Sql;
  std::string sql;
  // TRUNCATE TABLE: the table whose identity numbering restarts after `sql` has run
  // (the driver clears its sqlite_sequence row in both databases).
  std::string identity_table;
  std::string procedure;
  std::vector<ProcArg> args;
  int parameter_count = 0;  // "?" markers, for prepared statements
};

// ---- Schema ------------------------------------------------------------------------

// One step of the schema. A new installation runs every step in order; an existing one
// runs the steps above the version stored in its schema-version table. Each step gives
// the SQLite DDL/DML for each of the two databases (either may be empty).
struct SchemaMigration {
  int version;
  const char* description;
  const char* db_base_sql;
  const char* db_quintaro_sql;
};
const std::vector<SchemaMigration>& EmbeddedMigrations();

// ---- Procedures --------------------------------------------------------------------

// What a procedure body gives back: nothing, or one integer (the first column of the
// first row of its result), or a failure with the error text the caller logs.
struct ProcResult {
  bool ok = true;
  bool has_value = false;
  int64_t value = 0;
  std::string error;

  static ProcResult Done() { return {}; }
  static ProcResult Value(int64_t v) { return {true, true, v, {}}; }
  static ProcResult Fail(std::string e) { return {false, false, 0, std::move(e)}; }
};

// A procedure body. `db` is the calling connection (both databases reachable, the
// caller's as "main"); the driver runs the body inside one transaction (a savepoint) and
// rolls it back when the body fails. Bodies bind every argument as a parameter: no
// argument text ever becomes part of a statement.
using EmbeddedProcedureFn = ProcResult (*)(sqlite3* db, const std::vector<ProcArg>& args);

// The body of the procedure `name` (compared without regard to case), or nullptr.
EmbeddedProcedureFn FindEmbeddedProcedure(std::string_view name);
