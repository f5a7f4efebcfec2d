/*
 * Tests the bit-packed raster event decoder. Each case builds a unit binary field by field with
 * Bits, decodes it through the fixture's CRasterEvt, and checks the post text, the returned
 * message code, the token store and the log. Bits records fields and seeks in order and writes
 * them into a 64-byte buffer only in Monta, so a call chain reads in the same order as the
 * binary's layout. Decode and Token wrap the decoder, so each check reads the tokens of the latest
 * decode.
 */
#include "gateway/events/raster_evt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "gateway/events/codec_primitives.h"
#include "tests/gateway/events/tele_event_fixture.h"

namespace {

using namespace teletest;

// Minutes and seconds since Sunday 00:00 UTC of the current week, as the 20-bit field.
constexpr uint32_t HoraSemana(int dia, int hora, int minuto, int segundo) {
  // Minute of the week shifted left 6 bits, with seconds in the low 6 bits. For example (2, 8, 30,
  // 15) gives (2880 + 480 + 30) << 6 | 15 = 216975. The largest value, day 6 at 23:59:59, is 10079
  // << 6 | 59 = 645119, which still fits in 20 bits.
  return static_cast<uint32_t>((dia * 1440 + hora * 60 + minuto) << 6 | segundo);
}
// Tuesday 05/03/2024 08:30:15.
constexpr uint32_t kTerca = HoraSemana(2, 8, 30, 15);

// Bit fields written most significant bit first from bit 7 of byte 0.
class Bits {
 public:
  Bits& operator()(uint32_t value, int count) {
    // A seek of -1 marks a plain field that Monta writes rather than seeks to.
    campos_.push_back({value, count, -1});
    return *this;
  }
  // Continues at the first bit of byte `byte` (inside a bit position: at bit index `bit`).
  Bits& Em(size_t byte, int bit = 0) {
    // Stores an absolute bit index with a count of 0; Monta splits it back into a byte and a bit.
    campos_.push_back({0, 0, static_cast<int>(byte * 8) + bit});
    return *this;
  }
  // The usual header: generation, code, 45, lat, lon, 48, 35, d, time.
  Bits& H(uint32_t codigo, int32_t lat, int32_t lon, uint32_t d, uint32_t hora = kTerca) {
    // Fills 1+6+1+17+17+2+4+2+20 = 70 bits. The mask keeps the 17-bit two's complement of a
    // negative coordinate, so -200 becomes 0x1FF38.
    return (*this)(1, 1)(codigo, 6)(1, 1)(static_cast<uint32_t>(lat) & 0x1FFFF, 17)(
        static_cast<uint32_t>(lon) & 0x1FFFF, 17)(2, 2)(9, 4)(d, 2)(hora, 20);
  }
  // The bytes, at least `minimo` of them.
  Bytes Monta(size_t minimo = 0) const {
    // 64 bytes gives 512 bits. A layout that does not fit is reported by the writer's ok(), which
    // the EXPECT below turns into a test failure.
    Bytes b(64, 0);
    codec::BitWriter w(b.data(), b.size());
    for (const Campo& c : campos_) {
      if (c.seek >= 0) {
        w.Seek(static_cast<size_t>(c.seek / 8), c.seek % 8);
      } else {
        w.Write(c.value, c.count);
      }
    }
    EXPECT_TRUE(w.ok());
    // Trims the buffer to the bytes actually written, or pads it with zeros up to `minimo` when
    // that is larger. The decoder therefore sees an exact length.
    b.resize(std::max(minimo, w.BytesUsed()));
    return b;
  }

