/*
 * Tests the tele-event handler against a real embedded database by building raw controller
 * messages (0x72 events and hybrid satellite reports) with the fixture builders, passing them
 * through Gera, and then checking the posts in the TEvtPostCtrl tables, the rows of
 * tVeiculoDesconhecido, tPost and tComandoPralto, and the log. The fixture builds the writer, the
 * environment and the handler in that order, because each one is built over the one before. Trata
 * rebuilds the environment and handler when the synchronism flag must change. Expected posts come
 * from Referencia, which runs the decoders directly with the same post number, so each comparison
 * tests routing and side effects rather than decoding.
 */
#include "gateway/events/trata_tele_evento.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "gateway/events/controller_message.h"
#include "gateway/events/envia_dados_mr.h"
#include "gateway/events/post.h"
#include "gateway/events/tele_evento.h"
#include "gateway/registry/registro.h"
#include "tests/gateway/events/hibrido_fixture.h"

namespace {

using hibridotest::Hibrido;
using teletest::Bytes;
using teletest::Fixa2;
using teletest::Mensagem72;

// The handler of a reader (or of the synchronism reader) on the real embedded dbBase of
// a temporary working directory, with the matrix of hibrido_fixture.h and the ModCom
// list 1, 2, 5 (CCRO 5). The writer sends every event at once.
class TrataTeleEventoTest : public EmbeddedDbTest<teletest::DecoderFixture> {
 protected:
  // The "UTC0" zone string is set before any test body runs, so the formatted date tokens checked
  // below are read under one fixed zone.
  TrataTeleEventoTest() { Fuso("UTC0"); }
  // The base SetUp runs under ASSERT_NO_FATAL_FAILURE, so a failed database setup stops here
  // before the matrix load or writer touch sql_.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EmbeddedDbTest::SetUp());
    hibridotest::CarregaMatriz(registro_.matriz);
    DefineModComs({1, 2, 5}, 5);
    escritor_ = std::make_unique<CEnviaDadosMR>(sql_, ChavesEnviaDados{}, dir_.path());
    Trata(false);
  }
  // The handler goes first because the environment it was built from refers to the writer. Pending
  // posts are then sent before the writer is destroyed and the database is torn down. The null
  // check covers a SetUp that stopped before the writer existed.
  void TearDown() override {
    trata_.reset();
    if (escritor_) escritor_->EnviaPendentes();
    escritor_.reset();
    EmbeddedDbTest::TearDown();
  }

  // The old handler is dropped before the environment it was built over is replaced.
  void Trata(bool sincronismo) {
    trata_.reset();
    // The id_base of 600 matches the base number the Tolvenic test accepts, and the tolerance of 5
    // matches CAjustaHibrido in the hybrid test. The sincronismo flag switches to the synchronism
    // reader's longer minimum for second-generation binaries.
    ambiente_ = std::make_unique<AmbienteLeitor>(AmbienteLeitor{.base = sql_,
                                                                .escritor = *escritor_,
                                                                .registro = registro_,
                                                                .estatistica = nullptr,
                                                                .workdir = dir_.path(),
                                                                .id_base = 600,
                                                                .id_base_tabela_tbase = 600,
                                                                .data_center = 7,
                                                                .tolerancia_les = 5,
                                                                .sincronismo = sincronismo});
    trata_ = std::make_unique<CTrataTeleEvento>(*ambiente_);
  }
  // Entries fill the list in the given order, with quantidade counting them. The cases below pass
  // a ccro of -1 for a list with no CCRO module.
  void DefineModComs(std::vector<int32_t> modcoms, int32_t ccro) {
    ListaModCom l;
    for (int32_t m : modcoms) l.modcom[l.quantidade++] = m;
    l.ccro = ccro;
    registro_.modcom.Define(l);
  }

