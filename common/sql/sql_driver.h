#pragma once
// The database driver behind CSQL. CSQL keeps the failure policy and the log lines; a
// driver only runs statements and reports results in the platform's terms: a 32-bit
// result code (negative = failure) and the error records that explain it. The embedded
// SQLite driver is the default; a SQL Server driver can take its place without any
// change to the callers of CSQL.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Result codes, with the values the programs have always logged.
namespace sqlres {
inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFail = static_cast<int32_t>(0x80004005);            // generic failure
inline constexpr int32_t kUnexpected = static_cast<int32_t>(0x8000FFFF);      // no connection
inline constexpr int32_t kErrorsInCommand = static_cast<int32_t>(0x80040E14);  // bad statement
inline constexpr int32_t kIntegrity = static_cast<int32_t>(0x80040E2F);       // constraint violated
inline constexpr int32_t kBadBinding = static_cast<int32_t>(0x80040E21);      // values do not fit
inline bool Failed(int32_t hr) { return hr < 0; }
}  // namespace sqlres

// One error record of a failed call.
struct SqlError {
  int32_t hresult = sqlres::kFail;
  std::string description;
};
using SqlErrors = std::vector<SqlError>;

// One value bound to a "?" marker of a prepared statement.
struct SqlParam {
  enum class Kind {
    Integer,   // 32-bit signed
    Text,      // short text
    LongText,  // long value handed over as a stream of its characters
    Bytes,     // long value handed over as a stream of bytes
  } kind = Kind::Integer;
  int32_t integer = 0;
  std::string data;  // Text, LongText, Bytes (no terminating zero)

  static SqlParam Int(int32_t v) { return {Kind::Integer, v, {}}; }
  static SqlParam Str(std::string_view s) { return {Kind::Text, 0, std::string(s)}; }
  static SqlParam LongStr(std::string_view s) { return {Kind::LongText, 0, std::string(s)}; }
  static SqlParam Blob(std::span<const uint8_t> b) {
    return {Kind::Bytes, 0, std::string(reinterpret_cast<const char*>(b.data()), b.size())};
  }
};

// The type of one column value of the current row.
enum class SqlValueType { Null, Integer, Real, Text, Bytes };

// A forward-only result. The driver has executed the statement when it hands this out
// (an execution error is reported by the call that created it); Next() moves to the
// first row, then to each following one. A result must not keep the database locked
// while the caller works through it: the programs write on the same connection between
// two fetches.
class ISqlRows {
 public:
  virtual ~ISqlRows() = default;
  virtual int ColumnCount() const = 0;
  // true when a row is current; false at the end of the rows or when the row cannot be
  // read (then `errors` gets the records).
  virtual bool Next(SqlErrors* errors) = 0;
  // The current row's values. Column numbers start at 0.
  virtual SqlValueType Type(int column) const = 0;
  virtual int64_t Integer(int column) const = 0;
  virtual double Real(int column) const = 0;
  virtual std::string_view Text(int column) const = 0;  // text or bytes as they are
};

// How a prepared statement ended, stage by stage.
enum class PreparedStage { Done, Create, Prepare, Execute };

// One open connection. Used by one thread at a time. Every statement is T-SQL as the
// programs write it; the driver translates it for its database.
class ISqlConnection {
 public:
  virtual ~ISqlConnection() = default;
  // Runs a statement that returns no rows. Returns the result code.
  virtual int32_t Execute(std::string_view tsql, SqlErrors* errors) = 0;
  // Runs a statement that returns rows, of which the caller wants at most `max_rows`
  // (0: all). On failure returns nullptr and sets `*hresult`.
  virtual std::unique_ptr<ISqlRows> Query(std::string_view tsql, size_t max_rows, int32_t* hresult,
                                          SqlErrors* errors) = 0;
  // Runs a statement with "?" markers bound in order to `params`. Returns the stage that
  // failed (Done when it ran) and sets `*hresult`.
  virtual PreparedStage ExecutePrepared(std::string_view tsql, std::span<const SqlParam> params,
                                        int32_t* hresult, SqlErrors* errors) = 0;
};

// Where a connection attempt failed: opening the data source, or the session on it.
enum class ConnectStage { Done, DataSource, Session };

struct SqlConnectParams {
  std::string database;
  std::string user;
  std::string password;
  std::string server;
};

class ISqlDriver {
 public:
  virtual ~ISqlDriver() = default;
  virtual const char* Name() const = 0;
  // Opens a connection; on failure returns nullptr and sets `*stage`, `*hresult`.
  virtual std::unique_ptr<ISqlConnection> Connect(const SqlConnectParams& params,
                                                  ConnectStage* stage, int32_t* hresult,
                                                  SqlErrors* errors) = 0;
};
