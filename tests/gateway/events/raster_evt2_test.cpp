/*
 * Tests CRasterEvt2, which turns a vehicle's binary event plus the call data in ChamadaTeleEvento
 * into a text post through Bin2Post. Along the way it fills its token table and reports an event
 * code and an operation number. Each test builds a binary with the fixture helpers, decodes it,
 * and checks the post items, single tokens, the store and the log. The cases cover each version's
 * fixed part, every payload kind, the delivery medium, and unknown terminals. They also cover
 * texts split over two events and held in the store between them, and the refusals that yield no
 * post.
 */
#include "gateway/events/raster_evt2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/profile.h"
#include "gateway/events/controller_message.h"
#include "tests/gateway/events/tele_event_fixture.h"

namespace {

using namespace teletest;

// decoder_ works through store_ and the fixture's temporary directory. codigo_ and operacao_ start
// at -1, so a value left unwritten can't pass for the 0 that refusals are expected to write.
class RasterEvt2Test : public DecoderFixture {
 protected:
  // A TCP/IP event of a vehicle in the matrix, as the handler passes it.
  static ChamadaTeleEvento ChamadaTcp() {
    ChamadaTeleEvento c;
    c.veiculo = 123456;
    // veiculo_conhecido equals veiculo, which the satellite test shows keeps the post under its
    // own code.
    c.veiculo_conhecido = 123456;
    c.meio = kMeioTcpIp;
    c.operadora = 5;
    c.endereco_ou_hora = 0x0100A8C0;  // 192.168.0.1
    c.mensagem = 987;
    c.extra = 6001;
    c.modelo = 454;
    return c;
  }
  static ChamadaTeleEvento ChamadaSatelite() {
    ChamadaTeleEvento c = ChamadaTcp();
    c.meio = kMeioSatelite;
    return c;
  }

  // Decodes and returns the post ("" when none).
  std::string Decode(const Bytes& bin, const ChamadaTeleEvento& c = ChamadaTcp()) {
    const char* post = decoder_.Bin2Post(c, bin.data(), bin.size(), &codigo_, &operacao_);
    // A null result from Bin2Post becomes an empty string, so tests compare against "" for no
    // post.
    return post ? std::string(post) : std::string();
  }
  std::string Token(int t) const {
    // Reads the decoder's table directly, so tokens that are set but not posted can be checked
    // too; <empty> marks a slot with no text.
    const char* v = decoder_.tokens().GetToken(t);
    return v ? v : "<empty>";
  }

