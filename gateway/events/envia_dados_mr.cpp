/*
 * Writes event posts to the databases in two ways. Vehicle events go into two batches, central and
 * replication: each batch text starts with a head formatted with the base table identifier, gains
 * one triple per event and is padded with empty triples up to kEventosPorBatch before it runs. A
 * batch runs when full or too long, or when calls come too far apart, grouping is off or a code
 * filter is set; EnviaPendentes runs what still waits. Single posts go one per statement with
 * bound parameters. Failures are logged, never returned.
 */
#include "gateway/events/envia_dados_mr.h"

#include <cctype>
#include <charconv>
#include <exception>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/log.h"
#include "common/profile.h"
#include "common/sql/csql.h"
#include "common/sql/embedded_tables.h"
#include "common/sql/statement_corpus.h"
#include "gateway/registry/registry_sql.h"

namespace {

constexpr const char* kClasse = "CEnviaDadosMR";
constexpr const char* kOpVeic = "InsereEventoVeic";
constexpr const char* kOpBase = "InsereEventoControleBase";

// The event codes InsereEventosMR 1 and 2 let through to the central batch.
constexpr int32_t kCodigo154 = 154000;
constexpr int32_t kCodigo145 = 145000;

// The module number of "ModCom<n>" (blanks and a sign allowed before the digits, as a
// "%d" conversion reads them); 0 when the text does not read or the number does not
// fit in 32 bits.
int32_t NumeroDoModulo(std::string_view modcom) {
  constexpr std::string_view kPrefixo = "ModCom";
  if (!modcom.starts_with(kPrefixo)) return 0;
  std::string_view resto = modcom.substr(kPrefixo.size());
  while (!resto.empty() && std::isspace(static_cast<unsigned char>(resto.front()))) resto.remove_prefix(1);
  // from_chars rejects a leading '+', unlike "%d", so it is dropped here; it stops at the first
  // non-digit, so "ModCom07x" gives 7, and a value beyond 32 bits reports out of range and gives
  // 0.
  if (resto.starts_with('+')) resto.remove_prefix(1);
  int32_t numero = 0;
  const auto [fim, erro] = std::from_chars(resto.data(), resto.data() + resto.size(), numero);
  (void)fim;
  return erro == std::errc() ? numero : 0;
}

// What distinguishes InsereEventoControleMR from InsereEvento: the table and the names
// their log lines carry.
struct Tabela {
  const char* operacao;        // "[%s] [%s] ..." lines
  const char* sql;             // the insert, with the table suffix
  const char* prefixo_falha;   // "Erro create" / "Erro prerare" lines
  const char* prefixo;         // "depois do prerare" / "ModCom=" lines
};

constexpr Tabela kTabelaControle{"InsereEventoControleMR", kSqlInsereEvtPostCtrl,
                                 "[CEnviaDadosMR][InsereEventoControleMR]",
                                 "[CEnviaDadosMR][InsereEventoControleMR]"};
constexpr Tabela kTabelaPost{"InsereEvento", kSqlInsereEvtPost, "[CEnviaDadosMR][InsereEventoMR]",
                             "[CEnviaDadosMR][InsereEvento]"};

}  // namespace

// Each batch gets its head, its empty triple and its error line, then holds just the formatted
// head. The replication switch comes from the profile file in `workdir` (the bare file name when
// empty), 0 when absent; setting the last call to now lets the first call count as recent.
CEnviaDadosMR::CEnviaDadosMR(CSQL* central, CSQL* replicacao, const ChavesEnviaDados& chaves,
                             const std::string& workdir)
    : central_(central), replicacao_(replicacao), chaves_(chaves) {
  central_batch_ = {kSqlInsere20EvtMR, kSqlTriploEvtMRVazio, "[CEnviaDadosMR][InsereEventosVeic] ERRO", {}, 0};
  replicacao_batch_ = {kSqlInsere20EvtRepli, kSqlTriploEvtRepliVazio,
                       "[CEnviaDadosMR][InsereEventosVeic] ERRO inserindo evento replicador", {}, 0};
  Reinicia(central_batch_);
  Reinicia(replicacao_batch_);
  const std::string ini = workdir.empty() ? std::string(kIniBMorvanta) : workdir + "/" + kIniBMorvanta;
  servidor_replicacao_ = static_cast<int16_t>(profile::ReadInt(ini, "Config", "ServidorReplicacao", 0));
  ultima_chamada_ = TickCount();
}

CEnviaDadosMR::~CEnviaDadosMR() = default;

