/*
 * Exercises the low-level codec helpers: a bit writer and reader that pack fields most significant
 * bit first, a six-bit text alphabet with packing and unpacking, two-per-byte digit packing,
 * named-field extraction from text, hexadecimal conversion and a 16-bit CRC. Most tests run a
 * table of cases, so each input can be traced by hand against an expected hex image. The writer
 * and reader are checked separately and then against each other. The six-bit unpacker reads
 * through a BitReader, so its failures show up in that reader's ok flag.
 */
#include "gateway/events/codec_primitives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace codec;

namespace {

// Renders a byte vector as upper-case hex text, so expected buffers compare as readable strings.
std::string Hex(const std::vector<uint8_t>& v) { return ParaHex(v.data(), v.size()); }

}  // namespace

// ---- Bit writer / reader -----------------------------------------------------------

TEST(BitWriter, AppendsFieldsMostSignificantBitFirst) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, int>> fields;  // value, bit count
    const char* hex;
  };
  // Each case traces bit by bit: {1,1},{60,6},{0,1} is 1, 111100, 0 = F8; 0x5 in 3 bits then 0x3FF
  // in 10 is 101 11111|11111 000 = BF F8; the command layout packs 1, 41 (101001) and 0 into D2
  // before the 16-bit extension.
  const Case cases[] = {
      {"six bits crossing into the trailing bit", {{1, 1}, {60, 6}, {0, 1}}, "F8"},
      {"field crossing a byte boundary", {{0x5, 3}, {0x3FF, 10}}, "BFF8"},
      {"only the low bits of the value", {{0xFFFFFF01, 4}}, "10"},
      {"count 0 writes nothing", {{0xFF, 0}, {1, 1}}, "80"},
      {"32 bits from a bit inside a byte", {{0, 4}, {0xDEADBEEF, 32}}, "0DEADBEEF0"},
      {"command byte layout mode/cmd/ext", {{1, 1}, {41, 6}, {0, 1}, {0x1234, 16}}, "D21234"},
  };
  for (const Case& c : cases) {
    // Five bytes hold the 36-bit case; BytesUsed rounds a partial last byte up, so the 13-bit case
    // keeps two bytes.
    std::vector<uint8_t> buf(5, 0);
    BitWriter w(buf.data(), buf.size());
    for (auto [value, count] : c.fields) EXPECT_TRUE(w.Write(value, count)) << c.name;
    buf.resize(w.BytesUsed());
    EXPECT_EQ(Hex(buf), c.hex) << c.name;
    EXPECT_TRUE(w.ok());
  }
}

TEST(BitWriter, RefusesFieldsBeyondTheBufferAndBadCounts) {
  uint8_t buf[2] = {0, 0};
  BitWriter w(buf, sizeof buf);
  EXPECT_TRUE(w.Write(0x7F, 7));
  EXPECT_FALSE(w.Write(0x3FF, 10));  // 9 bits left
  // A refused write clears ok but leaves both the position and the buffer as they were.
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(w.byte(), 0u);
  EXPECT_EQ(w.bit(), 7);
  EXPECT_EQ(buf[1], 0);  // nothing written
  EXPECT_FALSE(w.Write(1, 33));
  EXPECT_FALSE(w.Write(1, -1));
  // The writer still accepts writes after ok has gone false; seven ones plus nine ones fill both
  // bytes.
  EXPECT_TRUE(w.Write(0x1FF, 9));  // exactly fills it
  EXPECT_EQ(buf[0], 0xFF);
  EXPECT_EQ(buf[1], 0xFF);
  EXPECT_FALSE(w.Write(1, 1));
}

TEST(BitWriter, StoresLittleEndianAndRawBytesAtTheCurrentByte) {
  uint8_t buf[8] = {};
  BitWriter w(buf, sizeof buf);
  w.Write(0xA, 4);
  // The little-endian bytes go to the current byte and overwrite the 0xA nibble already there, so
  // buf[0] ends as 0x60; the position moves two whole bytes and keeps bit 4.
  EXPECT_TRUE(w.WriteLittleEndian(0x5460, 2));  // whatever the bit position
  EXPECT_EQ(w.byte(), 2u);
  EXPECT_EQ(w.bit(), 4);
  // Aligning from bit 4 of byte 2 moves to byte 3 and leaves byte 2 zero, so the raw bytes land in
  // bytes 3 to 5.
  w.AlignToByte();
  const uint8_t raw[] = {1, 2, 3};
  EXPECT_TRUE(w.WriteBytes(raw, 3));
  EXPECT_FALSE(w.WriteLittleEndian(0, 4));  // 2 bytes left
  EXPECT_EQ(Hex(std::vector<uint8_t>(buf, buf + 6)), "605400010203");
}