  // The handler given exactly the message's bytes (a read past them shows under ASan).
  void Gera(const Bytes& m) {
    // The post sequence is reset to 41 before each message, the same value Referencia writes, so
    // the post numbers in both posts agree.
    profile::WriteInt(dir_ / kIniBMorvanta, "Post", "IdSeqMsg", 41);
    // The message is copied to a heap block of exactly its size, so any read past it shows under
    // ASan. An empty message gets a one-byte block but is passed as nullptr with size 0.
    auto copia = std::make_unique<uint8_t[]>(m.size() ? m.size() : 1);
    std::copy(m.begin(), m.end(), copia.get());
    trata_->GeraTeleEvento(m.empty() ? nullptr : copia.get(), m.size());
  }

  // The post the decoders make of a message on their own, with the same post number.
  std::string Referencia(const Bytes& m, int32_t conhecido, const ChamadaTeleEvento& satelite = {}) {
    // Both decoder generations are built here, just as the handler would have them. The conhecido
    // argument is the vehicle value the decoder is told about: kVeiculoComum for a matrix vehicle
    // and 0 for an unknown one.
    profile::WriteInt(dir_ / kIniBMorvanta, "Post", "IdSeqMsg", 41);
    CRasterEvt primeira(dir_.path());
    CRasterEvt2 segunda(nullptr, dir_.path());
    MensagemTeleEvento mm;
    EXPECT_TRUE(LeMensagemTeleEvento(std::span<const uint8_t>(m.data(), m.size()), &mm));
    const PostTeleEvento r = DecodificaTeleEvento(mm, conhecido, satelite, kMinimoSegundaGeracao, primeira, segunda);
    // A null post becomes a marker string, so a missing decode shows as a mismatch instead of
    // building a string from null.
    return r.post ? r.post : "<no post>";
  }

  // Both posts hold the same value in every token.
  static void MesmosTokens(const std::string& post, const std::string& esperado) {
    CPost a;
    CPost b;
    a.Parse(post);
    b.Parse(esperado);
    // All 256 token values are compared rather than the raw strings, so only the tokens matter,
    // not their order in the post.
    for (int t = 0; t < 256; ++t) EXPECT_EQ(a.GetToken(t), b.GetToken(t)) << "token " << t << "\n" << post;
  }

  // Posts of a module's control table, in arrival order.
  std::vector<std::string> Posts(const std::string& modulo) {
    std::vector<std::string> p;
    for (const auto& l : Consulta("select Post from TEvtPostCtrl" + modulo + " order by NroSeq")) p.push_back(l[0]);
    return p;
  }
  // Module 05 is counted too, so a post wrongly sent to the CCRO module in the default list still
  // shows up.
  int TotalPosts() {
    int n = 0;
    for (const char* m : {"01", "02", "04", "05"}) n += static_cast<int>(Posts(m).size());
    return n;
  }

  CRegistro registro_{dir_.path()};
  std::unique_ptr<CEnviaDadosMR> escritor_;
  std::unique_ptr<AmbienteLeitor> ambiente_;
  std::unique_ptr<CTrataTeleEvento> trata_;
};

TEST_F(TrataTeleEventoTest, PostGoesToEveryServedModComButTheCcroOne) {
  struct Caso {
    const char* nome;
    std::vector<int32_t> lista;
    int32_t ccro;
    std::vector<std::string> com_post;
  } casos[] = {
      {"list 1, 2, 5 with CCRO 5", {1, 2, 5}, 5, {"01", "02"}},
      {"list 2, 4 without CCRO", {2, 4}, -1, {"02", "04"}},
      {"only the CCRO module", {5}, 5, {}},
  };
  const Bytes m = Mensagem72{}.Monta(teletest::Evento2(Fixa2{}));
  const std::string esperado = Referencia(m, hibridotest::kVeiculoComum);
  // The same message and expected post are reused for every list. Each module's rows are deleted
  // after checking, so every case starts from empty control tables.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    DefineModComs(c.lista, c.ccro);
    Gera(m);
    EXPECT_EQ(TotalPosts(), static_cast<int>(c.com_post.size()));
    for (const std::string& modulo : c.com_post) {
      const std::vector<std::string> p = Posts(modulo);
      ASSERT_EQ(p.size(), 1u) << modulo;
      MesmosTokens(p[0], esperado);
      sql_.ExecSqlCmd("delete from TEvtPostCtrl" + modulo);
    }
  }
  // The vehicle is in the matrix, so nothing is recorded as unknown across all three cases.
  EXPECT_EQ(Conta("tVeiculoDesconhecido"), 0);
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador][GeraTeleEvento] veiculo=123456, matriz=2, pos=4"));
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador][GeraTeleEvento] Fim."));
}

