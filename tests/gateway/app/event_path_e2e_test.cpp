// The event path end to end: the gateway program runs headless on a temporary embedded
// installation, the controller simulator writes controller rows for a small fleet, and
// the posts the gateway writes are checked against what the decoders make of every row.
//
// The installation serves ModCom01 and ModCom02 (ModCom05 is the controller's module,
// which never gets event posts). Vehicles 1001-1004 are registered (1001 and 1002 with
// satellite transceivers); 1005 and 1006 are not.
//
// Every program gets the same time zone, chosen so that the local time is early in the
// morning: the half-day event table cannot change while a test runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/sql/csql.h"
#include "common/clock.h"
#include "common/sql/embedded.h"
#include "common/sql/embedded_tables.h"
#include "gateway/events/ajusta_hibrido.h"
#include "gateway/events/controller_message.h"
#include "gateway/events/decoder_store_sql.h"
#include "gateway/events/falha_injetada.h"
#include "gateway/events/le_evt_controlador.h"
#include "gateway/events/raster_evt.h"
#include "gateway/events/raster_evt2.h"
#include "gateway/events/tele_evento.h"
#include "gateway/registry/registro.h"
#include "tests/gateway/app/app_fixture.h"
#include "tests/support/processo.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kBin = MORVANTA_BIN_DIR;
constexpr const char* kFrota = "1001-1006";

// A POSIX zone in which the local hour is now 06 (or 07 near the hour's end).
std::string ZonaDaManha() {
  const time_t agora = time(nullptr);
  struct tm utc {};
  gmtime_r(&agora, &utc);
  int deslocamento = 6 - utc.tm_hour;  // local = UTC + deslocamento
  if (deslocamento > 12) deslocamento -= 24;
  if (deslocamento < -12) deslocamento += 24;
  // POSIX counts west of Greenwich as positive.
  char zona[32];
  std::snprintf(zona, sizeof zona, "LOC%+d", -deslocamento);
  return zona;
}

const std::string& Zona() {
  static const std::string zona = ZonaDaManha();
  return zona;
}

// The tokens of a post: "#" + number in hexadecimal + "," + length + "," + value.
std::map<int, std::string> Tokens(std::string_view post) {
  std::map<int, std::string> tokens;
  while (!post.empty() && (post.back() == '\r' || post.back() == '\n')) post.remove_suffix(1);
  size_t i = 0;
  while (i < post.size() && post[i] == '#') {
    const size_t v1 = post.find(',', i);
    const size_t v2 = v1 == std::string_view::npos ? v1 : post.find(',', v1 + 1);
    if (v2 == std::string_view::npos) break;
    const int token = static_cast<int>(std::strtol(std::string(post.substr(i + 1, v1 - i - 1)).c_str(), nullptr, 16));
    const size_t tamanho = std::strtoul(std::string(post.substr(v1 + 1, v2 - v1 - 1)).c_str(), nullptr, 10);
    tokens[token] = std::string(post.substr(v2 + 1, tamanho));
    i = v2 + 1 + tamanho;
  }
  return tokens;
}

// A post without what differs from one formatting to the next: token 1 (the post
// counter) and token 6 (the time of receipt).
std::string Chave(std::string_view post) {
  std::string chave;
  for (const auto& [token, valor] : Tokens(post)) {
    if (token == 1 || token == 6) continue;
    chave += "#" + std::to_string(token) + "=" + valor;
  }
  return chave;
}

// Token-by-token difference of two posts (tokens 1 and 6 aside), "" when none.
std::string Diferenca(std::string_view esperado, std::string_view obtido) {
  const auto a = Tokens(esperado);
  const auto b = Tokens(obtido);
  std::string d;
  std::set<int> todos;
  for (const auto& [t, v] : a) todos.insert(t);
  for (const auto& [t, v] : b) todos.insert(t);
  for (int t : todos) {
    if (t == 1 || t == 6) continue;
    const auto ia = a.find(t);
    const auto ib = b.find(t);
    const std::string va = ia == a.end() ? "(none)" : ia->second;
    const std::string vb = ib == b.end() ? "(none)" : ib->second;
    if (va != vb) d += " token " + std::to_string(t) + ": expected [" + va + "] got [" + vb + "]";
  }
  return d;
}