TEST(BitReader, ReadsFieldsAcrossBytesAndSignExtends) {
  // F8 yields 1, 60 and 0; then 101 = 5, and ten ones taken from the tail of BF and the head of F8
  // end inside byte 2, which AlignToByte skips.
  const uint8_t data[] = {0xF8, 0xBF, 0xF8, 0xFF, 0xFF, 0x80};
  BitReader r(data, sizeof data);
  EXPECT_EQ(r.Read(1), 1u);
  EXPECT_EQ(r.Read(6), 60u);
  EXPECT_EQ(r.Read(1), 0u);
  EXPECT_EQ(r.Read(3), 5u);
  EXPECT_EQ(r.Read(10), 0x3FFu);
  r.AlignToByte();
  EXPECT_EQ(r.byte(), 3u);
  EXPECT_EQ(r.ReadSigned(17), -1);  // 17 ones
  EXPECT_EQ(r.ReadSigned(7), 0);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.BitsLeft(), 0u);

  const uint8_t positive[] = {0x40, 0x00, 0x00};
  BitReader p(positive, sizeof positive);
  // Seventeen bits of 40 00 00 are a zero, a one and fifteen zeros; the top bit is clear, so the
  // value stays positive at 1 << 15.
  EXPECT_EQ(p.ReadSigned(17), 0x8000);
  EXPECT_EQ(p.ReadSigned(7), 0);
}

TEST(BitReader, NeverReadsPastTheEnd) {
  const uint8_t data[] = {0xAB, 0xCD};
  BitReader r(data, sizeof data);
  // Skipping 12 of the 16 bits leaves 4, so a 5-bit read cannot fit.
  r.Skip(12);
  uint32_t v = 99;
  EXPECT_FALSE(r.TryRead(5, &v));
  EXPECT_EQ(v, 0u);
  EXPECT_TRUE(r.ok());  // TryRead reports, it does not mark
  EXPECT_EQ(r.Read(5), 0u);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.byte(), 1u);  // position unchanged
  EXPECT_EQ(r.bit(), 4);
  // TryRead still works after ok has gone false; the last nibble of 0xCD is D.
  EXPECT_TRUE(r.TryRead(4, &v));
  EXPECT_EQ(v, 0xDu);

  BitReader s(data, sizeof data);
  // Skipping past the last of the 16 bits marks the reader.
  s.Skip(17);
  EXPECT_FALSE(s.ok());
  BitReader t(data, sizeof data);
  t.Seek(2, 0);  // the end itself is a position
  EXPECT_TRUE(t.ok());
  t.Seek(2, 1);
  EXPECT_FALSE(t.ok());
  BitReader empty(nullptr, 0);
  EXPECT_EQ(empty.Read(1), 0u);
  EXPECT_FALSE(empty.ok());
}

TEST(BitReader, ReadsBackWhatTheWriterWrote) {
  std::mt19937 rng(7);
  std::vector<std::pair<uint32_t, int>> fields;
  std::vector<uint8_t> buf(400, 0);
  BitWriter w(buf.data(), buf.size());
  for (int i = 0; i < 100; ++i) {
    // Counts run from 0 to 32, and the mask is skipped at 32 because 1u << 32 is undefined; 100
    // fields of at most 32 bits need at most 400 bytes.
    int count = static_cast<int>(rng() % 33);
    uint32_t value = count == 32 ? rng() : rng() & ((1u << count) - 1u);
    fields.emplace_back(value, count);
    ASSERT_TRUE(w.Write(value, count));
  }
  BitReader r(buf.data(), w.BytesUsed());
  for (auto [value, count] : fields) EXPECT_EQ(r.Read(count), value) << count;
  EXPECT_TRUE(r.ok());
  // Fewer than 8 bits are left because BytesUsed rounds the last partial byte up.
  EXPECT_LT(r.BitsLeft(), 8u);
}

// ---- Six-bit text ------------------------------------------------------------------

