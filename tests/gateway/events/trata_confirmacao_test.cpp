#include "gateway/events/trata_confirmacao.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/profile.h"
#include "gateway/events/envia_dados_mr.h"
#include "gateway/events/post.h"
#include "gateway/registry/registro.h"
#include "tests/gateway/events/tele_event_fixture.h"
#include "tests/support/embedded_db_fixture.h"

namespace {

using teletest::Bytes;
using teletest::Poe16;
using teletest::Poe32;
using teletest::PostLido;

constexpr int32_t kVeiculo = 123456;  // 0x1E240
constexpr int32_t kIdCC = 5000;
// The command post the central issued: sender ModCom02, message number 4711, code 0x6E,
// and a token 176 that only some media of a confirmation replace.
const std::string kPostComando = "#1,4,4711#2,8,ModCom02#3,12,BaseMorvanta#4,1,1#5,2,6E#21,5,1E240#B0,8,10.0.0.9";

// A confirmation (0x71, 0x74), discard (0x75) or call progress (0x80) as the reader has
// it after unescaping: 45 bytes, the whole confirmation layout.
struct MensagemComando {
  uint8_t tipo = 0x74;
  int32_t id_msg_cc = kIdCC;
  int32_t veiculo = kVeiculo;
  uint8_t meio = 3;
  uint32_t hora_ou_ip = 0;
  uint16_t operadora = 0;
  uint8_t status = 0;
  std::string les;  // at offset 21, at most 14 characters
  uint16_t valor43 = 0;

  Bytes Monta() const {
    Bytes m(CTrataConfirmacao::kMinimoConfirmacao, 0);
    m[1] = tipo;
    Poe32(m, 2, static_cast<uint32_t>(id_msg_cc));
    Poe32(m, 6, static_cast<uint32_t>(veiculo));
    m[10] = meio;
    Poe32(m, 11, hora_ou_ip);
    Poe16(m, 15, operadora);
    m[17] = status;
    for (size_t i = 0; i < les.size() && i < 14; ++i) m[21 + i] = static_cast<uint8_t>(les[i]);
    Poe16(m, 43, valor43);
    return m;
  }
};

// A handler over the real embedded dbBase of a temporary working directory, with a
// vehicle matrix, the clock fixed and a log at level 5.
class TrataConfirmacaoTest : public EmbeddedDbTest<> {
 protected:
  TrataConfirmacaoTest() { clock_.SetNow(static_cast<time_t>(teletest::kAgora)); }

  // Loads the matrix with these vehicles (number, model).
  void CarregaMatriz(const std::vector<std::pair<int32_t, int32_t>>& veiculos) {
    CMatrizVeiculos& m = registro_.matriz;
    const int copia = m.MatrizInativa();
    m.LimpaMatriz(copia);
    for (const auto& [id, modelo] : veiculos) {
      NovoVeiculo v;
      v.IdTerminal = id;
      v.Rastreador = modelo;
      v.ModCom = "ModCom02";
      ASSERT_GT(m.InsereVeiculo(v, copia), 0);
    }
    m.TrocaMatrizAtiva();
  }

  // A command row of the queue; returns its NroSeq.
  int32_t InsereComando(int32_t id_cc, const std::string& post = kPostComando, const std::string& senha = "S3nh4",
                        int32_t veiculo = kVeiculo) {
    Executa("insert into tPost (idBase, TipoPost, idVeic, ModCom, Fila, Fone, Operadora, CmdCsd, DDD, Comunic, idCC, "
            "TipoCel, CStation, Password, DAddress, TerminalID, TCentral, Post, Tamanho) values (600, 'C', " +
            std::to_string(veiculo) + ", 255, 2, '99887766', '5', 'ATD', '11', 1105, " + std::to_string(id_cc) +
            ", 2, 'LES1', '" + senha + "', 7, '0123456789', 1, '" + post + "', 77)");
    return std::stoi(Consulta("select max(NroSeq) from tPost").at(0).at(0));
  }
  void Segmento(int32_t nro_seq, int32_t id_msg_cc) {
    Executa("insert into tComandoSegmentado values(600, " + std::to_string(nro_seq) + ", " + std::to_string(kVeiculo) +
            ", " + std::to_string(id_msg_cc) + ")");
  }

