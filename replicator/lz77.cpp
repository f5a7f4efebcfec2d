#include "replicator/lz77.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace lz77 {
namespace {

// Writes bits most significant first into successive bytes; the unused low bits of
// the last byte stay zero.
class BitWriter {
 public:
  explicit BitWriter(size_t reserve) { bytes_.reserve(reserve); }

  void Put(uint32_t value, int bits) {  // bits <= 24
    acc_ = (acc_ << bits) | (value & ((1u << bits) - 1));
    pending_ += bits;
    while (pending_ >= 8) {
      pending_ -= 8;
      bytes_.push_back(static_cast<uint8_t>(acc_ >> pending_));
    }
  }

  std::vector<uint8_t> Finish() {
    if (pending_ > 0) bytes_.push_back(static_cast<uint8_t>(acc_ << (8 - pending_)));
    pending_ = 0;
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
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

// A 2-byte match costs 23 bits, the worst ratio a token has.
size_t WorstCaseBytes(size_t size) { return 4 + (size * 23 + 15) / 16 + 3; }

// Window positions are kept in per-key lists, oldest first, so a search meets the
// candidates in window order: the first one with the greatest length is the lowest
// position, as in the straightforward search. A position enters a list once all the
// bytes of its key are in the window and leaves it when it drops out of the window
// (it is then the oldest of its list). Positions are absolute indexes into the
// buffer "512 zeros + input + 32 zeros"; at most 512 of them are live at a time, so
// their links live in a ring of 512.
class PositionLists {
 public:
  static constexpr int32_t kNone = -1;

  PositionLists(int32_t* head, int32_t* tail, size_t buckets)
      : head_(head), tail_(tail) {
    std::fill(head_, head_ + buckets, kNone);
    std::fill(tail_, tail_ + buckets, kNone);
  }

  void Push(uint32_t key, int32_t pos) {
    next_[pos & (kJanela - 1)] = kNone;
    if (tail_[key] == kNone) {
      head_[key] = pos;
    } else {
      next_[tail_[key] & (kJanela - 1)] = pos;
    }
    tail_[key] = pos;
  }

  // Removes the oldest entry of `key`, which is `pos`.
  void PopOldest(uint32_t key, [[maybe_unused]] int32_t pos) {
    assert(head_[key] == pos);
    int32_t next = next_[pos & (kJanela - 1)];
    head_[key] = next;
    if (next == kNone) tail_[key] = kNone;
  }

  int32_t First(uint32_t key) const { return head_[key]; }
  int32_t Next(int32_t pos) const { return next_[pos & (kJanela - 1)]; }

 private:
  int32_t* head_;
  int32_t* tail_;
  int32_t next_[kJanela];
};

constexpr int kTripleHashBits = 12;

inline uint32_t TripleKey(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  return (v * 2654435761u) >> (32 - kTripleHashBits);
}

}  // namespace

std::vector<uint8_t> Compacta(const uint8_t* data, size_t size) {
  // The window at cursor c is buf[c, c + 512), the look-ahead buf[c + 512, c + 544).
  std::vector<uint8_t> buf(kJanela + size + kAntecipacao, 0);
  if (size > 0) std::memcpy(buf.data() + kJanela, data, size);
  const uint8_t* b = buf.data();

  BitWriter out(WorstCaseBytes(size));
  PutLength(out, size);

  // Lists keyed by three bytes (hashed) find every match of 3 bytes or more; lists
  // keyed by one byte settle the rare steps whose best match is shorter.
  int32_t triple_head[1 << kTripleHashBits], triple_tail[1 << kTripleHashBits];
  int32_t byte_head[256], byte_tail[256];
  PositionLists triples(triple_head, triple_tail, 1 << kTripleHashBits);
  PositionLists singles(byte_head, byte_tail, 256);
  size_t next_triple = 0, next_single = 0;

  size_t c = 0;
  while (c < size) {
    for (; next_triple + 2 < c + kJanela; ++next_triple)
      triples.Push(TripleKey(b + next_triple), static_cast<int32_t>(next_triple));
    for (; next_single < c + kJanela; ++next_single)
      singles.Push(b[next_single], static_cast<int32_t>(next_single));

    const uint8_t* look = b + c + kJanela;
    size_t best = 0, best_pos = 0;
    for (int32_t a = triples.First(TripleKey(look)); a != PositionLists::kNone;
         a = triples.Next(a)) {
      const size_t p = static_cast<size_t>(a) - c;
      const size_t limit = std::min(kMaxMatch, kJanela - p);
      if (limit <= best) break;  // later positions allow even shorter matches
      const uint8_t* w = b + a;
      size_t k = 0;
      while (k < limit && w[k] == look[k]) ++k;
      if (k > best) {
        best = k;
        best_pos = p;
        if (best == kMaxMatch) break;
      }
    }
    if (best < 3) {  // only a 1- or 2-byte match can exist
      best = 0;
      for (int32_t a = singles.First(look[0]); a != PositionLists::kNone; a = singles.Next(a)) {
        const size_t p = static_cast<size_t>(a) - c;
        const size_t k = (p + 1 < kJanela && b[a + 1] == look[1]) ? 2 : 1;
        if (k > best) {
          best = k;
          best_pos = p;
          if (best == 2) break;
        }
      }
    }
    PutToken(out, best_pos, best, look[best]);

    const size_t shift = best + 1;
    for (size_t a = c; a < c + shift; ++a) {
      triples.PopOldest(TripleKey(b + a), static_cast<int32_t>(a));
      singles.PopOldest(b[a], static_cast<int32_t>(a));
    }
    c += shift;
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
