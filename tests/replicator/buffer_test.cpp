/*
 * Tests CBuffer's datagram frame. A plain frame is a flag character, a four-digit zero-padded
 * length, the data and its lowercase MD5 hex digest. Flag '1' replaces everything after the flag
 * with a four-byte little-endian length of that plain body followed by the compressed body. Every
 * frame byte, the flag included, is then XORed with the six-byte key. Pack builds frames with
 * Empacota and Unpack opens them with Desempacota, which returns 0, -1 for a malformed frame or -2
 * for a digest that does not match. LeChaveEmbaralhamento takes the key from Skelvane.ini and
 * falls back to ChavePadrao.
 */
#include "replicator/buffer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "replicator/md5.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr ChaveEmbaralhamento kSemChave = {0, 0, 0, 0, 0, 0};
constexpr ChaveEmbaralhamento kChave = {0x13, 0x57, 0x9B, 0xDF, 0x24, 0x68};

// CompactaMsg is fixed at construction; the frame is copied out so the CBuffer can go.
Bytes Pack(const std::string& data, int compacta, const ChaveEmbaralhamento& chave) {
  CBuffer buffer(compacta, chave);
  EXPECT_EQ(buffer.Empacota(data.data(), static_cast<int>(data.size())), 0);
  return Bytes(buffer.Frame(), buffer.Frame() + buffer.TamanhoFrame());
}

// The receiver is built with CompactaMsg 0 yet opens compressed frames too: the frame's flag
// decides. Dados is read even when rc reports a failure.
int Unpack(const Bytes& datagram, const ChaveEmbaralhamento& chave, std::string* data = nullptr) {
  Bytes copy = datagram;  // exact-size allocation: ASan sees any overread
  CBuffer buffer(0, chave);
  int rc = buffer.Desempacota(copy.data(), static_cast<int>(copy.size()));
  if (data) *data = buffer.Dados();
  return rc;
}

Bytes Plain(const std::string& frame) { return Bytes(frame.begin(), frame.end()); }

// "%4.4d" pads the length with zeros, 3 giving "0003"; the digest is lowercase, the only case
// Desempacota accepts.
std::string PlainFrame(const std::string& data) {
  char length[8];
  std::snprintf(length, sizeof length, "%4.4d", static_cast<int>(data.size()));
  return "0" + std::string(length) + data + Md5::HexOf(data.data(), data.size());
}

TEST(CBufferTest, PlainFrameLayout) {
  const Bytes frame = Pack("abc", 0, kSemChave);
  // Flag '0', length "0003", the data, then its digest: 1 + 4 + 3 + 32 = 40 bytes.
  EXPECT_EQ(std::string(frame.begin(), frame.end()), "00003abc900150983cd24fb0d6963f7d28e17f72");
  // A CompactaMsg other than 0 or 1 is carried in the flag and does not compress.
  EXPECT_EQ(Pack("abc", 2, kSemChave)[0], '2');
  EXPECT_EQ(Pack("abc", 2, kSemChave).size(), 40u);
}

TEST(CBufferTest, CompressedFrameCarriesBodyLength) {
  const Bytes frame = Pack("abc", 1, kSemChave);
  ASSERT_GE(frame.size(), 5u);
  EXPECT_EQ(frame[0], '1');
  // The compressed body starts with the plain body's length, 39, little-endian.
  EXPECT_EQ(Bytes(frame.begin() + 1, frame.begin() + 5), (Bytes{39, 0, 0, 0}));
  std::string data;
  EXPECT_EQ(Unpack(frame, kSemChave, &data), 0);
  EXPECT_EQ(data, "abc");
}

// Frame byte i is combined with key byte i mod 6, the flag included.
TEST(CBufferTest, ScrambleRepeatsTheKey) {
  // Checked for both flags, so the XOR covers byte 0 and the compressed body alike.
  for (int compacta : {0, 1}) {
    const std::string data = "1001" + std::string(40, 'x');
    const Bytes plain = Pack(data, compacta, kSemChave);
    const Bytes scrambled = Pack(data, compacta, kChave);
    ASSERT_EQ(plain.size(), scrambled.size());
    for (size_t i = 0; i < plain.size(); ++i)
      ASSERT_EQ(scrambled[i], plain[i] ^ kChave[i % 6]) << "byte " << i;
  }
}

TEST(CBufferTest, RoundTrips) {
  std::mt19937 rng(5);
  std::string binary(3000, '\0');
  for (char& c : binary) c = static_cast<char>(rng());
  std::string post;
  while (post.size() < 9999 - 30) post += "#5,4,1001#7,11,00000012345";
  const std::string cases[] = {"a", "0001000000012345,00000000000", binary, post,
                               std::string(9999, 'z')};
  for (const std::string& data : cases) {
    for (int compacta : {0, 1}) {
      for (const ChaveEmbaralhamento& chave : {kSemChave, kChave, ChavePadrao()}) {
        std::string out;
        ASSERT_EQ(Unpack(Pack(data, compacta, chave), chave, &out), 0)
            << data.size() << " bytes, CompactaMsg " << compacta;
        ASSERT_EQ(out, data);
      }
    }
  }
  // The data and the digest stay readable, and the data is zero-terminated.
  CBuffer buffer(1, kChave);
  ASSERT_EQ(buffer.Empacota("1004abc", 7), 0);
  CBuffer receiver(0, kChave);
  ASSERT_EQ(receiver.Desempacota(buffer.Frame(), buffer.TamanhoFrame()), 0);
  EXPECT_STREQ(receiver.Dados().c_str(), "1004abc");
  EXPECT_EQ(receiver.TamanhoDados(), 7);
  EXPECT_EQ(receiver.Md5Recebido(), Md5::HexOf("1004abc", 7));
}