// Rows of a query, each as its columns.
std::vector<std::vector<std::string>> Consulta(CSQL& csql, const std::string& sql) {
  std::vector<std::vector<std::string>> linhas;
  CSQLConsultaTexto cursor;
  EXPECT_TRUE(cursor.Abre(csql, sql)) << sql;
  while (cursor.Proxima()) linhas.push_back(cursor.Linha());
  return linhas;
}

int32_t Numero(CSQL& csql, const std::string& sql) {
  const auto linhas = Consulta(csql, sql);
  return linhas.empty() || linhas[0].empty() ? -1 : std::atoi(linhas[0][0].c_str());
}

// What one controller row must leave in the post tables.
struct Saida {
  bool alerta = false;        // a link alert: one post of code `codigo_alerta` for ModCom01
  int codigo_alerta = 0;
  std::string post;           // a tele-event's post ("" for none)
  bool todos_modcom = false;  // the vehicle is registered: one post per served ModCom
};

// What the decoders make of the controller rows, with the registry of the installation.
class Oraculo {
 public:
  // `gw`: the gateway's installation (read only); `privado`: a directory of the test's
  // own for the decoders' settings, post counter and segmented-text store.
  Oraculo(const GatewayDir& gw, const GatewayDir& privado)
      : base_(gw.Conecta(kDbBase)),
        central_(gw.Conecta(kDbQuintaro)),
        loja_base_(privado.Conecta(kDbBase)),
        loja_(*loja_base_),
        registro_(privado.path()),
        primeira_(privado.path()),
        segunda_(&loja_, privado.path()),
        hibrido_(registro_.matriz, 0, 5) {
    CarregaRegistro(registro_, *base_, *central_, 0);
  }

  Saida Linha(const std::string& hex) {
    Saida s;
    std::string bytes;
    if (!HexParaMensagem(hex, bytes)) return s;
    RemoveEscapes(bytes);
    std::vector<uint8_t> m(bytes.begin(), bytes.end());
    if (m.size() < 2) return s;
    static const std::map<uint8_t, int> kAlertas = {{0x83, 214}, {0x84, 215}, {0x85, 216}, {0x86, 217}, {0x87, 224}};
    if (const auto a = kAlertas.find(m[1]); a != kAlertas.end()) {
      s.alerta = true;
      s.codigo_alerta = a->second;
      return s;
    }
    if (m[1] != kTipoTeleEvento || m.size() < kOffsetBinario) return s;

    ChamadaTeleEvento satelite;
    if (m[10] == kMeioSatelite) {
      DadosHibrido h;
      if (hibrido_.AjustaRasterHibrido(m.data(), m.size(), h) != 0) return s;
      m[17] = static_cast<uint8_t>(CAjustaHibrido::kTamanhoHibrido);
      m[18] = static_cast<uint8_t>(CAjustaHibrido::kTamanhoHibrido >> 8);
      PoeDadosHibrido(h, satelite);
    }
    MensagemTeleEvento t;
    if (!LeMensagemTeleEvento(std::span<const uint8_t>(m.data(), m.size()), &t)) return s;
    int copia = 0;
    s.todos_modcom = registro_.matriz.BuscaVeiculo(t.veiculo, &copia) >= 0;
    if (!s.todos_modcom) desconhecidos.insert(t.veiculo);
    const PostTeleEvento r = DecodificaTeleEvento(t, s.todos_modcom ? t.veiculo : 0, satelite,
                                                  kMinimoSegundaGeracao, primeira_, segunda_);
    if (r.post != nullptr) s.post = r.post;
    return s;
  }

