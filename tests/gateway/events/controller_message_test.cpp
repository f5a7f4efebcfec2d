/*
 * Checks the controller message layer: hex text to bytes, removal of 0x10 escapes, parsing of the
 * 0x72 tele-event message built by the Mensagem72 helper, and decoding its binary into a post.
 * TeleEventoTest builds a message, parses it with LeMensagemTeleEvento, then passes the result to
 * DecodificaTeleEvento with both raster decoders. The generation and size of the binary decide
 * whether a post comes out, and each outcome leaves a log line that the tests look for.
 */
#include "gateway/events/controller_message.h"

#include <gtest/gtest.h>

#include <string>

#include "gateway/events/tele_evento.h"
#include "tests/gateway/events/tele_event_fixture.h"

namespace {

using namespace teletest;

TEST(ControllerMessage, HexTextToBytes) {
  struct Case {
    const char* hex;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"7210", true, "\x72\x10"},   {"ab0Cf", true, "\xAB\x0C"},  // an odd last character is dropped
      {"", true, ""},               {"7G", false, ""},            {"72 10", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hex);
    std::string out = "stale";
    // out is replaced rather than appended to, and it ends empty on failure.
    EXPECT_EQ(HexParaMensagem(c.hex, out), c.ok);
    EXPECT_EQ(out, c.bytes);
  }
}

TEST(ControllerMessage, EscapesAreRemoved) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"\x72\x10\x10\x41", "\x72\x10\x41"},  // the escaped byte is kept whatever it is
      {"\x10\x72\x10\x10", "\x72\x10"},
      {"\x41\x10", "\x41"},                  // an escape at the very end is dropped
      {"\x10", ""},
      {"abc", "abc"},
  };
  // 0x10 escapes the next byte, so a doubled 0x10 leaves a single one.
  for (const Case& c : cases) {
    std::string m = c.in;
    RemoveEscapes(m);
    EXPECT_EQ(m, c.out);
  }
  // More than 255 escapes: the length counts every one of them.
  std::string muitos(600, '\x10');
  RemoveEscapes(muitos);
  EXPECT_EQ(muitos, std::string(300, '\x10'));
}

TEST(ControllerMessage, TeleEventLayout) {
  Mensagem72 m;
  const Bytes binario = {0x30, 0x00, 0xAA};
  const Bytes bytes = m.Monta(binario);
  MensagemTeleEvento t;
  ASSERT_TRUE(LeMensagemTeleEvento(bytes, &t));
  // These are the values Mensagem72 builds when nothing is changed; the address 0x0100A8C0 holds
  // the first octet in its lowest byte, which the post later shows as 192.168.0.1.
  EXPECT_EQ(t.tipo, 0x72);
  EXPECT_EQ(t.mensagem, 987);
  EXPECT_EQ(t.veiculo, 123456);
  EXPECT_EQ(t.meio, 2);
  EXPECT_EQ(t.endereco_ou_hora, 0x0100A8C0u);
  EXPECT_EQ(t.operadora, 5);
  EXPECT_EQ(t.tamanho, 3);
  EXPECT_EQ(Bytes(t.binario.begin(), t.binario.end()), binario);
  EXPECT_EQ(t.extra, 6001);
  EXPECT_EQ(t.modelo, 454);

  // Without the trailing fields the message still reads; they are 0.
  m.completa = false;
  const Bytes curta = m.Monta(binario);
  ASSERT_TRUE(LeMensagemTeleEvento(curta, &t));
  EXPECT_EQ(t.extra, 0);
  EXPECT_EQ(t.modelo, 0);

  // A binary size beyond the message, or a message shorter than its fixed fields.
  Bytes mentirosa = curta;
  // Byte 17 holds the binary size; raising it from 3 to 4 claims a byte the message does not have.
  mentirosa[17] = 4;
  EXPECT_FALSE(LeMensagemTeleEvento(mentirosa, &t));
  // Eighteen bytes end before the fixed fields do.
  EXPECT_FALSE(LeMensagemTeleEvento(std::span<const uint8_t>(curta.data(), 18), &t));
}

