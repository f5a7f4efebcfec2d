/*
 * Exercises the controller event reader (CLeEvtControlador) and the synchronism reader
 * (CSincEvtControlador) over a real embedded database: which NrSeq digits each reader owns, how a
 * pass stops, resumes and moves its marks, how escaped rows are unpacked, and where each message
 * kind is sent. LeitorTest writes hex rows into tEvt01 or tEvt02, and reads the marks back from
 * tNroSeq and the sequence ini file. Most tests learn which rows were handled by pulling the
 * channel of each connection summary out of the log, so a summary row's channel is always set
 * equal to its NrSeq. The Process() gate and stop event, the clock and the shared partition
 * counter are the state that the passes and threads have in common.
 */
#include "gateway/events/le_evt_controlador.h"

#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/profile.h"
#include "gateway/events/codec_primitives.h"
#include "gateway/events/sinc_evt_controlador.h"
#include "gateway/registry/registro.h"
#include "tests/gateway/events/tele_event_fixture.h"
#include "tests/support/embedded_db_fixture.h"

namespace {

using teletest::Bytes;
using teletest::Poe16;
using teletest::Poe32;

// Local time on 06/03/2024, in milliseconds since 1970.
int64_t HoraLocalMs(int hora, int minuto, int segundo = 0) { return MsHoraLocal(2024, 3, 6, hora, minuto, segundo); }

// A controller message of `tipo`, 64 bytes: message number 555, vehicle 777, medium 2.
Bytes Mensagem(uint8_t tipo, uint8_t status = 0) {
  // Sixty-four zero bytes leave room for every field the dispatch cases read. The largest are the
  // 14 LES characters at offset 21 and the 32-bit message id at offset 39, which ends at byte 43.
  Bytes m(64, 0);
  m[0] = 0x02;
  m[1] = tipo;
  Poe32(m, 2, 555);
  Poe32(m, 6, 777);
  m[10] = 2;
  m[17] = status;
  return m;
}

// A connection summary (kind 0x81): the reader logs its channel, which the tests use
// to tell which rows were handled.
Bytes Resumo(int canal) {
  // All bytes before the channel are zero, so the reader logs meio=0. That is the only medium the
  // Tratados pattern matches, which keeps the dispatch test's medium-9 summary out of the handled
  // lists.
  Bytes m = {0x02, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Poe16(m, 11, static_cast<uint16_t>(canal));
  return m;
}

std::string Hex(const Bytes& b) { return codec::ParaHex(b.data(), b.size()); }
// The row the controller stores for message `m`: escaped as the link carries it.
std::string Linha(const Bytes& m) { return Hex(teletest::Escapa(m)); }

// Readers over the real embedded dbBase of a temporary working directory, with the
// test's clock and a log at level 5 the test reads.
class LeitorTest : public EmbeddedDbTest<> {
 protected:
  // Ten in the morning falls in the first half-day, so any pass that leaves the clock alone reads
  // tEvt01 and its marks in tNroSeq use idTabela 1.
  LeitorTest() {
    Fuso(kFusoUtcMenos3);
    clock_.SetNowMs(HoraLocalMs(10, 0));
    clock_.SetTickMs(5000000);
  }

  // Every reader built from these resources shares particao_ and its mutex. The thread test relies
  // on this when it expects three reader threads to leave the counter at 3.
  RecursosLeitor Recursos(int32_t leitores = 1) {
    return {dir_.path(), registro_, nullptr, ChavesEnviaDados{}, 0, 0, leitores, &particao_, &particao_lock_};
  }

  // The post goes between single quotes with no escaping, so posts must hold no quote. The hex
  // rows never do. A tabela of 1 or 2 gives tEvt01 or tEvt02.
  void Evento(int tabela, int nr_seq, const std::string& post) {
    Executa("insert into tEvt0" + std::to_string(tabela) + " (NrSeq, Post) values (" + std::to_string(nr_seq) +
            ", '" + post + "')");
  }
  // Rows 1..n of connection summaries whose channel is the row's NrSeq.
  void Resumos(int tabela, int de, int ate) {
    // Each row's channel equals its NrSeq, so Tratados turns the log back into the list of rows
    // handled.
    for (int n = de; n <= ate; ++n) Evento(tabela, n, Linha(Resumo(n)));
  }
  int Valor(const std::string& sql) { return sql_.ExecSqlRetLong(sql); }
  // A reader's mark is kept under the first character of its digit list, for example '6' for
  // "6,7,8,9,0".
  int NroSeq(int tabela, char thread) {
    return Valor("select NroSeq from tNroSeq where idTabela=" + std::to_string(tabela) + " and idThread='" +
                 std::string(1, thread) + "'");
  }
  // The "(nada)" default lets a test tell a key that was never written apart from one that was set
  // to 0.
  std::string Marca(const char* chave) const {
    return profile::ReadText(dir_ / kIniArqSeq, "Config", chave, "(nada)", 64);
  }
  std::vector<std::string> Posts() {
    std::vector<std::string> posts;
    CSQLConsultaTexto c;
    // If the query fails to open, the result is an empty list rather than a failure, so count
    // checks then fail on the size.
    if (c.Abre(sql_, "select Post from TEvtPostCtrl01 order by NroSeq")) {
      while (c.Proxima()) posts.push_back(c.Linha().at(0));
    }
    return posts;
  }

  // Taking the log length before a pass and the text after it afterwards keeps each check to that
  // one pass.
  size_t FimDoLog() const { return Logged().size(); }
  std::string LogDesde(size_t inicio) const { return Logged().substr(inicio); }
  // The channels of the connection summaries handled in `trecho`, in order.
  static std::vector<int> Tratados(const std::string& trecho) {
    // The pattern is static so it is compiled once for all calls. Only medium 0 is matched.
    static const std::regex kResumo("Resumo de conexão meio=0 canal=([0-9]+)\\.");
    std::vector<int> canais;
    for (std::sregex_iterator it(trecho.begin(), trecho.end(), kResumo), fim; it != fim; ++it) {
      canais.push_back(std::stoi((*it)[1]));
    }
    return canais;
  }
  // Both ends are included: Faixa(1, 3) is {1, 2, 3}.
  static std::vector<int> Faixa(int de, int ate) {
    std::vector<int> v;
    for (int n = de; n <= ate; ++n) v.push_back(n);
    return v;
  }

  // Base classes are built before members, so dir_ already exists when the registry is made from
  // its path.
  CRegistro registro_{dir_.path()};
  int16_t particao_ = 0;
  std::mutex particao_lock_;
};

// ---- Partitions ---------------------------------------------------------------------------

TEST(ListaDigitosTest, PartitionsOfOneToFiveReaders) {
  // Digits are dealt out in order, and any digits left over go to the last lists. With three
  // readers the third list takes four digits: "7,8,9,0".
  const std::vector<std::vector<std::string>> esperado = {
      {"1,2,3,4,5,6,7,8,9,0"},
      {"1,2,3,4,5", "6,7,8,9,0"},
      {"1,2,3", "4,5,6", "7,8,9,0"},
      {"1,2,3", "4,5,6", "7,8", "9,0"},
      {"1,2", "3,4", "5,6", "7,8", "9,0"},
  };
  for (int leitores = 1; leitores <= 5; ++leitores) {
    const auto& linha = esperado[static_cast<size_t>(leitores - 1)];
    for (int ordem = 0; ordem < leitores; ++ordem) {
      // The pointer is checked before the string comparison, because a null const char* compared
      // with a std::string would be built into a string.
      ASSERT_NE(ListaDigitos(leitores, ordem), nullptr);
      EXPECT_EQ(ListaDigitos(leitores, ordem), linha[static_cast<size_t>(ordem)]) << leitores << " " << ordem;
    }
    EXPECT_EQ(ListaDigitos(leitores, leitores), nullptr);
    EXPECT_EQ(ListaDigitos(leitores, -1), nullptr);
  }
  // With nine readers, order 4 gets the fifth list of five, and order 5 is out of range.
  EXPECT_STREQ(ListaDigitos(9, 4), "9,0");  // above five counts as five
  EXPECT_EQ(ListaDigitos(9, 5), nullptr);
}

TEST_F(LeitorTest, EachReaderHandlesOnlyItsDigitsAndMarksItsLastRow) {
  Resumos(1, 1, 30);
  for (int leitores = 1; leitores <= 5; ++leitores) {
    SCOPED_TRACE(leitores);
    // Marks are reset for each reader count, so every reader starts from row 1 rather than from
    // the previous round's mark.
    Executa("update tNroSeq set NroSeq=0");
    std::vector<int> todos;
    for (int ordem = 0; ordem < leitores; ++ordem) {
      const std::string digitos = ListaDigitos(leitores, ordem);
      std::vector<int> esperado;
      for (int n = 1; n <= 30; ++n) {
        // The owner is picked by the last digit of NrSeq. For example, row 20 has digit '0' and
        // goes to the list holding 0.
        if (digitos.find(static_cast<char>('0' + n % 10)) != std::string::npos) esperado.push_back(n);
      }
      CLeEvtControlador leitor(sql_, Recursos(leitores), digitos);
      const size_t inicio = FimDoLog();
      leitor.LerTeleEventos();
      EXPECT_EQ(Tratados(LogDesde(inicio)), esperado) << digitos;
      // With two readers, "6,7,8,9,0" handles 6..10, 16..20 and 26..30, so 30 is stored under '6'.
      EXPECT_EQ(NroSeq(1, digitos[0]), esperado.back()) << digitos;
      EXPECT_EQ(leitor.UltimaSequenciaGravada(), esperado.back());
      todos.insert(todos.end(), esperado.begin(), esperado.end());
    }
    std::sort(todos.begin(), todos.end());
    // Taken together, the partitions cover 1..30 with no row handled twice or missed.
    EXPECT_EQ(todos, Faixa(1, 30));  // every row, each once
  }
}

// ---- Passes --------------------------------------------------------------------------------

// A window that closes the processing gate on the first link alert it is shown, and
// notes the crash mark the reader had written by then.
class PortaoFechaNoAlerta : public IWindowSink {
 public:
  explicit PortaoFechaNoAlerta(std::string arqseq) : arqseq_(std::move(arqseq)) {}
  void SendText(std::string_view text) override {
    // Only the first text naming a link problem acts. Later alerts, such as those in the rerun
    // pass, leave the gate open.
    if (fechou_ || text.find("Problemas de comunicacao") == std::string_view::npos) return;
    fechou_ = true;
    // This reads the mark on disk at the moment the alert is shown, or -1 if it is absent.
    tratado_ = profile::ReadInt(arqseq_, "Config", "NrUltSeqTratado", -1);
    Process().processing_gate.Reset();
  }
  void RequestClose() override {}
  int tratado_ = -1;

 private:
  std::string arqseq_;
  bool fechou_ = false;
};

TEST_F(LeitorTest, ClosedGateStopsThePassAndItsRowsAreHandledAgain) {
  Resumos(1, 1, 39);
  Evento(1, 40, Linha(Mensagem(0x83)));
  Resumos(1, 41, 120);
  // NrUltSeqLido is preset to 77 to show that the interrupted pass leaves it untouched.
  profile::WriteText(dir_ / kIniArqSeq, "Config", "NrUltSeqLido", "77");
  PortaoFechaNoAlerta janela(dir_ / kIniArqSeq);
  // The window must be set and marked ready for alert text to reach SendText.
  Process().SetWindow(&janela);
  Process().SetWindowReady(true);
  CLeEvtControlador leitor(sql_, Recursos(), kTodosDigitos);
  // 120 rows exist, but a pass reads a batch of 100.
  ASSERT_EQ(leitor.QtEventos(), 100);

  size_t inicio = FimDoLog();
  leitor.LerTeleEventos();
  std::string trecho = LogDesde(inicio);
  // The 0x83 alert at row 40 closes the gate, and the pass stops right after it. Row 40 is not a
  // summary, so it never shows in the list.
  EXPECT_EQ(Tratados(trecho), Faixa(1, 39));
  EXPECT_NE(trecho.find("[CLeEvtControlador][LerTeleEventos] Fim de leitura. MR Limpando tabela"), std::string::npos);
  EXPECT_EQ(janela.tratado_, 40);  // written before the event was handled
  EXPECT_EQ(Marca("NrUltSeqTratado"), "40");
  EXPECT_EQ(Marca("NrUltSeqLido"), "77");
  // A pass stopped by the gate commits no tNroSeq mark. This is why the next pass starts again at
  // row 1.
  EXPECT_EQ(NroSeq(1, '1'), 0);

  Process().processing_gate.Set();
  inicio = FimDoLog();
  leitor.LerTeleEventos();  // the same 40 rows again, up to the batch size
  std::vector<int> esperado = Faixa(1, 39);
  // The rerun covers rows 1..100, the full batch, skipping only row 40, which is not a summary.
  for (int n = 41; n <= 100; ++n) esperado.push_back(n);
  EXPECT_EQ(Tratados(LogDesde(inicio)), esperado);
  EXPECT_EQ(NroSeq(1, '1'), 100);
  EXPECT_EQ(Marca("NrUltSeqTratado"), "100");
  // After a complete pass, NrUltSeqLido goes back to 0 and NrUltSeqTratado holds the last row.
  EXPECT_EQ(Marca("NrUltSeqLido"), "0");

  inicio = FimDoLog();
  leitor.LerTeleEventos();
  EXPECT_EQ(Tratados(LogDesde(inicio)), Faixa(101, 120));
  EXPECT_EQ(NroSeq(1, '1'), 120);
  // The alert row is handled, and writes a post, in each pass that reads it.
  EXPECT_EQ(Posts().size(), 2u);  // the alert was handled in both passes that read it
}

TEST_F(LeitorTest, RowWithoutMessageEndsThePassAndTheMarkMovesPastIt) {
  struct Caso {
    const char* nome;
    const char* post;  // SQL value of the third row's Post
    const char* log;   // expected in the log of the first pass ("" none)
  };
  const Caso casos[] = {
      {"empty", "''", ""},
      {"blanks", "'   '", ""},
      {"null", "NULL", ""},
      {"one character", "'7'", ""},
      {"not hexadecimal", "'02ZZ81'", "[CLeEvtControlador] [ReadNextBuffer] Erro 3"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Each case starts from an empty table and zero marks, so its rows are numbered 1..5 again.
    Executa("delete from tEvt01");
    Executa("update tNroSeq set NroSeq=0");
    Resumos(1, 1, 2);
    // The raw insert allows the SQL NULL, which Evento's quoting could not produce.
    Executa(std::string("insert into tEvt01 (NrSeq, Post) values (3, ") + caso.post + ")");
    Resumos(1, 4, 5);
    CLeEvtControlador leitor(sql_, Recursos(), kTodosDigitos);
    size_t inicio = FimDoLog();
    leitor.LerTeleEventos();
    const std::string trecho = LogDesde(inicio);
    // Handling stops at the third row, and rows 4 and 5 wait for the next pass.
    EXPECT_EQ(Tratados(trecho), Faixa(1, 2));
    if (*caso.log) {
      EXPECT_NE(trecho.find(caso.log), std::string::npos) << trecho;
    }
    // The mark still moves to 3, so the row without a message is not read again.
    EXPECT_EQ(NroSeq(1, '1'), 3);
    EXPECT_EQ(Marca("NrUltSeqLido"), "0");
    inicio = FimDoLog();
    leitor.LerTeleEventos();
    // The second pass starts after the skipped row.
    EXPECT_EQ(Tratados(LogDesde(inicio)), Faixa(4, 5));
    EXPECT_EQ(NroSeq(1, '1'), 5);
  }
}

TEST_F(LeitorTest, MissingMarkSkipsThePass) {
  Resumos(1, 1, 3);
  // Deleting the mark row for reader "4,5,6" in table 1 leaves the pass with no starting point.
  Executa("delete from tNroSeq where idTabela=1 and idThread='4'");
  CLeEvtControlador leitor(sql_, Recursos(3), "4,5,6");
  const size_t inicio = FimDoLog();
  leitor.LerTeleEventos();
  const std::string trecho = LogDesde(inicio);
  EXPECT_NE(trecho.find("[CLeEvtControlador] [qrReadBuffer] Erro obtendo NroSeq"), std::string::npos);
  EXPECT_TRUE(Tratados(trecho).empty());
  // The pass ends before any ini mark is written.
  EXPECT_EQ(Marca("NrUltSeqLido"), "(nada)");
}

TEST_F(LeitorTest, EscapesAreRemovedBeforeTheHandlerGetsTheLength) {
  std::string muitos = "0272";
  // Each "1010" is an escaped escape byte: 300 of them unpack to 300 single 0x10 bytes.
  for (int i = 0; i < 300; ++i) muitos += "1010";
  struct Caso {
    const char* nome;
    std::string post;
    std::string log;
  };
  // "02721010" is bytes 02 72 10 10, which unpack to 02 72 10, three bytes. In the odd case the
  // trailing "4" is dropped. "0272101041" unpacks to 02 72 10 41, four bytes. Six hundred and two
  // bytes lose 300, giving 302. If the count wrapped at 256 it would lose only 44, giving 558. The
  // advertised size 4112 is 0x1010, read from the unpacked 0x10 bytes.
  const Caso casos[] = {
      {"escaped escape", "02721010", "[CLeEvtControlador][GeraTeleEvento] Mensagem curta Tamanho=3 ignorada."},
      {"odd last character", "027210104", "[CLeEvtControlador][GeraTeleEvento] Mensagem curta Tamanho=3 ignorada."},
      {"escape before a byte", "0272101041", "[CLeEvtControlador][GeraTeleEvento] Mensagem curta Tamanho=4 ignorada."},
      // 300 escapes: the length loses all of them, not the count modulo 256.
      {"300 escapes", muitos, "Tamanho=302 menor que o binario anunciado (4112) ignorado."},
  };
  int nr_seq = 0;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    // Earlier rows stay in the table, so each case takes the next NrSeq, the row after the mark
    // the previous reader left.
    Evento(1, ++nr_seq, caso.post);
    CLeEvtControlador leitor(sql_, Recursos(), kTodosDigitos);
    const size_t inicio = FimDoLog();
    leitor.LerTeleEventos();
    EXPECT_NE(LogDesde(inicio).find(caso.log), std::string::npos) << LogDesde(inicio);
  }
}

TEST_F(LeitorTest, EscapedTeleEventBecomesOnePost) {
  teletest::Fixa2 f;
  // A speed of 0x10 and a latitude of 0x10101010 put escape bytes inside the message. The
  // assertion below confirms the escaped row grew by more than four bytes.
  f.veloc = 0x10;
  f.lat = 0x10101010;
  const Bytes m = teletest::Mensagem72{}.Monta(teletest::Evento2(f));
  ASSERT_GT(teletest::Escapa(m).size(), m.size() + 4);
  Evento(1, 1, Linha(m));
  CLeEvtControlador leitor(sql_, Recursos(), kTodosDigitos);
  const size_t inicio = FimDoLog();
  leitor.LerTeleEventos();
  const std::string trecho = LogDesde(inicio);
  // No "ignorada" or "ignorado" line shows that the unpacked length passed both the short-message
  // check and the binary-size check.
  EXPECT_EQ(trecho.find("ignorad"), std::string::npos) << trecho;
  EXPECT_EQ(Posts().size(), 1u) << trecho;
  // The test sets up no vehicle for this message, so it is recorded once as unknown.
  EXPECT_EQ(Valor("select count(*) from tVeiculoDesconhecido where idVeiculo=123456"), 1);
}

// A later, longer message must not show through behind a shorter one of the same pass.
TEST_F(LeitorTest, ShortMessageAfterLongOneSeesZerosBehindIt) {
  Bytes longa = Mensagem(0x71, 2);
  // Offsets 21..34 get i % 10, which is "12345678901234", the LES text expected below.
  for (size_t i = 21; i < 35; ++i) longa[i] = static_cast<uint8_t>('0' + i % 10);
  Poe32(longa, 39, 0xDEADBEEF);
  Evento(1, 1, Linha(longa));
  // Only the first 18 bytes are kept. These still include status byte 17, but none of the LES or
  // message id.
  Evento(1, 2, Linha(Bytes(longa.begin(), longa.begin() + 18)));
  CLeEvtControlador leitor(sql_, Recursos(), kTodosDigitos);
  const size_t inicio = FimDoLog();
  leitor.LerTeleEventos();
  const std::string trecho = LogDesde(inicio);
  EXPECT_NE(trecho.find("Status=2 MessageID=[3735928559], DataHoraLES=[12345678901234]"), std::string::npos);
  // The short message logs id 0 and an empty LES, so the bytes of the longer message were not left
  // in the buffer behind it.
  EXPECT_NE(trecho.find("Status=2 MessageID=[0], DataHoraLES=[]"), std::string::npos) << trecho;
}

// ---- Dispatch ------------------------------------------------------------------------------

TEST_F(LeitorTest, EachKindGoesToItsHandler) {
  // For a confirmation, the LES characters start at offset 21 and the message id at 39. The
  // expected line shows 0x01020304 in decimal, 16909060.
  Bytes confirmacao = Mensagem(0x71, 2);
  const std::string les = "20240306123456";
  std::copy(les.begin(), les.end(), confirmacao.begin() + 21);
  Poe32(confirmacao, 39, 0x01020304);
  Bytes resumo = Mensagem(0x81);
  // The summary takes its medium from byte 6 and its channel from offset 11. The log shows meio=9
  // and 0x1234 as 4660.
  resumo[6] = 9;
  Poe16(resumo, 11, 0x1234);
  Bytes base_invalida = Mensagem(0x82);
  Poe16(base_invalida, 11, 42);
  Bytes estado = Mensagem(0x70);
  // The controller state logged is byte 2, written over the low end of the message number field.
  estado[2] = 7;

  struct Caso {
    const char* nome;
    Bytes mensagem;
    std::vector<std::string> presentes;
    std::vector<std::string> ausentes;
    // Only the invalid base and the four link alerts write a post. The others must leave the count
    // unchanged.
    const char* codigo_post;  // token 5 of the post written for ModCom01, "" for none
  };
  const std::string lt = "[CLeEvtControlador][LerTeleEventos] ";
  const Caso casos[] = {
      {"controller state", estado, {lt + "Estado do Controlador=7"}, {}, ""},
      {"message confirmation, status 2",
       confirmacao,
       {lt + "Confirmação de mensagem Veiculo=777 Mensagem=555 Status=2 MessageID=[16909060], "
             "DataHoraLES=[20240306123456]"},
       {"[GeraConfTeleComando] Inicio."},
       ""},
      {"message confirmation, status 0", Mensagem(0x71, 0), {"[CLeEvtControlador][GeraConfTeleComando] Inicio."}, {}, ""},
      {"message confirmation, status 35", Mensagem(0x71, 35), {"[GeraConfTeleComando] Inicio."}, {}, ""},
      {"tele-event", Mensagem(0x72), {"[CLeEvtControlador][GeraTeleEvento] Inicio."}, {}, ""},
      {"ignored kind", Mensagem(0x73), {}, {"[LerTeleEventos]", "Inicio."}, ""},
      {"command confirmation", Mensagem(0x74), {"[CLeEvtControlador][GeraConfTeleComando] Inicio."}, {}, ""},
      {"discard",
       Mensagem(0x75, 3),
       {lt + "Confirmação de descarte Veiculo=777 Mensagem=555 Status=3", "[CLeEvtControlador][GeraConfDescarte] Inicio."},
       {},
       ""},
      {"undefined 0x76", Mensagem(0x76), {lt + "Mensagem não definida."}, {"Inicio."}, ""},
      {"undefined 0x7F", Mensagem(0x7F), {lt + "Mensagem não definida."}, {"Inicio."}, ""},
      {"call progress",
       Mensagem(0x80),
       {lt + "Call Progress Veiculo=777 Mensagem=555 Meio=2", "[CLeEvtControlador][GeraCallProgress] Inicio."},
       {},
       ""},
      {"connection summary", resumo, {lt + "Resumo de conexão meio=9 canal=4660."}, {"Inicio."}, ""},
      {"invalid base",
       base_invalida,
       {lt + "Base Invalida Base=555 canal=42.", "[CLeEvtControlador][GeraBaseInvalida] Inicio."},
       {},
       "8D"},
      {"Tolvenic connection", Mensagem(0x83), {"Problemas de comunicacao Tolvenic: conexao"}, {}, "D6"},
      {"Tolvenic login", Mensagem(0x84), {"Problemas de comunicacao Tolvenic: Login"}, {}, "D7"},
      {"Skywave connection", Mensagem(0x85), {"Problemas de comunicacao Skywave: conexao"}, {}, "D8"},
      {"Skywave authentication", Mensagem(0x86), {"Problemas de comunicacao Skywave: Autentiticao"}, {}, "D9"},
      {"Iridium connection", Mensagem(0x87), {"Problemas de comunicacao Iridium: conexao"}, {}, "E0"},
      {"undefined 0xFF", Mensagem(0xFF), {lt + "Mensagem não definida."}, {"Inicio."}, ""},
  };
  // One reader serves every case. Each pass reads only the row just added, because the previous
  // pass moved the mark past the row before it.
  CLeEvtControlador leitor(sql_, Recursos(), kTodosDigitos);
  int nr_seq = 0;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    Evento(1, ++nr_seq, Linha(caso.mensagem));
    const size_t posts = Posts().size();
    const size_t inicio = FimDoLog();
    leitor.LerTeleEventos();
    const std::string trecho = LogDesde(inicio);
    for (const std::string& s : caso.presentes) EXPECT_NE(trecho.find(s), std::string::npos) << s << "\n" << trecho;
    for (const std::string& s : caso.ausentes) EXPECT_EQ(trecho.find(s), std::string::npos) << s << "\n" << trecho;
    const std::vector<std::string> depois = Posts();
    if (*caso.codigo_post) {
      ASSERT_EQ(depois.size(), posts + 1);
      EXPECT_NE(depois.back().find(std::string("#5,2,") + caso.codigo_post), std::string::npos) << depois.back();
    } else {
      EXPECT_EQ(depois.size(), posts);
    }
    // The handled mark follows every row, including ignored and undefined kinds.
    EXPECT_EQ(Marca("NrUltSeqTratado"), std::to_string(nr_seq));
  }
}

// ---- Half-days -----------------------------------------------------------------------------

TEST_F(LeitorTest, HalfDayTableByLocalHour) {
  // The switch is at 16:00 local time. 15:59:59 still reads table 1, and the previous table is
  // always the other one, 3 - tabela.
  const struct {
    int hora, minuto, segundo, tabela;
  } casos[] = {{0, 0, 0, 1}, {12, 30, 0, 1}, {15, 59, 59, 1}, {16, 0, 0, 2}, {23, 59, 59, 2}};
  for (const auto& c : casos) {
    const time_t t = static_cast<time_t>(HoraLocalMs(c.hora, c.minuto, c.segundo) / 1000);
    EXPECT_EQ(TabelaDoPeriodo(t), c.tabela) << c.hora << ":" << c.minuto;
    EXPECT_EQ(TabelaAnterior(t), 3 - c.tabela);
  }
}

TEST_F(LeitorTest, ReaderSwitchesTablesAtFourPmAndRestartsItsLastMark) {
  Resumos(1, 1, 5);
  // Channels 101..103 make the rows of table 2 easy to tell apart in the log.
  for (int n = 1; n <= 3; ++n) Evento(2, n, Linha(Resumo(100 + n)));
  CLeEvtControlador leitor(sql_, Recursos(), kTodosDigitos);

  clock_.SetNowMs(HoraLocalMs(15, 59, 59));
  size_t inicio = FimDoLog();
  leitor.LerTeleEventos();
  EXPECT_EQ(Tratados(LogDesde(inicio)), Faixa(1, 5));
  EXPECT_EQ(leitor.TabelaAtual(), 1);
  EXPECT_EQ(NroSeq(1, '1'), 5);

  clock_.SetNowMs(HoraLocalMs(16, 0, 0));
  inicio = FimDoLog();
  leitor.LerTeleEventos();
  EXPECT_EQ(Tratados(LogDesde(inicio)), Faixa(101, 103));
  EXPECT_EQ(leitor.TabelaAtual(), 2);
  EXPECT_EQ(leitor.UltimaSequenciaGravada(), 3);
  // Marks are kept per table, so table 2's mark of 3 is written even though table 1's mark stands
  // at 5.
  EXPECT_EQ(NroSeq(2, '1'), 3);  // below the mark of the other table, still written
  EXPECT_EQ(NroSeq(1, '1'), 5);
}

// A clock that reads 15:59:59 once (the pass picks its table) and 16:00:01 after that.
class RelogioQueViraAsQuatro : public Clock {
 public:
  RelogioQueViraAsQuatro(int64_t antes, int64_t depois) : antes_(antes), depois_(depois) {}
  // Only the first reading returns the earlier time. The counter is atomic because NowMs is const
  // and may be called from other threads.
  int64_t NowMs() const override { return lidas_++ == 0 ? antes_ : depois_; }
  uint32_t TickMs() const override { return 5000000; }

