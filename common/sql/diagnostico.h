#pragma once
// The diagnostics record of a program: its row in tDiagnostico of the central database,
// identified by the program code, whose time of last update is the program's heartbeat.
// Start-up uses it to refuse running while another copy with the same role is alive,
// and the program's supervision refreshes it every few seconds.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/sql/database_settings.h"

class CSQL;

inline constexpr const char* kSqlIdadeDiagnostico =
    "select isnull(datediff(ss,DataHoraUltimaAtualizacao,GetDate()),0) from tdiagnostico "
    "where CodigoPrograma=%d";
inline constexpr const char* kSqlGravaCarga =
    "update tDiagnostico set DataHoraCarga=GetDate(),versao='%s' where CodigoPrograma=%d";
inline constexpr const char* kSqlGravaCargaReplicador =
    "update tDiagnostico set DataHoraCarga=GetDate(),versao='%s', ativo=1 where CodigoPrograma=%d";
inline constexpr const char* kSqlGravaVida =
    "update tDiagnostico set DataHoraUltimaAtualizacao=GetDate() where CodigoPrograma=%d";

class CDiagnostico {
 public:
  // `programa` selects the load statement: the replication client also marks its row
  // active. The version text goes into a statement, so a quote in it is doubled there.
  CDiagnostico(uint16_t codigo_programa, uint16_t tolerancia, std::string versao,
               SqlProgram programa = SqlProgram::Gateway);
  virtual ~CDiagnostico() = default;

  // The connection to dbQuintaro the statements run on, set by the record's user (it
  // must outlive its use here). The statements go through ExecSqlCmd/ExecSqlRetLong, so
  // a failing one stops the program.
  void Conexao(CSQL* csql) { csql_ = csql; }
  CSQL* Conexao() const { return csql_; }

  // The liveness test: true when the heartbeat of this program code is between 1 second
  // and the tolerance old. A missing row, an empty time or a heartbeat of this very
  // second count as not alive.
  bool OutraBaseNoAr();
  // Records the start: load time and version.
  void GravaCarga();
  // The heartbeat.
  void GravaVida();

  uint16_t CodigoPrograma() const { return codigo_programa_; }
  uint16_t Tolerancia() const { return tolerancia_; }
  const std::string& Versao() const { return versao_; }

 private:
  CSQL* csql_ = nullptr;
  uint16_t tolerancia_;
  uint16_t codigo_programa_;
  std::string versao_;
  SqlProgram programa_;
};

// "%2.2d.%2.2d.%3.3dc": the version text of a program (14, 32, 2 -> "14.32.002c").
std::string TextoVersao(int maior, int menor, int compilacao);
