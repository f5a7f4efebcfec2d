/*
 * Controller event readers. In each pass a reader opens a cursor over the rows of the half-day
 * table that lie above its tNroSeq mark, turns each row's hexadecimal text into bytes in a working
 * buffer, removes the link escapes and hands the message to a handler chosen by its kind byte.
 * CLeitorControlador holds what both readers share: the buffer, the cursor, the handlers and the
 * event writer. CLeEvtControlador adds the digit partition, the mark and the ARQSEQ.ini crash
 * marks. RodaLeitor is the thread loop: it owns the connections, waits for the processing gate
 * before each pass and flushes the writer before the connections close.
 */
#include "gateway/events/le_evt_controlador.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/log.h"
#include "common/process_context.h"
#include "common/profile.h"
#include "common/sql/estatistica.h"
#include "common/sql/statement_corpus.h"
#include "gateway/events/codec_primitives.h"
#include "gateway/events/controller_message.h"
#include "gateway/events/falha_injetada.h"
#include "gateway/events/raster_comum.h"
#include "gateway/events/sinc_evt_controlador.h"

namespace {

constexpr const char* kConfig = "Config";
constexpr const char* kFmtMetodo = "[%s] [%s] %s";

// Digit lists by reader count (rows) and order number (columns).
constexpr const char* kParticoes[kMaxParticoes][kMaxParticoes] = {
    {kTodosDigitos, nullptr, nullptr, nullptr, nullptr},
    {"1,2,3,4,5", "6,7,8,9,0", nullptr, nullptr, nullptr},
    {"1,2,3", "4,5,6", "7,8,9,0", nullptr, nullptr},
    {"1,2,3", "4,5,6", "7,8", "9,0", nullptr},
    {"1,2", "3,4", "5,6", "7,8", "9,0"},
};

// Link alerts: kind, log line, alert code.
struct AlertaEnlace {
  uint8_t tipo;
  const char* texto;
  int codigo;
};
// Kinds 0x83 to 0x87 are not cases of Despacha's switch. Despacha falls back to this table, logs
// the text at level 1 and raises the matching satellite alert.
constexpr AlertaEnlace kAlertas[] = {
    {0x83, "Problemas de comunicacao Tolvenic: conexao", kAlertaTolvenicConexao},
    {0x84, "Problemas de comunicacao Tolvenic: Login", kAlertaTolvenicLogin},
    {0x85, "Problemas de comunicacao Skywave: conexao", kAlertaSkywaveConexao},
    {0x86, "Problemas de comunicacao Skywave: Autentiticao", kAlertaSkywaveAutenticacao},
    {0x87, "Problemas de comunicacao Iridium: conexao", kAlertaIridiumConexao},
};

// Room of the DataHoraLES text at offset 21 of a confirmation.
constexpr size_t kOffsetDataHoraLes = 21;
constexpr size_t kTamDataHoraLes = 14;
// MessageID of a message confirmation, read as an unsigned 32-bit number at byte 39.
constexpr size_t kOffsetMessageId = 39;

constexpr uint32_t kIntervaloLeitorMs = 500;
// EsperaPortao waits in 500 ms steps, so it makes at most 120 waits before giving up.
constexpr uint32_t kEsperaPortaoMs = 60000;
constexpr uint32_t kPassoEsperaMs = 500;
constexpr uint32_t kPausa15hMs = 15000;
// The 101 bytes of room passed to ReadText cut a server name at 100 characters.
constexpr size_t kTamServidor = 101;  // 100 characters

}  // namespace

// ---- Partitions and half-days ----------------------------------------------------------

const char* ListaDigitos(int32_t leitores, int ordem) {
  // Clamping picks the row of the table: 7 readers use row 5 and 0 readers use row 1.
  // ListaDigitos(3, 2) gives "7,8,9,0", and ListaDigitos(3, 3) gives nullptr.
  if (leitores > kMaxParticoes) leitores = kMaxParticoes;
  if (leitores < 1) leitores = 1;
  if (ordem < 0 || ordem >= leitores) return nullptr;
  return kParticoes[leitores - 1][ordem];
}

// The boundary is the local hour: 15:59:59 gives table 1, 16:00:00 gives table 2, and midnight
// returns to table 1.
int TabelaDoPeriodo(time_t agora) { return ToLocal(agora).hour >= 16 ? 2 : 1; }

