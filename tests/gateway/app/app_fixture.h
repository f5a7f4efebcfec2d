#pragma once
// A gateway working directory for tests: BMorvanta.ini logging everything, the data
// directory of the embedded databases, and connections to both databases as the
// gateway opens them.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/profile.h"
#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "tests/support/temp_dir.h"

class GatewayDir {
 public:
  GatewayDir() {
    Ini("Debug", "NivelLog", "5");
    Ini("Debug", "GravaLN01", "1");
    Ini("BancoDados", "DiretorioDados", "dados");
  }

  const TempDir& dir() const { return dir_; }
  const std::string& path() const { return dir_.path(); }

  void Ini(const char* section, const char* key, const std::string& value) const {
    EXPECT_TRUE(profile::WriteText(dir_ / kIniBMorvanta, section, key, value));
  }
  void ArqSeq(const char* key, const std::string& value) const {
    EXPECT_TRUE(profile::WriteText(dir_ / kIniArqSeq, "Config", key, value));
  }
  std::string LeArqSeq(const char* key) const {
    return profile::ReadText(dir_ / kIniArqSeq, "Config", key, "(none)", 32);
  }

  // A connection from this process (it installs the databases on first use).
  std::unique_ptr<CSQL> Conecta(const char* database) const {
    auto csql = std::make_unique<CSQL>(SqlProgram::Gateway, dir_.path());
    EXPECT_TRUE(csql->Conecta(database, "bMorvanta", "kvt", "127.0.0.1"));
    return csql;
  }

  // Every row of a query, columns joined by ',' and rows by ';' (NULL as "NULL").
  static std::string Linhas(CSQL& csql, const std::string& sql) {
    CSQLConsultaTexto cursor;
    EXPECT_TRUE(cursor.Abre(csql, sql)) << sql;
    std::string out;
    while (cursor.Proxima()) {
      if (!out.empty()) out += ';';
      for (int i = 0; i < cursor.Colunas(); ++i) out += (i ? "," : "") + cursor.Linha()[static_cast<size_t>(i)];
    }
    return out;
  }

  static void Executa(CSQL& csql, const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) ASSERT_TRUE(csql.ExecSqlCmd(sql)) << sql;
  }

  // The content of a file of the directory, "" when missing.
  std::string Arquivo(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string LogText() const { return Arquivo("bkp/LogB01.log"); }

 private:
  TempDir dir_;
};
