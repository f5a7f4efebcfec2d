#pragma once
// The controller event readers. The controller stores every message it receives as a
// row of hexadecimal text in tEvt01 (00:00 to 15:59 local time) or tEvt02 (16:00 on).
//
//  - LeEvtControlador, one to five threads, share the table of the current half-day by
//    the last digit of NrSeq. Each pass reads at most qtEventos rows above the reader's
//    mark in tNroSeq, hands every message to its handler and moves the mark to the last
//    row read. Before each event the reader writes its NrSeq to ARQSEQ.ini
//    (NrUltSeqTratado) and after a complete pass it writes NrUltSeqLido = 0, so that
//    start-up can skip an event on which the program died twice.
//  - SincControlador (sinc_evt_controlador.h) drains what the readers left in the table
//    of the previous half-day and then empties it.
//
// Each thread owns its reader object, its connections and its event writer.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/sql/csql.h"
#include "gateway/events/ambiente_leitor.h"
#include "gateway/events/envia_dados_mr.h"
#include "gateway/events/trata_confirmacao.h"
#include "gateway/events/trata_tele_evento.h"

class CEstatistica;
class CRegistro;
class StatementCorpus;

// ---- Statements ------------------------------------------------------------------------

inline constexpr const char* kSqlLeNroSeq = "Select NroSeq from tNroSeq (nolock) where idTabela=%d and idThread=%c";
// Columns in the order of the cursor record: idMsg, Tam, StrRet.
inline constexpr const char* kSqlLeEventos =
    "Select top %d NrSeq as idMsg, Len(RTrim(Cast(Post As VarChar(5120)))) as Tam, "
    "RTrim(Cast(Post As VarChar(5120))) as StrRet from tEvt0%d "
    " Where (NrSeq > %d) and (NrSeq -((NrSeq / 10) * 10) in (%s)) order by NrSeq";
inline constexpr const char* kSqlGravaNroSeq = "update tNroSeq set NroSeq=%d where idTabela=%d and idThread=%c";

// ---- Partitions and half-days ----------------------------------------------------------

inline constexpr int32_t kMaxParticoes = 5;
inline constexpr const char* kTodosDigitos = "1,2,3,4,5,6,7,8,9,0";

// The last digits of NrSeq read by reader `ordem` (from 0) of `leitores` readers (above
// 5 counts as 5, below 1 as 1); nullptr when the row has no such reader. The lists of
// one row are disjoint and together hold all ten digits.
const char* ListaDigitos(int32_t leitores, int ordem);

// The event table of the half-day of `agora` (local time): 2 from 16:00, else 1.
int TabelaDoPeriodo(time_t agora);
// The table of the previous half-day: 1 from 16:00, else 2.
inline int TabelaAnterior(time_t agora) { return 3 - TabelaDoPeriodo(agora); }

// ---- What a reader thread takes from the program --------------------------------------

struct RecursosLeitor {
  std::string workdir;                 // directory of BMorvanta.ini and ARQSEQ.ini ("" = current)
  CRegistro& registro;                 // vehicle matrix and ModCom list
  CEstatistica* estatistica = nullptr;  // received events are counted here (may be null)
  ChavesEnviaDados chaves;             // switches of the event writers
  int32_t id_base = 0;                 // [CCom] IdBase
  int16_t data_center = 0;             // [Config] DataCenter
  // Readers started by the program (qtThreadsCC as start-up took it). Every reader
  // chooses its digits from this one count, so the partitions never overlap or leave a
  // digit unread, even when the INI file changes while the readers start.
  int32_t leitores = 1;
  // Order numbers of the readers, taken under `particao_lock` (normal readers only).
  int16_t* particao = nullptr;
  std::mutex* particao_lock = nullptr;
};

// ---- The rows of a pass ----------------------------------------------------------------

// A forward-only cursor over "idMsg, Tam, StrRet" rows that reads straight into the
// reader's buffers. A NULL Post reads as an empty one.
class CCursorEventos : public CSQLConsultaBase {
 public:
  enum class Leitura { Linha, Fim, Falha };

  bool Abre(CSQL& csql, std::string_view sql);
  // The next row: `nr_seq`, `tam` and `texto` are set for Linha. Fim at the end of the
  // rows; Falha when the row could not be read (the cursor is then closed).
  Leitura Proxima(int32_t* nr_seq, int32_t* tam, std::string* texto);

 private:
  CSQL* csql_ = nullptr;
};

// ---- What both readers share -----------------------------------------------------------

class CLeitorControlador {
 public:
  // The working buffer of one message, zeroed at the start of every pass.
  static constexpr size_t kTamBuffer = 65645;
  // Message kinds (byte 1).
  static constexpr uint8_t kEstadoControlador = 0x70;
  static constexpr uint8_t kConfirmacaoMensagem = 0x71;
  static constexpr uint8_t kIgnorado = 0x73;
  static constexpr uint8_t kConfirmacaoComando = 0x74;
  static constexpr uint8_t kConfirmacaoDescarte = 0x75;
  static constexpr uint8_t kCallProgress = 0x80;
  static constexpr uint8_t kResumoConexao = 0x81;
  static constexpr uint8_t kBaseInvalida = 0x82;

  virtual ~CLeitorControlador();
  CLeitorControlador(const CLeitorControlador&) = delete;
  CLeitorControlador& operator=(const CLeitorControlador&) = delete;

  // One pass over the rows of the reader's table.
  virtual void LerTeleEventos() = 0;

