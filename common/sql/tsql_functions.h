#pragma once
// SQL functions that give translated statements SQL Server's meaning on SQLite: the
// server's local time, datetime arithmetic, DATEDIFF's boundary counting, the text
// functions whose rules differ (LEN, ISNUMERIC, CAST to text and integer types), and
// arithmetic that fails where SQL Server fails (division by zero, overflow, text that is
// no number) instead of quietly giving NULL or 0.
//
// Errors carry SQL Server's wording, so that the log reads as it always has.
struct sqlite3;

namespace tsql {

// The names the translator writes into statements.
inline constexpr const char* kFnGetDate = "tsql_getdate";            // ()
inline constexpr const char* kFnDateMinus = "tsql_date_minus";       // (datetime, offset)
inline constexpr const char* kFnDatePlus = "tsql_date_plus";         // (datetime, offset)
inline constexpr const char* kFnDateDiff = "tsql_datediff";          // ('unit', a, b)
inline constexpr const char* kFnIsNumeric = "tsql_isnumeric";        // (x)
inline constexpr const char* kFnLen = "tsql_len";                    // (x)
inline constexpr const char* kFnCastVarchar = "tsql_cast_varchar";   // (x, bytes or -1)
inline constexpr const char* kFnCastNvarchar = "tsql_cast_nvarchar"; // (x, characters or -1)
inline constexpr const char* kFnCastChar = "tsql_cast_char";         // (x, bytes)
inline constexpr const char* kFnCastNchar = "tsql_cast_nchar";       // (x, characters)
inline constexpr const char* kFnCastTinyint = "tsql_cast_tinyint";   // (x)
inline constexpr const char* kFnCastSmallint = "tsql_cast_smallint"; // (x)
inline constexpr const char* kFnCastInt = "tsql_cast_int";           // (x)
inline constexpr const char* kFnCastBigint = "tsql_cast_bigint";     // (x)
inline constexpr const char* kFnDiv = "tsql_div";                    // (a, b)
inline constexpr const char* kFnMod = "tsql_mod";                    // (a, b)
inline constexpr const char* kFnAdd = "tsql_add";                    // (a, b)

}  // namespace tsql

// Registers the functions above on a connection. Call once per connection, before any
// translated statement runs on it. GETDATE() keeps one value per statement execution
// through the connection's statement trace hook (sqlite3_trace_v2), which this installs.
// Returns false when SQLite refused one (out of memory).
bool RegisterTsqlFunctions(sqlite3* db);
