#include <exception>
#include <string>

#include "common/log.h"
#include "common/sql/csql.h"
#include "gateway/registry/cursor_linhas.h"
#include "gateway/registry/registro.h"
#include "gateway/registry/registry_sql.h"

namespace {

// A vehicle routed to a central.
struct LinhaVeiculoCentral {
  int32_t IdTerminal;
  char IP[21];
  int32_t Port;
  static constexpr auto kCamposSql =
      CamposSql(&LinhaVeiculoCentral::IdTerminal, &LinhaVeiculoCentral::IP, &LinhaVeiculoCentral::Port);
};

struct LinhaCentral {
  char IP[21];
  int32_t Port;
  int32_t CentralTipo;
  static constexpr auto kCamposSql = CamposSql(&LinhaCentral::IP, &LinhaCentral::Port, &LinhaCentral::CentralTipo);
};

// What one step of the rebuild needs to know.
struct Passo {
  const char* consulta;   // on the central database
  const char* nome;       // "[BMorvanta][CargaReplicador ...]" of the step's failures:
                          // "<nome> Erro 1" the query could not be opened, "<nome> Erro 2"
                          // the step broke while reading or calling
  const char* texto_log;  // level-5 line of each call, "... = [%s]"
};

// Runs one step: every row of the query gives one procedure call (`chamada(row)`) on the
// base database. Rows with an empty or unreadable column are skipped and logged. False
// when the step did not complete.
template <class R, class Chamada>
bool ExecutaPasso(CSQL& base, CSQL& central, const Passo& passo, Chamada&& chamada) {
  try {
    CursorLinhas<R> cursor;
    if (!cursor.Abre(central, passo.consulta)) {
      Log().Grava(1, "%s Erro 1", passo.nome);
      return false;
    }
    bool completo = true;
    for (EstadoLinha estado; (estado = cursor.Proxima()) != EstadoLinha::Fim;) {
      const std::string sql = chamada(cursor.Registro());
      if (estado != EstadoLinha::Ok) {
        Log().Grava(1, "%s Linha com coluna vazia ou invalida ignorada: [%s]", passo.nome, sql.c_str());
        continue;
      }
      Log().Grava(5, passo.texto_log, sql.c_str());
      // A failed call has asked the program to stop; the new set is then not switched to.
      if (!base.ExecSqlCmd(sql)) completo = false;
    }
    if (cursor.Quebrada()) {
      Log().Grava(1, "%s Erro 2", passo.nome);
      return false;
    }
    return completo;
  } catch (const std::exception&) {
    Log().Grava(1, "%s Erro 2", passo.nome);
    return false;
  }
}

}  // namespace

bool CargaReplicador(CSQL& base, CSQL& central, int32_t id_base_tabela_tbase) {
  Log().Grava(1, "Inicio da carga de terminais - Replicador");
  const int32_t atual = base.ExecSqlRetLong(kSqlLeIdTabela);
  const int32_t nova = atual == 1 ? 2 : 1;
  bool completa = true;

  try {
    completa = base.ExecSqlCmd(FormataSqlRegistro(kSqlTruncaIpVeic, nova)) &&
               base.ExecSqlCmd(FormataSqlRegistro(kSqlTruncaIpVeicSeq, nova));
  } catch (const std::exception&) {
    Log().Grava(1, "[BMorvanta][CargaReplicador Limpa tabelas]");
    completa = false;
  }

  // Every text from the central database goes into the calls as a quoted literal.
  const auto veiculo = [&](const char* formato) {
    return [&, formato](const LinhaVeiculoCentral& r) {
      return FormataSqlRegistro(formato, id_base_tabela_tbase, DobraAspasSql(r.IP).c_str(), r.IdTerminal,
                                r.Port, nova);
    };
  };
  completa = ExecutaPasso<LinhaVeiculoCentral>(
                 base, central,
                 {kSqlDestinos, "[BMorvanta][CargaReplicador TabelaIPVeiculoTC]",
                  "[BMorvanta][CargaReplicador TabelaIPVeiculo] = [%s]"},
                 veiculo(kSqlInsereIPVeicTC)) &&
             completa;
  completa = ExecutaPasso<LinhaVeiculoCentral>(
                 base, central,
                 {kSqlOrigens, "[BMorvanta][CargaReplicador TabelaIPVeiculo]",
                  "[BMorvanta][CargaReplicador TabelaIPVeiculo] = [%s]"},
                 veiculo(kSqlInsereIPVeic)) &&
             completa;
  completa = ExecutaPasso<LinhaCentral>(
                 base, central,
                 {kSqlCentrais, "[BMorvanta][CargaReplicador TabelaIPSeq]",
                  "[BMorvanta][CargaReplicador TabelaISeq] = [%s]"},
                 [&](const LinhaCentral& r) {
                   return FormataSqlRegistro(kSqlInsereIPSeq, id_base_tabela_tbase, DobraAspasSql(r.IP).c_str(),
                                             r.Port, r.CentralTipo, nova);
                 }) &&
             completa;

  // The switch. The row idx=1 is created when missing, so a new set is never built in
  // vain; a set left incomplete by a failed step is not switched to.
  if (completa) {
    if (base.ExecSqlCmd(FormataSqlRegistro(kSqlTrocaIdTabela, nova))) {
      base.ExecSqlCmd(FormataSqlRegistro(kSqlCriaIdTabela, nova));
    }
  } else {
    Log().Grava(1, "[BMorvanta][CargaReplicador]Carga incompleta: tIdTabela mantida em %d", atual);
  }
  Log().Grava(1, "Fim da carga de terminais - Replicador");
  return completa;
}