  // Why ReadNextBuffer returned 0.
  enum class SemMensagem {
    FimDasLinhas,  // the rows are exhausted (the cursor is closed)
    LinhaVazia,    // the row's Post is empty or NULL (`nr_seq` is set)
    HexInvalido,   // the row's text is not hexadecimal (`nr_seq` is set)
    Falha,         // the row could not be read (the cursor is closed)
  };

  // The next row of the pass: its NrSeq goes to `nr_seq` and its message (hexadecimal
  // text turned into bytes, escapes still in) to `buffer` (kTamBuffer bytes). Returns the
  // number of bytes; 0 at the end of the rows, for an empty Post, for a text that is not
  // hexadecimal or when the row cannot be read (UltimaFalta() tells which).
  size_t ReadNextBuffer(int32_t& nr_seq, uint8_t* buffer);
  SemMensagem UltimaFalta() const { return falta_; }

  const char* Classe() const { return classe_; }
  CEnviaDadosMR& Escritor() { return escritor_; }
  AmbienteLeitor& Ambiente() { return ambiente_; }

 protected:
  CLeitorControlador(const char* classe, CSQL& base, const RecursosLeitor& recursos, bool sincronismo);

  // Logs and opens the rows of a pass: 0 when they are open, 1 when not.
  int AbreCursor(const char* consulta);
  // Zeroes the working buffer for a new pass.
  void IniciaPassagem();
  // Removes the link's escapes from the `len` bytes in the buffer and zeroes whatever an
  // earlier, longer message of the pass left behind them, so that every handler sees
  // the message followed by zeros. Returns the message's length.
  size_t Desescapa(size_t len);
  // Hands the message of `len` bytes in the buffer to the handler of its kind.
  void Despacha(size_t len);

  uint8_t* Buffer() { return buffer_.data(); }
  std::string Ini(const char* nome) const;

  const char* const classe_;
  CSQL& base_;
  CEnviaDadosMR escritor_;
  AmbienteLeitor ambiente_;
  CTrataTeleEvento tele_evento_;
  CTrataConfirmacao confirmacao_;
  CCursorEventos cursor_;

 private:
  void ConfirmacaoMensagem(const uint8_t* m);
  // The hexadecimal text of a row into `buffer`: `tam` characters (an odd last one
  // dropped, never more than the text holds). False when a pair is not hexadecimal.
  // `bytes` receives the bytes written, also those before a bad pair.
  static bool ConverteHex(std::string_view texto, int32_t tam, uint8_t* buffer, size_t* bytes);

  std::vector<uint8_t> buffer_;
  SemMensagem falta_ = SemMensagem::FimDasLinhas;
  size_t sujo_ = 0;   // bytes of the buffer that may hold something of an earlier message
  std::string texto_;  // the text of the current row (its room is kept between rows)
};

// ---- The normal reader -----------------------------------------------------------------

class CLeEvtControlador : public CLeitorControlador {
 public:
  // `digitos`: the reader's digit list (ListaDigitos). Reads [Config] qtEventos (default
  // 100) and ToleranciaLES (default 5) of BMorvanta.ini.
  CLeEvtControlador(CSQL& base, const RecursosLeitor& recursos, std::string digitos);
  ~CLeEvtControlador() override;

  // One pass: rows above the mark of the current table, at most qtEventos of them. A
  // closed processing gate stops the pass before the next row and leaves the mark and
  // NrUltSeqLido alone, so the rows are handled again by a later pass.
  void LerTeleEventos() override;

  // Opens the rows of the pass; 0 when they are open, 1 when the pass must be skipped.
  // `id_tabela` receives the table of the pass.
  int qrReadBuffer(int& id_tabela);

  const std::string& Digitos() const { return digitos_; }
  int32_t QtEventos() const { return qt_eventos_; }
  int32_t UltimaSequenciaGravada() const { return ultima_sequencia_; }
  int TabelaAtual() const { return tabela_atual_; }

 private:
  const std::string digitos_;
  const char id_thread_;  // first digit of the list: the reader's tNroSeq row
  const std::string arqseq_;
  int32_t qt_eventos_ = 100;
  int32_t ultima_sequencia_ = 0;  // NrSeq last written to tNroSeq by this reader
  int tabela_atual_ = 0;          // table of the last pass
  std::string sql_;
};

// What is common to the thread bodies of both readers: opens the thread's connections
// (dbBase as bMorvanta, dbQuintaro as muzor, servers [Config] Servidor and ServidorMR),
// makes the reader with `cria` on the dbBase connection, and every `intervalo_ms` until
// the stop event is set waits up to 60 s for the processing gate, sets it and runs a
// pass (`pausa_15h`: a pass due between 14:59:51 and 14:59:59 waits 15 s first). At the
// end sends the writer's waiting events and closes the connections. `nome` ("LeEvtControlador")
// and `descricao` ("Leitura de Eventos") go into the log lines. Returns 0.
int RodaLeitor(const char* nome, const char* descricao, uint32_t intervalo_ms, bool pausa_15h,
               const RecursosLeitor& recursos,
               const std::function<std::unique_ptr<CLeitorControlador>(CSQL& base)>& cria);

// `nome` in the directory `workdir` ("" = current).
std::string NoDiretorioLeitor(const std::string& workdir, const char* nome);

// The thread body of a normal reader: takes its order number and digit list, opens its
// connections (dbBase and dbQuintaro), and every 500 ms, after waiting for the
// processing gate, runs a pass; ends when the stop event is set. Returns 0.
int LeEvtControlador(const RecursosLeitor& recursos);

// The statements of both readers, for the statement corpus.
void RegisterReaderStatements(StatementCorpus& corpus);