  // The posts written to a module's control table, in order.
  std::vector<std::string> Posts(const std::string& sufixo) {
    std::vector<std::string> posts;
    for (const auto& l : Consulta("select ModCom, Post from TEvtPostCtrl" + sufixo + " order by NroSeq")) {
      EXPECT_EQ(l.at(0), "ModCom" + sufixo);
      posts.push_back(l.at(1));
    }
    return posts;
  }
  // The only post of a module, parsed back.
  std::unique_ptr<CPost> UnicaResposta(const std::string& sufixo) {
    auto posts = Posts(sufixo);
    EXPECT_EQ(posts.size(), 1u) << Logged();
    auto p = std::make_unique<CPost>();
    if (!posts.empty()) p->Parse(posts[0]);
    return p;
  }

  void Confirma(const MensagemComando& m) {
    Bytes b = m.Monta();
    trata_.GeraConfTeleComando(b.data(), b.size());
  }

  CEnviaDadosMR escritor_{sql_, ChavesEnviaDados{}, dir_.path()};
  CRegistro registro_{dir_.path()};
  AmbienteLeitor ambiente_{sql_, escritor_, registro_, nullptr, dir_.path(), 0, 600, 0, 5, false};
  CTrataConfirmacao trata_{ambiente_};
};

// The header of every answer, the code's body after it.
const std::vector<int> kCabecalho = {1, 2, 3, 4, 5, 6, 7, 252};

TEST_F(TrataConfirmacaoTest, CommandTextHasTheTwelveHeaderLinesThenThePost) {
  const int32_t n = InsereComando(kIdCC);
  std::string texto = "lixo";
  int32_t nro_seq = 0, tamanho = 0;
  const size_t len = trata_.LeTelecomando(texto, nro_seq, kVeiculo, kIdCC, false, true, tamanho);
  EXPECT_EQ(texto,
            "@Fone:99887766\n@Operadora:5\n@CmdCSD:ATD\n@DDD:11\n@Comunic:1105\n@idCC:5000\n@TipoCel:2\n"
            "@CStation:LES1\n@PassWord:S3nh4\n@DAddress:7\n@TerminalId:0123456789\n@TCentral:1\n" +
                kPostComando);
  EXPECT_EQ(len, texto.size());
  EXPECT_EQ(nro_seq, n);
  EXPECT_EQ(tamanho, 77);

  // Another vehicle's number, or a command of another vehicle: nothing.
  EXPECT_EQ(trata_.LeTelecomando(texto, nro_seq, kVeiculo + 1, kIdCC, true, true, tamanho), 0u);
  EXPECT_EQ(texto, "");
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador] [LeTelecomando] Nada a enviar"));
}

TEST_F(TrataConfirmacaoTest, CommandTextKeepsToItsRoom) {
  const std::string longo = "#1,4,4711#2,8,ModCom02#5,2,6E#44,300000," + std::string(300000, 'A');
  InsereComando(kIdCC, longo);
  std::string texto;
  int32_t nro_seq = 0, tamanho = 0;
  EXPECT_EQ(trata_.LeTelecomando(texto, nro_seq, kVeiculo, kIdCC, true, false, tamanho),
            CTrataConfirmacao::kTamTextoComando - 1);
  EXPECT_EQ(texto.size(), CTrataConfirmacao::kTamTextoComando - 1);
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador] [LeTelecomando] Erro 2"));
}