std::string NoDiretorioLeitor(const std::string& workdir, const char* nome) {
  // An empty workdir leaves the bare name, resolved against the current directory; otherwise "dir"
  // and a name give "dir/name".
  return workdir.empty() ? std::string(nome) : workdir + "/" + nome;
}

// ---- Cursor ----------------------------------------------------------------------------

bool CCursorEventos::Abre(CSQL& csql, std::string_view sql) {
  // The connection is kept so that Proxima can compare its error records before and after a fetch.
  csql_ = &csql;
  return AbreComColunas(csql, sql, 3);
}

CCursorEventos::Leitura CCursorEventos::Proxima(int32_t* nr_seq, int32_t* tam, std::string* texto) {
  if (!Aberta()) return Leitura::Fim;
  // The end of the rows and a row that cannot be read both end the fetch; only the
  // second leaves error records behind.
  const size_t erros = csql_->UltimosErros().size();
  // A false Avanca alone is ambiguous. A longer error list marks a failed fetch; otherwise the
  // rows simply ended.
  if (!Avanca()) return csql_->UltimosErros().size() > erros ? Leitura::Falha : Leitura::Fim;
  // Without its NrSeq a row cannot be placed against the mark, so the cursor is closed and the
  // read counts as a failure.
  if (!Le(0, nr_seq)) {
    Fecha();
    return Leitura::Falha;
  }
  // A NULL Post has neither length nor text: it is an empty row.
  if (!Le(1, tam)) *tam = 0;
  if (!LeTexto(2, texto)) texto->clear();
  return Leitura::Linha;
}

// ---- What both readers share -----------------------------------------------------------

CLeitorControlador::CLeitorControlador(const char* classe, CSQL& base, const RecursosLeitor& recursos,
                                       bool sincronismo)
    : classe_(classe),
      base_(base),
      escritor_(base, recursos.chaves, recursos.workdir),
      ambiente_{base,
                escritor_,
                recursos.registro,
                recursos.estatistica,
                recursos.workdir,
                recursos.id_base,
                recursos.chaves.id_base_tabela_tbase,
                recursos.data_center,
                profile::ReadInt(NoDiretorioLeitor(recursos.workdir, kIniBMorvanta), kConfig, "ToleranciaLES", 5),
                sincronismo},
      tele_evento_(ambiente_),
      confirmacao_(ambiente_),
      buffer_(kTamBuffer, 0) {
  // Members are built in declaration order, so escritor_ exists before ambiente_ takes it, and
  // ambiente_ exists before both handlers take it. The reserve gives room for the VarChar(5120)
  // text the query returns, plus one character, and it is kept between rows.
  texto_.reserve(5121);
}

CLeitorControlador::~CLeitorControlador() = default;

std::string CLeitorControlador::Ini(const char* nome) const { return NoDiretorioLeitor(ambiente_.workdir, nome); }

void CLeitorControlador::IniciaPassagem() {
  // The whole buffer is zeroed once per pass. After that a message only needs the tail zeroed that
  // an earlier message dirtied, which sujo_ tracks.
  std::memset(buffer_.data(), 0, buffer_.size());
  sujo_ = 0;
}

bool CLeitorControlador::ConverteHex(std::string_view texto, int32_t tam, uint8_t* buffer, size_t* bytes) {
  size_t caracteres = static_cast<size_t>(tam);
  // Worked case: tam 5 on "0A1B2" gives caracteres 5, n 2 and the bytes 0x0A 0x1B, dropping the
  // odd fifth character. A tam larger than the text is cut to the text's length.
  if (caracteres > texto.size()) caracteres = texto.size();
  size_t n = caracteres / 2;
  if (n > kTamBuffer) n = kTamBuffer;
  for (size_t i = 0; i < n; ++i) {
    const int alto = codec::ValorHex(texto[2 * i]);
    const int baixo = codec::ValorHex(texto[2 * i + 1]);
    if (alto < 0 || baixo < 0) {
      *bytes = i;
      return false;
    }
    buffer[i] = static_cast<uint8_t>(alto << 4 | baixo);
  }
  *bytes = n;
  return true;
}