 private:
  int64_t antes_, depois_;
  mutable std::atomic<int> lidas_{0};
};

TEST_F(LeitorTest, PassThatEndsAfterFourPmLeavesTheOldTablesMarkToTheSynchronismReader) {
  // Only level-1 lines: the log reads no clock, so the pass's first reading is its
  // choice of table.
  profile::WriteInt(dir_ / kIniBMorvanta, "Debug", "GravaLN01", 0);
  // The new log levels take effect only after they are reread from the ini file.
  log_->RelerNiveis();
  const Bytes m = teletest::Mensagem72{}.Monta(teletest::Evento2(teletest::Fixa2{}));
  for (int n = 1; n <= 3; ++n) Evento(1, n, Linha(m));
  CLeEvtControlador leitor(sql_, Recursos(), kTodosDigitos);
  RelogioQueViraAsQuatro relogio(HoraLocalMs(15, 59, 59), HoraLocalMs(16, 0, 1));
  SetClock(&relogio);
  leitor.LerTeleEventos();
  // The fixture clock is put back before the checks, so nothing later reads the local clock.
  SetClock(&clock_);
  EXPECT_EQ(Posts().size(), 3u);  // the rows of the morning table were handled
  // The pass chose table 1 at 15:59:59 but ended after 16:00. Its mark stays at 0, and
  // NrUltSeqLido is still reset.
  EXPECT_EQ(NroSeq(1, '1'), 0);   // but its mark is left to the synchronism reader
  EXPECT_EQ(Marca("NrUltSeqLido"), "0");
}

// ---- Synchronism reader --------------------------------------------------------------------

TEST_F(LeitorTest, SynchronismDrainsEveryPartitionOfThePreviousTableAndEmptiesIt) {
  // Both settings for emptying the old table are run. The table contents are cleared between
  // rounds.
  for (int renomeia : {0, 1}) {
    SCOPED_TRACE(renomeia);
    profile::WriteInt(dir_ / kIniBMorvanta, "Config", "RenomeiaTabelas", renomeia);
    Executa("delete from tEvt01");
    Executa("delete from tEvt02");
    Executa("delete from tEvtHistorico");
    Resumos(1, 1, 8);
    // Row 9 has an empty post. It ends one read, yet the drain goes on to row 10.
    Evento(1, 9, "");
    Resumos(1, 10, 12);
    Resumos(2, 1, 2);
    // Two readers: "1,2,3,4,5" had reached 10, "6,7,8,9,0" lagged at 4.
    Executa("update tNroSeq set NroSeq=10 where idTabela=1 and idThread='1'");
    // With two readers, '1' owns digits 1..5 and '6' owns 6..0. Rows at or below each mark are not
    // handled again.
    Executa("update tNroSeq set NroSeq=4 where idTabela=1 and idThread='6'");
    Executa("update tNroSeq set NroSeq=2 where idTabela=2 and idThread='1'");
    // At 16:05 the previous table is tEvt01, the one to drain.
    clock_.SetNowMs(HoraLocalMs(16, 5));

    CSincEvtControlador sinc(sql_, Recursos(2));
    size_t inicio = FimDoLog();
    sinc.LerTeleEventos();
    std::string trecho = LogDesde(inicio);
    // Partition '1', at mark 10, gets 11 and 12. Partition '6', at mark 4, gets 6, 7 and 8, skips
    // the empty row 9, then gets 10.
    EXPECT_EQ(Tratados(trecho), (std::vector<int>{11, 12, 6, 7, 8, 10}));
    EXPECT_NE(trecho.find("[CSincEvtControlador][LerTeleEventos] NroSeq=6"), std::string::npos);
    EXPECT_NE(trecho.find("[CSincEvtControlador][LerTeleEventos] Cmd=81"), std::string::npos);
    EXPECT_NE(trecho.find("[CSincEvtControlador][LerTeleEventos] Resumo de conexão"), std::string::npos);
    // With RenomeiaTabelas set, the table is emptied through the stored procedure and its 12 rows
    // remain in tEvtHistorico. Without it, the table is truncated.
    EXPECT_NE(trecho.find(renomeia ? "exec spZeraCopiaTabelas 1" : "truncate table tEvt01"), std::string::npos);
    EXPECT_EQ(Valor("select count(*) from tEvt01"), 0);
    EXPECT_EQ(Valor("select max(NroSeq) from tNroSeq where idTabela=1"), 0);
    EXPECT_EQ(Valor("select count(*) from tEvtHistorico where idTabela=1"), renomeia ? 12 : 0);
    EXPECT_EQ(Valor("select count(*) from tEvt02"), 2);
    EXPECT_EQ(NroSeq(2, '1'), 2);
    EXPECT_EQ(Marca("NrUltSeqTratado"), "(nada)");

    // Nothing left: the next pass empties nothing.
    inicio = FimDoLog();
    // With tEvt01 already empty, the second pass runs no emptying command.
    sinc.LerTeleEventos();
    trecho = LogDesde(inicio);
    EXPECT_EQ(trecho.find("spZera"), std::string::npos);
    EXPECT_EQ(trecho.find("truncate"), std::string::npos);
  }
}

TEST_F(LeitorTest, SynchronismBeforeFourPmReadsTheEveningTable) {
  Resumos(1, 1, 2);
  for (int n = 1; n <= 3; ++n) Evento(2, n, Linha(Resumo(200 + n)));
  // Before 16:00 the previous table is tEvt02. It is drained and emptied, while tEvt01 keeps its
  // two rows.
  clock_.SetNowMs(HoraLocalMs(9, 0));
  CSincEvtControlador sinc(sql_, Recursos(1));
  const size_t inicio = FimDoLog();
  sinc.LerTeleEventos();
  EXPECT_EQ(Tratados(LogDesde(inicio)), Faixa(201, 203));
  EXPECT_EQ(Valor("select count(*) from tEvt02"), 0);
  EXPECT_EQ(Valor("select count(*) from tEvt01"), 2);
}

// ---- Thread bodies -------------------------------------------------------------------------

TEST_F(LeitorTest, ReaderThreadsSharePartitionsAndEndOnStop) {
  // With no test clock, the threads wait in real time, so the half-day is taken from the real
  // clock.
  SetClock(nullptr);  // the threads wait in real time
  const time_t agora = NowSeconds();
  // A switch during the test would move the readers to the other table.
  if (ToLocal(agora).hour == 15 && ToLocal(agora).minute == 59) GTEST_SKIP() << "half-day switch imminent";
  const int tabela = TabelaDoPeriodo(agora);
  Resumos(tabela, 1, 30);
  RecursosLeitor recursos = Recursos(3);
  std::vector<std::thread> threads;
  // Each thread takes the next partition from the shared counter: "1,2,3", "4,5,6" and "7,8,9,0".
  for (int i = 0; i < 3; ++i) threads.emplace_back([&] { LeEvtControlador(recursos); });
  std::thread sinc([&] { SincControlador(recursos); });

  // The loop polls for up to 100 × 50 ms. The last rows of 1..30 for digits 1-3, 4-6 and 7-0 are
  // 23, 26 and 30.
  for (int i = 0; i < 100 && !(NroSeq(tabela, '1') == 23 && NroSeq(tabela, '4') == 26 && NroSeq(tabela, '7') == 30);
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Process().stop_event.Set();
  for (auto& t : threads) t.join();
  sinc.join();
  // The stop event is reset so that later tests do not start out already stopped.
  Process().stop_event.Reset();

  EXPECT_EQ(NroSeq(tabela, '1'), 23);
  EXPECT_EQ(NroSeq(tabela, '4'), 26);
  EXPECT_EQ(NroSeq(tabela, '7'), 30);
  EXPECT_EQ(particao_, 3);
  std::vector<int> tratados = Tratados(Logged());
  std::sort(tratados.begin(), tratados.end());
  EXPECT_EQ(tratados, Faixa(1, 30));  // each row once
  const std::string log = Logged();
  // The synchronism thread logs the full digit list.
  for (const char* digitos : {"pThrCC=1,2,3\r", "pThrCC=4,5,6\r", "pThrCC=7,8,9,0\r", "pThrCC=1,2,3,4,5,6,7,8,9,0\r"}) {
    EXPECT_NE(log.find(digitos), std::string::npos) << digitos;
  }
  size_t finalizadas = 0;
  for (size_t at = log.find("Thread de Leitura de Eventos do Controlador Finalizada"); at != std::string::npos;
       at = log.find("Thread de Leitura de Eventos do Controlador Finalizada", at + 1)) {
    ++finalizadas;
  }
  EXPECT_EQ(finalizadas, 3u);
  EXPECT_NE(log.find("Thread de Sincronismo do Controlador Finalizada"), std::string::npos);
}

TEST_F(LeitorTest, StopEndsAReaderWaitingOnTheClosedGate) {
  SetClock(nullptr);
  // The gate is closed before the reader starts, so the reader can only wait on it.
  Process().processing_gate.Reset();
  RecursosLeitor recursos = Recursos(1);
  const auto inicio = std::chrono::steady_clock::now();
  std::thread leitor([&] { LeEvtControlador(recursos); });
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Process().stop_event.Set();
  leitor.join();
  Process().stop_event.Reset();
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(5));
  // Stopping ends the wait without opening the gate.
  EXPECT_FALSE(Process().processing_gate.IsSet());
  EXPECT_NE(Logged().find("Thread de Leitura de Eventos do Controlador Finalizada"), std::string::npos);
}

}  // namespace