  std::set<int32_t> desconhecidos;  // vehicles of tele-events missing from the registry

 private:
  std::unique_ptr<CSQL> base_;
  std::unique_ptr<CSQL> central_;
  std::unique_ptr<CSQL> loja_base_;
  CSqlDecoderStore loja_;
  CRegistro registro_;
  CRasterEvt primeira_;
  CRasterEvt2 segunda_;
  CAjustaHibrido hibrido_;
};

// One post found in a table.
struct PostGravado {
  int32_t nro_seq;
  std::string post;
  bool lote;  // written by the batch procedure (events), not by a single insert (alerts)
};

class EventPathE2ETest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", Zona().c_str(), 1);
    tzset();
  }

  void SetUp() override {
    gw_.dir().Write("wget.exe", "");
    gw_.dir().Write("AtzTolvenic.exe", "");
    gw_.Ini("Config", "AtualizaTolvenic", "0");
    gw_.Ini("Config", "qtThreadsCC", "1");
    gw_.Ini("Debug", "NivelLog", "3");
    auto base = gw_.Conecta(kDbBase);
    auto central = gw_.Conecta(kDbQuintaro);
    GatewayDir::Executa(*base, {"insert into tModRas (idBase, ModCom, Descr, CCRO) values "
                                "(600, 1, 'Central', 0), (600, 2, 'Seguradora', 0), (600, 5, 'CCRO', 1)"});
    GatewayDir::Executa(
        *central,
        {"insert into tVeiculo (IdTerminal, TipoComunicacao, DadosCnx1, PrioridadeCSD, PrioridadeSMS, PrioridadeIP, "
         "OperadoraCel, DDD, StrAdic, Rastreador, Versao, TipoConsole) values "
         "(1001, 3, '', 0, 0, 0, 0, '', '', 1460, '2.0', 0), "
         "(1002, 3, '', 0, 0, 0, 0, '', '', 1460, '2.0', 0), "
         "(1003, 1, '11999990003', 1, 2, 3, 4, '11', '', 454, '1.0', 0), "
         "(1004, 1, '11999990004', 1, 2, 3, 4, '11', '', 454, '1.0', 0)",
         "insert into tVeicDPLUS (IdTerminal, ControlStationID, Password, DestinationAddress, TerminalID, "
         "OperadoraSatelite) values (1001, 'CS1', 'senha', 12, '4242001', 3), (1002, 'CS1', 'senha', 12, "
         "'4242002', 3)"});
  }

  std::vector<std::string> Ambiente(const std::vector<std::string>& mais = {}) const {
    std::vector<std::string> env = {"TZ=" + Zona(), "MORVANTA_LOCK_DIR=" + locks_.path()};
    env.insert(env.end(), mais.begin(), mais.end());
    return env;
  }

  // Starts the gateway (under a name the single-instance count does not see).
  void IniciaGateway(Processo& p, const std::vector<std::string>& env = {}) {
    static TempDir programas;
    static const std::string copia = CopiaPrograma(kBin + "/bmorvanta", programas / "gw-e2e");
    ASSERT_TRUE(p.Inicia(copia, {"--headless", "--workdir", gw_.path()}, Ambiente(env), gw_.dir() / "stdout.txt",
                         gw_.dir() / "stderr.txt"));
  }

  // A gateway killed moments ago leaves a fresh heartbeat, which makes the next start
  // refuse to run beside it; the restart is taken to come later, when it has aged.
  void EnvelheceBatimento() {
    auto central = gw_.Conecta(kDbQuintaro);
    GatewayDir::Executa(*central, {"update tDiagnostico set DataHoraUltimaAtualizacao='" +
                                       SqlTimeText(CurrentClock().NowMs() - 60000) + "' where CodigoPrograma=2"});
  }

  // Runs the simulator to the end: `count` rows of `mistura` (empty: the default mix) for
  // the fleet.
  void Simula(long count, int semente, double ritmo = 0, const std::string& mistura = "") {
    std::vector<std::string> args = {"--dir", gw_.dir() / "dados", "--count", std::to_string(count), "--seed",
                                     std::to_string(semente), "--vehicles", kFrota, "--rate", std::to_string(ritmo)};
    if (!mistura.empty()) args.insert(args.end(), {"--mix", mistura});
    Processo sim;
    ASSERT_TRUE(sim.Inicia(kBin + "/controller-sim", args, Ambiente(), gw_.dir() / "sim.txt", gw_.dir() / "sim-err.txt"));
    ASSERT_EQ(sim.Espera(60s), 0) << gw_.Arquivo("sim.txt") << gw_.Arquivo("sim-err.txt");
  }

  int Tabela() const { return TabelaDoPeriodo(time(nullptr)); }

  // NrSeq of the rows of the event table, in order, with their text.
  std::vector<std::pair<int32_t, std::string>> Linhas() {
    auto base = gw_.Conecta(kDbBase);
    std::vector<std::pair<int32_t, std::string>> linhas;
    for (const auto& l : Consulta(*base, "select NrSeq, Post from tEvt0" + std::to_string(Tabela()) +
                                             " order by NrSeq")) {
      linhas.emplace_back(std::atoi(l[0].c_str()), l[1]);
    }
    return linhas;
  }

  int32_t Marca() {
    auto base = gw_.Conecta(kDbBase);
    return Numero(*base, "select NroSeq from tNroSeq where idTabela=" + std::to_string(Tabela()) +
                             " and idThread='1'");
  }

  // Waits until the reader's mark reaches `alvo` (or the gateway ends); the mark.
  int32_t EsperaMarca(Processo& gateway, int32_t alvo, std::chrono::seconds limite = 30s) {
    const auto fim = Clock::now() + limite;
    int32_t marca = Marca();
    while (marca < alvo && Clock::now() < fim && gateway.Rodando()) {
      std::this_thread::sleep_for(50ms);
      marca = Marca();
    }
    return marca;
  }

  std::vector<PostGravado> Posts(int modcom) {
    auto base = gw_.Conecta(kDbBase);
    char sql[160];
    std::snprintf(sql, sizeof sql, "select NroSeq, Post, isnull(CodMsg, -1) from TEvtPostCtrl%2.2d order by NroSeq",
                  modcom);
    std::vector<PostGravado> posts;
    for (const auto& l : Consulta(*base, sql)) {
      posts.push_back({std::atoi(l[0].c_str()), l[1], l[2] != "-1"});
    }
    return posts;
  }

  // The post tables that exist.
  std::set<std::string> TabelasDePosts() {
    auto base = gw_.Conecta(kDbBase);
    std::set<std::string> nomes;
    for (const auto& l : Consulta(*base, "select name from sqlite_master where name like 'TEvtPost%'")) {
      nomes.insert(l[0]);
    }
    return nomes;
  }

  // What the rows up to `ate` must leave, per ModCom (1 and 2), in row order; `pula` is
  // a row that must leave nothing.
  struct Esperado {
    std::vector<Saida> modcom[3];
    std::set<int32_t> desconhecidos;
  };
  Esperado Espera(const std::vector<std::pair<int32_t, std::string>>& linhas, int32_t pula = 0) {
    GatewayDir privado;
    Oraculo oraculo(gw_, privado);
    Esperado e;
    for (const auto& [nr_seq, hex] : linhas) {
      // The skipped row is never handled: it leaves no trace in the decoders either.
      if (nr_seq == pula) continue;
      const Saida s = oraculo.Linha(hex);
      if (s.alerta || !s.post.empty()) e.modcom[1].push_back(s);
      if (!s.post.empty() && s.todos_modcom) e.modcom[2].push_back(s);
    }
    e.desconhecidos = oraculo.desconhecidos;
    return e;
  }

  // Every expected post is in the table (in any order, any number of times): the
  // number of extra copies.
  long Duplicados(const std::vector<Saida>& esperado, const std::vector<PostGravado>& obtido) {
    std::map<std::string, long> conta;
    for (const PostGravado& p : obtido) {
      ++conta[p.lote ? Chave(p.post) : "alerta " + Tokens(p.post)[5]];
    }
    for (const Saida& s : esperado) {
      char codigo[8];
      std::snprintf(codigo, sizeof codigo, "%02X", s.codigo_alerta);
      const std::string chave = s.alerta ? "alerta " + std::string(codigo) : Chave(s.post);
      if (conta[chave] <= 0) {
        // The post of the same message number that was written instead, if any.
        std::string vizinho;
        for (const PostGravado& p : obtido) {
          if (!s.alerta && p.lote && Tokens(p.post)[131] == Tokens(s.post)[131]) vizinho += Diferenca(s.post, p.post);
        }
        ADD_FAILURE() << "missing post " << (s.alerta ? chave : s.post) << "\nsame message number:" << vizinho;
      }
      --conta[chave];
    }
    long extras = 0;
    for (const auto& [chave, n] : conta) {
      EXPECT_GE(n, 0);
      if (n > 0) extras += n;
    }
    return extras;
  }

  TempDir locks_;
  GatewayDir gw_;
};