size_t CLeitorControlador::ReadNextBuffer(int32_t& nr_seq, uint8_t* buffer) {
  Log().Grava(3, kFmtMetodo, classe_, "ReadNextBuffer", "INICIO");
  size_t bytes = 0;
  try {
    int32_t id_msg = 0;
    int32_t tam = 0;
    // Every return of 0 from this method ends LerTeleEventos' pass, whatever the reason.
    switch (cursor_.Proxima(&id_msg, &tam, &texto_)) {
      case CCursorEventos::Leitura::Fim:
        falta_ = SemMensagem::FimDasLinhas;
        cursor_.Fecha();
        break;
      case CCursorEventos::Leitura::Falha:
        falta_ = SemMensagem::Falha;
        Log().Grava(1, kFmtMetodo, classe_, "ReadNextBuffer", "Erro");
        cursor_.Fecha();
        break;
      case CCursorEventos::Leitura::Linha:
        nr_seq = id_msg;
        // nr_seq is already set here, so the caller's mark moves past an empty row.
        if (tam <= 0) {
          falta_ = SemMensagem::LinhaVazia;
          break;
        }
        Log().Grava(5, "[%s] [ReadNextBuffer] (Tam=%d)", classe_, tam);
        Log().Grava(5, "[%s] [ReadNextBuffer] (NroSeq=%d)", classe_, id_msg);
        Log().Grava(5, "[%s] [ReadNextBuffer] (Post=%s)", classe_, texto_.c_str());
        const bool convertido = ConverteHex(texto_, tam, buffer, &bytes);
        // Only the reader's own buffer is tracked. This high-water mark lets Desescapa clear stale
        // bytes without zeroing the whole buffer for each message.
        if (buffer == buffer_.data() && bytes > sujo_) sujo_ = bytes;
        if (!convertido) {
          falta_ = SemMensagem::HexInvalido;
          Log().Grava(1, kFmtMetodo, classe_, "ReadNextBuffer", "Erro 3");
          // A partial conversion is discarded: returning 0 keeps the half-filled buffer from being
          // dispatched.
          bytes = 0;
        } else if (bytes == 0) {
          falta_ = SemMensagem::LinhaVazia;  // a single character makes no byte
        }
        break;
    }
  } catch (const std::exception&) {
    falta_ = SemMensagem::Falha;
    Log().Grava(1, kFmtMetodo, classe_, "ReadNextBuffer", "Erro");
    // After an exception during a fetch, the cursor is closed and the row counts as a failed read.
    cursor_.Fecha();
    bytes = 0;
  }
  Log().Grava(5, kFmtMetodo, classe_, "ReadNextBuffer", "Fim");
  return bytes;
}

size_t CLeitorControlador::Desescapa(size_t len) {
  // Example: with sujo_ 300 and util 120, bytes 120 to 299 are zeroed and sujo_ becomes 120.
  const size_t util = RemoveEscapes(buffer_.data(), len);
  if (sujo_ > util) std::memset(buffer_.data() + util, 0, sujo_ - util);
  sujo_ = util;
  return util;
}

int CLeitorControlador::AbreCursor(const char* consulta) {
  try {
    Log().Grava(5, "%s", consulta);
    // A return of 1 makes the caller skip the pass without touching any mark.
    if (!cursor_.Abre(base_, consulta)) return 1;
    Log().Grava(5, kFmtMetodo, classe_, "qrReadBuffer", "OK");
    return 0;
  } catch (const std::exception&) {
    Log().Grava(1, kFmtMetodo, classe_, "qrReadBuffer", "ERRO 2");
    base_.Desconecta();
    return 1;
  }
}

void CLeitorControlador::ConfirmacaoMensagem(const uint8_t* m) {
  const char* les = reinterpret_cast<const char*>(m + kOffsetDataHoraLes);
  // The DataHoraLES field spans 14 bytes and may have no terminating zero, so strnlen limits the
  // printed text to those bytes.
  Log().Grava(5,
              "[%s][LerTeleEventos] Confirmação de mensagem Veiculo=%d Mensagem=%d Status=%d MessageID=[%u], "
              "DataHoraLES=[%.*s]",
              classe_, LeS32(m + 6), LeS32(m + 2), m[17], LeU32(m + kOffsetMessageId),
              static_cast<int>(strnlen(les, kTamDataHoraLes)), les);
}

