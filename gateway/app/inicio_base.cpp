/*
 * Carries out the database steps of gateway start-up. RecuperaQueda compares the two marks in
 * ARQSEQ.ini to tell a repeated crash on one event. When it finds one, it moves that reader's mark
 * in tNroSeq past the event, logs the event and records it in tView. PublicaIdentidade reads four
 * values from the INI and writes each as a counter row, updating or inserting through Publica.
 * kContadoresIdentidade feeds both that publication and RegisterInicioStatements, which gives each
 * template sample arguments for the statement corpus.
 */
#include "gateway/app/inicio_base.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/profile.h"
#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "common/sql/statement_corpus.h"
#include "gateway/app/bmorvanta_app.h"
#include "gateway/events/le_evt_controlador.h"

namespace {

constexpr const char* kConfig = "Config";

std::string Arquivo(const std::string& workdir, const char* nome) {
  return workdir.empty() ? std::string(nome) : workdir + "/" + nome;
}

// One row of kSqlLeEventoInvalido. str_ret holds the 5120 characters of VarChar(5120) plus a
// terminator, and Campos follows the select's column order.
struct EventoInvalido {
  int32_t id_msg;
  int32_t tam;
  char str_ret[5121];
  static constexpr auto Campos() {
    return CamposSql(&EventoInvalido::id_msg, &EventoInvalido::tam, &EventoInvalido::str_ret);
  }
};

// Runs the count query of `c`, then its update (one row) or insert (any other count)
// filled with `valor`, logging the statement first.
template <class T>
void Publica(CSQL& central, const ContadorIdentidade& c, T valor) {
  // A count of 0 or of 2 or more leads to an insert, so duplicate rows receive one more insert.
  const int32_t linhas = central.ExecSqlRetLong(c.conta);
  const char* formato = linhas == 1 ? c.atualiza : c.insere;
  // A first snprintf with a null buffer only measures the text; a negative result leaves a
  // one-byte string.
  const int n = std::snprintf(nullptr, 0, formato, valor);
  std::string sql(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
  std::snprintf(sql.data(), sql.size(), formato, valor);
  // Removes the terminator that the extra byte made room for.
  sql.pop_back();
  Log().Grava(5, "[%s] [%s] strCmd=[%s]", "CBMorvantaApp", "InitInstance", sql.c_str());
  central.ExecSqlCmd(sql);
}

// idThread of the reader whose partition holds the last digit of `nr_seq`, for the
// readers start-up starts ([Config] qtThreadsCC; with none, the one-reader partition).
char PrimeiroDigitoDaParticao(const std::string& ini, long nr_seq) {
  // Reads the setting the same way IniciaThreads does, so the partition matches the readers
  // actually started; zero or fewer counts as one.
  int32_t leitores = QuantidadeLeitores(profile::ReadInt(ini, kConfig, "qtThreadsCC", 1));
  if (leitores <= 0) leitores = 1;
  // Takes the last decimal digit, negative numbers included: 1234 gives '4', and -13 gives
  // (-3+10)%10 = 7, so '7'.
  const char digito = static_cast<char>('0' + (nr_seq % 10 + 10) % 10);
  for (int ordem = 0; ordem < leitores; ++ordem) {
    const char* digitos = ListaDigitos(leitores, ordem);
    if (digitos && std::strchr(digitos, digito)) return digitos[0];
  }
  // Returned when no reader's list contains the digit.
  return '1';
}

}  // namespace

bool RecuperaQueda(CSQL& base, const std::string& workdir) {
  const std::string arqseq = Arquivo(workdir, kIniArqSeq);
  const long tratado = profile::ReadInt(arqseq, kConfig, "NrUltSeqTratado", 0);
  const long lido = profile::ReadInt(arqseq, kConfig, "NrUltSeqLido", 0);
  // A T of 0 means no event was marked; when L differs from T, no second crash happened on the
  // same event. Example: T=500 and L=499 rewrites L as 500 and returns false, and if the next
  // start still finds both at 500 the recovery runs.
  if (tratado == 0 || lido != tratado) {
    profile::WriteInt(arqseq, kConfig, "NrUltSeqLido", tratado);
    return false;
  }

  Log().Grava(1, "Base caiu por evento invalido. NroSeq=%ld", lido);
  // The controller writes tEvt01 until 15:59 and tEvt02 from 16:00 on.
  const int tabela = ToLocal(NowSeconds()).hour > 15 ? 2 : 1;
  // Readers take the rows after their mark: the mark goes to the invalid event itself, so
  // the next row is read. Only the reader that handles the event moves; the others lose
  // no row and read none again.
  char sql[512];
  // The arguments fill %ld, %d, %c and %ld in that order. The final NroSeq<lido keeps a mark
  // already past the event from moving back.
  std::snprintf(sql, sizeof sql, kSqlAvancaNroSeq, lido, tabela,
                PrimeiroDigitoDaParticao(Arquivo(workdir, kIniBMorvanta), lido), lido);
  base.ExecSqlCmd(sql);
  // Written as text "0", which reads back as 0, so the next start takes the T == 0 branch.
  profile::WriteText(arqseq, kConfig, "NrUltSeqLido", "0");
  profile::WriteText(arqseq, kConfig, "NrUltSeqTratado", "0");

  std::snprintf(sql, sizeof sql, kSqlLeEventoInvalido, tabela, static_cast<int>(lido));
  Log().Grava(5, "%s", sql);
  auto consulta = std::make_unique<CSQLConsulta<EventoInvalido>>();
  // Nothing is logged when the event is not in the current half-day's table.
  if (consulta->Abre(base, sql) && consulta->Proxima()) {
    const EventoInvalido& e = consulta->Registro();
    Log().GravaCritico("Evento inválido: NroSeq=%ld Buffer=%s", static_cast<long>(e.id_msg), e.str_ret);
  }
  // The query is released before the next command uses the same connection.
  consulta.reset();
  base.ExecSqlCmd(kSqlViewEventoInvalido);
  return true;
}

// PublicaIdentidade indexes this table, and each format must match the type it is given: %d for
// the numbers, '%s' for the address.
const ContadorIdentidade kContadoresIdentidade[4] = {
    {"IDBase", "select count(*) from tContadorGenerico where NomeCont = 'IDBase'",
     "update tContadorGenerico  set Valor=%d where NomeCont='IDBase'",
     "insert into tContadorGenerico  (NomeCont, Valor) values ('IDBase', %d)"},
    {"IPExterno", "select count(*) from tContadorGenericoString where NomeCont = 'IPExterno'",
     "update tContadorGenericoString  set Valor='%s' where NomeCont='IPExterno'",
     "insert into tContadorGenericoString (NomeCont, Valor) values ('IPExterno', '%s')"},
    {"PortaAvancada", "select count(*) from tContadorGenerico where NomeCont = 'PortaAvancada'",
     "update tContadorGenerico  set Valor=%d where NomeCont='PortaAvancada'",
     "insert into tContadorGenerico (NomeCont, Valor) values ('PortaAvancada', %d)"},
    {"Porta", "select count(*) from tContadorGenerico where NomeCont = 'Porta'",
     "update tContadorGenerico  set Valor=%d where NomeCont='Porta'",
     "insert into tContadorGenerico (NomeCont, Valor) values ('Porta', %d)"},
};

void PublicaIdentidade(CSQL& central, const std::string& workdir) {
  const std::string ini = Arquivo(workdir, kIniBMorvanta);
  const int32_t id_base = profile::ReadInt(ini, "CCom", "IdBase", 0);
  // Quotes are doubled because the value ends up inside '...' in the statement; at most 20
  // characters are read.
  const std::string ip = DobraAspasSql(profile::ReadText(ini, "BootLoader", "IP", "0.0.0.0", 20));
  // The cast wraps values outside 0..65535: 70000 becomes 4464 and -1 becomes 65535.
  const int porta_avancada = static_cast<uint16_t>(profile::ReadInt(ini, "BootLoader", "Porta", 0));
  const int porta = static_cast<uint16_t>(profile::ReadInt(ini, "iCom", "Port", 6000));
  Publica(central, kContadoresIdentidade[0], id_base);
  Publica(central, kContadoresIdentidade[1], ip.c_str());
  Publica(central, kContadoresIdentidade[2], porta_avancada);
  Publica(central, kContadoresIdentidade[3], porta);
}

void RegisterInicioStatements(StatementCorpus& c) {
  c.Add({"CBMorvantaApp.TruncaSegmentados", kSqlTruncaSegmentados, kDbBase, SqlUso::Cmd});
  // The samples fit the four specifiers of kSqlAvancaNroSeq, and '4' is the last digit of 1234.
  c.Add({"CBMorvantaApp.AvancaNroSeq", kSqlAvancaNroSeq, kDbBase, SqlUso::Cmd, {1234, 1, '4', 1234}});
  c.Add({"CBMorvantaApp.LeEventoInvalido", kSqlLeEventoInvalido, kDbBase, SqlUso::Consulta, {1, 1234}, {},
         NumeroDeCampos<EventoInvalido>});
  c.Add({"CBMorvantaApp.ViewEventoInvalido", kSqlViewEventoInvalido, kDbBase, SqlUso::Cmd});
  for (const ContadorIdentidade& k : kContadoresIdentidade) {
    // IPExterno is the only text counter, so it alone receives a string sample; the others receive
    // 6000.
    const bool texto = std::string(k.nome) == "IPExterno";
    const SqlArg valor = texto ? SqlArg("10.0.0.1") : SqlArg(6000);
    c.Add({k.nome, k.conta, kDbQuintaro, SqlUso::RetLong});
    c.Add({k.nome, k.atualiza, kDbQuintaro, SqlUso::Cmd, {valor}});
    c.Add({k.nome, k.insere, kDbQuintaro, SqlUso::Cmd, {valor}});
  }
}