TEST(SeisBits, AlphabetBothWays) {
  struct Case {
    unsigned char character;
    int code;
    unsigned char decoded;
  };
  // '#' encodes to 38, but 38 decodes to 0x01, so '#' is the one character here that does not come
  // back as itself.
  const Case cases[] = {
      {'0', 0, '0'},   {'9', 9, '9'},     {'A', 10, 'A'},   {'Z', 35, 'Z'},   {'!', 36, '!'},
      {'"', 37, '"'},  {'#', 38, 0x01},   {'$', 39, '$'},   {'/', 50, '/'},   {':', 51, ':'},
      {';', 52, ';'},  {'=', 53, '='},    {'?', 54, '?'},   {0xC7, 55, 0xC7}, {'>', 56, '>'},
      {'<', 57, '<'},  {' ', 58, ' '},    {'_', 59, '_'},   {'@', 60, '@'},   {'\\', 61, '\\'},
      {'^', 62, '^'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodigoSeisBits(c.character), c.code) << c.character;
    EXPECT_EQ(static_cast<unsigned char>(CaractereSeisBits(c.code)), c.decoded) << c.code;
  }
  // Lower case, backquote, tilde, brace and control bytes have no code.
  for (int outside : std::initializer_list<int>{'a', 'z', '`', '~', '{', 0, '\r', 0x01}) {
    EXPECT_EQ(CodigoSeisBits(static_cast<unsigned char>(outside)), -1) << outside;
  }
  EXPECT_EQ(CaractereSeisBits(63), ' ');  // the terminator reads as a blank
  // Every code below 63 belongs to exactly one character.
  std::vector<int> seen(63, 0);
  for (int c = 0; c < 256; ++c) {
    int code = CodigoSeisBits(static_cast<unsigned char>(c));
    if (code >= 0) ++seen[static_cast<size_t>(code)];
  }
  for (int code = 0; code < 63; ++code) EXPECT_EQ(seen[static_cast<size_t>(code)], 1) << code;
}

TEST(SeisBits, PacksWithTerminatorAndReportsNextFreeBit) {
  struct Case {
    const char* text;
    int state_in;
    const char* hex;  // bytes touched
    long index;       // byte of the next free bit
    int state_out;
  };
  // state is the bit of the current byte where the next code starts, 7 being the top. "A" is 10 =
  // 001010, then the terminator 111111: 00101011 11110000 = 2B F0, so the next free bit is bit 3
  // of byte 1.
  const Case cases[] = {
      {"", 7, "FC", 0, 1},
      {"A", 7, "2BF0", 1, 3},
      {"AB", 7, "28BFC0", 2, 5},
      {"ABC", 7, "28B33F", 3, 7},  // 24 bits: ends on a byte boundary
      {"A", 3, "02BF", 2, 7},        // starts after four used bits
  };
  for (const Case& c : cases) {
    uint8_t out[8] = {};
    int state = c.state_in;
    long index = EmpacotaTexto(c.text, std::strlen(c.text), out, sizeof out, state);
    EXPECT_EQ(index, c.index) << c.text;
    EXPECT_EQ(state, c.state_out) << c.text;
    // A state below 7 means the byte at index is partly used, so that byte is counted among those
    // compared.
    size_t used = static_cast<size_t>(index) + (state < 7 ? 1 : 0);
    EXPECT_EQ(ParaHex(out, used), c.hex) << c.text;
  }
}

TEST(SeisBits, RefusesCharactersOutsideTheAlphabetAndShortBuffers) {
  uint8_t out[4] = {};
  int state = 7;
  // The lower-case 'b' refuses the whole text before anything is written: state and out stay
  // untouched.
  EXPECT_EQ(EmpacotaTexto("Ab", 2, out, sizeof out, state), -1);
  EXPECT_EQ(state, 7);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(EmpacotaTexto("ABCDE", 5, out, sizeof out, state), -1);  // 36 bits > 32
  // Four codes plus the terminator take 30 bits and end inside byte 3, hence index 3.
  EXPECT_EQ(EmpacotaTexto("ABCD", 4, out, sizeof out, state), 3);    // 30 bits fit
  // 8 is not a bit position within a byte, so the call is refused.
  state = 8;
  EXPECT_EQ(EmpacotaTexto("A", 1, out, sizeof out, state), -1);
}

TEST(SeisBits, RoundTripIncludingSymbols) {
  const std::string text = "RUA 7, KM 12.5 #3 (SAIDA) @ \\^_<>=?;:\xC7!\"$%&'*+-/";
  // The size covers the text plus its terminator code.
  std::vector<uint8_t> buf(TamanhoTextoEmpacotado(text.size()), 0);
  int state = 7;
  ASSERT_GE(EmpacotaTexto(text.data(), text.size(), buf.data(), buf.size(), state), 0);
  BitReader r(buf.data(), buf.size());
  std::string back;
  // One code more than the text, so the terminator is read too; it comes back as a blank.
  ASSERT_TRUE(DesempacotaTexto(r, text.size() + 1, back));
  std::string expected = text;
  for (char& c : expected) {
    if (c == '#') c = '\x01';
  }
  expected += ' ';  // the terminator
  EXPECT_EQ(back, expected);

  BitReader short_reader(buf.data(), 2);  // 16 bits: two codes
  std::string part;
  // Three codes need 18 bits; the third fails, the two already read stay in part, and the failure
  // marks the reader.
  EXPECT_FALSE(DesempacotaTexto(short_reader, 3, part));
  EXPECT_EQ(part, "RU");
  EXPECT_FALSE(short_reader.ok());
}