// The simulator streams rows while the gateway reads them: every row becomes exactly its
// posts, in order, in the tables of the served ModComs.
TEST_F(EventPathE2ETest, EveryRowBecomesItsPostsInTheServedModComTables) {
  Processo gateway;
  IniciaGateway(gateway);
  Simula(120, 11, 150);
  const auto linhas = Linhas();
  ASSERT_EQ(linhas.size(), 120u);
  EXPECT_EQ(EsperaMarca(gateway, linhas.back().first), linhas.back().first) << gw_.LogText();
  EXPECT_EQ(gateway.Para(SIGTERM, 20s), 0) << gw_.Arquivo("stderr.txt");

  const Esperado e = Espera(linhas);
  ASSERT_FALSE(e.modcom[2].empty());
  ASSERT_GT(e.modcom[1].size(), e.modcom[2].size()) << "the fleet must hold unknown vehicles";
  for (int modcom : {1, 2}) {
    SCOPED_TRACE("ModCom" + std::to_string(modcom));
    const auto posts = Posts(modcom);
    const auto& esperado = e.modcom[modcom];
    ASSERT_EQ(posts.size(), esperado.size());
    std::set<std::string> contadores;
    for (size_t i = 0; i < posts.size(); ++i) {
      const Saida& s = esperado[i];
      EXPECT_EQ(posts[i].lote, !s.alerta) << i;
      if (s.alerta) {
        char codigo[8];
        std::snprintf(codigo, sizeof codigo, "%02X", s.codigo_alerta);
        EXPECT_EQ(Tokens(posts[i].post)[5], codigo) << i << " " << posts[i].post;
      } else {
        EXPECT_EQ(Diferenca(s.post, posts[i].post), "") << i << "\n" << s.post << "\n" << posts[i].post;
        // Each formatted post takes its own number from the post counter.
        if (modcom == 1) {
          EXPECT_TRUE(contadores.insert(Tokens(posts[i].post)[1]).second) << posts[i].post;
        }
      }
    }
  }
  // No post for the controller's own module (05) or any other.
  auto base = gw_.Conecta(kDbBase);
  for (const std::string& t : TabelasDePosts()) {
    if (t == "TEvtPostCtrl01" || t == "TEvtPostCtrl02") continue;
    EXPECT_EQ(Numero(*base, "select count(*) from " + t), 0) << t;
  }

  // Unknown vehicles are recorded once each.
  std::set<int32_t> registrados;
  for (const auto& l : Consulta(*base, "select idVeiculo from tVeiculoDesconhecido")) {
    EXPECT_TRUE(registrados.insert(std::atoi(l[0].c_str())).second) << "twice: " << l[0];
  }
  EXPECT_EQ(registrados, e.desconhecidos);
  EXPECT_TRUE(e.desconhecidos.count(1005) || e.desconhecidos.count(1006));
  EXPECT_EQ(gw_.LeArqSeq("NrUltSeqLido"), "0");
}