void CLeitorControlador::Despacha(size_t len) {
  const uint8_t* m = buffer_.data();
  // Byte 1 selects the handler; byte 0 is not examined here.
  const uint8_t tipo = m[1];
  switch (tipo) {
    case kEstadoControlador:
      Log().Grava(5, "[%s][LerTeleEventos] Estado do Controlador=%d", classe_, m[2]);
      return;
    case kConfirmacaoMensagem:
      ConfirmacaoMensagem(m);
      // A message confirmation is always logged, but it reaches the command-confirmation handler
      // only when StatusConfirma accepts its status byte 17.
      if (CTrataConfirmacao::StatusConfirma(m[17])) confirmacao_.GeraConfTeleComando(m, len);
      return;
    case kTipoTeleEvento:
      tele_evento_.GeraTeleEvento(m, len);
      // Only tele-events are counted, and only when a statistics object was supplied.
      if (ambiente_.estatistica) ambiente_.estatistica->ContaEvento();
      return;
    case kIgnorado:
      return;
    case kConfirmacaoComando:
      confirmacao_.GeraConfTeleComando(m, len);
      return;
    case kConfirmacaoDescarte:
      Log().Grava(5, "[%s][LerTeleEventos] Confirmação de descarte Veiculo=%d Mensagem=%d Status=%d", classe_,
                  LeS32(m + 6), LeS32(m + 2), m[17]);
      confirmacao_.GeraConfDescarte(m, len);
      return;
    case kCallProgress:
      Log().Grava(5, "[%s][LerTeleEventos] Call Progress Veiculo=%d Mensagem=%d Meio=%d", classe_, LeS32(m + 6),
                  LeS32(m + 2), m[10]);
      confirmacao_.GeraCallProgress(m, len, m[10]);
      return;
    case kResumoConexao:
      Log().Grava(5, "[%s][LerTeleEventos] Resumo de conexão meio=%d canal=%d.", classe_, m[6], LeU16(m + 11));
      return;
    case kBaseInvalida:
      Log().Grava(5, "[%s][LerTeleEventos] Base Invalida Base=%d canal=%d.", classe_, LeS32(m + 2), LeU16(m + 11));
      confirmacao_.GeraBaseInvalida(m, len);
      return;
    default:
      break;
  }
  // A kind found neither in the switch nor in the alert table is only logged.
  for (const AlertaEnlace& a : kAlertas) {
    if (a.tipo == tipo) {
      Log().Grava(1, "%s", a.texto);
      confirmacao_.GeraAlertaSatelite(a.codigo);
      return;
    }
  }
  Log().Grava(5, "[%s][LerTeleEventos] Mensagem não definida.", classe_);
}

// ---- The normal reader -----------------------------------------------------------------

CLeEvtControlador::CLeEvtControlador(CSQL& base, const RecursosLeitor& recursos, std::string digitos)
    : CLeitorControlador("CLeEvtControlador", base, recursos, false),
      digitos_(std::move(digitos)),
      id_thread_(digitos_.empty() ? '1' : digitos_[0]),
      arqseq_(Ini(kIniArqSeq)),
      qt_eventos_(profile::ReadInt(Ini(kIniBMorvanta), kConfig, "qtEventos", 100)) {
  sql_.reserve(512);
}

CLeEvtControlador::~CLeEvtControlador() = default;

int CLeEvtControlador::qrReadBuffer(int& id_tabela) {
  Log().Grava(3, kFmtMetodo, classe_, "qrReadBuffer", "INICIO");
  const int tabela = TabelaDoPeriodo(NowSeconds());
  id_tabela = tabela;
  // A new half-day restarts the remembered mark at 0. The first pass on the new table then writes
  // its mark, even when it is below the old table's mark.
  if (tabela != tabela_atual_) {
    ultima_sequencia_ = 0;
    tabela_atual_ = tabela;
  }
  char cmd[128];
  // id_thread_ is printed with %c, so the list "4,5,6" selects the tNroSeq row idThread=4.
  std::snprintf(cmd, sizeof cmd, kSqlLeNroSeq, tabela, id_thread_);
  const int32_t nro_seq = base_.ExecSqlRetLongOuMenos1(cmd);
  // A negative NrSeq returned by the mark query skips the whole pass, and no rows are opened.
  if (nro_seq < 0) {
    Log().Grava(1, kFmtMetodo, classe_, "qrReadBuffer", "Erro obtendo NroSeq");
    return 1;
  }
  char consulta[512];
  // Example: qtEventos 100, table 2, mark 250 and digits "4,5,6" read up to 100 rows of tEvt02
  // whose NrSeq is above 250 and ends in 4, 5 or 6, in NrSeq order.
  std::snprintf(consulta, sizeof consulta, kSqlLeEventos, qt_eventos_, tabela, nro_seq, digitos_.c_str());
  return AbreCursor(consulta);
}

