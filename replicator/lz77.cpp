#include "replicator/lz77.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace lz77 {
namespace {

// Writes bits most significant first into successive bytes; the unused low bits of
// the last byte stay zero.
class BitWriter {
 public:
  explicit BitWriter(size_t capacity) : bytes_(std::max<size_t>(capacity, 8)) {}

  void Put(uint32_t value, int bits) {  // bits <= 24
    acc_ = (acc_ << bits) | (value & ((1u << bits) - 1));
    pending_ += bits;
    while (pending_ >= 8) {
      pending_ -= 8;
      if (used_ == bytes_.size()) bytes_.resize(2 * used_);
      bytes_[used_++] = static_cast<uint8_t>(acc_ >> pending_);
    }
  }

  std::vector<uint8_t> Finish() {
    bytes_.resize(used_);
    if (pending_ > 0) bytes_.push_back(static_cast<uint8_t>(acc_ << (8 - pending_)));
    pending_ = 0;
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
  uint64_t acc_ = 0;
  int pending_ = 0;
};

// Reads bits most significant first; refuses to read past the end.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), bits_left_(size * 8) {}

  bool Get(int bits, uint32_t& value) {
    if (static_cast<size_t>(bits) > bits_left_) return false;
    value = 0;
    for (int i = 0; i < bits; ++i) {
      value = (value << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
      ++pos_;
    }
    bits_left_ -= bits;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t pos_ = 0;
  size_t bits_left_;
};

void PutLength(BitWriter& out, size_t size) {
  const uint32_t n = static_cast<uint32_t>(size);
  for (int i = 0; i < 4; ++i) out.Put((n >> (8 * i)) & 0xff, 8);
}

void PutToken(BitWriter& out, size_t position, size_t length, uint8_t next) {
  if (length > 0) {
    out.Put((1u << 22) | static_cast<uint32_t>(position) << 13 |
                static_cast<uint32_t>(length) << 8 | next,
            23);
  } else {
    out.Put(next, 9);
  }
}

// Room for the longest stream: a 2-byte match costs 23 bits, the worst ratio a token
// has, and the last token may cover less than it codes.
size_t WorstCaseBytes(size_t size) { return 4 + (size * 23 + 15) / 16 + 3; }

constexpr int kPairHashBits = 12;

inline uint32_t PairKey(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) << 8 | p[1];
  return (v * 2654435761u) >> (32 - kPairHashBits);
}

// How many leading bytes of `a` and `b` agree, at most `limit`; compares eight bytes
// at a time.
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t k = 0;
  for (; k + 8 <= limit; k += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (const uint64_t d = x ^ y; d != 0) {
      if constexpr (std::endian::native == std::endian::little)
        return k + static_cast<size_t>(std::countr_zero(d)) / 8;
      else
        return k + static_cast<size_t>(std::countl_zero(d)) / 8;
    }
  }
  while (k < limit && a[k] == b[k]) ++k;
  return k;
}

// Inputs up to this size are indexed with 32-bit positions.
constexpr size_t kMaxIndexado = 0x7fff0000;

}  // namespace