// kill -9 in the middle of a stream and a restart: every event still has its posts.
// Delivery is at least once: the events of the interrupted pass are handled again.
TEST_F(EventPathE2ETest, KilledMidStreamAndRestartedEveryEventHasItsPosts) {
  // One pass takes every row, so the kill lands inside it.
  gw_.Ini("Config", "qtEventos", "1000");
  Simula(400, 23);
  const auto linhas = Linhas();
  ASSERT_EQ(linhas.size(), 400u);
  const Esperado e = Espera(linhas);
  long antes_da_queda = 0;
  {
    Processo gateway;
    IniciaGateway(gateway);
    auto base = gw_.Conecta(kDbBase);
    const auto fim = Clock::now() + 30s;
    const long terco = static_cast<long>(e.modcom[1].size() / 3);
    while (antes_da_queda < terco && Clock::now() < fim && gateway.Rodando()) {
      std::this_thread::sleep_for(5ms);
      antes_da_queda = Numero(*base, "select count(*) from TEvtPostCtrl01");
    }
    EXPECT_EQ(gateway.Para(SIGKILL, 10s), 128 + SIGKILL);
    antes_da_queda = Numero(*base, "select count(*) from TEvtPostCtrl01");
  }
  ASSERT_GT(antes_da_queda, 0);
  ASSERT_LT(antes_da_queda, static_cast<long>(e.modcom[1].size())) << "the stream ended before the kill";
  EXPECT_EQ(Marca(), 0) << "the kill was meant to land inside the pass";
  EnvelheceBatimento();
  {
    Processo gateway;
    IniciaGateway(gateway);
    EXPECT_EQ(EsperaMarca(gateway, linhas.back().first), linhas.back().first) << gw_.LogText();
    EXPECT_EQ(gateway.Para(SIGTERM, 20s), 0);
  }
  long duplicados = 0;
  for (int modcom : {1, 2}) {
    SCOPED_TRACE("ModCom" + std::to_string(modcom));
    duplicados += Duplicados(e.modcom[modcom], Posts(modcom));
  }
  // What the interrupted pass wrote is written again, nothing more.
  const long esperados = static_cast<long>(e.modcom[1].size() + e.modcom[2].size());
  EXPECT_GT(duplicados, 0);
  EXPECT_LE(duplicados, antes_da_queda * 2 + 2);
  std::cout << "kill -9 after " << antes_da_queda << " ModCom01 posts: " << duplicados << " duplicate posts of "
            << esperados << std::endl;
  RecordProperty("duplicate_posts", static_cast<int>(duplicados));

  auto base = gw_.Conecta(kDbBase);
  EXPECT_EQ(Numero(*base, "select count(*) - count(distinct idVeiculo) from tVeiculoDesconhecido"), 0);
}

