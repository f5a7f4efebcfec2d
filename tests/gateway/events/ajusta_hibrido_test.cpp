/*
 * Tests CAjustaHibrido, which rewrites a raw hybrid satellite report in place into a version-5
 * binary starting at message offset 19, and which fills DadosHibrido, writes the vehicle number
 * and keeps a journal. Each case builds a report with the Hibrido fixture, runs
 * AjustaRasterHibrido and compares the rewritten bytes, as hex, with a zero buffer that holds the
 * fixed part plus the case's bytes. Separate tests cover LeXMLTerminalID's text-to-vehicle lookup
 * and HoraHibrido's placement of the unit time on the station date. The fixture pins the time zone
 * to UTC, so every expected time can be built with Utc().
 */
#include "gateway/events/ajusta_hibrido.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "common/calendar.h"
#include "gateway/events/codec_primitives.h"
#include "tests/gateway/events/hibrido_fixture.h"

namespace {

using hibridotest::Hibrido;
using teletest::Bytes;

// Bytes of the rewritten binary a case expects, as (F index, value).
using Bytes_F = std::vector<std::pair<size_t, uint8_t>>;

// Splits v little-endian over two entries, e.g. W16(28, 1149) gives {28, 0x7D} and {29, 0x04}.
Bytes_F W16(size_t at, uint32_t v) { return {{at, static_cast<uint8_t>(v)}, {at + 1, static_cast<uint8_t>(v >> 8)}}; }
// Same as W16 over four bytes: W32(20, 0xC7000007) gives 0x07, 0x00, 0x00, 0xC7 at offsets 20 to
// 23.
Bytes_F W32(size_t at, uint32_t v) {
  Bytes_F r;
  for (size_t i = 0; i < 4; ++i) r.push_back({at + i, static_cast<uint8_t>(v >> (8 * i))});
  return r;
}
// Places b's bytes one after another from `at` onward.
Bytes_F Seq(size_t at, const Bytes& b) {
  Bytes_F r;
  for (size_t i = 0; i < b.size(); ++i) r.push_back({at + i, b[i]});
  return r;
}
// Appends b after a; Esperado applies entries in order, so a later entry for the same offset wins.
Bytes_F operator+(Bytes_F a, const Bytes_F& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Builds the expected event times compared against HoraHibrido and the rewritten time field,
// converted by FromUtc.
int64_t Utc(int ano, int mes, int dia, int hora, int minuto, int segundo) {
  CalendarTime c;
  c.year = ano;
  c.month = mes;
  c.day = dia;
  c.hour = hora;
  c.minute = minuto;
  c.second = segundo;
  return FromUtc(c);
}

// The report's LES time in the tests' default zone (UTC, no daylight saving).
const int64_t kHoraLES = Utc(2024, 3, 6, 10, 5, 30);

// Each test gets fresh members, so ajusta_ and the loaded matrix never carry state from one test
// to the next.
class AjustaHibridoTest : public teletest::DecoderFixture {
 protected:
  // Sets TZ before any test runs, so HoraHibrido's local-time arithmetic matches the Utc() values.
  AjustaHibridoTest() {
    setenv("TZ", "UTC0", 1);
    ReloadTimeZone();
  }
  // Restores UTC because HoraHibridoAddsAnHourInZonesWithDaylightSaving switches TZ and would
  // otherwise leak it into later tests.
  ~AjustaHibridoTest() override {
    setenv("TZ", "UTC0", 1);
    ReloadTimeZone();
  }
  // Base SetUp runs first; the vehicle matrix is then loaded so that transceiver lookups find
  // their vehicles.
  void SetUp() override {
    DecoderFixture::SetUp();
    hibridotest::CarregaMatriz(matriz_);
  }

  // The first 49 bytes of the rewritten binary a case expects: the version-5 fixed part
  // of the default report (event time `hora`), then the case's bytes.
  static Bytes Esperado(int64_t hora, const Bytes_F& caso, size_t tamanho) {
    // Zero-filled, so any byte that neither the fixed part nor the case names must come out as 0.
    Bytes f(tamanho, 0);
    // The negative values appear in two's complement, e.g. -10000 becomes bytes F0 D8 FF FF at
    // offsets 8 to 11.
    const Bytes_F fixa = Bytes_F{{0, 0x5F}, {6, 31}} + W32(2, static_cast<uint32_t>(hora)) +
                         W32(8, static_cast<uint32_t>(-10000)) + W32(12, static_cast<uint32_t>(-15000)) +
                         W32(20, 0xC0FFFFFFu) + W32(24, 0xFFFFFF07u);
    // Case bytes come after the fixed ones and override them, e.g. {0, 0x52} replaces the fixed
    // 0x5F.
    for (const auto& [at, v] : fixa + caso) f[at] = v;
    return f;
  }
  // The rewritten binary, as many bytes as `esperado` has.
  static Bytes F(const Bytes& m, size_t tamanho) { return Bytes(m.begin() + 19, m.begin() + 19 + static_cast<long>(tamanho)); }

  // An empty read of bkp/ falls back to Bkp/, so the test works whichever spelling of the
  // directory exists.
  std::string Jornal() const {
    const std::string a = dir_.Read("bkp/DHSat00.log");
    return a.empty() ? dir_.Read("Bkp/DHSat00.log") : a;
  }

  // Declared before ajusta_, since members are built in declaration order and ajusta_ is built
  // from matriz_.
  CMatrizVeiculos matriz_{100};
  // 600 is the base number the Tolvenic cases match, and 5 is the tolerance in minutes that the
  // journal shows.
  CAjustaHibrido ajusta_{matriz_, 600, 5};
};

TEST_F(AjustaHibridoTest, EveryClassAndAuxiliaryNumberBecomesItsVersion5Binary) {
  struct Caso {
    const char* nome;
    int classe, aux, sub;
    uint8_t e;
    uint8_t b86;
    Bytes dados;
    Bytes_F bytes;  // beyond the fixed part
  };
  // 261 bytes: the first goes to offset 29 and the other 260 to offset 32; the i x 7 + 1 pattern
  // makes a shifted copy show up.
  Bytes texto260(261);
  for (size_t i = 0; i < texto260.size(); ++i) texto260[i] = static_cast<uint8_t>(i * 7 + 1);
  // V = bit 10 of the unit time (2047: 1) + (E bits 0-2) x 2.
  const Caso casos[] = {
      {"class 0 position, auxiliary 0", 0, 0, 2, 0x53, 0, {}, Bytes_F{{0, 0x52}, {7, 10}} + W32(20, 0xC7000007)},
      {"class 0 position, auxiliary 1", 0, 1, 3, 0x10, 0, {}, Bytes_F{{0, 0x53}, {1, 16}, {7, 2}} + W32(20, 0xC1000001)},
      {"class 2 position has no speed", 2, 0, 1, 0x53, 0, {}, Bytes_F{{0, 0x51}} + W32(20, 0xC7000007)},
      {"target entry (class 0, auxiliary 5, sub-kind 3)", 0, 5, 3, 0x21, 0, {},
       {{1, 40}, {28, 'x'}, {29, 4}, {30, 0x21}}},
      {"target start with E 255", 0, 5, 2, 255, 0, {}, {{1, 40}, {28, '|'}, {29, 4}, {30, 255}, {31, 255}, {32, 255}}},
      {"target exit with E 255", 0, 5, 4, 255, 0, {},
       {{1, 40}, {28, 'y'}, {29, 4}, {30, 255}, {31, 255}, {32, 255}, {33, 255}}},
      {"target arrival", 0, 5, 5, 1, 0, {}, {{1, 40}, {28, 'z'}, {29, 4}, {30, 1}}},
      {"target departure", 0, 5, 6, 1, 0, {}, {{1, 40}, {28, '{'}, {29, 4}, {30, 1}}},
      {"auxiliary 5 sub-kind 7 has no marker", 0, 5, 7, 5, 0, {}, {{1, 40}, {29, 4}, {30, 5}}},
      {"auxiliary 5 sub-kind 0", 0, 5, 0, 0x50, 0, {}, {{1, 41}, {6, 16}, {7, 10}}},
      {"auxiliary 5 sub-kind 1", 0, 5, 1, 0x50, 0, {}, {{1, 44}, {7, 10}, {28, 0x50}}},
      {"class 3 auxiliary 5: no marker, no code", 3, 5, 3, 0x21, 0, {}, {{29, 4}, {30, 0x21}}},
      {"auxiliary 2", 2, 2, 5, 7, 0, {}, Bytes_F{{1, 40}, {30, 7}, {33, 5}} + W16(28, 1149)},
      {"auxiliary 2 with E 255", 2, 2, 1, 255, 0, {},
       Bytes_F{{1, 40}, {30, 255}, {31, 255}, {32, 255}, {33, 1}} + W16(28, 1149)},
      {"auxiliary 3 carries its data", 3, 3, 6, 9, 0, {3, 0xA1, 0xA2, 0xA3},
       Bytes_F{{0, 0x56}, {1, 40}, {28, 9}, {29, 3}} + Seq(30, {0xA1, 0xA2, 0xA3})},
      {"auxiliary 4 sub-kind 0", 2, 4, 0, 0x6D, 0, {}, {{0, 0x53}, {1, 39}, {28, 13}, {31, 1}}},
      {"auxiliary 4 sub-kind 1", 2, 4, 1, 0x6D, 0, {}, {{0, 0x53}, {1, 39}, {28, 13}, {31, 2}}},
      {"auxiliary 4 sub-kind 2", 2, 4, 2, 0x6D, 0, {}, {{0, 0x53}, {1, 39}, {28, 13}, {31, 3}}},
      {"auxiliary 4 sub-kind 3", 2, 4, 3, 0x6D, 0, {}, {{0, 0x53}, {1, 39}, {28, 13}, {31, 4}}},
      {"auxiliary 4 sub-kind 5", 2, 4, 5, 0x6D, 0, {}, {{0, 0x53}, {1, 39}, {28, 13}, {31, 4}}},
      {"auxiliary 4 sub-kind 4", 2, 4, 4, 0x3D, 0, {}, {{0, 0x51}, {1, 38}, {28, 13 + 128}}},
      {"auxiliary 4 sub-kind 6 keeps the nibble", 2, 4, 6, 3, 0, {7, 8, 9},
       Bytes_F{{1, 43}, {28, 3}} + Seq(29, {7, 8, 9})},
      {"auxiliary 4 sub-kind 7", 2, 4, 7, 6, 0, {1, 2, 3, 4, 5, 6},
       Bytes_F{{0, 0x50}, {1, 46}, {32, 6}} + Seq(28, {1, 2, 3, 4}) + Seq(33, {5, 6})},
      {"auxiliary 4 sub-kind 7 shorter than its header", 2, 4, 7, 2, 0, {1, 2, 3, 4, 5},
       Bytes_F{{0, 0x50}, {1, 46}, {32, 2}} + Seq(28, {1, 2, 3, 4})},
      {"auxiliary 6 with E 128", 3, 6, 3, 128, 0, {},
       Bytes_F{{1, 40}, {30, 35}, {31, 14}} + W16(28, 2101) + W16(32, static_cast<uint16_t>(-1000))},
      {"auxiliary 6 with a negative E", 2, 6, 0, 0xFB, 0, {},
       Bytes_F{{1, 40}, {30, 25}, {31, 15}} + W16(28, 2101) + W16(32, static_cast<uint16_t>(-50))},
      {"auxiliary 6 sub-kind 7", 2, 6, 7, 10, 0, {}, Bytes_F{{1, 40}, {30, 57}, {31, 15}} + W16(28, 2101) + W16(32, 100)},
      {"auxiliary 7", 2, 7, 4, 0x44, 0, {}, {{0, 0x54}, {1, 42}, {28, 1}, {29, 0x44}}},
      {"message sub-kind 0, kind 1: length less 4", 1, 0, 0, 10, 1 << 3, {0x77, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'},
       Bytes_F{{1, 56}, {28, 1}, {29, 0x77}} + W16(30, 6) + Seq(32, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'})},
      {"message sub-kind 0, kind 2", 1, 0, 0, 10, 2 << 3, {0x77, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'},
       Bytes_F{{1, 56}, {28, 2}, {29, 0x77}} + W16(30, 10) + Seq(32, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'})},
      {"message sub-kind 1 with a 260-byte text", 1, 0, 1, 4, 1, texto260,
       Bytes_F{{1, 57}, {29, texto260[0]}} + W16(30, 260) + Seq(32, Bytes(texto260.begin() + 1, texto260.end()))},
      {"message sub-kind 2", 1, 0, 2, 2, 0, {5, 'o', 'k'}, Bytes_F{{1, 64}, {29, 5}} + W16(30, 2) + Seq(32, {'o', 'k'})},
      {"message sub-kind 3 keeps the code", 1, 0, 3, 2, 0, {5, 'o', 'k'}, Bytes_F{{29, 5}} + W16(30, 2) + Seq(32, {'o', 'k'})},
      {"class 1 auxiliary 1 is not a message", 1, 1, 0, 2, 0, {5, 'o', 'k'}, {}},
  };
  // Each case builds a fresh report, so no field set by one case reaches the next.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Hibrido h;
    h.classe = c.classe;
    h.aux = c.aux;
    h.sub = c.sub;
    h.e = c.e;
    h.b86 = c.b86;
    h.dados = c.dados;
    Bytes m = h.Monta();
    DadosHibrido d;
    // The rewrite happens inside m itself; d is only checked in other tests.
    ASSERT_EQ(ajusta_.AjustaRasterHibrido(m.data(), m.size(), d), 0);
    // At least the 49-byte fixed area, widened to cover the highest offset a case names, e.g. the
    // 260-byte text ends at 32 + 259, giving 292.
    size_t tamanho = 49;
    for (const auto& [at, v] : c.bytes) tamanho = std::max(tamanho, at + 1);
    // Comparing as hex makes a failing case print both buffers in readable form.
    EXPECT_EQ(codec::ParaHex(F(m, tamanho).data(), tamanho),
              codec::ParaHex(Esperado(kHoraLES, c.bytes, tamanho).data(), tamanho));
  }
}

TEST_F(AjustaHibridoTest, MessageLongerThanTheReportCopiesOnlyTheReport) {
  Hibrido h;
  h.classe = 1;
  // The low 3 bits of b86 and E = 255 form the length 7 x 256 + 255 = 2047, which lands at offsets
  // 30 and 31 as FF 07.
  h.b86 = 2 << 3 | 7;  // kind 2, length 7 x 256 + 255
  h.e = 255;
  h.tamanho = 700;
  Bytes m = h.Monta();
  // Distinct bytes from offset 87 on let the test tell which source bytes the text copy took.
  for (size_t i = 87; i < m.size(); ++i) m[i] = static_cast<uint8_t>(i * 13);
  // Snapshot taken before the rewrite, so the text and the tail are checked against the report as
  // received.
  const Bytes original = m;
  DadosHibrido d;
  ASSERT_EQ(ajusta_.AjustaRasterHibrido(m.data(), m.size(), d), 0);
  EXPECT_EQ(m[19 + 30], 0xFF);
  EXPECT_EQ(m[19 + 31], 0x07);
  // The text is what the report holds of it: from offset 88 to the report's last byte.
  EXPECT_EQ(Bytes(m.begin() + 19 + 32, m.begin() + 19 + 32 + 290), Bytes(original.begin() + 88, original.begin() + 378));
  // Bytes from 378 onward must be left exactly as built.
  EXPECT_EQ(Bytes(m.begin() + 378, m.end()), Bytes(original.begin() + 378, original.end()));
}

TEST_F(AjustaHibridoTest, TolvenicTrackersByReportClassAndCentralType) {
  struct Caso {
    const char* nome;
    uint64_t transceiver;
    int32_t id_base;
    uint8_t d;
    int classe, aux, sub;
    uint8_t e;
    int unidade;
    Bytes dados;
    int resultado;
    int intervalo;
    int64_t hora;
    Bytes_F bytes;
  };
  // E = 75 and D = 0 give the base number 600 (low byte 75 x 8 mod 256 = 88, high byte 75 >> 5 = 2).
  const Caso casos[] = {
      {"T 0 for this base: the station's time", hibridotest::kTransceiverTolvenic0, 600, 0x00, 0, 0, 1, 75, 100, {}, 0,
       0, Utc(2024, 3, 6, 10, 5, 0), Bytes_F{{0, 0x51}, {7, 9}} + W32(20, 0xC0000000)},
      {"T 0 for another base is ignored", hibridotest::kTransceiverTolvenic0, 601, 0x00, 0, 0, 1, 75, 100, {}, -1, 0, 0,
       {}},
      {"T 1 with central type 0 becomes auxiliary 3", hibridotest::kTransceiverTolvenic0, 601, 0x60, 0, 0, 2, 0x33, 615,
       {2, 0xB1, 0xB2}, 0, 1, Utc(2024, 3, 5, 10, 15, 0),
       Bytes_F{{0, 0x52}, {1, 40}, {28, 139}, {29, 2}, {30, 0xB1}, {31, 0xB2}} + W32(20, 0xC0000000)},
      {"T 2 with central type 1, auxiliary 6: sub-kind 255", hibridotest::kTransceiverTolvenic1, 601, 0x80, 2, 6, 3, 0x21,
       100, {}, 0, 0, kHoraLES, {{1, 40}, {28, 139}}},
      {"T 1 with central type 1 is not rewritten", hibridotest::kTransceiverTolvenic1, 601, 0x40, 0, 5, 1, 0x50, 100, {},
       0, 0, kHoraLES, {{1, 44}, {7, 10}, {28, 0x50}}},
      {"an ordinary vehicle ignores D", hibridotest::kTransceiverComum, 601, 0x00, 0, 0, 2, 0x53, 600, {}, 0, 0,
       Utc(2024, 3, 6, 10, 0, 0), Bytes_F{{0, 0x52}, {7, 10}} + W32(20, 0xC6000006)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // A separate instance per case, so each case can set its own base number.
    CAjustaHibrido ajusta(matriz_, c.id_base, 5);
    Hibrido h;
    h.transceiver = std::to_string(c.transceiver);
    h.d = c.d;
    h.classe = c.classe;
    h.aux = c.aux;
    h.sub = c.sub;
    h.e = c.e;
    h.unidade = c.unidade;
    h.dados = c.dados;
    Bytes m = h.Monta();
    DadosHibrido d;
    // A report for another base is refused with -1, and nothing further is checked for it.
    ASSERT_EQ(ajusta.AjustaRasterHibrido(m.data(), m.size(), d), c.resultado);
    if (c.resultado != 0) continue;
    // The interval differs between cases, e.g. 1 for the T 1 case with central type 0 and 0 for
    // the others.
    EXPECT_EQ(d.intervalo, c.intervalo);
    EXPECT_EQ(codec::ParaHex(F(m, 49).data(), 49), codec::ParaHex(Esperado(c.hora, c.bytes, 49).data(), 49));
  }
}

TEST_F(AjustaHibridoTest, CopiesOutTheReportValuesAndWritesTheVehicle) {
  struct Caso {
    const char* nome;
    std::string transceiver;
    std::string message_id;
    int32_t veiculo;
    int nao_encontrado;
  } casos[] = {
      {"known transceiver", std::to_string(hibridotest::kTransceiverComum), "MID0042", hibridotest::kVeiculoComum, 0},
      {"transceiver beyond 63 bits", std::to_string(hibridotest::kTransceiverGrande), "MID0042",
       hibridotest::kVeiculoGrande, 0},
      {"unknown transceiver, texts filling their whole width", "98765432109876543210", "ABCDEFGHIJ", 0, 1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Hibrido h;
    h.transceiver = c.transceiver;
    h.message_id = c.message_id;
    // Set to 1 so the test can tell that the duplicate flag was copied out rather than left at a
    // default.
    h.duplicado = 1;
    Bytes m = h.Monta();
    teletest::Poe32(m, 6, 0xDEADBEEF);
    DadosHibrido d;
    ASSERT_EQ(ajusta_.AjustaRasterHibrido(m.data(), m.size(), d), 0);
    EXPECT_EQ(d.transceiver, c.transceiver);
    EXPECT_EQ(d.message_id, c.message_id);
    // The LES time as YYYYMMDDhhmmss, which matches kHoraLES.
    EXPECT_EQ(d.data_hora_les, "20240306100530");
    EXPECT_EQ(d.duplicado, 1);
    EXPECT_EQ(d.terminal_nao_encontrado, c.nao_encontrado);
    EXPECT_EQ(static_cast<int32_t>(m[6] | m[7] << 8 | m[8] << 16 | m[9] << 24), c.veiculo);
  }
}

TEST_F(AjustaHibridoTest, JournalShowsTheReportAsReceived) {
  Hibrido h;
  h.aux = 5;
  h.sub = 3;
  h.e = 0x21;
  Bytes m = h.Monta();
  // Captured before the call because the rewrite changes the message, while the journal must show
  // the bytes as received.
  const std::string dados = codec::ParaHex(m.data() + 76, 302);
  DadosHibrido d;
  ASSERT_EQ(ajusta_.AjustaRasterHibrido(m.data(), m.size(), d), 0);
  const std::string jornal = Jornal();
  // Position 0 requires this line to be the first thing in the journal.
  EXPECT_EQ(jornal.find("ID Veículo: 123456\tTransceiver: 358000111222333\tDados: " + dados + " \r\n"), 0u) << jornal;
  // Then the event time line of the report.
  EXPECT_NE(jornal.find("HoraSat(F) =>\tLES-> \t2024/03/06\t10:05:30\t"), std::string::npos);
}

// One byte below the minimum must be refused with -1 and must leave the buffer unchanged; a null
// buffer of size 0 is refused too.
TEST_F(AjustaHibridoTest, ShortMessageIsRefusedUntouched) {
  Hibrido h;
  h.tamanho = CAjustaHibrido::kMinimoMensagemHibrida - 1;
  Bytes m = h.Monta();
  const Bytes original = m;
  DadosHibrido d;
  EXPECT_EQ(ajusta_.AjustaRasterHibrido(m.data(), m.size(), d), -1);
  EXPECT_EQ(m, original);
  EXPECT_EQ(ajusta_.AjustaRasterHibrido(nullptr, 0, d), -1);
}

// Leading spaces are skipped, trailing letters end the number, and a 20-digit value that does not
// fit in 63 bits still finds its vehicle.
TEST_F(AjustaHibridoTest, TransceiverTextReadAsTheEarthStationWritesIt) {
  struct Caso {
    const char* texto;
    int32_t veiculo;
  } casos[] = {
      {"358000111222333", hibridotest::kVeiculoComum},
      {"  99001", hibridotest::kVeiculoTolvenic0},
      {"99002xyz", hibridotest::kVeiculoTolvenic1},
      {"12345678901234567890", hibridotest::kVeiculoGrande},
      // Only 21 characters are read: this is 990, not 99001.
      {"00000000000000000099001", 0},
      {"99999999999999999999999", 0},
      {"", 0},
      {"abc", 0},
      {"1", 0},
  };
  // Unknown or unreadable texts give 0: 23 nines, empty, letters, or "1", which no vehicle uses.
  for (const Caso& c : casos) EXPECT_EQ(ajusta_.LeXMLTerminalID(c.texto), c.veiculo) << c.texto;
  EXPECT_EQ(ajusta_.LeXMLTerminalID(nullptr), 0);
  // Checks the begin and end log lines written for the padded text.
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador] [LeXMLTerminalID] INICIO TerminalID=[  99001]"));
  EXPECT_TRUE(LogTemLinha("[CLeEvtControlador] [LeXMLTerminalID] Fim idVeiculo=777"));
}

// With LES 10:05:30 (605 minutes) and a tolerance of 5, the limit is 610: a 12-hour unit time
// above it is moved to the day before, and 1023 in a or 2047 in b means no unit time.
TEST_F(AjustaHibridoTest, HoraHibridoPlacesTheUnitTimeOnTheStationDate) {
  struct Caso {
    const char* nome;
    int evento;
    int hora, minuto, segundo;
    int a, b;
    int64_t esperado;
  } casos[] = {
      {"12-hour clock: 615 is above 610, the day before", 0, 10, 5, 30, 615, 2047, Utc(2024, 3, 5, 10, 15, 0)},
      {"12-hour clock: 600, the same day", 1, 10, 5, 30, 600, 2047, Utc(2024, 3, 6, 10, 0, 0)},
      {"12-hour clock: 610 is the limit itself", 0, 10, 5, 30, 610, 2047, Utc(2024, 3, 6, 10, 10, 0)},
      {"afternoon: 100 becomes 13:40", 0, 15, 0, 0, 100, 2047, Utc(2024, 3, 6, 13, 40, 0)},
      {"afternoon: 200 + 720 is above the limit, stays 03:20", 0, 15, 0, 0, 200, 2047, Utc(2024, 3, 6, 3, 20, 0)},
      {"no unit time: the station's time", 0, 10, 5, 30, 1023, 100, kHoraLES},
      {"24-hour clock: 21:40 is after 10:10, the day before", 2, 10, 5, 30, 100, 1300, Utc(2024, 3, 5, 21, 40, 0)},
      {"24-hour clock: 10:00, the same day", 7, 10, 5, 30, 1023, 600, Utc(2024, 3, 6, 10, 0, 0)},
      {"24-hour clock: none", 3, 10, 5, 30, 100, 2047, kHoraLES},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Events 0 and 1 read a as a 12-hour value, trying +720 when the station is in the afternoon;
    // events 2 and 7 read b as 24-hour minutes.
    EXPECT_EQ(ajusta_.HoraHibrido(c.evento, 2024, 3, 6, c.hora, c.minuto, c.segundo, c.a, c.b), c.esperado);
  }
  // The journal records the LES time, the limit and its clock kind, the tolerance and the time
  // that was generated.
  EXPECT_NE(Jornal().find("HoraSat(F) =>\tLES-> \t2024/03/06\t10:05:30\t (605 minutos)\tMax-> 10:10:00\t (610 minutos "
                          "- AMPM)\tTolerância-> 5 minutos\tGerado->\t2024/03/05\t10:15:00\t(615 minutos) \r\n\r\n"),
            std::string::npos)
      << Jornal();
  // Written by the 24-hour cases, events 2 and 7.
  EXPECT_NE(Jornal().find("(610 minutos - 24H)"), std::string::npos);
  // Any tolerance the settings hold: everything of the day counts as today.
  CAjustaHibrido tolerante(matriz_, 600, INT32_MAX);
  // With an unbounded limit, 615 + 720 = 1335 minutes is never above it, so the result is 22:15 on
  // the same day.
  EXPECT_EQ(tolerante.HoraHibrido(0, 2024, 3, 6, 10, 5, 30, 615, 2047), Utc(2024, 3, 6, 22, 15, 0));
  // The same text also goes to the process log, prefixed with cTmpLog.
  EXPECT_TRUE(Logged().find("[CLeEvtControlador][HoraHibrido] cTmpLog=HoraSat(F) =>") != std::string::npos);
}

// In a zone that has daylight-saving rules, the result is one hour later than in UTC even in a
// month when saving is not in force; a plain offset adds nothing.
TEST_F(AjustaHibridoTest, HoraHibridoAddsAnHourInZonesWithDaylightSaving) {
  struct Caso {
    const char* tz;
    int mes;
    int64_t acrescimo;
  } casos[] = {
      {"UTC0", 3, 0},
      {"BRT3", 3, 0},  // an offset, no daylight saving: the offset cancels
      {"BRT3BRST,M10.3.0/0,M2.3.0/0", 1, 3600},  // daylight saving in force
      {"BRT3BRST,M10.3.0/0,M2.3.0/0", 7, 3600},  // the zone keeps it, not in force
      {"CET-1CEST,M3.5.0,M10.5.0/3", 7, 3600},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 12, 3600},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.tz) + " month " + std::to_string(c.mes));
    // ReloadTimeZone must follow setenv for the new zone to take effect; the fixture destructor
    // restores UTC0.
    setenv("TZ", c.tz, 1);
    ReloadTimeZone();
    EXPECT_EQ(ajusta_.HoraHibrido(2, 2018, c.mes, 10, 10, 5, 30, 1023, 600),
              Utc(2018, c.mes, 10, 10, 0, 0) + c.acrescimo);
  }
}

}  // namespace