TEST_F(TrataConfirmacaoTest, SegmentedConfirmationFindsTheCommandThroughItsSegment) {
  CarregaMatriz({{kVeiculo, 1464}});
  const int32_t n = InsereComando(kIdCC);
  const int32_t outro = InsereComando(kIdCC + 1);  // a command queued with the segment's number
  Segmento(n, kIdCC);
  Segmento(n, kIdCC + 1);
  Executa("insert into tMensagemSatelite values (5001, 'MI-ANTIGO', '2024-03-06 10:00:00')");
  Executa("insert into tMensagemSatelite values (5001, 'MI-NOVO', '2024-03-06 11:00:00')");
  Executa("insert into tComandoPralto values (600, 1, " + std::to_string(kVeiculo) + ", 9, GetDate())");

  MensagemComando m;
  m.id_msg_cc = kIdCC + 1;
  m.meio = 3;
  m.operadora = 321;
  m.status = 1;
  m.les = "20240305083015";
  m.valor43 = 4242;
  Confirma(m);

  // The segment row of that number is gone, the command too; the other segment's row and
  // the other command stay.
  EXPECT_EQ(Consulta("select idMsgCC from tComandoSegmentado"), (Linhas{{"5000"}}));
  EXPECT_EQ(Consulta("select NroSeq from tPost"), (Linhas{{std::to_string(outro)}}));
  EXPECT_EQ(Conta("tComandoPralto"), 0);

  auto r = UnicaResposta("02");
  PostLido lido(Posts("02").at(0));
  EXPECT_EQ(lido.ordem, posttest::Concat({kCabecalho, {39, 40, 164, 122, 121, 176, 177, 222, 223, 227}}));
  EXPECT_EQ(lido[2], "BaseMorvanta");
  EXPECT_EQ(lido[3], "ModCom02");  // back to the sender
  EXPECT_EQ(lido[5], "81");
  EXPECT_EQ(lido[6], "06/03/2024 12:00:00");
  EXPECT_EQ(r->GetToken(1), "4711");
  EXPECT_EQ(r->GetToken(4), "0");
  EXPECT_EQ(r->GetToken(39), "4711");
  EXPECT_EQ(r->GetToken(40), "1");
  EXPECT_EQ(r->GetToken(252), "77");
  EXPECT_EQ(r->GetToken(164), "3");
  EXPECT_EQ(r->GetToken(122), "4242");
  EXPECT_EQ(r->GetToken(227), "321");
  EXPECT_EQ(r->GetToken(176), "10.0.0.9");  // the satellite medium leaves the command's value
  EXPECT_EQ(r->GetToken(222), "MI-NOVO");
  EXPECT_EQ(r->GetToken(223), "05/03/2024 08:30:15");
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador][GeraConfTeleComando] MessageID=MI-NOVO"));
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador][GeraConfTeleComando] lpszModRas=[ModCom02]"));
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador][GeraConfTeleComando] Fim."));

  // The other segment's confirmation no longer finds the command: no answer, nothing else
  // changes but its own segment row.
  m.id_msg_cc = kIdCC;
  Confirma(m);
  EXPECT_EQ(Posts("02").size(), 1u);
  EXPECT_EQ(Conta("tComandoSegmentado"), 0);
  EXPECT_EQ(Conta("tPost"), 1);
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador][GeraConfTeleComando] Tam = 0. Vamos tentar de novo."));
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador][GeraConfTeleComando] Erro 1."));
}

TEST_F(TrataConfirmacaoTest, ModelAndStatusDecideBetweenDeletingAndParking) {
  struct Caso {
    const char* nome;
    int32_t modelo;  // 0: the vehicle is not in the matrix
    uint8_t status;
    bool estacionado;  // Fila = 3 instead of deleted
    const char* token40;
    bool apaga_pralto;
  };
  const Caso casos[] = {
      {"454 status 0", 454, 0, false, "0", false},
      {"454 status 5", 454, 5, true, "200", true},
      {"other model status 5", 1464, 5, false, "5", true},
      {"unknown vehicle status 5", 0, 5, false, "5", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Executa("delete from tPost");
    Executa("delete from TEvtPostCtrl02");
    Executa("delete from tComandoPralto");
    CarregaMatriz(c.modelo ? std::vector<std::pair<int32_t, int32_t>>{{kVeiculo, c.modelo}}
                           : std::vector<std::pair<int32_t, int32_t>>{});
    const int32_t n = InsereComando(kIdCC);
    Executa("insert into tComandoPralto values (600, 1, " + std::to_string(kVeiculo) + ", 9, GetDate())");

    MensagemComando m;
    m.status = c.status;
    Confirma(m);

    EXPECT_EQ(Consulta("select NroSeq, Fila from tPost"),
              c.estacionado ? (Linhas{{std::to_string(n), "3"}}) : Linhas{});
    EXPECT_EQ(Conta("tComandoPralto"), c.apaga_pralto ? 0 : 1);
    auto r = UnicaResposta("02");
    EXPECT_EQ(r->GetToken(40), c.token40);
    EXPECT_EQ(r->GetToken(222), "0");  // no tMensagemSatelite row
    EXPECT_EQ(r->GetToken(223), "");   // byte 21 is 0
  }
}

TEST_F(TrataConfirmacaoTest, MediumDecidesTheCallTokens) {
  struct Caso {
    uint8_t meio;
    uint32_t hora_ou_ip;
    const char* t121;
    const char* t176;
    const char* t177;
    const char* t227;
  };
  const Caso casos[] = {
      {0, static_cast<uint32_t>(teletest::kHoraEvento), "05/03/2024 08:30:15", "", "", ""},
      {0, 0xFFFFFFF0u, "00/00/0000 00:00:00", "", "", ""},
      {1, 0, "", "", "", ""},
      {2, 0x0100A8C0u, "", "192.168.0.1", "8080", "31"},
      {3, 0, "", "10.0.0.9", "", "31"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.meio));
    Executa("delete from TEvtPostCtrl02");
    InsereComando(kIdCC);
    MensagemComando m;
    m.meio = c.meio;
    m.hora_ou_ip = c.hora_ou_ip;
    m.operadora = 31;
    m.valor43 = 8080;
    Confirma(m);
    auto r = UnicaResposta("02");
    EXPECT_EQ(r->GetToken(164), std::to_string(c.meio));
    EXPECT_EQ(r->GetToken(121), c.t121);
    EXPECT_EQ(r->GetToken(176), c.t176);
    EXPECT_EQ(r->GetToken(177), c.t177);
    EXPECT_EQ(r->GetToken(227), c.t227);
    EXPECT_EQ(r->GetToken(122), "8080");
    EXPECT_EQ(Conta("tPost"), 0);
  }
}