// An event that kills the gateway twice is skipped at the third start and written to the
// critical log; the events around it keep their posts.
TEST_F(EventPathE2ETest, EventThatKillsTheGatewayTwiceIsSkippedTheThirdTime) {
  gw_.Ini("Config", "qtEventos", "5");
  // Single-row events only: what the recovery skips is the one event.
  Simula(60, 5, 0, "gen1:3,alert:1,state:1,summary:1");
  const auto linhas = Linhas();
  ASSERT_EQ(linhas.size(), 60u);

  // The poison: a link alert after the first passes, of a code no other row has (an
  // alert leaves nothing behind in the decoders, so skipping it changes no other post).
  int32_t veneno = 0;
  std::string texto_veneno;
  char codigo_veneno[8] = {};
  {
    GatewayDir privado;
    Oraculo oraculo(gw_, privado);
    std::vector<Saida> saidas;
    std::map<int, int> por_codigo;
    for (const auto& [nr_seq, hex] : linhas) {
      saidas.push_back(oraculo.Linha(hex));
      if (saidas.back().alerta) ++por_codigo[saidas.back().codigo_alerta];
    }
    for (size_t i = 17; i < linhas.size() && veneno == 0; ++i) {
      if (saidas[i].alerta && por_codigo[saidas[i].codigo_alerta] == 1) {
        veneno = linhas[i].first;
        texto_veneno = linhas[i].second;
        std::snprintf(codigo_veneno, sizeof codigo_veneno, "%02X", saidas[i].codigo_alerta);
      }
    }
  }
  ASSERT_NE(veneno, 0);
  const std::vector<std::string> falha = {std::string(kVariavelFalhaNrSeq) + "=" + std::to_string(veneno)};
  const std::string tratado = std::to_string(veneno);

  for (int queda = 1; queda <= 2; ++queda) {
    SCOPED_TRACE("crash " + std::to_string(queda));
    Processo gateway;
    if (queda > 1) EnvelheceBatimento();
    IniciaGateway(gateway, falha);
    if (queda == 1 && EsperaMarca(gateway, veneno) >= veneno) {
      // The reader went past the poison: this build's reader does not check the hook.
      gateway.Para(SIGTERM, 20s);
      GTEST_SKIP() << "the event reader does not call VerificaFalhaInjetada (gateway/events/falha_injetada.h)";
    }
    EXPECT_EQ(gateway.Espera(30s), 128 + SIGKILL) << gw_.LogText();
    EXPECT_EQ(gw_.LeArqSeq("NrUltSeqTratado"), tratado);
    EXPECT_EQ(gw_.LeArqSeq("NrUltSeqLido"), queda == 1 ? "0" : tratado);
    EXPECT_LT(Marca(), veneno);
  }
  EXPECT_NE(gw_.LogText().find("Falha injetada no evento NroSeq=" + tratado), std::string::npos);

  Processo gateway;
  EnvelheceBatimento();
  IniciaGateway(gateway, falha);
  EXPECT_EQ(EsperaMarca(gateway, linhas.back().first), linhas.back().first) << gw_.LogText();
  EXPECT_EQ(gateway.Para(SIGTERM, 20s), 0);
  EXPECT_NE(gw_.LogText().find("Base caiu por evento invalido. NroSeq=" + tratado), std::string::npos);
  std::string critico;
  for (int i = 1; i <= 5 && critico.empty(); ++i) {
    char nome[32];
    std::snprintf(nome, sizeof nome, "LogBC%2.2d.log", i);
    critico = gw_.Arquivo(nome);
    if (critico.empty()) critico = gw_.Arquivo(std::string("bkp/") + nome);
  }
  EXPECT_NE(critico.find("Evento inválido: NroSeq=" + tratado + " Buffer=" + texto_veneno), std::string::npos)
      << critico;
  {
    auto base = gw_.Conecta(kDbBase);
    EXPECT_EQ(GatewayDir::Linhas(*base, "select Versao, Buffer from tView"), "5,Evento Invalido");
  }

  // Every other event has its posts; the poison has none.
  const Esperado e = Espera(linhas, veneno);
  for (int modcom : {1, 2}) {
    SCOPED_TRACE("ModCom" + std::to_string(modcom));
    const auto posts = Posts(modcom);
    // The second run handled again the rows of the interrupted pass before the poison.
    EXPECT_LE(Duplicados(e.modcom[modcom], posts), 8);
    for (const PostGravado& p : posts) {
      EXPECT_FALSE(!p.lote && Tokens(p.post)[5] == codigo_veneno) << "the poison was posted";
    }
  }
}

}  // namespace
