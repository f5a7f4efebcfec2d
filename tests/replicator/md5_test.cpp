#include "replicator/md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Vector {
  const char* message;
  const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
constexpr Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890"
     "1234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Test, Rfc1321Suite) {
  for (const Vector& v : kRfc1321) {
    const std::string m = v.message;
    EXPECT_EQ(Md5::HexOf(m.data(), m.size()), v.digest) << "message \"" << m << "\"";
  }
}

// Feeding the message in pieces of any size gives the same digest, including pieces
// that end exactly at, or just around, the 64-byte block and 56-byte padding edges.
TEST(Md5Test, PiecewiseUpdateMatchesOneShot) {
  std::string message;
  for (int i = 0; i < 300; ++i) message.push_back(static_cast<char>(i * 37 + 11));
  for (size_t length : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    const std::string expected = Md5::HexOf(message.data(), length);
    for (size_t piece : {1u, 3u, 7u, 63u, 64u, 65u}) {
      Md5 md5;
      for (size_t at = 0; at < length; at += piece)
        md5.Update(message.data() + at, std::min(piece, length - at));
      EXPECT_EQ(Md5::Hex(md5.Final()), expected) << "length " << length << " piece " << piece;
    }
  }
  // Final starts the object over.
  Md5 md5;
  md5.Update("junk", 4);
  md5.Final();
  md5.Update("abc", 3);
  EXPECT_EQ(Md5::Hex(md5.Final()), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
