// The controller simulator: every row it writes goes through the gateway's own reading
// (hexadecimal, escapes, message layout, hybrid rewrite, decoders), the half-day table
// follows the clock, the same seed gives the same rows, and the program writes into a
// real installation.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/process_context.h"
#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "gateway/events/ajusta_hibrido.h"
#include "gateway/events/ambiente_leitor.h"
#include "gateway/events/envia_dados_mr.h"
#include "gateway/events/le_evt_controlador.h"
#include "gateway/events/trata_confirmacao.h"
#include "gateway/events/controller_message.h"
#include "gateway/events/tele_evento.h"
#include "gateway/registry/matriz_veiculos.h"
#include "gateway/registry/registro.h"
#include "tests/gateway/events/tele_event_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/controller_sim.h"

namespace {

using controlador::Bytes;
using controlador::Categoria;
using controlador::GeradorControlador;
using controlador::MensagemSimulada;
using controlador::OpcoesSimulador;

// One row as the simulator hands it to an output: the table number, the text row and the message
// it was built from.
struct LinhaGravada {
  int tabela;
  std::string linha;
  MensagemSimulada m;
};

// Keeps rows in the order written and always reports success, so a run never stops on a failed
// write.
class SaidaMemoria : public controlador::ISaidaLinhas {
 public:
  bool Grava(int tabela, const std::string& linha, const MensagemSimulada& m) override {
    linhas.push_back({tabela, linha, m});
    return true;
  }
  std::vector<LinhaGravada> linhas;
};

OpcoesSimulador Opcoes(const std::vector<std::string>& args) {
  OpcoesSimulador o;
  std::string erro;
  // A parse failure fails the test, but the options filled in so far are still returned and used.
  EXPECT_TRUE(controlador::LeOpcoesSimulador(args, &o, &erro)) << erro;
  return o;
}

// The rows of a run at the clock's time, without waiting.
std::vector<LinhaGravada> Gera(const OpcoesSimulador& o, ManualClock* relogio = nullptr) {
  // The generator depends only on the seed, vehicles and mix, so equal options give equal rows.
  GeradorControlador g(o.semente, o.veiculos, o.mistura);
  SaidaMemoria s;
  // The wait callback advances the manual clock by the requested milliseconds instead of sleeping,
  // so the table choice sees time pass; without a clock no time passes.
  controlador::Simula(o, g, s, [relogio](uint32_t ms) {
    if (relogio) relogio->Advance(ms);
  });
  return s.linhas;
}

// A local time of the zone the test sets.
time_t Local(int dia, int hora, int minuto, int segundo) {
  CalendarTime c;
  c.year = 2024;
  c.month = 3;
  c.day = dia;
  c.hour = hora;
  c.minute = minuto;
  c.second = segundo;
  c.dst = 0;
  // Converted with the process's current TZ, so the case table below depends on the zone set
  // before it is built.
  return FromLocal(c);
}

class ControllerSimTest : public teletest::DecoderFixture {
 protected:
  // What the gateway's reader makes of one row: the unescaped message must be the one
  // the simulator built; for a tele-event, the post (nullptr: none).
  const char* Le(const LinhaGravada& l, Bytes* mensagem) {
    // Each text row must fit the gateway's row limit before it is decoded.
    EXPECT_LE(l.linha.size(), controlador::kMaximoLinha) << l.m.rotulo;
    std::string bytes;
    EXPECT_TRUE(HexParaMensagem(l.linha, bytes)) << l.m.rotulo;
    // The simulator writes each 0x10 byte twice, as the escape cases below show; RemoveEscapes
    // undoes that so the bytes can be compared with the built message.
    RemoveEscapes(bytes);
    mensagem->assign(bytes.begin(), bytes.end());
    EXPECT_EQ(*mensagem, l.m.mensagem) << l.m.rotulo;
    // Byte 1 is the message type and byte 10 the means; shorter messages or other types produce no
    // post here.
    if (mensagem->size() < 11 || (*mensagem)[1] != kTipoTeleEvento) return nullptr;

    // A copy is taken because AjustaRasterHibrido rewrites the buffer, and the comparison above
    // has already used the original.
    Bytes msg = *mensagem;  // the hybrid rewrite works in place
    ChamadaTeleEvento satelite;
    // Only satellite messages go through the hybrid rewrite, whose results fill the satellite
    // fields handed to the decoder; terrestrial ones keep the default ChamadaTeleEvento.
    if (msg[10] == kMeioSatelite) {
      DadosHibrido h;
      EXPECT_EQ(ajusta_.AjustaRasterHibrido(msg.data(), msg.size(), h), 0) << l.m.rotulo;
      satelite.transceiver = h.transceiver;
      satelite.data_hora_les = h.data_hora_les;
      satelite.message_id = h.message_id;
      satelite.terminal_nao_encontrado = h.terminal_nao_encontrado;
      satelite.intervalo = h.intervalo;
      satelite.duplicado = h.duplicado;
    }
    MensagemTeleEvento m;
    EXPECT_TRUE(LeMensagemTeleEvento(std::span<const uint8_t>(msg.data(), msg.size()), &m)) << l.m.rotulo;
    // The post may be nullptr, which is how a first part that waits for its second part shows.
    return DecodificaTeleEvento(m, 0, satelite, kMinimoSegundaGeracao, primeira_, segunda_).post;
  }