void CLeEvtControlador::LerTeleEventos() {
  IniciaPassagem();
  int tabela = 0;
  // A pass that cannot open its rows returns before the loop, so neither tNroSeq nor NrUltSeqLido
  // is written.
  if (qrReadBuffer(tabela) == 1) return;
  int32_t nr_seq = 0;
  for (;;) {
    const size_t len = ReadNextBuffer(nr_seq, Buffer());
    // Any zero return ends the pass, not only the end of the rows. After an empty or
    // non-hexadecimal row, nr_seq already holds that row, so the mark moves past it and the rows
    // above it wait for the next pass.
    if (len == 0) {
      // A pass that began before 16:00 (or midnight) and ends after it leaves the mark of
      // its table alone: that table now belongs to the synchronism reader, which drains
      // it from the marks and then sets them to zero. Writing ours back after that reset
      // would make the next day's reader skip the first rows of the emptied table; not
      // writing it only has the synchronism reader handle this pass's rows again.
      if (nr_seq > ultima_sequencia_ && TabelaDoPeriodo(NowSeconds()) == tabela) {
        char cmd[128];
        std::snprintf(cmd, sizeof cmd, kSqlGravaNroSeq, nr_seq, tabela, id_thread_);
        base_.ExecSqlCmd(cmd);
        ultima_sequencia_ = nr_seq;
      }
      // This is written after every completed pass, including one that read no row, to record that
      // no event is in progress.
      profile::WriteText(arqseq_, kConfig, "NrUltSeqLido", "0");
      cursor_.Fecha();
      break;
    }
    // Wait(1) polls the gate for 1 ms. If the gate is not set, the pass stops without moving the
    // mark, so the same rows come back in a later pass.
    if (!Process().processing_gate.Wait(1)) {
      Log().Grava(5, "[%s][LerTeleEventos] Fim de leitura. MR Limpando tabela", classe_);
      cursor_.Fecha();
      break;
    }
    // The NrSeq is recorded before the injected-crash check and before the handler runs. A crash
    // inside either therefore leaves this event named in ARQSEQ.ini.
    profile::WriteInt(arqseq_, kConfig, "NrUltSeqTratado", nr_seq);
    VerificaFalhaInjetada(nr_seq);
    // Escapes are removed only at this point, after the crash mark, and the handler receives the
    // unescaped length.
    Despacha(Desescapa(len));
  }
}

int LeEvtControlador(const RecursosLeitor& recursos) {
  const char* digitos = nullptr;
  {
    // The order number is read and incremented under the lock, so each thread gets a distinct one:
    // with 3 readers, the first three threads get 0, 1 and 2.
    std::lock_guard<std::mutex> guard(*recursos.particao_lock);
    digitos = ListaDigitos(recursos.leitores, *recursos.particao);
    Log().Grava(5, "pThrCC=%s", digitos ? digitos : "");
    ++*recursos.particao;
  }
  // A thread whose number is past the count, such as a fourth thread with 3 readers, gets no list
  // and ends at once with 0.
  if (!digitos) {
    Log().Grava(1, "[BMorvanta][LeEvtControlador] Leitor sem particao: qtThreadsCC=%d", recursos.leitores);
    return 0;
  }
  return RodaLeitor("LeEvtControlador", "Leitura de Eventos", kIntervaloLeitorMs, false, recursos,
                    [&](CSQL& base) -> std::unique_ptr<CLeitorControlador> {
                      // digitos is captured by reference. RodaLeitor calls cria synchronously,
                      // while this frame is still alive.
                      return std::make_unique<CLeEvtControlador>(base, recursos, digitos);
                    });
}

// ---- Thread bodies -----------------------------------------------------------------------

namespace {

// Waits up to 60 s for the processing gate, in steps that watch the stop event, then
// sets the gate. False when the stop event was set meanwhile.
bool EsperaPortao() {
  ProcessContext& p = Process();
  // A set gate ends the loop at once. If the stop event is seen between steps, the function
  // returns false without setting the gate.
  for (uint32_t esperado = 0; esperado < kEsperaPortaoMs; esperado += kPassoEsperaMs) {
    if (p.processing_gate.Wait(kPassoEsperaMs)) break;
    if (p.stop_event.IsSet()) return false;
  }
  // After the full 60 s without the gate, the gate is set anyway and the pass proceeds.
  p.processing_gate.Set();
  return !p.stop_event.IsSet();
}

// Between 14:59:51 and 14:59:59 local time.
bool NaVesperaDas15h() {
  const CalendarTime c = ToLocal(NowSeconds());
  // second > 50 covers 51 to 59, so a pass that falls due in the last nine seconds before 15:00
  // waits.
  return c.hour == 14 && c.minute == 59 && c.second > 50;
}

}  // namespace

