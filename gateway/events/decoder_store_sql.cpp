/*
 * Implements the decoder store with printf-style statements run on one CSQL connection: a lookup
 * of the pending operation, and delete, insert and select statements on the waiting first part of
 * a segmented text. Texts have their quotes doubled before they are formatted into literals, and
 * reads come back through a record of two character columns. The same templates are registered,
 * with sample values, in the statement corpus.
 */
#include "gateway/events/decoder_store_sql.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "gateway/events/raster_comum.h"

namespace {

std::string Sql(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The length is measured on a copy of the argument list because the first vsnprintf consumes it;
// the string then gets exactly that length, and the extra byte in the size lets vsnprintf put its
// terminating zero in the string's own. A negative length gives an empty text.
std::string Sql(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
  va_end(args);
  return out;
}

// A stored part: the text (which may hold any byte but zero) and its hash.
struct LinhaEvtMacro {
  char msg[CSqlDecoderStore::kTamMsg];
  char hash[16];
  static constexpr auto kCamposSql = CamposSql(&LinhaEvtMacro::msg, &LinhaEvtMacro::hash);
};

}  // namespace

long CSqlDecoderStore::OperacaoRemotaPendente(long veiculo) {
  return sql_.ExecSqlRetLong(Sql(kSqlOperacaoPendente, veiculo));
}

void CSqlDecoderStore::GuardaPrimeiraParte(TextoSegmentado tipo, long veiculo, std::string_view msg,
                                           std::string_view hash) {
  // Deleting first keeps at most one waiting part per vehicle.
  ApagaPrimeiraParte(veiculo);
  // The texts come from the unit: their quotes are doubled inside the literals.
  const std::string texto = DobraAspas(msg);
  if (tipo == TextoSegmentado::Macro) {
    sql_.ExecSqlCmd(Sql(kSqlGuardaMacro, veiculo, texto.c_str(), DobraAspas(hash).c_str()));
  } else {
    // Free and binary texts ignore `hash`: the statement stores a fixed value.
    sql_.ExecSqlCmd(Sql(kSqlGuardaLivre, veiculo, texto.c_str()));
  }
}

bool CSqlDecoderStore::LePrimeiraParte(TextoSegmentado tipo, long veiculo, ParteGuardada* parte) {
  // The record is large: it lives on the heap, not on the reader thread's stack.
  auto consulta = std::make_unique<CSQLConsulta<LinhaEvtMacro>>();
  if (!consulta->Abre(sql_, Sql(tipo == TextoSegmentado::Macro ? kSqlLeMacro : kSqlLeLivre, veiculo))) return false;
  // Only the first row is read; no row means no waiting part.
  if (!consulta->Proxima()) return false;
  parte->msg = consulta->Registro().msg;
  parte->hash = consulta->Registro().hash;
  return true;
}

void CSqlDecoderStore::ApagaPrimeiraParte(long veiculo) { sql_.ExecSqlCmd(Sql(kSqlApagaEvtMacro, veiculo)); }

void RegisterEventDecoderStatements(StatementCorpus& c) {
  c.Add({"CRasterEvt2.ConfOperRemota", kSqlOperacaoPendente, kDbBase, SqlUso::RetLong, {123456}});
  c.Add({"CRasterEvt2.ApagaEvtMacro", kSqlApagaEvtMacro, kDbBase, SqlUso::Cmd, {123456}});
  c.Add({"CRasterEvt2.GuardaMacro", kSqlGuardaMacro, kDbBase, SqlUso::Cmd, {123456, "D''Avila ^ #", "  ABCDEF"}});
  c.Add({"CRasterEvt2.GuardaLivre", kSqlGuardaLivre, kDbBase, SqlUso::Cmd, {123456, "texto ''livre''"}});
  c.Add({"CRasterEvt2.LeMacro", kSqlLeMacro, kDbBase, SqlUso::Consulta, {123456}, {},
         NumeroDeCampos<LinhaEvtMacro>});
  c.Add({"CRasterEvt2.LeLivre", kSqlLeLivre, kDbBase, SqlUso::Consulta, {123456}, {},
         NumeroDeCampos<LinhaEvtMacro>});
}
