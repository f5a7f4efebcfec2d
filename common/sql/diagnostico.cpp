/*
 * Runs the diagnostics record's statements on the connection set by Conexao, and each method does
 * nothing until one is set. Each statement is formatted with snprintf from the header's templates
 * and the program code.
 */
#include "common/sql/diagnostico.h"

#include <cstdio>
#include <utility>

#include "common/sql/csql.h"

CDiagnostico::CDiagnostico(uint16_t codigo_programa, uint16_t tolerancia, std::string versao,
                           SqlProgram programa)
    : tolerancia_(tolerancia),
      codigo_programa_(codigo_programa),
      versao_(std::move(versao)),
      programa_(programa) {}

bool CDiagnostico::OutraBaseNoAr() {
  if (!csql_) return false;
  char sql[256];
  std::snprintf(sql, sizeof sql, kSqlIdadeDiagnostico, codigo_programa_);
  // A heartbeat older than the tolerance means the other copy is gone; e.g. tolerance 10 and age
  // 15 give false, while age 5 goes on to the second reading.
  if (csql_->ExecSqlRetLong(sql) > tolerancia_) return false;
  // Asked again: a heartbeat of this very second reads 0 and is not another copy.
  return csql_->ExecSqlRetLong(sql) != 0;
}

void CDiagnostico::GravaCarga() {
  if (!csql_) return;
  // The version is quoted inside '%s', so its quotes are doubled first.
  const std::string versao = DobraAspasSql(versao_);
  char sql[512];
  std::snprintf(sql, sizeof sql,
                programa_ == SqlProgram::Skelvane ? kSqlGravaCargaReplicador : kSqlGravaCarga,
                versao.c_str(), codigo_programa_);
  csql_->ExecSqlCmd(sql);
}

void CDiagnostico::GravaVida() {
  if (!csql_) return;
  char sql[256];
  std::snprintf(sql, sizeof sql, kSqlGravaVida, codigo_programa_);
  csql_->ExecSqlCmd(sql);
}

std::string TextoVersao(int maior, int menor, int compilacao) {
  char texto[48];
  std::snprintf(texto, sizeof texto, "%2.2d.%2.2d.%3.3dc", maior, menor, compilacao);
  return texto;
}