// The same unknown vehicle sent twice gives two posts to ModCom01 but only one
// tVeiculoDesconhecido row.
TEST_F(TrataTeleEventoTest, UnknownVehicleIsRecordedOnceAndPostedForModCom01) {
  Mensagem72 mm;
  mm.veiculo = 999;
  const Bytes m = mm.Monta(teletest::Evento2(Fixa2{}));
  Gera(m);
  Gera(m);
  EXPECT_EQ(Consulta("select idVeiculo from tVeiculoDesconhecido"), (Linhas{{"999"}}));
  const std::vector<std::string> p = Posts("01");
  ASSERT_EQ(p.size(), 2u);
  MesmosTokens(p[0], Referencia(m, 0));
  EXPECT_EQ(TotalPosts(), 2);

  // The synchronism reader posts it too, but records nothing.
  Trata(true);
  mm.veiculo = 998;
  Gera(mm.Monta(teletest::Evento2(Fixa2{})));
  EXPECT_EQ(Posts("01").size(), 3u);
  EXPECT_EQ(Conta("tVeiculoDesconhecido where idVeiculo=998"), 0);
}

// The queue-3 rows of the 454 vehicle move to Fila 0, while its Fila 1 row and another vehicle's
// queue-3 row are left as they were. An event from another vehicle changes nothing, even though
// the message carries a model number.
TEST_F(TrataTeleEventoTest, EventOfModel454ReleasesItsQueue3Commands) {
  sql_.ExecSqlCmd(
      "insert into tPost (idBase, idVeic, TipoPost, Fila) values (600, 4540, 'C', 3), (600, 4540, 'C', 1), "
      "(600, 123456, 'C', 3)");
  const std::string filas = "select idVeic, Fila from tPost order by NroSeq";
  Mensagem72 mm;
  mm.modelo = 300;  // the model of the matrix decides, not the message's
  Gera(mm.Monta(teletest::Evento2(Fixa2{})));
  EXPECT_EQ(Consulta(filas), (Linhas{{"4540", "3"}, {"4540", "1"}, {"123456", "3"}}));

  mm.veiculo = hibridotest::kVeiculo454;
  Gera(mm.Monta(teletest::Evento2(Fixa2{})));
  EXPECT_EQ(Consulta(filas), (Linhas{{"4540", "0"}, {"4540", "1"}, {"123456", "3"}}));
  EXPECT_EQ(Posts("01").size(), 2u);
}

// A plain event leaves every pending operation in place. The answer with code 0x2D, payload byte
// 0x01 and operation 7 at offset 1 removes both rows of vehicle 123456, operations 7 and 8, and
// keeps the other vehicle's row. The second post carries 7 in token 101.
TEST_F(TrataTeleEventoTest, RemoteOperationAnswerClearsThePendingOperation) {
  sql_.ExecSqlCmd(
      "insert into tComandoPralto (idBase, NroSeq, idVeiculo, idOperacao) values (600, 1, 123456, 7), "
      "(600, 2, 123456, 8), (600, 3, 4540, 9)");
  const std::string pendentes = "select idVeiculo, idOperacao from tComandoPralto order by NroSeq";
  Gera(Mensagem72{}.Monta(teletest::Evento2(Fixa2{})));
  EXPECT_EQ(Consulta(pendentes).size(), 3u);

  Fixa2 f;
  f.codigo = 0x2D;
  Bytes payload = {0x01};
  teletest::Poe32(payload, 1, 7);
  Gera(Mensagem72{}.Monta(teletest::Evento2(f, payload)));
  EXPECT_EQ(Consulta(pendentes), (Linhas{{"4540", "9"}}));
  ASSERT_EQ(Posts("02").size(), 2u);
  EXPECT_EQ(teletest::PostLido(Posts("02")[1])[101], "7");
}

