#pragma once
// Fixtures of tests that run the gateway's code in a working directory of their own.
//
// WorkDirTest: a temporary working directory whose BMorvanta.ini logs at level 5, the
// test's ManualClock installed as the process clock and the gateway log writing into
// the directory, where the test reads it back.
//
// EmbeddedDbTest: on top of that (or of another fixture derived from WorkDirTest), the
// process context reset around every test and a connection to the real embedded dbBase
// of the directory, as the gateway opens it. A test fails when the process was asked to
// stop (a database call failed) unless it says it expects that.
//
// Header only: these tests link the database layer through their folder's library,
// while the support library links only the common one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/process_context.h"
#include "common/profile.h"
#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "tests/support/temp_dir.h"

// Milliseconds since 1970 of a wall-clock time in the process's time zone (no daylight
// saving).
inline int64_t MsHoraLocal(int ano, int mes, int dia, int hora, int minuto, int segundo = 0) {
  const CalendarTime c{
      .year = ano, .month = mes, .day = dia, .hour = hora, .minute = minuto, .second = segundo, .dst = 0};
  return static_cast<int64_t>(FromLocal(c)) * 1000;
}

class WorkDirTest : public ::testing::Test {
 protected:
  // Settings a derived fixture writes in its constructor are in place before any of its
  // members is created; so is the clock's start time, set there too (clock_.SetNow...).
  WorkDirTest() {
    profile::WriteInt(dir_ / kIniBMorvanta, "Debug", "NivelLog", 5);
    profile::WriteInt(dir_ / kIniBMorvanta, "Debug", "GravaLN01", 1);
  }
  void SetUp() override {
    SetClock(&clock_);
    log_ = std::make_unique<CLog>(LogProgram::Gateway, dir_.path());
    InstallLog(log_.get());
  }
  void TearDown() override {
    InstallLog(nullptr);
    SetClock(nullptr);
  }

  // Three hours behind UTC with no daylight saving: a rule that reads the UTC hour instead
  // of the local one shows.
  static constexpr const char* kFusoUtcMenos3 = "BRT3";
  // Runs the test in the time zone `tz` (a TZ value). Called from a constructor, before a
  // start time is computed from a local time.
  static void Fuso(const char* tz) {
    setenv("TZ", tz, 1);
    ReloadTimeZone();
  }

  std::string Logged() const { return dir_.Read("bkp/LogB01.log"); }
  bool LogTem(const std::string& texto) const { return Logged().find(texto) != std::string::npos; }
  // Whether a line of the log (after its time stamp) is exactly `linha`.
  bool LogTemLinha(const std::string& linha) const {
    return Logged().find("]" + linha + "\r\n") != std::string::npos;
  }
  void LimpaLog() { dir_.Write("bkp/LogB01.log", ""); }

  TempDir dir_;
  ManualClock clock_;
  std::unique_ptr<CLog> log_;
};

template <class Base = WorkDirTest>
class EmbeddedDbTest : public Base {
 protected:
  using Linhas = std::vector<std::vector<std::string>>;

  void SetUp() override {
    Base::SetUp();
    Process().ResetForTest();
    ASSERT_TRUE(sql_.Conecta(kDbBase, "bMorvanta", "kvt", "127.0.0.1"));
  }
  void TearDown() override {
    EXPECT_EQ(Process().stop_event.IsSet(), espera_parada_) << this->Logged();
    Process().ResetForTest();
    sql_.Desconecta();
    Base::TearDown();
  }

  void Executa(const std::string& sql) { ASSERT_TRUE(sql_.ExecSqlCmd(sql)) << sql; }
  // Every row of a query, each column as text.
  Linhas Consulta(const std::string& sql) {
    Linhas linhas;
    CSQLConsultaTexto c;
    EXPECT_TRUE(c.Abre(sql_, sql)) << sql;
    while (c.Proxima()) linhas.push_back(c.Linha());
    return linhas;
  }
  // The rows of a table, or of "table where ...".
  int Conta(const std::string& tabela) { return std::stoi(Consulta("select count(*) from " + tabela).at(0).at(0)); }

  CSQL sql_{SqlProgram::Gateway, this->dir_.path()};
  // Set by a test whose code is meant to ask the process to stop.
  bool espera_parada_ = false;
};