// ---- Digits, fields, hexadecimal, CRC ----------------------------------------------

TEST(EmpacotaDigitos, TwoPerByteWithZeroAsTen) {
  struct Case {
    const char* digits;
    size_t size;
    bool ok;
    const char* hex;
  };
  // Digits pack high nibble first, with zero as 0xA, and unused bytes are zeroed over the 0xEE
  // fill: "105" gives 1A 50, and a non-digit becomes nibble 0 ("1x3" gives 10 30). Five digits
  // need three bytes, so the two-byte case fails and still leaves zeros.
  const Case cases[] = {
      {"1234", 3, true, "123400"}, {"0", 2, true, "A000"},   {"105", 2, true, "1A50"},
      {"", 2, true, "0000"},       {"1x3", 2, true, "1030"}, {"12345", 2, false, "0000"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(c.size, 0xEE);
    EXPECT_EQ(EmpacotaDigitos(c.digits, out.data(), out.size()), c.ok) << c.digits;
    EXPECT_EQ(Hex(out), c.hex) << c.digits;
  }
}

TEST(ExtraiCampo, CopiesUpToSeparatorOrReportsAbsentAndTooLong) {
  struct Case {
    const char* text;
    const char* name;
    size_t max;
    int result;
    const char* value;
  };
  // A value ends at the next '_', blank or end of text, and the result is its length; max is
  // inclusive, so six digits fit max 6 and seven give kCampoLongo. When the field is absent or too
  // long, out is emptied.
  const Case cases[] = {
      {"_TIME30_SID5_DDD11", "_TIME", 5, 2, "30"},
      {"_TIME30_SID5_DDD11", "_DDD", 6, 2, "11"},
      {"_FONE912345678 _X1", "_FONE", 10, 9, "912345678"},
      {"_FONE", "_FONE", 10, 0, ""},
      {"_TIME30", "_SID", 5, kCampoAusente, ""},
      {"_DDD1234567", "_DDD", 6, kCampoLongo, ""},
      {"_DDD123456", "_DDD", 6, 6, "123456"},
  };
  for (const Case& c : cases) {
    std::string out = "junk";
    EXPECT_EQ(ExtraiCampo(c.text, c.name, c.max, out), c.result) << c.text << " " << c.name;
    EXPECT_EQ(out, c.value) << c.text << " " << c.name;
  }
}

TEST(Hex, RendersUpperCaseAndParsesOrRefuses) {
  const uint8_t bytes[] = {0x00, 0x7F, 0xAB, 0xFF};
  EXPECT_EQ(ParaHex(bytes, sizeof bytes), "007FABFF");
  char text[9];
  // The buffer form writes two characters per byte plus a terminating zero, so four bytes need
  // nine chars.
  ParaHex(bytes, sizeof bytes, text);
  EXPECT_STREQ(text, "007FABFF");

  struct Case {
    const char* text;
    bool ok;
    std::string bytes;
  };
  // DeHex appends to out and accepts lower case; any refused text leaves out exactly as it was.
  const Case cases[] = {
      {"007FABFF", true, std::string("\x00\x7F\xAB\xFF", 4)},
      {"abcdef", true, "\xAB\xCD\xEF"},
      {"", true, ""},
      {"ABC", false, ""},   // odd length
      {"0G", false, ""},    // not hexadecimal
      {"12 4", false, ""},  // blank
      {"-1", false, ""},
  };
  for (const Case& c : cases) {
    std::string out = "keep";
    EXPECT_EQ(DeHex(c.text, out), c.ok) << c.text;
    EXPECT_EQ(out, c.ok ? "keep" + c.bytes : "keep") << c.text;
  }
}

TEST(Crc16, ArcCheckValueAndContinuation) {
  const char* check = "123456789";
  const auto* p = reinterpret_cast<const uint8_t*>(check);
  // 0xBB3D is the CRC-16/ARC check value for the nine digits.
  EXPECT_EQ(Crc16(p, 9), 0xBB3D);
  // Passing the CRC of the first four bytes as the starting value continues it over the rest,
  // giving the one-pass result.
  EXPECT_EQ(Crc16(p + 4, 5, Crc16(p, 4)), 0xBB3D);
  // Empty input returns the starting value, 0.
  EXPECT_EQ(Crc16(p, 0), 0);
  const uint8_t one[] = {0x01};
  EXPECT_EQ(Crc16(one, 1), 0xC0C1);
}
