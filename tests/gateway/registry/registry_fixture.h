#pragma once
// A working directory with BMorvanta.ini, the process log writing into it, and the two
// embedded databases (installed on first connection), reached through CSQL as the
// gateway reaches them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/log.h"
#include "common/process_context.h"
#include "common/profile.h"
#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "common/sql/sqlite_driver.h"
#include "gateway/registry/registro.h"
#include "tests/support/temp_dir.h"

class RegistryDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile::WriteInt(dir_ / kIniBMorvanta, "Debug", "NivelLog", 5);
    profile::WriteInt(dir_ / kIniBMorvanta, "Debug", "GravaLN01", 1);
    profile::WriteText(dir_ / kIniBMorvanta, "BancoDados", "DiretorioDados", "dados");
    Process().ResetForTest();
    log_ = std::make_unique<CLog>(LogProgram::Gateway, dir_.path());
    InstallLog(log_.get());
    base_ = Connect(kDbBase);
    central_ = Connect(kDbQuintaro);
  }
  void TearDown() override {
    base_.reset();
    central_.reset();
    InstallLog(nullptr);
    EXPECT_FALSE(Process().stop_event.IsSet()) << "a database call failed:\n" << LogText();
    Process().ResetForTest();
  }

  std::unique_ptr<CSQL> Connect(const char* database) {
    auto csql = std::make_unique<CSQL>(SqlProgram::Gateway, dir_.path());
    EXPECT_TRUE(csql->Conecta(database, "bMorvanta", "kvt", "127.0.0.1"));
    return csql;
  }

  // Runs each statement on the connection; every one must succeed.
  static void Exec(CSQL& csql, const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) ASSERT_TRUE(csql.ExecSqlCmd(sql)) << sql;
  }

  // Runs SQLite statements on a database file directly: what the programs never do
  // (drop or change a table) to make their statements fail.
  void Sabotage(const char* database, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(EmbeddedDatabasePath(dir_ / "dados", database).c_str(), &db), SQLITE_OK);
    char* erro = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &erro), SQLITE_OK) << (erro ? erro : "") << "\n" << sql;
    sqlite3_free(erro);
    sqlite3_close(db);
  }

  // Every row of a query, columns joined by ',' and rows by ';' (NULL as "NULL").
  static std::string Rows(CSQL& csql, const std::string& sql) {
    CSQLConsultaTexto cursor;
    EXPECT_TRUE(cursor.Abre(csql, sql)) << sql;
    std::string out;
    while (cursor.Proxima()) {
      if (!out.empty()) out += ';';
      for (int i = 0; i < cursor.Colunas(); ++i) out += (i ? "," : "") + cursor.Linha()[static_cast<size_t>(i)];
    }
    return out;
  }

  std::string LogText() const {
    std::ifstream in(log_->current_path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TempDir dir_;
  std::unique_ptr<CLog> log_;
  std::unique_ptr<CSQL> base_;
  std::unique_ptr<CSQL> central_;
};