 private:
  struct Campo {
    uint32_t value;
    int count;
    int seek;
  };
  std::vector<Campo> campos_;
};

// Truncates a built binary to simulate a unit message cut short.
Bytes Corta(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

class RasterEvtTest : public DecoderFixture {
 protected:
  std::string Decode(const Bytes& bin, int32_t conhecido = 42) {
    // The decoder writes the message code into codigo_. A null result becomes an empty string, so
    // tests compare against "".
    const char* post = decoder_.Bin2Post(42, bin.data(), bin.size(), "", conhecido, &codigo_);
    return post ? std::string(post) : std::string();
  }
  std::string Token(int t) const {
    const char* v = decoder_.tokens().GetToken(t);
    // The "<empty>" marker lets a check tell an unset token apart from an empty value.
    return v ? v : "<empty>";
  }

  // Declared after the fixture's constructor has written the settings file, which the decoder
  // reads when it is created.
  CRasterEvt decoder_{dir_.path()};
  // Starts at -1 so a test can see that the decode overwrote it, for example with 0 on rejected
  // binaries.
  long codigo_ = -1;
};

TEST_F(RasterEvtTest, AlarmWithFineAndIgnitionBlocksGivesTheWholePost) {
  // d = 1 and more than 12 bytes: fine block (LF 5, NF 3) and ignition block (IG 1, IV 6).
  const Bytes bin = Bits().H(0x26, 100, -200, 1)(3, 3)(12, 4)(0, 4)(5, 4)(3, 4)(0, 6)(1, 1)(6, 4).Monta();
  // 70 header bits plus 30 block bits is 100 bits, rounded up to 13 bytes.
  ASSERT_EQ(bin.size(), 13u);
  const std::string expected =
      "#1,2,42#2,8,BASE SUL#03,1,0#4,1,1#5,2,93#6,19,06/03/2024 12:00:00#7,1,0#FC,1,0"
      "#21,2,2A#9A,1,0#35,1,3#31,19,05/03/2024 08:30:15#2D,1,1#30,1,2#34,1,0#33,1,0"
      "#2E,13,015_43_47_5_S#2F,13,048_01_01_7_W#76,1,0#23,1,9"
      "#A4,1,0#79,0,#7A,1,0#83,1,0#B0,1,0#B1,1,0#A6,1,0#74,1,0#A5,1,0#D6,1,0#D0,1,0#D7,1,0"
      "#36,2,12#72,1,0#5B,1,0"
      "#DF,1,0#DE,1,0#E1,1,0#E2,1,0#E3,1,0#E6,1,0#75,1,0\r\n";
  EXPECT_EQ(Decode(bin), expected);
  // 147000 / 1000 = 147 = 0x93, which appears as the "#5,2,93" item of the expected post.
  EXPECT_EQ(codigo_, 147000);
  EXPECT_EQ(Token(111), "6");
}

// Each layout: message code, position with the reference point and the fine block, and
// the fields of the layout.
TEST_F(RasterEvtTest, EveryLayout) {
  const int32_t ref_lat = -567880, ref_lon = -1725420;
  // Coarse value times 16, plus the fine offset, plus the reference. For example lat(7, 2) = 112 +
  // 2 - 567880 = -567766. The reference values match the fixture's LatCentral and LonCentral
  // settings.
  auto lat = [&](int32_t v, int f = 0) { return std::to_string(v * 16 + f + ref_lat); };
  auto lon = [&](int32_t v, int f = 0) { return std::to_string(v * 16 + f + ref_lon); };
  struct Case {
    const char* name;
    Bytes bin;
    long codigo;
    std::vector<std::pair<int, std::string>> tokens;
  } cases[] = {
      {"0x26 d=1 in 12 bytes: fine block only", Bits().H(0x26, 7, -7, 1)(1, 3)(4, 4)(0, 4)(2, 4)(1, 4).Monta(),
       147000, {{46, lat(7, 2)}, {47, lon(-7, 1)}, {53, "1"}, {54, "4"}, {111, "255"}}},
      {"0x26 d=0: no blocks", Bits().H(0x26, -65536, 65535, 0)(1, 3)(4, 4).Monta(20), 147000,
       {{46, lat(-65536)}, {47, lon(65535)}, {111, "255"}}},
      {"0x27", Bits().H(0x27, 1, 1, 0)(2, 3)(5, 4)(1, 1).Monta(), 148000,
       {{119, "4"}, {53, "2"}, {55, "21"}, {46, lat(1)}}},
      {"0x28 two data bytes, no room for the ignition block",
       Bits().H(0x28, 3, 4, 0)(6, 3)(33, 6)(2, 3)(1, 4)(2, 4)(0, 6)(0x11, 8)(0x22, 8)(0x33, 8)(0x44, 8).Monta(),
       149000,
       {{53, "6"}, {56, "33"}, {57, "2"}, {58, "0000000000000000000044332211"}, {46, lat(3, 1)},
        {47, lon(4, 2)}, {111, "255"}}},
      {"0x28 ignition block in the byte after the data",
       Bits().H(0x28, 3, 4, 0)(6, 3)(33, 6)(1, 3)(0, 4)(0, 4)(0, 6)(0xAB, 8)(0xCD, 8)(1, 1)(9, 4).Monta(16), 149000,
       {{58, "000000000000000000000000CDAB"}, {111, "9"}}},
      {"0x29 d=1: speed and fine block", Bits().H(0x29, 0, 0, 1)(31, 5)(6, 3)(0, 4)(7, 4)(8, 4).Monta(), 145000,
       {{51, "31"}, {52, "6"}, {46, lat(0, 7)}, {47, lon(0, 8)}}},
      {"0x2A", Bits().H(0x2A, 0, 0, 1)(12, 4)(200, 8).Monta(), 150000, {{92, "12"}, {60, "200"}, {46, lat(0)}}},
      {"0x2D remote operation", Bits().H(0x2D, 0, 0, 0)(3, 8)(static_cast<uint32_t>(-20), 32).Monta(), 154000,
       {{109, "3"}, {101, "-20"}}},
      {"0x32 position only", Bits()(1, 1)(0x32, 6)(0, 1)(5, 17)(0x1FFFF, 17).Monta(), 158000,
       {{46, lat(5)}, {47, lon(-1)}, {49, "<empty>"}}},
      {"0x2F header only", Bits().H(0x2F, 2, 2, 0).Monta(), 145047, {{46, lat(2)}, {49, "05/03/2024 08:30:15"}}},
      {"0x30 header only", Bits().H(0x30, 2, 2, 0).Monta(), 145048, {{35, "9"}}},
      {"0x31 header only", Bits().H(0x31, 2, 2, 0).Monta(), 145049, {{48, "2"}}},
      {"0x33 header only", Bits().H(0x33, 2, 2, 0).Monta(), 145051, {{45, "1"}}},
      // Position kinds: header P (1 bit, kind, 53, 45, lat, lon, 48, 35, d, time).
      {"kind 0 position, d=1 long",
       Bits()(1, 1)(0, 3)(5, 3)(0, 1)(10, 17)(20, 17)(1, 2)(3, 4)(1, 2)(kTerca, 20)(17, 5)(2, 3)(0, 4)(1, 4)(1, 4)(0, 6)(1, 1)(4, 4).Monta(),
       145000,
       {{53, "5"}, {45, "0"}, {48, "1"}, {35, "3"}, {51, "17"}, {52, "2"}, {46, lat(10, 1)}, {47, lon(20, 1)},
        {111, "4"}}},
      {"kind 2 position", Bits()(1, 1)(2, 3)(2, 3)(1, 1)(0, 17)(0, 17)(0, 2)(0, 4)(0, 2)(kTerca, 20)(3, 5)(0, 3).Monta(),
       146000, {{53, "2"}, {51, "3"}, {45, "1"}}},
      {"kind 5 (0x2C), d=3: fine and ignition blocks",
       Bits().H(0x2C, 1, 1, 3)(4, 3)(99, 8)(0, 1)(1, 4)(1, 4)(0, 6)(1, 1)(2, 4).Monta(), 153000,
       {{53, "4"}, {41, "99"}, {46, lat(1, 1)}, {111, "2"}}},
      {"kind 5 (0x2E), d=0", Bits().H(0x2E, 1, 1, 0)(4, 3)(7, 8).Monta(), 153000, {{41, "7"}, {46, lat(1)}}},
  };
  // SCOPED_TRACE names the failing case, because one loop covers every layout.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string post = Decode(c.bin);
    ASSERT_FALSE(post.empty());
    EXPECT_EQ(codigo_, c.codigo);
    PostLido p(post);
    char code[8];
    // Renders the expected post item 5 as two upper-case hex digits of the code divided by 1000.
    // For example 158000 becomes "9E".
    std::snprintf(code, sizeof code, "%02lX", c.codigo / 1000);
    EXPECT_EQ(p[5], code);
    for (const auto& [token, value] : c.tokens) EXPECT_EQ(Token(token), value) << "token " << token;
  }
  // The log check runs once after the loop, since the log keeps the lines of every case decoded
  // above.
  EXPECT_TRUE(LogTemLinha("[CRasterEvt.ConfOperRemota] TK_OPERACAOREMOTA=-20"));
  EXPECT_TRUE(LogTemLinha("########## passei aqui ###############"));
}

TEST_F(RasterEvtTest, WeekTimeBelongsToThisWeekUnlessMoreThanADayAhead) {
  struct Case {
    uint32_t campo;
    const char* texto;
  } cases[] = {
      {HoraSemana(0, 0, 0, 0), "03/03/2024 00:00:00"},
      {HoraSemana(3, 12, 0, 0), "06/03/2024 12:00:00"},
      {HoraSemana(4, 12, 0, 0), "07/03/2024 12:00:00"},   // exactly one day ahead
      {HoraSemana(4, 12, 0, 1), "29/02/2024 12:00:01"},   // more than a day: the week before
      {HoraSemana(6, 23, 59, 59), "02/03/2024 23:59:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texto);
    // Uses layout 0x30 because it is header only, so the time field is the last field read. Day 0
    // is Sunday; with the receiving time on Wednesday at 12:00, day 4 at 12:00:00 stays in this
    // week, but one second later moves to the previous week.
    ASSERT_FALSE(Decode(Bits().H(0x30, 0, 0, 0, c.campo).Monta()).empty());
    EXPECT_EQ(Token(49), c.texto);
  }
}

TEST_F(RasterEvtTest, TextEventReadsFromBitFiveAndIgnitionNCharactersLater) {
  // After H (70 bits), 53 and n (12 bits) the reader stands at byte 10, bit 5: the text
  // starts there. With n = 3, the ignition block lies at byte 13.
  const Bytes bin = Bits().H(0x2B, 0, 0, 0)(1, 3)(3, 9)(10, 6)(38, 6)(42, 6).Em(13)(1, 1)(5, 4).Monta();
  // Byte 13 holds the ignition block's 5 bits, so the binary is exactly 14 bytes.
  ASSERT_EQ(bin.size(), 14u);
  PostLido p(Decode(bin));
  EXPECT_EQ(p[5], "97");
  EXPECT_EQ(Token(38), "A\x01'");
  EXPECT_EQ(Token(111), "5");

  // d = 1: a fine block (no skip) comes before the text, which starts at bit 5 of the
  // byte the reader then stands in (byte 11), whatever its bit position.
  const Bytes fino = Bits().H(0x2B, 0, 0, 1)(1, 3)(2, 9)(3, 4)(4, 4).Em(11, 2)(11, 6)(12, 6).Monta(16);
  PostLido q(Decode(fino));
  EXPECT_EQ(Token(38), "BC");
  // Coarse latitude 0 plus fine 3 gives the reference plus 3.
  EXPECT_EQ(Token(46), std::to_string(3 - 567880));
}

TEST_F(RasterEvtTest, UnknownVehicleShortBinariesAndUnknownCodes) {
  // A zero vehicle argument yields a post with different values at items 5 and 0x5A.
  PostLido p(Decode(Bits().H(0x30, 0, 0, 0).Monta(), 0));
  EXPECT_EQ(p[5], "83");
  EXPECT_EQ(p[0x5A], "91");

  struct Case {
    const char* name;
    Bytes bin;
    const char* linha;  // nullptr: nothing logged at level 1
  } cases[] = {
      {"empty", {}, nullptr},
      {"header cut", Corta(Bits().H(0x26, 0, 0, 0).Monta(), 8), "[CRasterEvt][Bin2Post] Evento invalido tamanho=8, idveic=42."},
      {"0x2D without its identification", Bits().H(0x2D, 0, 0, 0)(3, 8).Monta(),
       "[CRasterEvt][Bin2Post] Evento invalido tamanho=10, idveic=42."},
      {"0x2B text beyond the binary", Bits().H(0x2B, 0, 0, 0)(1, 3)(9, 9).Monta(12),
       "[CRasterEvt][Bin2Post] Evento invalido tamanho=12, idveic=42."},
      {"0x2B ignition block beyond the binary", Bits().H(0x2B, 0, 0, 2)(1, 3)(3, 9)(10, 6)(11, 6)(12, 6).Monta(),
       "[CRasterEvt][Bin2Post] Evento invalido tamanho=13, idveic=42."},
      {"kind 4 other than 0x26, 0x27", Bits().H(0x21, 0, 0, 0).Monta(), nullptr},
      {"kind 7", Bits().H(0x3A, 0, 0, 0).Monta(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the log before each case means the log checks only see lines from that case's
    // decode.
    LimpaLog();
    EXPECT_EQ(Decode(c.bin), "");
    EXPECT_EQ(codigo_, 0);
    if (c.linha) {
      EXPECT_TRUE(LogTemLinha(c.linha)) << Logged();
    } else {
      // Cases rejected without a level-1 line must leave no "invalido" text anywhere in the log.
      EXPECT_EQ(Logged().find("invalido"), std::string::npos);
    }
  }
}

}  // namespace