  StoreMemoria store_;
  // store_ is declared before decoder_, so it is already constructed when decoder_ receives its
  // address.
  CRasterEvt2 decoder_{&store_, dir_.path()};
  long codigo_ = -1;
  long operacao_ = -1;
};

TEST_F(RasterEvt2Test, PositionOverTcpIpGivesTheWholePostItemByItem) {
  const std::string post = Decode(Evento2(Fixa2{}));
  const std::string expected =
      "#1,2,42#2,8,BASE SUL#03,1,0#4,1,1#5,2,91#6,19,06/03/2024 12:00:00#7,1,0#FC,2,48"
      "#21,5,1E240#9A,2,03#35,1,0#31,19,05/03/2024 08:30:15#2D,1,1#30,1,1#34,2,10#33,2,87"
      "#2E,13,015_46_28_0_S#2F,13,047_55_42_0_W#76,4,1234#23,1,0"
      "#6F,3,255#8A,1,0#89,1,0#88,1,0#87,1,0#86,1,0#85,1,0#84,1,0#92,1,0#91,1,0#90,1,0#8F,1,0"
      "#8E,1,0#8D,1,0#8C,1,0#8B,1,0#B4,1,0#96,1,0#95,1,0#94,1,0#93,1,0#C4,1,0"
      "#A4,1,2#79,0,#7A,1,0#83,3,987#B0,11,192.168.0.1#B1,4,6001#A6,1,0#74,2,23#A5,1,0#D6,1,0"
      "#D0,1,1#D7,1,0"
      "#DF,1,0#DE,1,0#E1,1,0#E2,1,0#E3,1,5#E6,3,454#75,1,7\r\n";
  EXPECT_EQ(post, expected);
  // codigo_ is the post code times 1000 plus a sub-code: here 0x91 = 145 with sub-code 0.
  EXPECT_EQ(codigo_, 145000);
  EXPECT_EQ(operacao_, 0);
  // The counter left in the file equals token 1 of the post, 42.
  EXPECT_EQ(profile::ReadInt(dir_ / kIniBMorvanta, "Post", "IdSeqMsg", 0), 42);
  EXPECT_TRUE(LogTemLinha("[CRasterEvt2][Bin2Post] Comando = 0"));
  EXPECT_TRUE(LogTemLinha("########## LeParteFixa Veloc= 87"));
  EXPECT_TRUE(LogTemLinha("[CRasterEvt2][Bin2Post] FIM"));
}

// Every version: where the payload starts (fixed part size), the position fields and the
// width of token 116. Versions 0, 2 and 5 only arrive over the satellite medium.
TEST_F(RasterEvt2Test, FixedPartOfEveryVersion) {
  // parte_fixa is where the payload starts: the binary is the fixed part plus one payload byte,
  // 0xC8, which comes back in token 213 as 200. Token 116 takes s whole in versions 0 to 2
  // (0x12345678 = 305419896), its low 24 bits in 3 and 5 (0x345678 = 3430008), and its low byte in
  // 4 (0x78 = 120).
  struct Case {
    int versao;
    size_t parte_fixa;
    uint32_t s;
    const char* t116;
  } cases[] = {
      {0, 28, 0x12345678, "305419896"}, {1, 26, 0x12345678, "305419896"}, {2, 28, 0x12345678, "305419896"},
      {3, 28, 0x12345678, "3430008"},   {4, 23, 0x78, "120"},             {5, 28, 0x12345678, "3430008"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.versao);
    Fixa2 f;
    f.versao = c.versao;
    f.codigo = 0x2A;
    f.s = c.s;
    f.lat = c.versao == 4 ? -300000 : -567880;
    f.lon = c.versao == 4 ? -4000000 : -1725420;
    Bytes bin = Evento2(f, {0xC8});
    ASSERT_EQ(bin.size(), c.parte_fixa + 1);
    // The satellite medium lets every version through; a refusal case shows version 2 rejected
    // over TCP/IP.
    PostLido p(Decode(bin, ChamadaSatelite()));
    EXPECT_EQ(p[5], "A4");
    EXPECT_EQ(p[0xD5], "200");  // token 213: the first payload byte
    // Token 0x9A is the version as two digits.
    EXPECT_EQ(p[0x9A], std::string(c.versao < 10 ? "0" : "") + std::to_string(c.versao));
    EXPECT_EQ(Token(46), c.versao == 4 ? "-300000" : "-567880");
    EXPECT_EQ(Token(47), c.versao == 4 ? "-4000000" : "-1725420");
    EXPECT_EQ(Token(118), "1234");
    EXPECT_EQ(Token(116), c.t116);
    EXPECT_EQ(Token(117), "7");
    EXPECT_EQ(p[0xFC], "11");  // payload 1 + satellite overhead 10
    EXPECT_EQ(codigo_, 164000);
  }
}

// The status flags F1/F2, ignition and the input tokens, by version.
TEST_F(RasterEvt2Test, StatusFlagsAndInputTokens) {
  // In version 3, token 165 counts F1 as 1 and F2 as 2 from the top bits of s: 0x80000000 gives 1,
  // 0x40000000 gives 2, and 0xC0000000 gives 3. Token 208 is 255 with both flags, 0 with F1 alone
  // and 1 with F2 alone.
  struct Case {
    const char* name;
    int versao;
    int nibble;
    uint32_t s;
    uint32_t t;
    std::vector<std::pair<int, const char*>> tokens;
  } cases[] = {
      {"v3 F1 F2 with low 24 bits all ones", 3, 15, 0xC0FFFFFF, 0xFFFFFF07,
       {{35, "-1"}, {116, "0"}, {53, "-1"}, {165, "3"}, {208, "255"}, {166, "0"}, {111, "255"}}},
      {"v3 F1 F2, other bits", 3, 2, 0xC0000005, 0, {{35, "0"}, {116, "5"}, {53, "2"}, {165, "3"}, {208, "255"}}},
      {"v3 F1 only, B27 bit 0 set", 3, 0, 0x80000000, 0x01000000, {{165, "1"}, {208, "0"}}},
      {"v3 F2 only", 3, 0, 0x40000000, 0, {{165, "2"}, {208, "1"}}},
      {"v3 neither", 3, 0, 0x00000000, 0x01000000, {{165, "0"}, {208, "0"}}},
      {"v3 ignition: 111 from T bits 3-7", 3, 0, 0x21000000, 0xB8, {{166, "1"}, {111, "23"}, {35, "1"}}},
      {"v3 input word T",
       3,
       0,
       0,
       0x5A85A3B7,
       {{140, "3"},
        {180, "1"},
        {132, "1"},
        {133, "0"},
        {134, "1"},
        {135, "1"},
        {148, "0"},
        {149, "0"},
        {150, "3"},
        {141, "1"},
        {142, "0"},
        {143, "0"},
        {144, "0"},
        {145, "0"},
        {146, "1"},
        {139, "0"},
        {147, "1"},
        {136, "1"},
        {137, "1"},
        {138, "2"},
        {196, "0"}}},
      // Below version 3 the flags sit in bytes 24 and 25: B24 = 0xE9, B25 = 0xE0.
      {"v1 F1 F2 and ignition from B25", 1, 0, 0x00FFFFFF, 0x0000E0E9,
       {{35, "-1"}, {116, "0"}, {165, "3"}, {166, "1"}, {111, "9"}}},
      {"v1 token 35 is the signed high nibble of B24", 1, 0, 0, 0x000000E9, {{35, "-2"}, {166, "0"}, {111, "255"}}},
      {"v1 reads B27 past its 26-byte fixed part as 0", 1, 0, 0, 0x01000000, {{208, "1"}, {165, "0"}}},
      {"v2 input bytes 26 and 27", 2, 0, 0, 0xA5410000,
       {{138, "1"}, {137, "0"}, {136, "0"}, {135, "0"}, {134, "0"}, {133, "0"}, {132, "1"},
        {146, "1"}, {145, "0"}, {144, "1"}, {143, "0"}, {142, "0"}, {141, "1"}, {140, "0"}, {139, "1"}}},
      {"v4 flag word", 4, 15, 0, 0x000000FC, {{35, "1"}, {166, "1"}, {208, "255"}, {165, "3"}, {53, "-1"}, {140, "3"}, {180, "1"}}},
      {"v4 bit 7 only", 4, 15, 0, 0x00000080, {{165, "1"}, {53, "15"}, {35, "0"}}},
      {"v4 bit 6 only, inputs at T positions", 4, 0, 0, 0x40008040, {{165, "2"}, {132, "1"}, {136, "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixa2 f;
    f.versao = c.versao;
    f.nibble = c.nibble;
    f.s = c.s;
    f.t = c.t;
    ASSERT_FALSE(Decode(Evento2(f), ChamadaSatelite()).empty());
    for (const auto& [token, value] : c.tokens) EXPECT_EQ(Token(token), value) << "token " << token;
  }
}

TEST_F(RasterEvt2Test, Version2ReadsByte28AndPostsTheVersion2Block) {
  Fixa2 f;
  f.versao = 2;
  f.codigo = 0x2A;
  // Payload byte 0xF8 has its top five bits set, and tokens 151 down to 147 each read 1.
  PostLido p(Decode(Evento2(f, {0xF8}), ChamadaSatelite()));
  for (int t : {151, 150, 149, 148, 147}) EXPECT_EQ(Token(t), "1") << t;
  const std::vector<int> bloco2 = {111, 138, 137, 136, 135, 134, 133, 132, 146, 145, 144,
                                   143, 142, 141, 140, 139, 151, 150, 149, 148, 147};
  // ordem keeps the post's token order, so the version 2 block must follow token 35 directly.
  auto at = std::find(p.ordem.begin(), p.ordem.end(), 35);
  ASSERT_NE(at, p.ordem.end());
  EXPECT_EQ(std::vector<int>(at + 1, at + 1 + static_cast<long>(bloco2.size())), bloco2);
}

// One event of each payload kind: message code, event code, payload tokens, token 252.
TEST_F(RasterEvt2Test, EveryPayloadKind) {
  // Payload bytes are read low byte first: 0x34 0x12 is 0x1234 = 4660, and alarm 10 adds
  // 0x12345678 = 305419896 in token 91. For 0x32, 40 E2 01 00 is 123456. For 0x27, A1 B2 C3 D4
  // come out in token 167 as A1B2D4C3. For 0x2F, 34 12 is posted as the text 1234, followed by a
  // 16-bit length of 3 and that many text bytes.
  struct Case {
    const char* name;
    uint8_t codigo;
    Bytes payload;
    long codigo_evento;
    std::vector<std::pair<int, const char*>> tokens;
    const char* t252;
  } cases[] = {
      {"0x00 position", 0x00, {}, 145000, {}, "48"},
      {"0x29 position", 0x29, {}, 145000, {}, "48"},
      {"0x10", 0x10, {}, 146000, {}, "48"},
      {"0x11", 0x11, {}, 159000, {}, "48"},
      {"0x26 alarm", 0x26, {0x05, 0x34, 0x12}, 147005, {{54, "5"}, {114, "4660"}, {91, "<empty>"}}, "55"},
      {"0x26 alarm 10 with its value", 0x26, {10, 0x01, 0x00, 0x78, 0x56, 0x34, 0x12}, 147010,
       {{54, "10"}, {114, "1"}, {91, "305419896"}}, "55"},
      {"0x27", 0x27, {0x03, 0x10, 0x00, 0x09, 0xA1, 0xB2, 0xC3, 0xD4}, 148016,
       {{55, "3"}, {114, "16"}, {119, "9"}, {167, "A1B2D4C3"}}, "56"},
      {"0x28 complement", 0x28, {0x07, 0x03, 0x01, 0x02, 0xAB}, 149007, {{56, "7"}, {57, "3"}, {58, "AB0201"}}, "53"},
      {"0x2A", 0x2A, {0x2A}, 164000, {{213, "42"}}, "49"},
      {"0x2C", 0x2C, {0x11}, 153000, {{41, "17"}}, "49"},
      {"0x2D remote operation", 0x2D, {0x02, 0x07, 0x00, 0x00, 0x00}, 154000, {{109, "2"}, {101, "7"}}, "53"},
      {"0x2F", 0x2F, {0x34, 0x12, 0x03, 0x00, 'O', 'K', '\''}, 163000, {{207, "1234"}, {38, "OK'"}}, "48"},
      {"0x30", 0x30, {}, 145048, {}, "48"},
      {"0x31", 0x31, {}, 145049, {}, "48"},
      {"0x32", 0x32, {0x40, 0xE2, 0x01, 0x00}, 158000, {{110, "123456"}}, "52"},
      {"0x33", 0x33, {}, 145051, {}, "48"},
      {"0x34", 0x34,
       [] {
         Bytes b;
         Poe32(b, 0, static_cast<uint32_t>(kHoraEvento));
         // The event time comes first, then 13 values, 1000 to 1012, which land in tokens 182 to
         // 194.
         for (uint16_t i = 0; i < 13; ++i) Poe16(b, 4 + 2 * i, static_cast<uint16_t>(1000 + i));
         return b;
       }(),
       160000, {{181, "05/03/2024 08:30:15"}, {182, "1000"}, {194, "1012"}}, "54"},
      {"0x36 telemetry", 0x36, {'T', 0x09, 0x04, 'x', 0, 0}, 229000, {{236, "9"}, {237, "T\t\x04x"}}, "54"},
      {"0x37 personalised", 0x37, {0x21, 0x02, 0x05, 0xDE, 0xAD}, 104000,
       {{235, "33"}, {240, "5"}, {58, "DEAD"}}, "52"},
      {"0x37 longer than 10 keeps no data", 0x37, {0x21, 11, 0x05}, 104000, {{235, "33"}, {58, "<empty>"}}, "61"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixa2 f;
    f.codigo = c.codigo;
    const std::string post = Decode(Evento2(f, c.payload));
    ASSERT_FALSE(post.empty());
    PostLido p(post);
    EXPECT_EQ(codigo_, c.codigo_evento);
    char code[8];
    // The post code is codigo_evento / 1000 in hex: 145048 gives 145, shown as 91.
    std::snprintf(code, sizeof code, "%02lX", c.codigo_evento / 1000);
    EXPECT_EQ(p[5], code);
    for (const auto& [token, value] : c.tokens) EXPECT_EQ(Token(token), value) << "token " << token;
    EXPECT_EQ(p[0xFC], c.t252);
    // Every post ends with CR LF right after its last item.
    EXPECT_EQ(p.resto, "\r\n");
  }
}

// The ident is the 4-byte value after the first payload byte. 7 and -25 are posted as they are,
// with no store query. -20, -19 and -24 each query the store once and take the vehicle's pending
// operation when one is stored: -20 with 55 pending gives 55, while -24 with none keeps -24. The
// result goes both to token 101 and to operacao_.
TEST_F(RasterEvt2Test, RemoteOperationErrorTakesThePendingOperation) {
  struct Case {
    int32_t ident;
    long pendente;  // 0: none stored
    long esperado;
    bool consulta;
  } cases[] = {
      {7, 55, 7, false}, {-20, 55, 55, true}, {-24, 0, -24, true}, {-19, 31, 31, true}, {-25, 55, -25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ident);
    // The store is cleared per case so a pending operation or query count doesn't carry over
    // between cases.
    store_.operacoes.clear();
    store_.consultas_operacao.clear();
    if (c.pendente) store_.operacoes[123456] = c.pendente;
    Fixa2 f;
    f.codigo = 0x2D;
    Bytes payload = {0x01};
    Poe32(payload, 1, static_cast<uint32_t>(c.ident));
    ASSERT_FALSE(Decode(Evento2(f, payload)).empty());
    EXPECT_EQ(Token(101), std::to_string(c.esperado));
    EXPECT_EQ(operacao_, c.esperado);
    EXPECT_EQ(store_.consultas_operacao.size(), c.consulta ? 1u : 0u);
  }
  // Only the -20 case is checked for its error line with vehicle and ident.
  EXPECT_TRUE(LogTemLinha("[CMorvanta][CRasterEvt2.ConfOperRemota] Erro. Veiculo=123456 ORemota.Ident=-20"));
}

TEST_F(RasterEvt2Test, MediumDecidesTheDeliveryTokensAndOverhead) {
  // A data call fills tokens 121 and 122 from the call's time and operator, and SMS fills neither.
  // TCP/IP fills 176 with the dotted address and 177, 230 and 227 from extra, modelo and
  // operadora. Satellite fills only 227, and an unknown medium puts its own number in 164. Token
  // 252 is 0, 0, 10 and 0 for data call, SMS, satellite and unknown; over TCP/IP it follows the
  // nibble: 46 for 1, 34 for 4, 48 otherwise.
  struct Case {
    const char* name;
    int meio;
    int nibble;
    std::vector<std::pair<int, const char*>> tokens;
    const char* t252;
  } cases[] = {
      {"data call", kMeioDiscado, 0,
       {{121, "05/03/2024 08:30:15"}, {122, "5"}, {176, "<empty>"}, {227, "<empty>"}}, "0"},
      {"sms", kMeioSms, 0, {{121, "<empty>"}, {122, "<empty>"}, {176, "<empty>"}, {227, "<empty>"}}, "0"},
      {"tcp/ip nibble 1", kMeioTcpIp, 1,
       {{176, "192.168.0.1"}, {177, "6001"}, {230, "454"}, {227, "5"}, {122, "<empty>"}}, "46"},
      {"tcp/ip nibble 4", kMeioTcpIp, 4, {{176, "192.168.0.1"}}, "34"},
      {"tcp/ip other nibble", kMeioTcpIp, 9, {{176, "192.168.0.1"}}, "48"},
      {"satellite", kMeioSatelite, 0, {{227, "5"}, {176, "<empty>"}, {121, "<empty>"}}, "10"},
      {"unknown medium", 7, 0, {{227, "<empty>"}, {121, "<empty>"}, {164, "7"}}, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChamadaTeleEvento ch = ChamadaTcp();
    ch.meio = c.meio;
    // For a data call endereco_ou_hora holds the event time, which token 121 shows formatted.
    if (c.meio == kMeioDiscado) ch.endereco_ou_hora = static_cast<uint32_t>(kHoraEvento);
    Fixa2 f;
    f.nibble = c.nibble;
    PostLido p(Decode(Evento2(f), ch));
    for (const auto& [token, value] : c.tokens) EXPECT_EQ(Token(token), value) << "token " << token;
    EXPECT_EQ(p[0xFC], c.t252);
  }
}

TEST_F(RasterEvt2Test, SatelliteValuesAndTerminalDescription) {
  // veiculo_conhecido 0 posts under 83, and terminal_nao_encontrado set posts under 8E. Both send
  // token 4 as 0 and carry the real code 91 in token 90. The satellite call fields reach tokens
  // 0xDF (LES time reformatted), 0xDE, 0xD7, 0xE1 and 0xE2 in every case.
  struct Case {
    const char* name;
    int32_t conhecido;
    int nao_encontrado;
    const char* cabecalho;
    const char* t4;
  } cases[] = {
      {"known vehicle", 123456, 0, "91", "1"},
      {"vehicle not in the matrix", 0, 0, "83", "0"},
      {"transceiver not found", 0, 1, "8E", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChamadaTeleEvento ch = ChamadaSatelite();
    ch.veiculo_conhecido = c.conhecido;
    ch.terminal_nao_encontrado = c.nao_encontrado;
    ch.transceiver = "01234567890123456789";
    ch.message_id = "MSG77";
    ch.data_hora_les = "20240305083015";
    ch.intervalo = 1;
    ch.duplicado = 1;
    PostLido p(Decode(Evento2(Fixa2{}), ch));
    EXPECT_EQ(p[5], c.cabecalho);
    EXPECT_EQ(p[4], c.t4);
    // Under the unknown-terminal codes the real code rides in token 90.
    EXPECT_EQ(p[0x5A], c.cabecalho == std::string("91") ? "<absent>" : "91");
    EXPECT_EQ(p[0xDF], "05/03/2024 08:30:15");
    EXPECT_EQ(p[0xDE], "MSG77");
    EXPECT_EQ(p[0xD7], "01234567890123456789");
    EXPECT_EQ(p[0xE1], "1");
    EXPECT_EQ(p[0xE2], "1");
    EXPECT_EQ(codigo_, 145000);
  }
  EXPECT_TRUE(LogTemLinha("[CLeControlador][GeraConfTeleComando] DataHoraLES=[05/03/2024 08:30:15]"));
}

TEST_F(RasterEvt2Test, PackedTexts) {
  // "AB", code 38 (0x01) and a quote (code 42): 0x0A 0x0B 0x26 0x2A packed.
  Bytes packed(3, 0);
  // Codes are packed 6 bits each, so four codes fill 24 bits, exactly 3 bytes.
  codec::BitWriter wr(packed.data(), packed.size());
  for (uint32_t code : {10u, 11u, 38u, 42u}) wr.Write(code, 6);
  ASSERT_TRUE(wr.ok());

  Fixa2 livre;
  livre.codigo = 0x2B;
  Bytes payload = {4};
  payload.insert(payload.end(), packed.begin(), packed.end());
  // The free message 0x2B posts under 97, takes its code count 4 from the first payload byte, and
  // returns code 42 as a doubled quote. Token 252 is 24 / 8 + 0 + 1 + 48 = 52.
  PostLido p(Decode(Evento2(livre, payload)));
  EXPECT_EQ(p[5], "97");
  EXPECT_EQ(Token(38), "AB\x01''");
  EXPECT_EQ(p[0xFC], std::to_string(6 * 4 / 8 + 0 + 1 + 48));

  Fixa2 formatada;
  formatada.codigo = 0x2E;
  Bytes payload2 = {0x78, 0x56, 0x34, 0x02, 3};
  payload2.insert(payload2.end(), packed.begin(), packed.end());
  // The four bytes before the count 3 come out in token 203 as " 2345678". Only the first 3 codes
  // are read, so the quote is dropped, and token 252 is 3 + 5 + 48 = 56.
  PostLido q(Decode(Evento2(formatada, payload2)));
  EXPECT_EQ(q[5], "A2");
  EXPECT_EQ(Token(203), " 2345678");
  EXPECT_EQ(Token(38), "AB\x01");
  EXPECT_EQ(q[0xFC], std::to_string(3 + 5 + 48));
  EXPECT_TRUE(LogTemLinha("[CRasterEvt2][MensagemFormatada] TamMsg=3"));
}

class SegmentedTest : public RasterEvt2Test {
 protected:
  static Bytes Macro(uint8_t flag, const std::string& texto) { return EventoMacro(flag, texto); }
  static Bytes Livre(uint8_t codigo, uint8_t flag, const std::string& dados) {
    return EventoTextoLivre(codigo, flag, dados);
  }
};

TEST_F(SegmentedTest, MacroFirstPartWaitsAndLastPartPostsBoth) {
  // Flag 1 marks a first part: no post and codigo_ 0, while the text and its hash are stored per
  // vehicle until the last part arrives.
  EXPECT_EQ(Decode(Macro(1, "Abc'^")), "");
  EXPECT_EQ(codigo_, 0);
  ASSERT_EQ(store_.partes.count(123456), 1u);
  EXPECT_EQ(store_.partes[123456].second.msg, "Abc'^");
  EXPECT_EQ(store_.partes[123456].second.hash, "  ABCDEF");

  // Flag 2 joins the stored part to this one and posts under A2 (code 162). The first part's
  // trailing ^ and this part's 005 form one run marker, so expansion happens after joining. The
  // stored part is then removed, and token 252 is 6 + 5 + 48 for the 6-byte last part.
  PostLido p(Decode(Macro(2, "005\rx#")));
  EXPECT_EQ(p[5], "A2");
  EXPECT_EQ(codigo_, 162000);
  EXPECT_EQ(Token(203), "  ABCDEF");
  // "^005" expands to five "_", the carriage return shows as "^", "#" becomes 0x01.
  EXPECT_EQ(Token(38), "Abc''_____^x\x01");
  EXPECT_EQ(p[0xFC], std::to_string(6 + 5 + 48));
  EXPECT_EQ(store_.partes.count(123456), 0u);
  EXPECT_TRUE(LogTemLinha("[CRasterEvt2][MacroTarvo] INICIO"));
  EXPECT_TRUE(LogTemLinha("TamMsg=6"));
}

TEST_F(SegmentedTest, MacroRunsAndWholeTexts) {
  // From these cases, 0xB2 and 0xB3 expand to runs of two and three underscores. 0xB4 takes one
  // digit for the count and 0xB5 two, and a marker short of its digits is kept as is. Flag 3 is a
  // whole text with no hash, and flag 2 with nothing stored posts its own text alone.
  struct Case {
    const char* name;
    uint8_t flag;
    std::string texto;
    const char* t38;
    const char* t203;
  } cases[] = {
      {"whole text with hash", 0, "A\xB2" "B\xB3" "C", "A__B___C", "  ABCDEF"},
      {"one and two digit runs", 0, "\xB4" "3|\xB5" "12", "___|____________", "  ABCDEF"},
      {"marker without its digits stays", 0, "x\xB5" "1", "x\xB5" "1", "  ABCDEF"},
      {"flag 3 is whole, text from byte 4, no hash", 3, "^010", "__________", "<empty>"},
      {"last part without a stored first", 2, "fim", "fim", "<empty>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(Decode(Macro(c.flag, c.texto)).empty());
    EXPECT_EQ(Token(38), c.t38);
    EXPECT_EQ(Token(203), c.t203);
  }
}

TEST_F(SegmentedTest, FreeAndBinaryTexts) {
  // Free texts (0x39) double a quote and turn ^ into 0xB6, a carriage return into ^ and a # into
  // 0x01. The joined post goes under 97 with code 151, and the store is left empty.
  EXPECT_EQ(Decode(Livre(0x39, 1, "a'^")), "");
  EXPECT_EQ(store_.partes[123456].first, TextoSegmentado::Livre);
  PostLido p(Decode(Livre(0x39, 2, "b\r#")));
  EXPECT_EQ(p[5], "97");
  EXPECT_EQ(codigo_, 151000);
  // In free texts "^" becomes 0xB6 and stays so.
  EXPECT_EQ(Token(38), "a''\xB6" "b^\x01");
  EXPECT_EQ(p[0xFC], std::to_string(3 + 1 + 1 + 48));
  EXPECT_TRUE(store_.partes.empty());

  PostLido whole(Decode(Livre(0x39, 0, "")));
  EXPECT_EQ(whole[5], "97");  // an empty whole text is still posted
  EXPECT_EQ(whole[0xFC], std::to_string(0 + 1 + 48));

  // Binary texts (0x40) post their bytes as hex under 6C, code 108.
  PostLido bin(Decode(Livre(0x40, 0, std::string("\x01\xAB\x00\xFF", 4))));
  EXPECT_EQ(bin[5], "6C");
  EXPECT_EQ(codigo_, 108000);
  EXPECT_EQ(Token(38), "01AB00FF");
  EXPECT_EQ(bin[0xFC], std::to_string(4 + 1 + 48));

  // Binary parts are joined before the hex conversion: 12 34 then 56 give 123456.
  EXPECT_EQ(Decode(Livre(0x40, 1, "\x12\x34")), "");
  PostLido last(Decode(Livre(0x40, 2, "\x56")));
  EXPECT_EQ(Token(38), "123456");
}

TEST_F(SegmentedTest, FirstPartWithoutDatabaseIsRefused) {
  // With no store a first part has nowhere to wait, so Bin2Post returns nullptr and logs the
  // vehicle.
  CRasterEvt2 sem_banco(nullptr, dir_.path());
  const Bytes bin = Macro(1, "abc");
  EXPECT_EQ(sem_banco.Bin2Post(ChamadaTcp(), bin.data(), bin.size(), &codigo_, &operacao_), nullptr);
  EXPECT_TRUE(LogTemLinha("Veiculo=123456"));
}

// Refusals: no post, and the log line that says why.
TEST_F(RasterEvt2Test, RefusalsAndTheirLogLines) {
  // com builds a version 3 event by default; curto cuts a binary to n bytes.
  auto com = [](uint8_t codigo, Bytes payload, int versao = 3) {
    Fixa2 f;
    f.codigo = codigo;
    f.versao = versao;
    return Evento2(f, payload);
  };
  auto curto = [](Bytes b, size_t n) {
    b.resize(n);
    return b;
  };
  Fixa2 lon_positiva;
  lon_positiva.lon = 5;
  Fixa2 data_negativa;
  data_negativa.hora = -1;
  Fixa2 v2;
  v2.versao = 2;
  // Logged sizes are the fixed part plus payload. 0x26 with two of its three bytes has 28 + 2 = 30
  // and needs 28 + 3 = 31. Alarm 138 also needs its 4-byte value, so 35. 0x34 needs 28 + 4 + 13 ×
  // 2 = 58.
  struct Case {
    const char* name;
    Bytes bin;
    int meio;
    std::vector<std::string> linhas;
  } cases[] = {
      {"empty binary", {}, kMeioTcpIp, {"[CRasterEvt2][Bin2Post] TamBin==0 FIM"}},
      {"shorter than the fixed part", curto(com(0x00, {}), 27), kMeioTcpIp,
       {"[CRasterEvt2][Bin2Post] Evento invalido tamanho=27, parte fixa=28, idveic=123456."}},
      {"version 4 shorter than 23", curto(com(0x00, {}, 4), 22), kMeioSatelite,
       {"[CRasterEvt2][Bin2Post] Evento invalido tamanho=22, parte fixa=23, idveic=123456."}},
      {"version 2 outside the satellite medium", Evento2(v2), kMeioTcpIp,
       {"[CLeControlador][GeraTeleEvento] Evento invalido versao=2., idveic=123456.", "Veiculo=123456"}},
      {"positive longitude", Evento2(lon_positiva), kMeioTcpIp,
       {"[CLeControlador][GeraTeleEvento] Evento invalido longitude=5., idveic=123456.", "Veiculo=123456"}},
      {"negative event time", Evento2(data_negativa), kMeioSms,
       {"[CLeControlador][GeraTeleEvento] Evento invalido data=-1., idveic=123456."}},
      {"0x26 without its 3 bytes", com(0x26, {1, 2}), kMeioTcpIp,
       {"[CRasterEvt2][Evento26] Evento invalido - TamanhoEvento=30 TamNecessario=31", "Veiculo=123456"}},
      {"0x26 alarm 138 without its value", com(0x26, {138, 0, 0, 1}), kMeioTcpIp,
       {"[CRasterEvt2][Evento26] Evento invalido - TamanhoEvento=32 TamNecessario=35"}},
      {"0x27 short", com(0x27, {1, 2, 3, 4, 5, 6, 7}), kMeioTcpIp, {"Veiculo=123456"}},
      {"0x28 complement of 40", com(0x28, {1, 40}), kMeioTcpIp,
       {"TeleEvento Evento: Tamanho do complemento maior que o esperado: 40 ", "Veiculo=123456"}},
      {"0x28 complement beyond the binary", com(0x28, {1, 3, 0xAA, 0xBB}), kMeioTcpIp,
       {"[CRasterEvt2][Evento28] Evento invalido - TamanhoEvento=32 TamNecessario=33"}},
      {"0x2A without payload", com(0x2A, {}), kMeioTcpIp,
       {"[CRasterEvt2][Evento2A] Evento invalido - TamanhoEvento=28 TamNecessario=29"}},
      {"0x2B text beyond the binary", com(0x2B, {5, 0, 0, 0}), kMeioTcpIp,
       {"[CRasterEvt2][MensagemLivre] Evento invalido - TamanhoEvento=32 TamNecessario=33"}},
      {"0x2D short", com(0x2D, {1, 2, 3, 4}), kMeioTcpIp, {"Veiculo=123456"}},
      {"0x2E text beyond the binary", com(0x2E, {1, 2, 3, 4, 2, 0}), kMeioTcpIp,
       {"[CRasterEvt2][MensagemFormatada] Evento invalido - TamanhoEvento=34 TamNecessario=35"}},
      {"0x2F text length beyond the binary", com(0x2F, {1, 2, 5, 0, 'a'}), kMeioTcpIp,
       {"Evento inválido.", "Veiculo=123456"}},
      {"0x2F without a length", com(0x2F, {1, 2}), kMeioTcpIp, {"Evento inválido."}},
      {"0x32 short", com(0x32, {1, 2, 3}), kMeioTcpIp, {"Veiculo=123456"}},
      {"0x34 without its 13 values", com(0x34, Bytes(6, 0)), kMeioTcpIp,
       {"[CRasterEvt2][Evento34] Evento invalido - TamanhoEvento=34 TamNecessario=58"}},
      {"photo", com(0x35, Bytes(40, 0)), kMeioTcpIp, {"Evento Invalido. Recebimento de foto - Veiculo=123456"}},
      {"telemetry of length 0", com(0x36, {0, 0, 0, 0, 0}), kMeioTcpIp,
       {"Erro recebendo evento de telemetria tam=0", "Veiculo=123456"}},
      {"telemetry above 200", com(0x36, {0, 0, 201}), kMeioTcpIp,
       {"Erro recebendo evento de telemetria tam=201"}},
      {"telemetry above the event size minus 30", com(0x36, {0, 0, 5, 'a', 'b', 'c'}), kMeioTcpIp,
       {"Erro recebendo evento de telemetria TamanhoEvento=34 TamTelemeria=5"}},
      {"0x37 data beyond the binary", com(0x37, {1, 5, 2, 0xAA}), kMeioTcpIp,
       {"[CRasterEvt2][EventoPersonalizado] Evento invalido - TamanhoEvento=32 TamNecessario=36"}},
      {"macro text beyond the binary", com(0x38, {0, 0, 9, 0, 1, 2, 3, 4, 'a'}), kMeioTcpIp,
       {"[CRasterEvt2][MacroTarvo] Evento invalido - TamanhoEvento=37 TamNecessario=45"}},
      {"macro whole text without its hash", com(0x38, {0, 0, 0, 0, 1}), kMeioTcpIp,
       {"[CRasterEvt2][MacroTarvo] Evento invalido - TamanhoEvento=33 TamNecessario=36"}},
      {"free text beyond the binary", com(0x39, {0, 0, 2, 0, 'a'}), kMeioTcpIp,
       {"[CRasterEvt2][MsgLivreTarvo] Evento invalido - TamanhoEvento=33 TamNecessario=34"}},
      {"binary text above 512", com(0x40, {0, 0, 0x01, 0x02}), kMeioTcpIp,
       {"Evento inválido - TamMsq=513.", "Veiculo=123456"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is cleared per case so each expected line must come from that case alone.
    LimpaLog();
    ChamadaTeleEvento ch = ChamadaTcp();
    ch.meio = c.meio;
    EXPECT_EQ(Decode(c.bin, ch), "");
    // A refused event still writes codigo_, as 0.
    EXPECT_EQ(codigo_, 0);
    for (const std::string& linha : c.linhas) EXPECT_TRUE(LogTemLinha(linha)) << linha << "\n" << Logged();
  }
}

TEST_F(RasterEvt2Test, VersionFourSkipsTheLongitudeCheckAndUnknownCodesPostNothingSilently) {
  Fixa2 v4;
  v4.versao = 4;
  v4.lon = 5;
  // Version 4 accepts a positive longitude that other versions refuse and stores it unchanged in
  // token 47.
  EXPECT_FALSE(Decode(Evento2(v4)).empty());
  EXPECT_EQ(Token(47), "5");

  LimpaLog();
  Fixa2 desconhecido;
  desconhecido.codigo = 0x41;
  // An unknown code such as 0x41 yields no post and, unlike the refusals above, logs no vehicle
  // line.
  EXPECT_EQ(Decode(Evento2(desconhecido)), "");
  EXPECT_EQ(Logged().find("Veiculo="), std::string::npos);
}

}  // namespace