TEST_F(TrataConfirmacaoTest, DeliveryColumnsNeverReachTheAnswer) {
  // '#' items in a delivery column of the row are not part of the command's post.
  InsereComando(kIdCC, kPostComando, "#7,4,EVIL#B1,2,66");
  Confirma(MensagemComando{});
  PostLido lido(Posts("02").at(0));
  EXPECT_EQ(lido[7], "");
  EXPECT_EQ(lido[177], "");
  EXPECT_EQ(lido[3], "ModCom02");
}

TEST_F(TrataConfirmacaoTest, DiscardFoundOnlyByItsControllerNumber) {
  InsereComando(kIdCC);
  Segmento(999, kIdCC);  // names a NroSeq no longer queued: the retry by idCC finds the command
  MensagemComando m;
  m.tipo = 0x75;
  m.status = 4;
  Bytes b = m.Monta();
  b.resize(CTrataConfirmacao::kMinimoDescarte);
  trata_.GeraConfDescarte(b.data(), b.size());

  EXPECT_EQ(Conta("tPost"), 0);
  EXPECT_EQ(Conta("tComandoSegmentado"), 0);
  PostLido lido(Posts("02").at(0));
  EXPECT_EQ(lido.ordem, posttest::Concat({kCabecalho, {39, 40, 164, 122, 121, 176, 177, 222, 223, 227}}));
  auto r = UnicaResposta("02");
  EXPECT_EQ(r->GetToken(5), "81");
  EXPECT_EQ(r->GetToken(4), "0");
  EXPECT_EQ(r->GetToken(39), "4711");
  EXPECT_EQ(r->GetToken(40), "132");
  EXPECT_EQ(r->GetToken(164), "4");
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador][GeraConfDescarte] Tam = 0."));
  EXPECT_FALSE(LogTemLinha("[CLeEvtControlador][GeraConfDescarte] Erro 1."));
}

TEST_F(TrataConfirmacaoTest, CallProgressAnswersAndLeavesTheQueue) {
  const int32_t n = InsereComando(kIdCC);
  Segmento(n, kIdCC);
  MensagemComando m;
  m.tipo = 0x80;
  Bytes b = m.Monta();
  b.resize(CTrataConfirmacao::kMinimoCallProgress);
  trata_.GeraCallProgress(b.data(), b.size(), 0);

  EXPECT_EQ(Conta("tPost"), 1);
  EXPECT_EQ(Conta("tComandoSegmentado"), 1);
  PostLido lido(Posts("02").at(0));
  EXPECT_EQ(lido.ordem, posttest::Concat({kCabecalho, {39, 164, 178, 179}}));
  EXPECT_EQ(lido[5], "8C");
  EXPECT_EQ(lido[39], "4711");
  EXPECT_EQ(lido[164], "0");
  EXPECT_EQ(lido[178], "0");
  EXPECT_EQ(lido[179], "0");
}

// An invalid-base report: base number at 2, time at 7 (its last byte is the medium at
// 10), the fifteen fields from 15.
Bytes BaseInvalida(const std::string& campos, uint32_t hora) {
  Bytes m(15 + campos.size(), 0);
  m[1] = 0x82;
  Poe32(m, 2, 600);
  Poe32(m, 7, hora);
  for (size_t i = 0; i < campos.size(); ++i) m[15 + i] = static_cast<uint8_t>(campos[i]);
  return m;
}