void CEnviaDadosMR::DefineConexoes(CSQL* central, CSQL* replicacao) {
  central_ = central;
  replicacao_ = replicacao;
}

// ---- Batches --------------------------------------------------------------------------

size_t CEnviaDadosMR::InsereEventosVeic(std::string_view modcom, int32_t veiculo, int32_t /*ignorado*/,
                                        std::string_view post, int32_t codigo) {
  Log().Grava(3, "[%s] [%s] %s", kClasse, kOpVeic, "INICIO");
  const uint32_t agora = TickCount();
  // Unsigned difference: right across the wrap of the tick count.
  const bool recente = agora - ultima_chamada_ < kIntervaloBatchMs;
  const bool agrupa = chaves_.insere20_evt == 1;

  try {
    // An event may wait only when at least one slot stays free after it, the previous call was
    // within kIntervaloBatchMs, grouping is on and no code filter is set. So the count stays below
    // kEventosPorBatch between calls, and the else branch is reached only with a filter set, when
    // every earlier event has already run: the reset there drops nothing that waits.
    const bool mantem = central_batch_.eventos < kEventosPorBatch - 1 && recente && agrupa &&
                        chaves_.insere_eventos_mr == 0;
    if (mantem || PassaFiltroMR(codigo)) {
      Insere(central_batch_, central_,
             FormataSqlRegistro(kSqlTriploEvtMR, DobraAspasSql(modcom).c_str(), DobraAspasSql(post).c_str(),
                                static_cast<long>(codigo)),
             mantem);
    } else {
      Reinicia(central_batch_);
    }
  } catch (const std::exception&) {
    Log().Grava(1, "%s", central_batch_.msg_erro);
    Reinicia(central_batch_);
  }

  // Replication takes only ModCom01 posts, with no code filter, and its triple carries the vehicle
  // instead of the module.
  if (servidor_replicacao_ != 0 && modcom.starts_with("ModCom01")) {
    try {
      const bool mantem = replicacao_batch_.eventos < kEventosPorBatch - 1 && recente && agrupa;
      Insere(replicacao_batch_, replicacao_,
             FormataSqlRegistro(kSqlTriploEvtRepli, DobraAspasSql(post).c_str(), static_cast<long>(veiculo),
                                static_cast<int>(codigo)),
             mantem);
    } catch (const std::exception&) {
      Log().Grava(1, "%s", replicacao_batch_.msg_erro);
      Reinicia(replicacao_batch_);
    }
  }

  // The interval runs from the end of the previous call, not from the batch's start, so a steady
  // stream of close calls keeps grouping.
  ultima_chamada_ = TickCount();
  Log().Grava(3, "[%s] [%s] %s", kClasse, kOpVeic, "FINAL");
  // The central batch's text length after this event: just the head's length when the batch has
  // just run.
  return central_batch_.texto.size();
}

void CEnviaDadosMR::EnviaPendentes() {
  try {
    // Each batch is flushed in its own try, so a failure on the central one still lets the
    // replication one run.
    if (central_batch_.eventos > 0) Executa(central_batch_, central_);
  } catch (const std::exception&) {
    Log().Grava(1, "%s", central_batch_.msg_erro);
    Reinicia(central_batch_);
  }
  try {
    if (replicacao_batch_.eventos > 0) Executa(replicacao_batch_, replicacao_);
  } catch (const std::exception&) {
    Log().Grava(1, "%s", replicacao_batch_.msg_erro);
    Reinicia(replicacao_batch_);
  }
}

bool CEnviaDadosMR::PassaFiltroMR(int32_t codigo) const {
  // 0 passes every code, 1 only 154000, 2 both 154000 and 145000; any other setting rejects all,
  // so no central event is written.
  switch (chaves_.insere_eventos_mr) {
    case 0:
      return true;
    case 1:
      return codigo == kCodigo154;
    case 2:
      return codigo == kCodigo154 || codigo == kCodigo145;
    default:
      return false;
  }
}

void CEnviaDadosMR::Insere(Batch& b, CSQL* csql, const std::string& triplo, bool mantem) {
  // When the triple does not fit, the waiting events run first; if it still does not fit an empty
  // batch it is added anyway and the batch runs at once, longer than kTamBatch.
  if (!Cabe(b, triplo.size())) {
    // The waiting events go first; an event too long even for an empty batch goes
    // alone, whole.
    if (b.eventos > 0) Executa(b, csql);
    if (!Cabe(b, triplo.size())) mantem = false;
  }
  b.texto += triplo;
  ++b.eventos;
  if (!mantem) Executa(b, csql);
}

