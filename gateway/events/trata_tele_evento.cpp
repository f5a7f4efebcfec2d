/*
 * Handles one kind-0x72 message from start to finish. It checks the length, and for a satellite
 * message it rewrites a private copy of the hybrid report and sets the binary length the parser
 * will read. It then parses the message, records a vehicle unknown to both the matrix and
 * tVeiculoDesconhecido, and has the decoders build the post. The post goes to every listed ModCom
 * except ccro, or to ModCom01 alone for a vehicle outside the matrix. Last, it releases queue-3
 * commands and deletes pending remote operations. copia_ is the only state kept between calls.
 */
#include "gateway/events/trata_tele_evento.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>

#include "common/log.h"
#include "common/sql/csql.h"
#include "common/sql/statement_corpus.h"
#include "gateway/events/controller_message.h"
#include "gateway/events/envia_dados_mr.h"
#include "gateway/events/tele_evento.h"
#include "gateway/registry/registro.h"

namespace {
constexpr const char* kClasse = "CLeEvtControlador";
}  // namespace

// armazem_ is declared above segunda_, so it is built before segunda_ receives its address;
// reordering those members would hand segunda_ an unbuilt store.
CTrataTeleEvento::CTrataTeleEvento(AmbienteLeitor& ambiente)
    : ambiente_(ambiente),
      armazem_(ambiente.base),
      primeira_(ambiente.workdir),
      segunda_(&armazem_, ambiente.workdir),
      hibrido_(ambiente.registro.matriz, ambiente.id_base, ambiente.tolerancia_les) {}

CTrataTeleEvento::~CTrataTeleEvento() = default;

void CTrataTeleEvento::InsereEvento(const char* modcom, const char* post) {
  // A null module or post becomes an empty text, so the log and the writer always get a valid
  // string.
  if (modcom == nullptr) modcom = "";
  if (post == nullptr) post = "";
  // The module number of the text, for the log only.
  long numero = 0;
  // "ModCom07" logs 7; a text without the prefix logs 0.
  if (std::strncmp(modcom, "ModCom", 6) == 0) numero = std::strtol(modcom + 6, nullptr, 10);
  Log().Grava(3, "[%s] [%s] %s ModCom=%ld", kClasse, "InsereEvento", "INICIO", numero);
  Log().Grava(5, "[%s] [%s] Tamanho=%d Post=%s", "BMorvanta", "InsereEvento", static_cast<int>(std::strlen(post)),
              post);
  ambiente_.escritor.InsereEventoControle(modcom, post);
  Log().Grava(3, "[%s] [%s] %s", kClasse, "InsereEvento", "FINAL");
}