// The virtual buffer "512 zeros + input + 32 zeros" holds everything the window and the
// look-ahead ever show: at cursor c the window is buf[c, c + 512) and the look-ahead
// buf[c + 512, c + 544).
//
// Window positions with the same two leading bytes (hashed) are linked in lists,
// oldest first, so a search meets the candidates in window order: the first with the
// greatest length is the lowest position, as in the straightforward search. Every
// match of 2 bytes or more is in the list of the look-ahead's first two bytes. A
// position joins its list once both its bytes are in the window; positions that have
// left the window are skipped (and dropped from the list's head) when the list is
// searched. When no pair matches, the first window byte equal to the look-ahead's
// first byte (if any) gives the 1-byte match.
std::vector<uint8_t> Compacta(const uint8_t* data, size_t size) {
  if (size > kMaxIndexado) return CompactaReferencia(data, size);
  std::vector<uint8_t> buf(kJanela + size + kAntecipacao, 0);
  if (size > 0) std::memcpy(buf.data() + kJanela, data, size);
  const uint8_t* b = buf.data();

  BitWriter out(WorstCaseBytes(size));
  PutLength(out, size);

  constexpr int32_t kNone = -1;
  constexpr size_t kBuckets = size_t{1} << kPairHashBits;
  int32_t head[kBuckets], tail[kBuckets];
  std::fill(head, head + kBuckets, kNone);
  std::fill(tail, tail + kBuckets, kNone);
  std::unique_ptr<int32_t[]> next(new int32_t[kJanela + size]);

  // The zeroed window: positions 0..510 all start two zeros.
  const size_t zeros = kJanela - 1;
  for (size_t a = 0; a + 1 < zeros; ++a) next[a] = static_cast<int32_t>(a + 1);
  next[zeros - 1] = kNone;
  head[PairKey(b)] = 0;
  tail[PairKey(b)] = static_cast<int32_t>(zeros - 1);
  size_t next_position = zeros;

  size_t c = 0;
  while (c < size) {
    for (; next_position + 1 < c + kJanela; ++next_position) {
      const uint32_t key = PairKey(b + next_position);
      const int32_t pos = static_cast<int32_t>(next_position);
      next[pos] = kNone;
      if (tail[key] == kNone) head[key] = pos; else next[tail[key]] = pos;
      tail[key] = pos;
    }

    const uint8_t* look = b + c + kJanela;
    const uint32_t key = PairKey(look);
    int32_t a = head[key];
    while (a != kNone && static_cast<size_t>(a) < c) a = next[a];
    head[key] = a;
    if (a == kNone) tail[key] = kNone;

    size_t best = 0, best_pos = 0;
    for (; a != kNone; a = next[a]) {
      const size_t p = static_cast<size_t>(a) - c;
      const size_t limit = std::min(kMaxMatch, kJanela - p);
      if (limit <= best) break;  // later positions allow even shorter matches
      const uint8_t* w = b + a;
      if (w[best] != look[best]) continue;  // cannot be longer than the best so far
      const size_t k = MatchLength(w, look, limit);
      if (k > best) {
        best = k;
        best_pos = p;
        if (best == kMaxMatch) break;
      }
    }
    if (best < 2) {  // no pair matches: the first equal byte, if any
      best = 0;
      const uint8_t* window = b + c;
      auto* hit = static_cast<const uint8_t*>(std::memchr(window, look[0], kJanela));
      if (hit != nullptr) {
        best = 1;
        best_pos = static_cast<size_t>(hit - window);
      }
    }
    PutToken(out, best_pos, best, look[best]);
    c += best + 1;
  }
  return out.Finish();
}

std::vector<uint8_t> CompactaReferencia(const uint8_t* data, size_t size) {
  uint8_t window[kJanela] = {};
  uint8_t look[kAntecipacao] = {};
  size_t read = std::min(size, kAntecipacao);
  if (read > 0) std::memcpy(look, data, read);

  BitWriter out(WorstCaseBytes(size));
  PutLength(out, size);

  size_t remaining = size;
  while (remaining > 0) {
    size_t best = 0, best_pos = 0;
    for (size_t p = 0; p < kJanela; ++p) {
      size_t k = 0;
      while (k < kMaxMatch && p + k < kJanela && window[p + k] == look[k]) ++k;
      if (k > best) {
        best = k;
        best_pos = p;
      }
    }
    PutToken(out, best_pos, best, look[best]);

    const size_t shift = best + 1;
    std::memmove(window, window + shift, kJanela - shift);
    std::memcpy(window + kJanela - shift, look, shift);
    std::memmove(look, look + shift, kAntecipacao - shift);
    for (size_t j = kAntecipacao - shift; j < kAntecipacao; ++j)
      look[j] = read < size ? data[read++] : 0;
    remaining = remaining > shift ? remaining - shift : 0;
  }
  return out.Finish();
}

bool Descompacta(const uint8_t* data, size_t size, size_t max_saida, std::vector<uint8_t>& out) {
  out.clear();
  BitReader in(data, size);
  uint32_t total = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t byte;
    if (!in.Get(8, byte)) return false;
    total |= byte << (8 * i);
  }
  if (total > max_saida) return false;

  // buf = 512 zeros + output; the window at cursor c is buf[c, c + 512).
  std::vector<uint8_t> buf(kJanela + total, 0);
  size_t c = 0;
  while (c < total) {
    uint32_t flag, position = 0, length = 0, next;
    if (!in.Get(1, flag)) return false;
    if (flag != 0 && (!in.Get(9, position) || !in.Get(5, length))) return false;
    if (!in.Get(8, next)) return false;
    if (position + length > kJanela) return false;  // no encoder reaches past the window
    uint8_t* dest = buf.data() + kJanela + c;
    const size_t room = total - c;
    const size_t copy = std::min<size_t>(length, room);
    for (size_t k = 0; k < copy; ++k) dest[k] = buf[c + position + k];
    if (length < room) dest[length] = static_cast<uint8_t>(next);
    c += length + 1;
  }
  out.assign(buf.begin() + kJanela, buf.end());
  return true;
}

}  // namespace lz77