  CMatrizVeiculos matriz_;
  CAjustaHibrido ajusta_{matriz_, 600, 5};
  teletest::StoreMemoria store_;
  CRasterEvt primeira_{dir_.path()};
  CRasterEvt2 segunda_{&store_, dir_.path()};
};

TEST_F(ControllerSimTest, EveryRowOfTheMixReadsBackAndEveryTeleEventGivesAPost) {
  // Weights of 4 for the three tele-event kinds and 1 for each other kind; with 900 rows and seed
  // 11, every variety counted below appears.
  const auto linhas = Gera(Opcoes({"--mix", "gen2:4,gen1:4,hybrid:4,alert:1,state:1,summary:1,invalid-base:1",
                                   "--count", "900", "--seed", "11"}));
  ASSERT_EQ(linhas.size(), 900u);

  // Each set collects a field's distinct values, so the checks at the end show coverage rather
  // than per-row results.
  std::set<int> versoes, codigos2, meios, codigos1, classes, auxiliares, tipos;
  long escapadas = 0, pares = 0;
  for (size_t i = 0; i < linhas.size(); ++i) {
    const LinhaGravada& l = linhas[i];
    Bytes msg;
    const char* post = Le(l, &msg);
    tipos.insert(msg[1]);
    // Counts rows whose text contains "1010", which an escaped 0x10 produces, so the escape path
    // is shown to have run.
    if (l.linha.find("1010") != std::string::npos) ++escapadas;
    // The binary payload starts at kOffsetBinario; the fields below are read from its first bytes.
    const uint8_t* bin = msg.data() + controlador::kOffsetBinario;
    switch (l.m.categoria) {
      case Categoria::SegundaGeracao:
        // For the second generation the version is the high nibble of the first payload byte and
        // the code is the second byte.
        versoes.insert(bin[0] >> 4);
        codigos2.insert(bin[1]);
        meios.insert(msg[10]);
        break;
      case Categoria::PrimeiraGeracao:
        // For the first generation the code is bits 1 to 6 of the first payload byte.
        codigos1.insert((bin[0] >> 1) & 0x3F);
        meios.insert(msg[10]);
        break;
      case Categoria::Hibrido:
        // Byte 76 holds the class in its top two bits and, except for class 1, an auxiliary number
        // in bits 3 to 5.
        classes.insert(msg[76] >> 6);
        if (msg[76] >> 6 != 1) auxiliares.insert((msg[76] >> 3) & 7);
        break;
      default:
        // Alert, state, summary and invalid-base rows are not tele-events, so they must give no
        // post and skip the checks below.
        EXPECT_EQ(post, nullptr);
        continue;
    }
    if (l.m.primeira_parte) {
      // The first part waits for the second, which is the next row, of the same vehicle.
      EXPECT_EQ(post, nullptr) << l.m.rotulo;
      ASSERT_LT(i + 1, linhas.size());
      EXPECT_EQ(linhas[i + 1].m.veiculo, l.m.veiculo);
      ++pares;
      continue;
    }
    ASSERT_NE(post, nullptr) << l.m.rotulo;
    // The vehicle reaches the post wherever its message code carries it.
    const teletest::PostLido lido(post);
    // Token 33, when present, holds the vehicle in uppercase hexadecimal; vehicle 1001 reads
    // "3E9". Hybrid posts are left out of this check.
    if (l.m.categoria != Categoria::Hibrido && lido.valor.count(33)) {
      char veiculo[16];
      std::snprintf(veiculo, sizeof veiculo, "%X", static_cast<unsigned>(l.m.veiculo));
      EXPECT_EQ(lido[33], veiculo) << l.m.rotulo;
    }
  }
  // Every version the readers accept, every payload kind, both generations, every
  // terrestrial medium, every class and auxiliary number of the satellite reports.
  EXPECT_EQ(versoes, (std::set<int>{1, 3, 4}));
  // Counts of distinct codes seen, so every second-generation and first-generation payload kind
  // was produced at least once.
  EXPECT_EQ(codigos2.size(), 23u);
  EXPECT_EQ(codigos1.size(), 18u);
  EXPECT_EQ(meios, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(classes, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(auxiliares, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(tipos, (std::set<int>{0x70, 0x72, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87}));
  // Both a two-part pair and an escaped row must occur, or those paths went untested.
  EXPECT_GT(pares, 0);
  EXPECT_GT(escapadas, 0);
}

TEST_F(ControllerSimTest, RefusedKindGivesNoPost) {
  // Refused rows still read back byte for byte through Le, but none yields a post.
  for (const LinhaGravada& l : Gera(Opcoes({"--mix", "refused", "--count", "40", "--seed", "5"}))) {
    Bytes msg;
    EXPECT_EQ(Le(l, &msg), nullptr) << l.m.rotulo;
  }
}

TEST_F(ControllerSimTest, SameSeedSameRowsOtherSeedOtherRows) {
  const auto a = Gera(Opcoes({"--count", "200", "--seed", "42"}));
  const auto b = Gera(Opcoes({"--count", "200", "--seed", "42"}));
  const auto c = Gera(Opcoes({"--count", "200", "--seed", "43"}));
  ASSERT_EQ(a.size(), 200u);
  ASSERT_EQ(b.size(), 200u);
  size_t iguais_c = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].linha, b[i].linha) << i;
    EXPECT_EQ(a[i].m.rotulo, b[i].m.rotulo) << i;
    if (a[i].linha == c[i].linha) ++iguais_c;
  }
  // A different seed may agree by chance in a few rows; fewer than 20 of 200 shows the seed
  // actually drives the output.
  EXPECT_LT(iguais_c, 20u);
}

// The table is chosen for each row from the local time when it is written; --table
// overrides it.
TEST_F(ControllerSimTest, HalfDayTableFollowsTheClock) {
  // The previous TZ is saved so it can be put back after the cases.
  const char* tz = std::getenv("TZ");
  const std::string tz_antes = tz ? tz : "";
  setenv("TZ", "BRT3", 1);  // three hours behind UTC, no daylight saving
  ReloadTimeZone();

  struct Caso {
    time_t inicio;
    std::vector<std::string> extra;
    std::vector<int> tabelas;
  };
  // With --rate 1 the rows are one second apart on the manual clock: from 15:59:58 the third row,
  // at 16:00:00, moves to table 2, and from 23:59:58 the third row, at 00:00:00, returns to table
  // 1. --table fixes the table whatever the hour.
  const Caso casos[] = {
      {Local(6, 15, 59, 58), {}, {1, 1, 2, 2}},
      {Local(6, 23, 59, 58), {}, {2, 2, 1, 1}},
      {Local(6, 0, 0, 0), {}, {1, 1, 1, 1}},
      {Local(6, 15, 59, 58), {"--table", "2"}, {2, 2, 2, 2}},
      {Local(6, 17, 0, 0), {"--table", "1"}, {1, 1, 1, 1}},
  };
  for (const Caso& caso : casos) {
    // The fixture's clock is reset for each case, and Gera advances it between rows.
    clock_.SetNow(caso.inicio);
    std::vector<std::string> args = {"--mix", "state", "--count", "4", "--rate", "1"};
    args.insert(args.end(), caso.extra.begin(), caso.extra.end());
    std::vector<int> tabelas;
    for (const LinhaGravada& l : Gera(Opcoes(args), &clock_)) tabelas.push_back(l.tabela);
    // The start hour in the message identifies the failing case.
    EXPECT_EQ(tabelas, caso.tabelas) << ToLocal(caso.inicio).hour;
  }

  // The old TZ is restored, or removed if there was none, so later tests run in the original zone.
  if (tz) {
    setenv("TZ", tz_antes.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  ReloadTimeZone();
}

TEST(ControllerMessages, EveryByte0x10IsEscapedAndReadsBack) {
  struct Caso {
    Bytes mensagem;
    std::string linha;
  };
  // Each 0x10 becomes "1010" and every other byte two uppercase hex digits; the last case shows
  // this also holds at the end of a message.
  const Caso casos[] = {
      {{0x72, 0x10, 0x41}, "72101041"},
      {{0x10}, "1010"},
      {{0x10, 0x10}, "10101010"},
      {{0x01, 0xAB, 0x00}, "01AB00"},
      {{0x02, 0x70, 0x10, 0x00, 0x10}, "0270101000" "1010"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(controlador::LinhaControlador(c.mensagem), c.linha);
    std::string bytes;
    ASSERT_TRUE(HexParaMensagem(c.linha, bytes));
    RemoveEscapes(bytes);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), c.mensagem) << c.linha;
  }
}

TEST(ControllerSimOptions, ValuesAndErrors) {
  OpcoesSimulador o = Opcoes({"--vehicles", "1001,1005-1007,1005", "--mix", "gen2:3,refused", "--count", "0",
                              "--rate", "2.5", "--table", "2", "--dry-run", "--now", "1709726400"});
  // The range is expanded and the repeated 1005 appears once.
  EXPECT_EQ(o.veiculos, (std::vector<int32_t>{1001, 1005, 1006, 1007}));
  ASSERT_EQ(o.mistura.size(), 2u);
  EXPECT_EQ(o.mistura[0].peso, 3);
  EXPECT_EQ(o.mistura[1].categoria, Categoria::Recusado);
  // A count of 0 is accepted.
  EXPECT_EQ(o.quantidade, 0);
  EXPECT_DOUBLE_EQ(o.ritmo, 2.5);
  EXPECT_EQ(o.tabela, 2);
  EXPECT_TRUE(o.simulado);
  EXPECT_TRUE(o.tem_agora);

  // Each list has exactly one fault: a reversed range, vehicle 0, a non-number, a range that is
  // too large, an unknown kind, a zero weight, table 3, a negative count, a non-numeric rate or
  // seed, an unknown option, an option with no value, or a stray argument.
  const std::vector<std::vector<std::string>> erradas = {
      {"--vehicles", "5-3"}, {"--vehicles", "0"},    {"--vehicles", "a"},   {"--vehicles", "1-2000000"},
      {"--mix", "foo"},      {"--mix", "gen2:0"},    {"--table", "3"},      {"--count", "-1"},
      {"--rate", "abc"},     {"--seed", "x"},        {"--bogus"},           {"--count"},
      {"extra"},
  };
  for (const auto& args : erradas) {
    std::string erro;
    // The same options object is reused; only the result and the error text are checked.
    EXPECT_FALSE(controlador::LeOpcoesSimulador(args, &o, &erro)) << args[0];
    EXPECT_FALSE(erro.empty()) << args[0];
  }
}

// ---- Against the embedded databases -------------------------------------------------------

CSQL* Conecta(CSQL& sql) {
  // The embedded database is opened with empty credentials and host.
  EXPECT_TRUE(sql.Conecta(kDbBase, "", "", ""));
  return &sql;
}

DatabaseSettings Dados(const std::string& dir) {
  // Only the data directory is set, so each test gets embedded databases of its own under its
  // TempDir.
  DatabaseSettings s;
  s.data_dir = dir;
  return s;
}

TEST(ControllerSimDatabase, TNroSeqRowsAndRegisteredTransceivers) {
  TempDir dir;
  CSQL base(SqlProgram::Gateway, Dados(dir / "dados"));
  Conecta(base);
  ASSERT_TRUE(base.ExecSqlCmd("delete from tNroSeq where idTabela=2 and idThread='7'"));
  ASSERT_TRUE(base.ExecSqlCmd("delete from tNroSeq where idTabela=1"));
  // After the deletions, the first call adds 11 rows and the second finds none missing, which
  // leaves 20 rows at NroSeq 0.
  EXPECT_EQ(controlador::GaranteNroSeq(base), 11);
  EXPECT_EQ(controlador::GaranteNroSeq(base), 0);
  EXPECT_EQ(base.ExecSqlRetLong("select count(*) from tNroSeq where NroSeq=0"), 20);

  // 1003 has a 15-digit terminal, 1004 has 'SEM' and 2000 is not among the requested vehicles, so
  // only one transceiver is read from the table.
  ASSERT_TRUE(base.ExecSqlCmd(
      "insert into dbQuintaro.dbo.tVeicDPLUS (IdTerminal, TerminalID) values (1003, '123456789012345')"));
  ASSERT_TRUE(base.ExecSqlCmd("insert into dbQuintaro.dbo.tVeicDPLUS (IdTerminal, TerminalID) values (1004, 'SEM')"));
  ASSERT_TRUE(base.ExecSqlCmd("insert into dbQuintaro.dbo.tVeicDPLUS (IdTerminal, TerminalID) values (2000, '555')"));
  GeradorControlador g(1, {1003, 1004}, {{Categoria::Hibrido, 1}});
  EXPECT_EQ(controlador::LeTransceivers(base, g, {1003, 1004}), 1);
  EXPECT_EQ(g.Transceiver(1003), "123456789012345");
  // A vehicle without a usable stored terminal gets the derived value instead.
  EXPECT_EQ(g.Transceiver(1004), controlador::TransceiverDerivado(1004));
  for (int i = 0; i < 10; ++i) {
    const MensagemSimulada m = g.Proxima(10 - i);
    // The transceiver is read from byte 19 of each hybrid message as a C string, so it must end in
    // a zero byte.
    const std::string transceiver(reinterpret_cast<const char*>(m.mensagem.data()) + 19);
    EXPECT_EQ(transceiver, g.Transceiver(m.veiculo));
  }
}

// The reports of queued commands, as the gateway's handler takes them: a call progress
// leaves the command queued, a confirmation and a discard remove it, each answering the
// module that sent it; an invalid-base report is posted for ModCom01.
TEST(ControllerMessagesDatabase, CommandReportsReachTheGatewaysHandler) {
  TempDir dir;
  // Clears the process context, so the stop check at the end sees only this test's calls.
  Process().ResetForTest();
  CSQL base(SqlProgram::Gateway, Dados(dir / "dados"));
  Conecta(base);
  CEnviaDadosMR escritor(base, ChavesEnviaDados{}, dir.path());
  CRegistro registro(dir.path());
  AmbienteLeitor ambiente{base, escritor, registro, nullptr, dir.path(), 0, 600, 0, 5, false};
  CTrataConfirmacao trata(ambiente);
  // Queues a command post for vehicle 1001 on base 600 with means 1105 under the given idCC.
  const auto comando = [&](int32_t id_cc) {
    ASSERT_TRUE(base.ExecSqlCmd(
        "insert into tPost (idBase, TipoPost, idVeic, Fila, Comunic, idCC, Post, Tamanho) values (600, 'C', 1001, 2, "
        "1105, " + std::to_string(id_cc) + ", '#1,4,4711#2,8,ModCom02#4,1,1#5,2,6E', 30)"));
  };
  const auto na_fila = [&](int32_t id_cc) {
    return base.ExecSqlRetLong("select count(*) from tPost where idCC=" + std::to_string(id_cc));
  };
  const auto respostas = [&](const char* sufixo) {
    return base.ExecSqlRetLong(std::string("select count(*) from TEvtPostCtrl") + sufixo);
  };

  comando(7001);
  comando(7002);
  Bytes m = controlador::ProgressoChamada(7001, 1001, 0);
  // Byte 10 of the built message, its means, is passed to the handler.
  trata.GeraCallProgress(m.data(), m.size(), m[10]);
  EXPECT_EQ(na_fila(7001), 1);
  // A call progress leaves the command queued but writes one answer into TEvtPostCtrl02.
  EXPECT_EQ(respostas("02"), 1);

  controlador::Confirmacao c;
  c.id_cc = 7001;
  c.veiculo = 1001;
  c.meio = 2;
  c.endereco_ou_hora = 0x0900000A;
  c.data_hora_les = "20240306115900";
  m = controlador::MontaConfirmacao(c);
  trata.GeraConfTeleComando(m.data(), m.size());
  // The confirmation removes command 7001 from tPost and adds a second answer.
  EXPECT_EQ(na_fila(7001), 0);
  EXPECT_EQ(respostas("02"), 2);

  m = controlador::ConfirmacaoDescarte(7002, 1001, 1, 4);
  trata.GeraConfDescarte(m.data(), m.size());
  // The discard removes 7002 and adds a third answer.
  EXPECT_EQ(na_fila(7002), 0);
  EXPECT_EQ(respostas("02"), 3);

  std::array<std::string, 15> campos;
  campos.fill("0");
  // The vehicle given in decimal is expected as 3E9 in token 21 of the posted report.
  campos[2] = "1001";  // the vehicle, posted in hexadecimal
  m = controlador::BaseInvalida(77, 1709726400, 5, campos);
  trata.GeraBaseInvalida(m.data(), m.size());
  EXPECT_EQ(base.ExecSqlRetLong("select count(*) from TEvtPostCtrl01 where Post like '%#21,3,3E9%'"), 1);
  // The stop event stays clear, so no database call asked the process to stop.
  EXPECT_FALSE(Process().stop_event.IsSet());
}

// The gateway's own reader takes what the simulator wrote: one pass per hundred rows
// moves its mark to the last row, and every tele-event and link alert becomes a post.
TEST(ControllerSimDatabase, TheGatewaysReaderPostsWhatTheSimulatorWrote) {
  TempDir dir;
  // ManualClock takes milliseconds, hence kAgora times 1000.
  ManualClock relogio(teletest::kAgora * 1000);
  SetClock(&relogio);
  Process().ResetForTest();
  CSQL base(SqlProgram::Gateway, Dados(dir / "dados"));
  Conecta(base);

  const OpcoesSimulador o = Opcoes({"--count", "150", "--seed", "21"});
  GeradorControlador g(o.semente, o.veiculos, o.mistura);
  controlador::SaidaBase saida(base);
  SaidaMemoria memoria;
  struct Ambas : controlador::ISaidaLinhas {
    controlador::ISaidaLinhas* a;
    controlador::ISaidaLinhas* b;
    bool Grava(int t, const std::string& l, const MensagemSimulada& m) override {
      // && stops at the first failure, so a row reaches memory only when the database write
      // succeeded.
      return a->Grava(t, l, m) && b->Grava(t, l, m);
    }
  } ambas;
  ambas.a = &saida;
  ambas.b = &memoria;
  // The wait callback does nothing, so the clock never moves and every row goes to one table.
  const controlador::ResultadoSimulacao r = controlador::Simula(o, g, ambas, [](uint32_t) {});
  ASSERT_EQ(r.linhas, 150);
  // The table is computed from the same clock the simulator used, which is why all 150 rows must
  // be in it.
  const int tabela = TabelaDoPeriodo(NowSeconds());
  ASSERT_EQ(r.por_tabela.at(tabela), 150);
  long esperados = 0;
  for (const LinhaGravada& l : memoria.linhas) {
    const uint8_t tipo = l.m.mensagem[1];
    // A post is expected for each tele-event that is not a first part and for each type from
    // kPrimeiroAlerta upward.
    if ((tipo == controlador::kTeleEvento && !l.m.primeira_parte) || tipo >= controlador::kPrimeiroAlerta) ++esperados;
  }
  ASSERT_GT(esperados, 100);

  CRegistro registro(dir.path());
  int16_t particao = 0;
  std::mutex particao_lock;
  const RecursosLeitor recursos{dir.path(), registro, nullptr, ChavesEnviaDados{}, 0, 0, 1, &particao,
                                &particao_lock};
  {
    CLeEvtControlador leitor(base, recursos, kTodosDigitos);
    leitor.LerTeleEventos();
    // Two passes cover the 150 rows.
    leitor.LerTeleEventos();
  }
  // The mark of reader thread 1 on the table ends at 150, the last row written.
  EXPECT_EQ(base.ExecSqlRetLong("select NroSeq from tNroSeq where idTabela=" + std::to_string(tabela) +
                                " and idThread='1'"),
            150);
  EXPECT_EQ(base.ExecSqlRetLong("select count(*) from TEvtPostCtrl01"), esperados);
  EXPECT_FALSE(Process().stop_event.IsSet());
  Process().ResetForTest();
  // The clock and process context are put back for later tests.
  SetClock(nullptr);
}

struct Saida {
  // code stays -1 when the shell did not exit normally.
  int code = -1;
  std::string out;
};

// Shell quoting with single quotes: each quote inside becomes '\'', so it's becomes 'it'\''s'.
std::string Aspas(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

Saida Programa(const TempDir& dir, const std::string& args) {
  // Runs through the shell in the test directory, sending output and errors to out.txt and err.txt
  // there.
  const std::string cmd = "cd " + Aspas(dir.path()) + " && " + Aspas(std::string(MORVANTA_BIN_DIR) + "/controller-sim") +
                          " " + args + " >out.txt 2>err.txt";
  const int status = std::system(cmd.c_str());
  Saida s;
  if (status != -1 && WIFEXITED(status)) s.code = WEXITSTATUS(status);
  // Output and errors are joined, so either stream can hold the text a test looks for.
  s.out = dir.Read("out.txt") + dir.Read("err.txt");
  return s;
}

TEST(ControllerSimProgram, WritesItsRowsIntoTheInstallation) {
  TempDir dir;
  // The data directory named on the command line, then the one of BMorvanta.ini.
  Saida s = Programa(dir, "--dir dados --count 40 --table 2 --seed 9 --vehicles 1001-1003");
  ASSERT_EQ(s.code, 0) << s.out;
  EXPECT_NE(s.out.find("rows\t40\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("tNroSeq\t0 rows added"), std::string::npos) << s.out;

  // An INI file with CRLF line ends names "outra" as the data directory; the next run has no
  // --dir, so it writes there.
  dir.Write("BMorvanta.ini", "[BancoDados]\r\nDiretorioDados=outra\r\n");
  s = Programa(dir, "--count 7 --table 1 --mix hybrid");
  ASSERT_EQ(s.code, 0) << s.out;

  {
    CSQL base(SqlProgram::Gateway, Dados(dir / "dados"));
    Conecta(base);
    EXPECT_EQ(base.ExecSqlRetLong("select count(*) from tEvt02"), 40);
    EXPECT_EQ(base.ExecSqlRetLong("select count(*) from tEvt01"), 0);
    // All 40 rows went to table 2 as --table asked, none to table 1, and each Post starts with
    // "02".
    EXPECT_EQ(base.ExecSqlRetLong("select count(*) from tEvt02 where Post like '02%'"), 40);
  }
  {
    CSQL base(SqlProgram::Gateway, Dados(dir / "outra"));
    Conecta(base);
    // The seven hybrid rows are in the "outra" data directory, in table 1.
    EXPECT_EQ(base.ExecSqlRetLong("select count(*) from tEvt01 where Post like '0272%'"), 7);
  }

  // A dry run writes nothing and, with the clock fixed, prints the same rows each time.
  const Saida a = Programa(dir, "--dry-run --now 1709726400 --count 25 --seed 3");
  const Saida b = Programa(dir, "--dry-run --now 1709726400 --count 25 --seed 3");
  ASSERT_EQ(a.code, 0) << a.out;
  EXPECT_EQ(a.out, b.out);
  size_t linhas = 0;
  for (size_t p = 0; p < a.out.size(); p = a.out.find('\n', p) + 1) {
    if (a.out.compare(p, 5, "tEvt0") == 0) ++linhas;
    // Stops after the last line; otherwise find would return npos, and npos + 1 would wrap p back
    // to 0.
    if (a.out.find('\n', p) == std::string::npos) break;
  }
  EXPECT_EQ(linhas, 25u);

  // An invalid table number ends the program with exit code 2.
  EXPECT_EQ(Programa(dir, "--table 9").code, 2);
}

}  // namespace
