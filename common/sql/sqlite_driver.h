#pragma once
// The embedded driver: the two databases as SQLite files in one data directory,
// "<dir>/dbBase.sqlite" and "<dir>/dbQuintaro.sqlite".
//
// A connection opens its own database as "main" and attaches the other under its name,
// so unqualified names resolve in either and "dbquintaro.dbo.X" works. The files use
// write-ahead logging with synchronous=NORMAL (a power loss may lose the last commits,
// never the consistency of the file), and every connection waits up to the busy
// time-out for another connection's lock; a wait that expires is a failed call.
//
// First use of a data directory creates both databases and brings their schema up to
// date (InstallEmbeddedDatabases), once per process, guarded by a lock file against
// other processes doing the same.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/sql/sql_driver.h"

class SqliteDriver : public ISqlDriver {
 public:
  SqliteDriver(std::string data_dir, int32_t busy_timeout_ms);
  const char* Name() const override { return "sqlite"; }
  std::unique_ptr<ISqlConnection> Connect(const SqlConnectParams& params, ConnectStage* stage,
                                          int32_t* hresult, SqlErrors* errors) override;

 private:
  std::string data_dir_;
  int32_t busy_timeout_ms_;
};

// kDbBase or kDbQuintaro for a database name written in any case, else nullptr.
const char* CanonicalDatabaseName(std::string_view database);

// "<dir>/<database>.sqlite".
std::string EmbeddedDatabasePath(const std::string& dir, const char* database);

// Creates the data directory and both databases when missing, and runs the schema
// steps above each file's stored version, one transaction per database. Safe to call
// from several threads and processes at once. `*version` gets the schema version both
// files are at; false with `*error` set when a step fails.
bool InstallEmbeddedDatabases(const std::string& dir, int32_t busy_timeout_ms, int* version,
                              std::string* error);
