#pragma once
// Pieces of the embedded installation that other parts of the database layer share:
// the schema-version table, the controller queue, the time text every datetime column
// holds, and the per-module post tables that are created when a module first needs them.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/sql/embedded.h"

// ---- Procedure arguments ---------------------------------------------------------------

inline ProcArg IntArg(int64_t v) {
  ProcArg a;
  a.kind = ProcArg::Kind::Integer;
  a.integer = v;
  return a;
}

inline ProcArg TextArg(std::string v) {
  ProcArg a;
  a.kind = ProcArg::Kind::Text;
  a.text = std::move(v);
  return a;
}

// The names of the embedded procedures, as FindEmbeddedProcedure knows them.
const std::vector<std::string_view>& EmbeddedProcedureNames();

// ---- Schema version ----------------------------------------------------------------

// Each database file keeps the number of the last schema step applied to it in this
// table: one row, column `versao`; no row (or no table) means a new, empty file.
inline constexpr const char* kSchemaVersionTable = "tVersaoEsquema";
inline constexpr const char* kSchemaVersionTableSql =
    "CREATE TABLE IF NOT EXISTS tVersaoEsquema (versao INTEGER NOT NULL)";

// ---- Controller queue --------------------------------------------------------------

// Frames queued by spCCInserePost for the controller program (see the README's database
// section for the columns and how a controller consumes them).
inline constexpr const char* kControllerQueueTable = "tFilaControlador";

// History of controller event tables emptied by spZeraCopiaTabelas.
inline constexpr const char* kEventHistoryTable = "tEvtHistorico";

// Posts stored by spEInserePostRep (replicated posts received by the replication client).
inline constexpr const char* kReplicatedPostTable = "tPostReplicado";

// ---- Time text ---------------------------------------------------------------------

// Local time as every datetime column stores it: "YYYY-MM-DD HH:MM:SS.mmm".
// SqlTimeText formats a wall time in milliseconds since 1970; SqlNow formats the
// process clock (common/clock.h), so tests that install a clock see their time.
std::string SqlTimeText(int64_t ms_since_1970);
std::string SqlNow();

// ---- Per-module post tables ---------------------------------------------------------

// The suffix of the post tables of a module text "ModComNN" (two digits, the prefix
// compared without regard to case): "NN", except module 03, whose suffix is "03_01"
// before noon and "03_02" from 12:00 on (local hour of `ms_since_1970`). Empty when
// the text is not of that form.
std::string PostTableSuffix(std::string_view modcom, int64_t ms_since_1970);

// True for a suffix EnsurePostTables accepts: two digits, optionally followed by "_"
// and two digits ("05", "03_01").
bool IsPostTableSuffix(std::string_view suffix);

// Creates `TEvtPostCtrl<suffix>` and `TEvtPost<suffix>` in the base database reachable
// from `db` (attached as "dbBase", or the main database when that is the base) when
// they do not exist yet. False with `error` set when the suffix is not valid or the
// database refuses.
bool EnsurePostTables(sqlite3* db, std::string_view suffix, std::string* error);

// The statements that create the two post tables of `suffix` when missing, with
// `schema_prefix` (e.g. "\"dbBase\"." or "") before each table name. `suffix` must
// satisfy IsPostTableSuffix.
std::string PostTablesSql(std::string_view schema_prefix, std::string_view suffix);

// The schema name under which the base database is reachable from `db`: "dbBase" when
// attached under that name, otherwise "main".
std::string BaseSchemaName(sqlite3* db);