bool CEnviaDadosMR::Cabe(const Batch& b, size_t tam_triplo) const {
  // Reserves room for the empty triples Executa appends after this event. E.g. with 3 events
  // waiting, a 300-byte text, a 100-byte triple and a 20-byte empty triple, the test is 300 + 100
  // + (kEventosPorBatch - 4) * 20 < kTamBatch, strictly.
  const size_t vazios = static_cast<size_t>(kEventosPorBatch - b.eventos - 1);
  return b.texto.size() + tam_triplo + vazios * std::char_traits<char>::length(b.vazio) < kTamBatch;
}

void CEnviaDadosMR::Executa(Batch& b, CSQL* csql) {
  // Pads to exactly kEventosPorBatch triples. The batch is reset whether or not the command
  // succeeds, so the events of a failed batch are dropped after the log line.
  for (int i = b.eventos; i < kEventosPorBatch; ++i) b.texto += b.vazio;
  if (csql == nullptr || !csql->ExecSqlCmd(b.texto)) Log().Grava(1, "%s", b.msg_erro);
  Reinicia(b);
}

void CEnviaDadosMR::Reinicia(Batch& b) {
  // Every reset formats the head with the base table identifier and clears the count.
  b.texto = FormataSqlRegistro(b.cabeca, chaves_.id_base_tabela_tbase);
  b.eventos = 0;
}

// ---- Single posts ---------------------------------------------------------------------

bool CEnviaDadosMR::InsereEventoControle(std::string_view modcom, std::string_view post) {
  // With a central connection the post goes through InsereEventoControleMR, otherwise through
  // InsereEventoControleBase on the replication connection.
  if (central_ != nullptr) return InsereEventoControleMR(modcom, post);
  return InsereEventoControleBase(modcom, post);
}

bool CEnviaDadosMR::InsereEventoControleMR(std::string_view modcom, std::string_view post) {
  // Always reports success: failures only reach the log.
  InsereNaTabela(true, modcom, post);
  return true;
}

bool CEnviaDadosMR::InsereEvento(std::string_view modcom, std::string_view post) {
  InsereNaTabela(false, modcom, post);
  return true;
}

void CEnviaDadosMR::InsereNaTabela(bool controle, std::string_view modcom, std::string_view post) {
  const Tabela& t = controle ? kTabelaControle : kTabelaPost;
  Log().Grava(3, "[%s] [%s] %s ModCom=%.*s", kClasse, t.operacao, "INICIO", static_cast<int>(modcom.size()),
              modcom.data());
  Log().Grava(5, "[%s] [%s] Tamanho=%d Post=%.*s", kClasse, t.operacao, static_cast<int>(post.size()),
              static_cast<int>(post.size()), post.data());
  try {
    // The suffix becomes part of the table name: only "ModCom" and two digits make one.
    const std::string sufixo = PostTableSuffix(modcom, CurrentClock().NowMs());
    if (sufixo.empty()) {
      Log().Grava(1, "[%s] [%s] ModCom invalido=%.*s", kClasse, t.operacao, static_cast<int>(modcom.size()),
                  modcom.data());
    } else if (central_ == nullptr) {
      Log().Grava(5, "[%s] [%s] %s", kClasse, t.operacao, "ERRO");
    } else {
      // The base table identifier, the module and the post are bound as parameters, not formatted
      // into the text, so the post needs no quote doubling here.
      const ResultadoTextoLongo r =
          ExecSqlTextoLongo(*central_, FormataSqlRegistro(t.sql, sufixo.c_str()),
                            {SqlParam::Int(chaves_.id_base_tabela_tbase), SqlParam::Str(modcom),
                             SqlParam::LongStr(post)});
      if (r == ResultadoTextoLongo::ErroCreate) {
        Log().Grava(5, "%s Erro create", t.prefixo_falha);
      } else if (r == ResultadoTextoLongo::ErroPrepare) {
        Log().Grava(5, "%s Erro prerare", t.prefixo_falha);
      } else {
        // These lines follow any outcome past prepare, an execution failure included, which then
        // adds ERRO.
        Log().Grava(5, "%s depois do prerare", t.prefixo);
        Log().Grava(5, "%s ModCom=%.*s", t.prefixo, static_cast<int>(modcom.size()), modcom.data());
        if (r == ResultadoTextoLongo::ErroExecucao) Log().Grava(5, "[%s] [%s] %s", kClasse, t.operacao, "ERRO");
      }
    }
  } catch (const std::exception&) {
    Log().Grava(5, "[%s] [%s] %s", kClasse, t.operacao, "ERRO");
  }
  Log().Grava(3, "[%s] [%s] %s", kClasse, t.operacao, "FINAL");
}