// A version-4 binary needs at least 23 bytes for the ordinary reader and 25 for the synchronism
// reader. Shorter ones give no post and a "0x80 Tamanho=... invalido" log line. The log is cleared
// for each case so that line is checked per case.
TEST_F(TrataTeleEventoTest, SynchronismReaderNeedsTwoMoreBytesOfSecondGeneration) {
  struct Caso {
    const char* nome;
    bool sincronismo;
    size_t tamanho;
    bool post;
  } casos[] = {
      {"reader, 20 bytes", false, 20, false}, {"reader, 22 bytes", false, 22, false},
      {"reader, 23 bytes", false, 23, true},  {"reader, 24 bytes", false, 24, true},
      {"synchronism, 24 bytes", true, 24, false}, {"synchronism, 25 bytes", true, 25, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Trata(c.sincronismo);
    LimpaLog();
    Fixa2 f;
    f.versao = 4;
    Bytes bin = f.Monta();
    bin.resize(c.tamanho, 0);
    Gera(Mensagem72{}.Monta(bin));
    EXPECT_EQ(Posts("01").size(), c.post ? 1u : 0u);
    EXPECT_EQ(LogTemLinha("[CLeEvtControlador][GeraTeleEvento] 0x80 Tamanho=" + std::to_string(c.tamanho) +
                          " invalido."),
              !c.post);
    sql_.ExecSqlCmd("delete from TEvtPostCtrl01");
  }
}

// Each malformed input (empty, a bare prefix, a header missing its size field, a size field at
// offset 17 that claims more than is there, or a hybrid report shorter than
// kMinimoMensagemHibrida) must leave no post and no unknown-vehicle row.
TEST_F(TrataTeleEventoTest, MessagesShorterThanTheirLayoutAreRefused) {
  Mensagem72 curta;
  curta.completa = false;
  Bytes anuncia_mais = curta.Monta(teletest::Evento2(Fixa2{}));
  teletest::Poe16(anuncia_mais, 17, 100);  // 100 bytes announced, 28 there
  Hibrido hibrido_curto;
  hibrido_curto.tamanho = CTrataTeleEvento::kMinimoMensagemHibrida - 1;
  Bytes so_cabecalho = hibrido_curto.Monta();
  // The report is cut to 19 bytes, so only its header remains.
  so_cabecalho.resize(19);
  struct Caso {
    const char* nome;
    Bytes m;
  } casos[] = {
      {"nothing", {}},
      {"five bytes", {0x02, 0x72, 1, 0, 0}},
      {"header without its size", Bytes(18, 0)},
      {"binary longer than the message", anuncia_mais},
      {"hybrid report cut short", hibrido_curto.Monta()},
      {"hybrid header only", so_cabecalho},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Gera(c.m);
  }
  EXPECT_EQ(TotalPosts(), 0);
  EXPECT_EQ(Conta("tVeiculoDesconhecido"), 0);
}

// The expected post is built the way the handler must build it: the report is rewritten by
// CAjustaHibrido with the same base (600) and tolerance (5), then decoded with the satellite
// values it extracted. Token 0x21 is the vehicle in hexadecimal, and tokens 0x31 and 0xDF both
// carry the LES time.
TEST_F(TrataTeleEventoTest, HybridReportIsPostedWithItsSatelliteValues) {
  Hibrido h;
  h.aux = 5;
  h.sub = 3;
  h.e = 0x21;
  h.duplicado = 1;
  const Bytes m = h.Monta();
  Gera(m);

  // What the decoder makes of the rewritten report with the report's values.
  Bytes reescrita = m;
  CAjustaHibrido ajusta(registro_.matriz, 600, 5);
  DadosHibrido d;
  ASSERT_EQ(ajusta.AjustaRasterHibrido(reescrita.data(), reescrita.size(), d), 0);
  ChamadaTeleEvento satelite;
  PoeDadosHibrido(d, satelite);
  const std::string esperado = Referencia(reescrita, hibridotest::kVeiculoComum, satelite);

  for (const char* modulo : {"01", "02"}) {
    const std::vector<std::string> p = Posts(modulo);
    ASSERT_EQ(p.size(), 1u) << modulo;
    MesmosTokens(p[0], esperado);
    const teletest::PostLido lido(p[0]);
    EXPECT_EQ(lido[0x21], "1E240");
    EXPECT_EQ(lido[0xD7], "358000111222333");
    EXPECT_EQ(lido[0xDE], "MID0042");
    EXPECT_EQ(lido[0xDF], "06/03/2024 10:05:30");
    EXPECT_EQ(lido[0xE2], "1");
    EXPECT_EQ(lido[0x31], "06/03/2024 10:05:30");
  }
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador][GeraTeleEvento] MessageID=MID0042 DataHoraLES=20240306100530 "
                          "EventoDuplicado=1."));
}