int RodaLeitor(const char* nome, const char* descricao, uint32_t intervalo_ms, bool pausa_15h,
               const RecursosLeitor& recursos,
               const std::function<std::unique_ptr<CLeitorControlador>(CSQL& base)>& cria) {
  const std::string ini = NoDiretorioLeitor(recursos.workdir, kIniBMorvanta);
  // Both connections live on this thread's stack and outlive the reader, which borrows base.
  CSQL base(SqlProgram::Gateway, recursos.workdir);
  CSQL central(SqlProgram::Gateway, recursos.workdir);
  std::unique_ptr<CLeitorControlador> leitor = cria(base);
  Log().Grava(1, "Iniciando Thread de %s do Controlador", descricao);

  const std::string servidor = profile::ReadText(ini, kConfig, "Servidor", "127.0.0.1", kTamServidor);
  // A failed connection is only logged; the thread goes on into its loop.
  if (!base.Conecta(kDbBase, "bMorvanta", "kvt", servidor)) {
    Log().Grava(1, "[BMorvanta][%s] erro sql_LeControlador->Conecta", nome);
  }
  const std::string servidor_mr = profile::ReadText(ini, kConfig, "ServidorMR", "127.0.0.1", kTamServidor);
  Log().Grava(5, "[BMorvanta][%s] conectando banco MR [%s]", nome, servidor_mr.c_str());
  if (!central.Conecta(kDbQuintaro, "muzor", "muzor", servidor_mr)) {
    Log().Grava(1, "[BMorvanta][%s] erro sql_princMR->Conecta", nome);
  }

  ProcessContext& p = Process();
  // stop_event.Wait returns true once the stop event is set, which ends the loop; otherwise a pass
  // may run every intervalo_ms.
  while (!p.stop_event.Wait(intervalo_ms)) {
    if (!EsperaPortao()) break;
    // The stop event is still watched during the pause, so a stop within those 15 s ends the
    // thread without running the pass.
    if (pausa_15h && NaVesperaDas15h() && p.stop_event.Wait(kPausa15hMs)) break;
    leitor->LerTeleEventos();
  }

  Log().Grava(1, "Finalizando Thread de %s do Controlador", descricao);
  // The writer borrows base, and its destructor does not flush. Its waiting batched events are
  // therefore sent here, before the reader is destroyed and the connections close.
  leitor->Escritor().EnviaPendentes();
  leitor.reset();
  base.Desconecta();
  central.Desconecta();
  Log().Grava(1, "Thread de %s do Controlador Finalizada", descricao);
  return 0;
}

// ---- Statement corpus --------------------------------------------------------------------

void RegisterReaderStatements(StatementCorpus& c) {
  c.Add({"CLeEvtControlador.LeNroSeq", kSqlLeNroSeq, kDbBase, SqlUso::RetLong, {1, '1'}});
  // The sample arguments fill the format's placeholders in order: top 100, table 1, NrSeq 0 and
  // digits "1,2,3".
  c.Add({"CLeEvtControlador.qrReadBuffer", kSqlLeEventos, kDbBase, SqlUso::Consulta, {100, 1, 0, "1,2,3"}, {}, 3});
  c.Add({"CLeEvtControlador.GravaNroSeq", kSqlGravaNroSeq, kDbBase, SqlUso::Cmd, {250, 2, '4'}});
  c.Add({"CSincEvtControlador.MaxNroSeq", kSqlMaxNroSeq, kDbBase, SqlUso::RetLong, {1}});
  c.Add({"CSincEvtControlador.qrReadBuffer", kSqlLeEventosSinc, kDbBase, SqlUso::Consulta, {2, 0, kTodosDigitos},
         {}, 3});
  c.Add({"CSincEvtControlador.ZeraCopiaTabela", kSqlZeraCopiaTabelas, kDbBase, SqlUso::Cmd, {1}});
  c.Add({"CSincEvtControlador.ZeraSequencia", kSqlZeraSequencia, kDbBase, SqlUso::Cmd, {2}});
  c.Add({"CSincEvtControlador.TruncaTabela", kSqlTruncaEventos, kDbBase, SqlUso::Cmd, {2}});
}