bool CEnviaDadosMR::InsereEventoControleBase(std::string_view modcom, std::string_view post) {
  Log().Grava(3, "[%s] [%s] %s ModCom=%.*s", kClasse, kOpBase, "INICIO", static_cast<int>(modcom.size()),
              modcom.data());
  Log().Grava(5, "[%s] [%s] Tamanho=%d Post=%.*s", kClasse, kOpBase, static_cast<int>(post.size()),
              static_cast<int>(post.size()), post.data());
  try {
    // A missing replication connection is logged like a failed insert; a module text that does not
    // read is stored as module 0.
    if (replicacao_ == nullptr ||
        ExecSqlTextoLongo(*replicacao_, kSqlInsereTPostEvento,
                          {SqlParam::Int(chaves_.id_base_tabela_tbase), SqlParam::Int(NumeroDoModulo(modcom)),
                           SqlParam::LongStr(post)}) != ResultadoTextoLongo::Ok) {
      Log().Grava(1, "[%s] [%s] %s", kClasse, kOpBase, "ERRO");
    }
  } catch (const std::exception&) {
    Log().Grava(1, "[%s] [%s] %s", kClasse, kOpBase, "ERRO");
  }
  Log().Grava(5, "[%s] [%s] %s", kClasse, kOpBase, "FIM");
  return true;
}

bool CEnviaDadosMR::SendData(std::string_view modcom, const std::string& post) {
  Log().Grava(3, "[CEnviaDadosMR][SendData] INICIO");
  // Without a central connection nothing is sent, yet true is still returned.
  if (central_ != nullptr) {
    Log().Grava(5, "[CEnviaDadosMR][SendData] Envia pelo BD");
    InsereEventoControleMR(modcom, post);
    Log().Grava(5, "[CEnviaDadosMR][SendData] Enviou pelo BD");
  }
  Log().Grava(5, "[CEnviaDadosMR][SendData] FIM");
  return true;
}

// ---- Statement corpus -----------------------------------------------------------------

void RegisterWriterStatements(StatementCorpus& c) {
  // The batches as the writer sends them: the head, one event and nineteen empty triples.
  static const std::string mr = [] {
    // Static, so the c_str() pointers handed to the corpus stay valid after this function returns.
    std::string s = std::string(kSqlInsere20EvtMR) + kSqlTriploEvtMR;
    for (int i = 1; i < CEnviaDadosMR::kEventosPorBatch; ++i) s += kSqlTriploEvtMRVazio;
    return s;
  }();
  static const std::string repli = [] {
    std::string s = std::string(kSqlInsere20EvtRepli) + kSqlTriploEvtRepli;
    for (int i = 1; i < CEnviaDadosMR::kEventosPorBatch; ++i) s += kSqlTriploEvtRepliVazio;
    return s;
  }();
  // The batch samples hold the quote already doubled, as DobraAspasSql leaves it before
  // formatting; the long-text samples below hold it single, as a bound parameter takes it.
  const std::string post = "#5,2,9A#26,7,D''Avila";
  c.Add({"CEnviaDadosMR.InsereEventosVeic", mr.c_str(), kDbBase, SqlUso::Cmd, {600, "ModCom01", post, 154000}});
  c.Add({"CEnviaDadosMR.InsereEventosVeicReplicador", repli.c_str(), kDbBase, SqlUso::Cmd,
         {600, post, 123456, 154000}});
  const std::vector<SqlParam> valores = {SqlParam::Int(600), SqlParam::Str("ModCom03"),
                                         SqlParam::LongStr("#5,2,9A#26,7,D'Avila")};
  c.Add({"CEnviaDadosMR.InsereEventoControleMR", kSqlInsereEvtPostCtrl, kDbBase, SqlUso::TextoLongo, {"03_02"},
         valores});
  c.Add({"CEnviaDadosMR.InsereEvento", kSqlInsereEvtPost, kDbBase, SqlUso::TextoLongo, {"01"}, valores});
  c.Add({"CEnviaDadosMR.InsereEventoControleBase", kSqlInsereTPostEvento, kDbBase, SqlUso::TextoLongo, {},
         {SqlParam::Int(600), SqlParam::Int(1), SqlParam::LongStr("#5,2,9A")}});
}
