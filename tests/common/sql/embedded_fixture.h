#pragma once
// A fresh pair of embedded database files in a temporary directory, migrated the way the
// driver does it: each file opened as "main" with the other attached under its name, the
// schema steps above the stored version applied in one transaction per file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/sql/embedded.h"
#include "common/sql/embedded_tables.h"
#include "tests/support/temp_dir.h"

class EmbeddedDbs {
 public:
  EmbeddedDbs() {
    setenv("TZ", "UTC0", 1);
    ReloadTimeZone();
    base_ = Open(kDbBase, kDbQuintaro);
    central_ = Open(kDbQuintaro, kDbBase);
  }
  ~EmbeddedDbs() {
    sqlite3_close(base_);
    sqlite3_close(central_);
  }
  EmbeddedDbs(const EmbeddedDbs&) = delete;
  EmbeddedDbs& operator=(const EmbeddedDbs&) = delete;

  sqlite3* base() const { return base_; }        // dbBase as main, dbQuintaro attached
  sqlite3* central() const { return central_; }  // dbQuintaro as main, dbBase attached
  const TempDir& dir() const { return dir_; }

  // Applies the steps above each file's stored version; false on any failure.
  bool Migrate() { return MigrateFile(base_, true) && MigrateFile(central_, false); }

  static bool Exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) ADD_FAILURE() << (message ? message : "?") << "\n  in: " << sql;
    sqlite3_free(message);
    return rc == SQLITE_OK;
  }

  // Every row of a query, each column as text ("NULL" for a NULL).
  static std::vector<std::vector<std::string>> Rows(sqlite3* db, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db) << "\n  in: " << sql;
      return rows;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        row.push_back(text ? std::string(text, sqlite3_column_bytes(stmt, i)) : "NULL");
      }
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) ADD_FAILURE() << sqlite3_errmsg(db) << "\n  in: " << sql;
    sqlite3_finalize(stmt);
    return rows;
  }

  // Rows joined by ';', their columns by `column_separator`.
  static std::string Joined(const std::vector<std::vector<std::string>>& rows,
                            const char* column_separator) {
    std::string out;
    for (const auto& row : rows) {
      if (!out.empty()) out += ';';
      for (size_t i = 0; i < row.size(); ++i) out += (i ? column_separator : "") + row[i];
    }
    return out;
  }

  // The first column of the first row as text, "" when there is no row.
  static std::string Value(sqlite3* db, const std::string& sql) {
    const auto rows = Rows(db, sql);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
  }

 private:
  sqlite3* Open(const char* name, const char* other) {
    sqlite3* db = nullptr;
    const std::string path = dir_ / (std::string(name) + ".sqlite");
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
    Exec(db, "ATTACH DATABASE '" + (dir_ / (std::string(other) + ".sqlite")) + "' AS " + other);
    return db;
  }

  static bool MigrateFile(sqlite3* db, bool is_base) {
    if (!Exec(db, kSchemaVersionTableSql)) return false;
    const std::string stored =
        Value(db, std::string("SELECT ifnull(max(versao), 0) FROM main.") + kSchemaVersionTable);
    const int version = std::atoi(stored.c_str());
    for (const SchemaMigration& m : EmbeddedMigrations()) {
      if (m.version <= version) continue;
      const char* sql = is_base ? m.db_base_sql : m.db_quintaro_sql;
      if (!Exec(db, "BEGIN") || !Exec(db, sql ? sql : "") ||
          !Exec(db, std::string("DELETE FROM main.") + kSchemaVersionTable) ||
          !Exec(db, std::string("INSERT INTO main.") + kSchemaVersionTable +
                        " (versao) VALUES (" + std::to_string(m.version) + ")") ||
          !Exec(db, "COMMIT")) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
      }
    }
    return true;
  }

  TempDir dir_;
  sqlite3* base_ = nullptr;
  sqlite3* central_ = nullptr;
};
