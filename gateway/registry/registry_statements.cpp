/*
 * Registers the registry's statements with the statement corpus. Each entry gives a name, the
 * database the statement runs on, and its use (query, single-value read or command). Templates
 * also carry sample arguments, and queries carry a trailing number that equals their select-list
 * length, such as 18 for kSqlVeiculos.
 */
#include "common/sql/statement_corpus.h"
#include "gateway/registry/lista_modcom.h"
#include "gateway/registry/registro.h"
#include "gateway/registry/registry_sql.h"

void RegisterRegistryStatements(StatementCorpus& c) {
  c.Add({"CListaModCom.Carrega", CListaModCom::kSqlModRas, kDbBase, SqlUso::Consulta, {}, {}, 4});
  c.Add({"MontaMatriz.Veiculos", kSqlVeiculos, kDbQuintaro, SqlUso::Consulta, {}, {}, 18});
  c.Add({"MontaMatriz.Transceivers", kSqlTransceivers, kDbQuintaro, SqlUso::Consulta, {}, {}, 2});
  c.Add({"VerificaCargaTerminais.LeCargaTerm", kSqlLeCargaTerm, kDbQuintaro, SqlUso::RetLong});
  c.Add({"CargaReplicador.LeIdTabela", kSqlLeIdTabela, kDbBase, SqlUso::RetLong});
  // {2} fills the %2.2d table suffix, giving tIpVeic02.
  c.Add({"CargaReplicador.TruncaIpVeic", kSqlTruncaIpVeic, kDbBase, SqlUso::Cmd, {2}});
  c.Add({"CargaReplicador.TruncaIpVeicSeq", kSqlTruncaIpVeicSeq, kDbBase, SqlUso::Cmd, {2}});
  c.Add({"CargaReplicador.Destinos", kSqlDestinos, kDbQuintaro, SqlUso::Consulta, {}, {}, 3});
  c.Add({"CargaReplicador.Origens", kSqlOrigens, kDbQuintaro, SqlUso::Consulta, {}, {}, 3});
  c.Add({"CargaReplicador.Centrais", kSqlCentrais, kDbQuintaro, SqlUso::Consulta, {}, {}, 3});
  // The sample arguments follow the template's placeholders in order: %d, '%s', %d, %d, %d.
  c.Add({"CargaReplicador.InsereIPVeicTC", kSqlInsereIPVeicTC, kDbBase, SqlUso::Cmd, {600, "10.0.0.1", 1234, 5000, 2}});
  c.Add({"CargaReplicador.InsereIPVeic", kSqlInsereIPVeic, kDbBase, SqlUso::Cmd, {600, "10.0.0.2", 1234, 5001, 2}});
  c.Add({"CargaReplicador.InsereIPSeq", kSqlInsereIPSeq, kDbBase, SqlUso::Cmd, {600, "10.0.0.2", 5001, 1, 2}});
  c.Add({"CargaReplicador.TrocaIdTabela", kSqlTrocaIdTabela, kDbBase, SqlUso::Cmd, {2}});
  c.Add({"CargaReplicador.CriaIdTabela", kSqlCriaIdTabela, kDbBase, SqlUso::Cmd, {2}});
}