class TeleEventoTest : public DecoderFixture {
 protected:
  // conhecido defaults to the vehicle in the built message, and minimo sets the shortest
  // second-generation binary accepted.
  PostTeleEvento Decode(const Bytes& binario, size_t minimo = kMinimoSegundaGeracao, int32_t conhecido = 123456) {
    bytes_ = Mensagem72().Monta(binario);
    EXPECT_TRUE(LeMensagemTeleEvento(bytes_, &m_));
    return DecodificaTeleEvento(m_, conhecido, ChamadaTeleEvento{}, minimo, primeira_, segunda_);
  }

  Bytes bytes_;
  MensagemTeleEvento m_;
  // Both decoders work in the fixture's temporary directory.
  CRasterEvt primeira_{dir_.path()};
  CRasterEvt2 segunda_{nullptr, dir_.path()};
};

TEST_F(TeleEventoTest, GenerationAndMinimumSizes) {
  Fixa2 v4;
  v4.versao = 4;
  const Bytes evento4 = Evento2(v4);  // 23 bytes
  Bytes evento4_24 = evento4;
  evento4_24.push_back(0);
  Bytes curto = evento4;
  curto.resize(20);
  // Second-generation rejections log with a 0x80 prefix and first-generation ones (leading 0xE0)
  // without it. The synchronism minimum rejects 24 bytes although 23 pass the ordinary one, and an
  // empty binary takes the second-generation check.
  struct Case {
    const char* name;
    Bytes bin;
    size_t minimo;
    bool post;
    const char* linha;
  } cases[] = {
      {"second generation, 20 bytes", curto, kMinimoSegundaGeracao, false,
       "[CLeEvtControlador][GeraTeleEvento] 0x80 Tamanho=20 invalido."},
      {"second generation, 23 bytes", evento4, kMinimoSegundaGeracao, true,
       "[CLeEvtControlador][GeraTeleEvento] 1 operadora=5 modelo=454."},
      {"24 bytes in the synchronism reader", evento4_24, kMinimoSegundaGeracaoSinc, false,
       "[CLeEvtControlador][GeraTeleEvento] 0x80 Tamanho=24 invalido."},
      {"empty binary", {}, kMinimoSegundaGeracao, false, "[CLeEvtControlador][GeraTeleEvento] 0x80 Tamanho=0 invalido."},
      {"first generation, 5 bytes", {0xE0, 0, 0, 0, 0}, kMinimoSegundaGeracao, false,
       "[CLeEvtControlador][GeraTeleEvento] Tamanho=5 invalido."},
      {"first generation", {0xE0, 0, 0, 0, 0, 0, 0, 0, 0}, kMinimoSegundaGeracao, true,
       "[CLeEvtControlador][GeraTeleEvento] 2 operadora=5 modelo=454."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PostTeleEvento r = Decode(c.bin, c.minimo);
    EXPECT_EQ(r.post != nullptr, c.post);
    EXPECT_TRUE(LogTemLinha(c.linha)) << Logged();
  }
}

TEST_F(TeleEventoTest, MessageValuesReachTheSecondGenerationPost) {
  Fixa2 f;
  f.codigo = 0x2D;
  Bytes payload = {0x01};
  // The payload is a byte 1, then the 32-bit value 9 at offset 1, which comes back as
  // operacao_remota.
  Poe32(payload, 1, 9);
  const PostTeleEvento r = Decode(Evento2(f, payload), kMinimoSegundaGeracao, 0);
  ASSERT_NE(r.post, nullptr);
  EXPECT_EQ(r.codigo_evento, 154000);
  EXPECT_EQ(r.operacao_remota, 9);
  PostLido p(r.post);
  EXPECT_EQ(p[5], "83");  // vehicle not in the matrix
  // Token 0x21 carries the vehicle in hex: 123456 is 0x1E240.
  EXPECT_EQ(p[0x21], "1E240");
  EXPECT_EQ(p[0x83], "987");
  EXPECT_EQ(p[0xB0], "192.168.0.1");
  EXPECT_EQ(p[0xB1], "6001");
  EXPECT_EQ(p[0xE6], "454");
  EXPECT_EQ(p[0xE3], "5");
}

}  // namespace