// The four-digit length field carries 1 to 9999; anything else fails with no frame, and 9999 bytes
// give 9999 + 37 (flag, length, digest).
TEST(CBufferTest, EmpacotaRefusesWhatTheLengthFieldCannotCarry) {
  const std::string big(51201, 'a');
  for (int length : {-1, 10000, 51200, 51201}) {
    CBuffer buffer(0, kSemChave);
    EXPECT_EQ(buffer.Empacota(big.data(), length), -1) << length;
    EXPECT_EQ(buffer.TamanhoFrame(), 0) << length;
  }
  CBuffer buffer(0, kSemChave);
  EXPECT_EQ(buffer.Empacota(big.data(), 9999), 0);
  EXPECT_EQ(buffer.TamanhoFrame(), 9999 + 37);
}

TEST(CBufferTest, DesempacotaRejectsBadFrames) {
  const std::string good = PlainFrame("abcd");
  std::string wrong_digest = good;
  // Index 20 lies in the digest, which starts after the 9 bytes of flag, length and "abcd".
  wrong_digest[20] = wrong_digest[20] == 'a' ? 'b' : 'a';
  std::string upper_digest = PlainFrame("abc");
  // The digest of "abc" starts at byte 8 (flag, four length digits, three data bytes).
  upper_digest.replace(8, 32, "900150983CD24FB0D6963F7D28E17F72");

  Bytes bad_body = Pack("abc", 1, kSemChave);
  bad_body.resize(bad_body.size() - 1);  // compressed tokens cut short
  // The four length bytes read little-endian as 65536.
  Bytes inflated = {'1', 0x00, 0x00, 0x01, 0x00};  // states 65536 bytes: above a datagram

  struct Case {
    const char* name;
    Bytes frame;
    int expected;
  } cases[] = {
      {"valid", Plain(good), 0},
      {"trailing bytes after the digest are ignored", Plain(good + "zz"), 0},
      {"length field read as atoi reads it", Plain("0  03abc900150983cd24fb0d6963f7d28e17f72"), 0},
      {"length 5 with 4 characters", Plain("00005abcd" + good.substr(9)), -1},
      {"length 0", Plain("00000" + Md5::HexOf("", 0)), -1},
      {"negative length", Plain("0-001abc900150983cd24fb0d6963f7d28e17f72"), -1},
      {"length not a number", Plain("0abcdabc900150983cd24fb0d6963f7d28e17f72"), -1},
      {"shorter than the overhead", Plain("00001a"), -1},
      {"shorter than the length field", Plain("000"), -1},
      {"empty datagram", {}, -1},
      {"larger than a datagram", Bytes(51201, '0'), -1},
      {"digest character changed", Plain(wrong_digest), -2},
      {"digest in upper case", Plain(upper_digest), -2},
      {"compressed body cut short", bad_body, -1},
      {"compressed body states too much", inflated, -1},
  };
  // -2 comes only from a digest mismatch; every structural fault is -1, including a bad compressed
  // body.
  for (const Case& c : cases) EXPECT_EQ(Unpack(c.frame, kSemChave), c.expected) << c.name;

  // Another key garbles the frame: it never opens.
  for (int compacta : {0, 1})
    EXPECT_NE(Unpack(Pack("0002abcdef", compacta, kChave), kSemChave), 0);
}

// One datagram in three is cut short, then up to three bytes are overwritten; whatever happens,
// Desempacota must answer with one of its three codes, and Unpack's exact-size copy lets ASan
// catch reads past the end.
TEST(CBufferTest, DesempacotaSurvivesHostileDatagrams) {
  std::mt19937 rng(11);
  const Bytes valid = Pack(std::string(300, 'p') + "#5,4,1001", 1, kSemChave);
  for (int i = 0; i < 2000; ++i) {
    Bytes datagram = valid;
    if (i % 3 == 0) datagram.resize(rng() % valid.size());
    for (int flips = static_cast<int>(rng() % 4); flips > 0 && !datagram.empty(); --flips)
      datagram[rng() % datagram.size()] = static_cast<uint8_t>(rng());
    const int rc = Unpack(datagram, kSemChave);
    ASSERT_TRUE(rc == 0 || rc == -1 || rc == -2) << rc;
  }
}

// Section and key names match in any case and blanks around '=' are accepted; only exactly 12 hex
// digits make a key, so 11 or 13 digits, a non-hex digit or a 0x prefix fall back to ChavePadrao,
// like a missing file or key.
TEST(CBufferTest, KeyFromSkelvaneIni) {
  struct Case {
    const char* ini;  // nullptr: no file
    ChaveEmbaralhamento expected;
  } cases[] = {
      {nullptr, ChavePadrao()},
      {"[Config]\nidBase=600\n", ChavePadrao()},
      {"[Config]\nChaveEmbaralhamento=13579BDF2468\n", kChave},
      {"[config]\nchaveembaralhamento = 13579bdf2468\n", kChave},
      {"[Config]\nChaveEmbaralhamento=13579BDF246\n", ChavePadrao()},
      {"[Config]\nChaveEmbaralhamento=13579BDF24689\n", ChavePadrao()},
      {"[Config]\nChaveEmbaralhamento=13579BDF24G8\n", ChavePadrao()},
      {"[Config]\nChaveEmbaralhamento=0x579BDF2468\n", ChavePadrao()},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.ini) dir.Write("Skelvane.ini", c.ini);
    EXPECT_EQ(LeChaveEmbaralhamento(dir.path()), c.expected) << (c.ini ? c.ini : "no file");
  }
}

}  // namespace