void CTrataTeleEvento::GeraTeleEvento(const uint8_t* mensagem, size_t tamanho) {
  Log().Grava(3, "[CLeEvtControlador][GeraTeleEvento] Inicio.");
  // The header reads below (offsets 10, 15, 16) need the message at least up to the binary offset.
  if (mensagem == nullptr || tamanho < kOffsetBinario) {
    Log().Grava(1, "[CLeEvtControlador][GeraTeleEvento] Mensagem curta Tamanho=%d ignorada.",
                static_cast<int>(tamanho));
    return;
  }
  const int meio = mensagem[10];
  const int operadora = mensagem[15] | mensagem[16] << 8;
  // The model is little-endian and is read only when both bytes are present. Bytes 0xC6, 0x01 give
  // 0x01C6 = 454.
  const int modelo = tamanho >= kOffsetModelo + 2 ? mensagem[kOffsetModelo] | mensagem[kOffsetModelo + 1] << 8 : 0;
  Log().Grava(5, "[CLeEvtControlador][GeraTeleEvento] meio=%d operadora=%d modelo=%d.", meio, operadora, modelo);

  ChamadaTeleEvento satelite;
  const uint8_t* dados = mensagem;
  if (meio == kMeioSatelite) {
    // The rewrite works on the reader's message in place; this handler keeps its own copy.
    copia_.assign(mensagem, mensagem + tamanho);
    DadosHibrido h;
    int resultado = -1;
    try {
      // A throw from the rewrite drops the event with no post, like a -1 result.
      resultado = AjustaRasterHibrido(copia_.data(), copia_.size(), h);
    } catch (const std::exception&) {
      Log().Grava(1, "[CLeEvtControlador][GeraTeleEvento] TeleEvento com problemas... ignorado.");
      return;
    }
    Log().Grava(5, "[CLeEvtControlador][GeraTeleEvento] MessageID=%s DataHoraLES=%s EventoDuplicado=%d.",
                h.message_id.c_str(), h.data_hora_les.c_str(), h.duplicado);
    if (resultado == -1) {
      Log().Grava(5, "[CLeEvtControlador][GeraTeleEvento] TeleEvento ignorado.");
      return;
    }
    // The unit binary is now the whole rewritten report.
    copia_[17] = static_cast<uint8_t>(kTamanhoHibrido);
    copia_[18] = static_cast<uint8_t>(kTamanhoHibrido >> 8);
    dados = copia_.data();
    PoeDadosHibrido(h, satelite);
  }

  MensagemTeleEvento m;
  // Fails when `tamanho` is below the binary length announced at 17-18, as the log line reports.
  if (!LeMensagemTeleEvento(std::span<const uint8_t>(dados, tamanho), &m)) {
    Log().Grava(1, "[CLeEvtControlador][GeraTeleEvento] Tamanho=%d menor que o binario anunciado (%d) ignorado.",
                static_cast<int>(tamanho), dados[17] | dados[18] << 8);
    return;
  }
  Log().Grava(5, "[CLeEvtControlador][GeraTeleEvento] operadora=%d modelo=%d.", m.operadora, m.modelo);

  CMatrizVeiculos& matriz = ambiente_.registro.matriz;
  int copia = 0;
  const bool conhecido = matriz.BuscaVeiculo(m.veiculo, &copia) >= 0;
  // The count comes first, so each unknown vehicle is inserted only once. The synchronism handler
  // records none.
  if (!conhecido && !ambiente_.sincronismo) {
    char sql[128];
    std::snprintf(sql, sizeof sql, kSqlContaVeiculoDesconhecido, m.veiculo);
    if (ambiente_.base.ExecSqlRetLong(sql) < 1) {
      std::snprintf(sql, sizeof sql, kSqlInsereVeiculoDesconhecido, m.veiculo);
      ambiente_.base.ExecSqlCmd(sql);
    }
  }

  PostTeleEvento r;
  try {
    // A vehicle missing from the matrix is decoded as vehicle 0. The synchronism reader uses its
    // own second-generation minimum.
    r = DecodificaTeleEvento(m, conhecido ? m.veiculo : 0, satelite,
                             ambiente_.sincronismo ? kMinimoSegundaGeracaoSinc : kMinimoSegundaGeracao, primeira_,
                             segunda_);
  } catch (const std::exception&) {
    Log().Grava(1, "[CLeEvtControlador][GeraTeleEvento] Evento Invalido");
    // A throwing decoder counts as no post, so the null check below ends the call.
    r = PostTeleEvento{};
  }
  if (r.post == nullptr) {
    Log().Grava(5, "[CLeEvtControlador][GeraTeleEvento] lpszRaster==NULL");
    return;
  }

  try {
    const std::string post = r.post;
    const int32_t codigo = static_cast<int32_t>(r.codigo_evento);
    Log().Grava(5, "[CLeEvtControlador][GeraTeleEvento] veiculo=%d", m.veiculo);
    // The search and the reads that follow it stay on one copy of the matrix; what is
    // needed is taken out before any statement runs.
    int pos = -1;
    int rastreador = 0;
    char modcoms[CVeiculo::kTamModCom] = {};
    {
      CMatrizVeiculos::Consulta consulta(matriz);
      pos = consulta.BuscaVeiculo(m.veiculo);
      copia = consulta.Matriz();
      if (pos >= 0) {
        consulta.LeModCom(pos, modcoms);
        rastreador = consulta.LeRastreador(pos);
      }
    }
    Log().Grava(5, "[CLeEvtControlador][GeraTeleEvento] veiculo=%d, matriz=%d, pos=%d", m.veiculo, copia, pos);
    if (pos < 0) {
      // Without a matrix position there is no ModCom list for the vehicle, so only ModCom01 gets
      // the post.
      ambiente_.escritor.InsereEventosVeic("ModCom01", m.veiculo, 0, post, codigo);
    } else {
      Log().Grava(5, "[CLeEvtControlador][GeraTeleEvento] ModCom=[%s] Rastreador=%d", modcoms, rastreador);
      const ListaModCom lista = ambiente_.registro.modcom.Lista();
      // The loop is bounded by both the count and kMax, so a larger count never reads past the
      // array.
      for (int i = 0; i < lista.quantidade && i < ListaModCom::kMax; ++i) {
        if (lista.modcom[i] == lista.ccro) continue;
        char modcom[24];
        // "%2.2d" pads to two digits: module 3 gives "ModCom03".
        std::snprintf(modcom, sizeof modcom, "ModCom%2.2d", lista.modcom[i]);
        ambiente_.escritor.InsereEventosVeic(modcom, m.veiculo, 0, post, codigo);
      }
      // For a model-454 vehicle, commands parked in queue 3 go back to queue 0.
      if (rastreador == kRastreadorFila3) {
        char sql[128];
        std::snprintf(sql, sizeof sql, kSqlLiberaFila3, m.veiculo);
        ambiente_.base.ExecSqlCmd(sql);
      }
    }
    // The delete runs whether or not the vehicle is in the matrix.
    if (r.operacao_remota != 0) {
      char sql[128];
      std::snprintf(sql, sizeof sql, kSqlApagaComandoPralto, static_cast<long>(m.veiculo));
      ambiente_.base.ExecSqlCmd(sql);
    }
  } catch (const std::exception&) {
    // A failing statement throws and is only logged here; the end line below is still written.
    Log().Grava(5, "[CLeEvtControlador][GeraTeleEvento] Erro Gerando TeleEvento.");
  }
  Log().Grava(5, "[CLeEvtControlador][GeraTeleEvento] Fim.");
}

// Each template is registered with one sample argument; the last is a long to match its %ld.
void RegisterTeleEventStatements(StatementCorpus& corpus) {
  corpus.Add({"CLeEvtControlador.ContaVeiculoDesconhecido", kSqlContaVeiculoDesconhecido, kDbBase, SqlUso::RetLong,
              {123456}});
  corpus.Add({"CLeEvtControlador.InsereVeiculoDesconhecido", kSqlInsereVeiculoDesconhecido, kDbBase, SqlUso::Cmd,
              {123456}});
  corpus.Add({"CLeEvtControlador.LiberaFila3", kSqlLiberaFila3, kDbBase, SqlUso::Cmd, {123456}});
  corpus.Add({"CLeEvtControlador.ApagaComandoPralto", kSqlApagaComandoPralto, kDbBase, SqlUso::Cmd, {123456L}});
}