// A transceiver missing from the matrix gives vehicle 0 and code 8E, and the raw transceiver is
// kept in token 0xD7. The post goes only to ModCom01, and vehicle 0 is recorded as unknown.
TEST_F(TrataTeleEventoTest, HybridReportOfUnknownTransceiverGoesToModCom01) {
  Hibrido h;
  h.transceiver = "4242";
  h.aux = 0;
  h.sub = 1;
  h.e = 0x53;
  Gera(h.Monta());
  const std::vector<std::string> p = Posts("01");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(TotalPosts(), 1);
  const teletest::PostLido lido(p[0]);
  EXPECT_EQ(lido[0x21], "0");
  EXPECT_EQ(lido[5], "8E");  // transceiver not found
  EXPECT_EQ(lido[0xD7], "4242");
  EXPECT_EQ(Consulta("select idVeiculo from tVeiculoDesconhecido"), (Linhas{{"0"}}));
}

// A Tolvenic report naming base 608 is dropped with a log line. The same report naming base 600
// reaches both served modules.
TEST_F(TrataTeleEventoTest, TolvenicReportForAnotherBaseIsIgnored) {
  Hibrido h;
  h.transceiver = std::to_string(hibridotest::kTransceiverTolvenic0);
  h.d = 0;     // T = 0
  h.e = 76;    // base number 608
  h.unidade = 100;
  Gera(h.Monta());
  EXPECT_EQ(TotalPosts(), 0);
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador][GeraTeleEvento] TeleEvento ignorado."));

  h.e = 75;  // base number 600: this base
  Gera(h.Monta());
  EXPECT_EQ(Posts("01").size(), 1u);
  EXPECT_EQ(Posts("02").size(), 1u);
}

// The post is stored exactly as given, quote included, for module 4, even though module 4 is not
// in the ModCom list. The logged size of 19 is the length of the post string.
TEST_F(TrataTeleEventoTest, InsereEventoHandsThePostToTheControlTable) {
  trata_->InsereEvento("ModCom04", "#5,2,9A#3,8,Mod'Com");
  EXPECT_EQ(Posts("04"), (std::vector<std::string>{"#5,2,9A#3,8,Mod'Com"}));
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador] [InsereEvento] INICIO ModCom=4"));
  EXPECT_TRUE(LogTemLinha("[BMorvanta] [InsereEvento] Tamanho=19 Post=#5,2,9A#3,8,Mod'Com"));
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador] [InsereEvento] FINAL"));
}

}  // namespace
