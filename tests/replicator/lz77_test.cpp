#include "replicator/lz77.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Compress(const Bytes& in) { return lz77::Compacta(in.data(), in.size()); }

Bytes Reference(const Bytes& in) { return lz77::CompactaReferencia(in.data(), in.size()); }

// Inputs that exercise the search: runs, short periods, text, noise, and data that
// outgrows the window.
std::vector<Bytes> EdgeInputs() {
  std::vector<Bytes> inputs = {{}, {0}, {'x'}, B("ab"), B("abc"), B("aaaa")};
  for (size_t n : {30u, 31u, 32u, 33u, 62u, 63u, 64u, 511u, 512u, 513u, 543u, 544u, 545u, 1100u}) {
    inputs.push_back(Bytes(n, 0));      // zeros match the initial window
    inputs.push_back(Bytes(n, 'q'));    // one long run: matches of exactly 31
    Bytes period;
    for (size_t i = 0; i < n; ++i) period.push_back(static_cast<uint8_t>("abcab"[i % 5]));
    inputs.push_back(period);
  }
  // A pattern that recurs only near the window's far end, and one at every distance.
  Bytes far(600, 0);
  for (size_t i = 0; i < far.size(); ++i) far[i] = static_cast<uint8_t>(i % 509);
  inputs.push_back(far);
  Bytes tail(520, 'z');
  tail[0] = 'A';
  tail[1] = 'B';
  for (char ch : std::string("ABC")) tail.push_back(static_cast<uint8_t>(ch));  // "AB" at 510/511
  inputs.push_back(tail);
  return inputs;
}

std::vector<Bytes> RandomInputs(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<Bytes> inputs;
  for (int i = 0; i < count; ++i) {
    const size_t n = rng() % 3000;
    const int alphabet = 1 + static_cast<int>(rng() % (i % 3 == 0 ? 256 : 4));  // mostly repetitive
    Bytes in(n);
    for (auto& b : in) b = static_cast<uint8_t>('a' + rng() % alphabet);
    if (i % 5 == 0)  // copies of earlier stretches, as text has
      for (size_t k = 64; k + 40 < n; k += 97) std::copy_n(in.begin() + k - 64, 40, in.begin() + k);
    inputs.push_back(std::move(in));
  }
  return inputs;
}

TEST(Lz77Test, KnownStreams) {
  struct Case {
    const char* name;
    Bytes input;
    Bytes stream;
  } cases[] = {
      {"empty: the length only", {}, {0, 0, 0, 0}},
      // 0 01100001 0 01100010, padded with zero bits.
      {"two literals", B("ab"), {2, 0, 0, 0, 0x30, 0x98, 0x80}},
      // Zeros match the zeroed window at position 0 for 31 bytes (past the end of the
      // input): 1 000000000 11111 00000000.
      {"zeros match the initial window", Bytes(3, 0), {3, 0, 0, 0, 0x80, 0x3E, 0x00}},
      // 'a' literal; a match at window position 511 stops at the window's end (1 byte)
      // and carries 'a'; then "a" + zero past the input matches 1 byte at 509:
      // 0 01100001 | 1 111111111 00001 01100001 | 1 111111101 00001 00000000
      {"matches cut at the window's end", B("aaaa"),
       {4, 0, 0, 0, 0x30, 0xFF, 0xE1, 0x61, 0xFF, 0x42, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reference(c.input), c.stream) << c.name;
    EXPECT_EQ(Compress(c.input), c.stream) << c.name;
    Bytes out;
    ASSERT_TRUE(lz77::Descompacta(c.stream.data(), c.stream.size(), 1000, out)) << c.name;
    EXPECT_EQ(out, c.input) << c.name;
  }
}

// The indexed search must pick exactly the match the straightforward one picks.
TEST(Lz77Test, IndexedSearchMatchesReferenceAndRoundTrips) {
  std::vector<Bytes> inputs = EdgeInputs();
  for (Bytes& in : RandomInputs(300, 20240611)) inputs.push_back(std::move(in));
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Bytes& in = inputs[i];
    const Bytes fast = Compress(in);
    ASSERT_EQ(fast, Reference(in)) << "input " << i << " of " << in.size() << " bytes";
    Bytes out;
    ASSERT_TRUE(lz77::Descompacta(fast.data(), fast.size(), in.size(), out)) << "input " << i;
    ASSERT_EQ(out, in) << "input " << i;
  }
}

TEST(Lz77Test, LongInputRoundTrips) {
  Bytes in;
  std::mt19937 rng(7);
  while (in.size() < 60000) {
    const std::string word = "#" + std::to_string(rng() % 40) + "," + std::to_string(rng() % 999);
    in.insert(in.end(), word.begin(), word.end());
  }
  const Bytes stream = Compress(in);
  EXPECT_LT(stream.size(), in.size());
  Bytes out;
  ASSERT_TRUE(lz77::Descompacta(stream.data(), stream.size(), in.size(), out));
  EXPECT_EQ(out, in);
}

TEST(Lz77Test, DecoderRefusesInvalidStreams) {
  const Bytes valid = Compress(B("#5,4,1001#6,11,00000012345#7,3,abc#7,3,abc#7,3,abc"));
  struct Case {
    const char* name;
    Bytes stream;
    size_t max;
  } cases[] = {
      {"no length", {}, 100},
      {"length cut short", {5, 0, 0}, 100},
      {"tokens missing", {2, 0, 0, 0}, 100},
      {"second token cut", {2, 0, 0, 0, 0x30}, 100},
      {"length above the limit", valid, 10},
      {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, 51200},
      // 1 111111110 00101 00000000: position 510 + length 5 reaches past the window.
      {"match past the window", {1, 0, 0, 0, 0xFF, 0x8A, 0x00}, 100},
  };
  for (const Case& c : cases) {
    Bytes out{1, 2, 3};
    EXPECT_FALSE(lz77::Descompacta(c.stream.data(), c.stream.size(), c.max, out)) << c.name;
    EXPECT_TRUE(out.empty()) << c.name;
  }
  // Every strict prefix of a valid stream lacks bits of its last token.
  for (size_t n = 0; n < valid.size(); ++n) {
    Bytes prefix(valid.begin(), valid.begin() + n);  // own allocation: ASan sees overreads
    Bytes out;
    EXPECT_FALSE(lz77::Descompacta(prefix.data(), prefix.size(), 1000, out)) << "prefix " << n;
  }
}

// Whatever the bytes, the decoder stays inside its buffers (ASan checks the reads and
// writes) and any output it accepts has exactly the stated length.
TEST(Lz77Test, DecoderSurvivesHostileInput) {
  std::mt19937 rng(99);
  const Bytes valid = Compress(Bytes(700, 'k'));
  for (int i = 0; i < 3000; ++i) {
    Bytes stream;
    if (i % 2 == 0) {
      stream.resize(rng() % 64);
      for (auto& b : stream) b = static_cast<uint8_t>(rng());
      if (stream.size() >= 4) stream[2] = stream[3] = 0;  // plausible lengths
    } else {
      stream = valid;
      for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips)
        stream[rng() % stream.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
    }
    Bytes out;
    if (lz77::Descompacta(stream.data(), stream.size(), 2000, out)) {
      const uint32_t stated = stream[0] | stream[1] << 8 | stream[2] << 16 | stream[3] << 24;
      ASSERT_EQ(out.size(), stated);
    } else {
      ASSERT_TRUE(out.empty());
    }
  }
}

}  // namespace