TEST_F(TrataConfirmacaoTest, InvalidBaseReportsItsFieldsToModCom01) {
  // Field 2 is empty and field 13 holds a blank: both keep their places.
  const std::string campos = "71\t\t654321\tf4\tf5\tf6\tf7\tf8\tf9\tf10\tf11\tf12\tcanal 9\t3\tf15\r\n";
  Bytes m = BaseInvalida(campos, static_cast<uint32_t>(teletest::kHoraEvento));
  trata_.GeraBaseInvalida(m.data(), m.size());

  PostLido lido(Posts("01").at(0));
  EXPECT_EQ(lido.ordem, posttest::Concat({kCabecalho, {33, 164, 122, 121, 169}}));
  EXPECT_EQ(lido[2], "BaseMorvanta");
  EXPECT_EQ(lido[5], "8D");
  EXPECT_EQ(lido[7], "0");
  EXPECT_EQ(lido[33], "9FBF1");  // field 3, the vehicle in hexadecimal
  auto r = UnicaResposta("01");
  EXPECT_EQ(r->GetToken(4), "0");
  EXPECT_EQ(r->GetToken(122), "71");
  EXPECT_EQ(r->GetToken(164), "3");
  EXPECT_EQ(r->GetToken(169), "canal 9");
  EXPECT_EQ(r->GetToken(121), "05/03/2024 08:30:15");
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador][GeraBaseInvalida] Base Invalida Dados=[" + campos + "]."));

  // A report of three fields: the medium byte (here the time's last byte) stays in
  // token 164; a negative time.
  Executa("delete from TEvtPostCtrl01");
  m = BaseInvalida("71\t\t654321", 0xFFFFFF00u);
  trata_.GeraBaseInvalida(m.data(), m.size());
  r = UnicaResposta("01");
  EXPECT_EQ(r->GetToken(164), "255");
  EXPECT_EQ(r->GetToken(122), "71");
  EXPECT_EQ(r->GetToken(169), "");
  EXPECT_EQ(r->GetToken(121), "00/00/0000 00:00:00");
}

TEST_F(TrataConfirmacaoTest, LinkAlertsPostTheirCodeHeaderOnly) {
  const std::pair<int, const char*> casos[] = {
      {kAlertaTolvenicConexao, "D6"}, {kAlertaTolvenicLogin, "D7"}, {kAlertaSkywaveConexao, "D8"},
      {kAlertaSkywaveAutenticacao, "D9"}, {kAlertaIridiumConexao, "E0"}};
  for (const auto& [codigo, texto] : casos) trata_.GeraAlertaSatelite(codigo);
  const auto posts = Posts("01");
  ASSERT_EQ(posts.size(), std::size(casos));
  for (size_t i = 0; i < posts.size(); ++i) {
    PostLido lido(posts[i]);
    EXPECT_EQ(lido.ordem, kCabecalho) << posts[i];
    EXPECT_EQ(lido[5], casos[i].second);
    EXPECT_EQ(lido[4], "0");
    EXPECT_EQ(lido.resto, "");
  }
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador][GeraAlertaSatelite] 216 Inicio."));
}

TEST_F(TrataConfirmacaoTest, ShortMessagesAreRefusedUntouched) {
  const int32_t n = InsereComando(kIdCC);
  Segmento(n, kIdCC);
  const Bytes completa = MensagemComando{}.Monta();
  // Each handler gets a copy one byte shorter than its layout (ASan sees a read past it).
  auto curta = [&](size_t minimo) { return Bytes(completa.begin(), completa.begin() + long(minimo - 1)); };
  Bytes b = curta(CTrataConfirmacao::kMinimoConfirmacao);
  trata_.GeraConfTeleComando(b.data(), b.size());
  b = curta(CTrataConfirmacao::kMinimoDescarte);
  trata_.GeraConfDescarte(b.data(), b.size());
  b = curta(CTrataConfirmacao::kMinimoCallProgress);
  trata_.GeraCallProgress(b.data(), b.size(), 3);
  b = BaseInvalida("", 0);
  b.resize(CTrataConfirmacao::kMinimoBaseInvalida - 1);
  trata_.GeraBaseInvalida(b.data(), b.size());

  EXPECT_EQ(Conta("tPost"), 1);
  EXPECT_EQ(Conta("tComandoSegmentado"), 1);
  EXPECT_EQ(Posts("01").size() + Posts("02").size(), 0u);
}

TEST(StatusConfirma, OnlyTheConfirmingStatusesOfKind71) {
  int confirmam = 0;
  for (int s = 0; s < 256; ++s) confirmam += CTrataConfirmacao::StatusConfirma(static_cast<uint8_t>(s));
  EXPECT_EQ(confirmam, 7);
  for (uint8_t s : {0, 1, 17, 18, 33, 34, 35}) EXPECT_TRUE(CTrataConfirmacao::StatusConfirma(s));
}

}  // namespace
