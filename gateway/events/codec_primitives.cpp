/*
 * Low-level codecs for unit messages. An MSB-first bit writer and bit reader work over buffers the
 * caller supplies, and each clears its ok_ flag on any request it cannot serve. A six-bit
 * character code comes with a packer that drives BitWriter and an unpacker that drives BitReader.
 * Packed decimal digits, field extraction, hexadecimal conversion and a table-driven CRC-16
 * complete the set.
 */
#include "gateway/events/codec_primitives.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace codec {

// ---- Bit writer --------------------------------------------------------------------

bool BitWriter::Write(uint32_t value, int count) {
  // A count outside 0 to 32 fails without writing.
  if (count < 0 || count > 32) {
    ok_ = false;
    return false;
  }
  if (count == 0) return true;
  // Bits still free: with size 4, byte 3 and bit 5, that is 8 - 5 = 3.
  size_t left = byte_ >= size_ ? 0 : (size_ - byte_) * 8 - static_cast<size_t>(bit_);
  if (static_cast<size_t>(count) > left) {
    ok_ = false;
    return false;
  }
  // Bits are ORed in from the most significant end, so a 0 bit never clears a 1 already in the
  // buffer; the buffer must start zeroed.
  for (int i = count - 1; i >= 0; --i) {
    if ((value >> i) & 1u) data_[byte_] |= static_cast<uint8_t>(0x80u >> bit_);
    if (++bit_ == 8) {
      bit_ = 0;
      ++byte_;
    }
  }
  return true;
}

bool BitWriter::WriteLittleEndian(uint64_t value, int count) {
  // Whole bytes, least significant first, from byte_ onward. Up to 8 bytes may be written, and
  // they must fit in the buffer.
  if (count < 0 || count > 8 || byte_ > size_ || static_cast<size_t>(count) > size_ - byte_) {
    ok_ = false;
    return false;
  }
  for (int i = 0; i < count; ++i) data_[byte_ + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  byte_ += static_cast<size_t>(count);
  return true;
}

bool BitWriter::WriteBytes(const uint8_t* bytes, size_t count) {
  if (byte_ > size_ || count > size_ - byte_) {
    ok_ = false;
    return false;
  }
  if (count > 0) std::memcpy(data_ + byte_, bytes, count);
  byte_ += count;
  return true;
}

// Moves to the next byte boundary, and does nothing when already aligned.
void BitWriter::AlignToByte() {
  if (bit_ > 0) {
    bit_ = 0;
    ++byte_;
  }
}

// ---- Bit reader --------------------------------------------------------------------

uint32_t BitReader::Read(int count) {
  uint32_t value = 0;
  // A failed read gives 0 and clears ok_.
  if (!TryRead(count, &value)) ok_ = false;
  return value;
}

bool BitReader::TryRead(int count, uint32_t* out) {
  *out = 0;
  // A request is rejected before any position moves, so a failed TryRead leaves the reader where
  // it was.
  if (count < 0 || count > 32 || static_cast<size_t>(count) > BitsLeft()) return false;
  uint32_t value = 0;
  for (int n = count; n > 0;) {
    // Take as many bits of the current byte as the field still needs.
    int avail = 8 - bit_;
    int take = std::min(avail, n);
    // The next take bits below the bits already read in this byte. With bit_ = 3, avail is 5, and
    // a 5-bit field is taken whole from the low bits.
    uint32_t chunk = (data_[byte_] >> (avail - take)) & ((1u << take) - 1u);
    value = (value << take) | chunk;
    n -= take;
    bit_ += take;
    if (bit_ == 8) {
      bit_ = 0;
      ++byte_;
    }
  }
  *out = value;
  return true;
}

int32_t BitReader::ReadSigned(int count) {
  uint32_t v = Read(count);
  // Sign extension. With count 6, 0x3E becomes -2. A 32-bit value is already full width.
  if (count > 0 && count < 32 && (v & (1u << (count - 1)))) v |= ~((1u << count) - 1u);
  return static_cast<int32_t>(v);
}

void BitReader::Skip(int count) {
  if (count < 0 || static_cast<size_t>(count) > BitsLeft()) {
    ok_ = false;
    return;
  }
  // The new absolute bit position is split back into byte and bit.
  size_t pos = byte_ * 8 + static_cast<size_t>(bit_) + static_cast<size_t>(count);
  byte_ = pos / 8;
  bit_ = static_cast<int>(pos % 8);
}

void BitReader::AlignToByte() {
  if (bit_ > 0) {
    bit_ = 0;
    ++byte_;
  }
}

void BitReader::Seek(size_t byte, int bit) {
  // The end of the buffer is a valid position only at bit 0.
  if (bit < 0 || bit > 7 || byte > size_ || (byte == size_ && bit > 0)) {
    ok_ = false;
    return;
  }
  byte_ = byte;
  bit_ = bit;
}

// ---- Six-bit text ------------------------------------------------------------------

namespace {

// Characters of codes 36..62, as the units decode them (code 38 stands for '#').
constexpr unsigned char kSimbolos[27] = {0x21, 0x22, 0x01, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29,
                                         0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x3A, 0x3B, 0x3D,
                                         0x3F, 0xC7, 0x3E, 0x3C, 0x20, 0x5F, 0x40, 0x5C, 0x5E};

// Maps each byte to its six-bit code, or -1. Digits give 0 to 9, capitals A to Z give 10 to 35,
// and kSimbolos gives 36 to 62. Lower case has no code.
constexpr std::array<int8_t, 256> MontaCodigos() {
  std::array<int8_t, 256> t{};
  for (auto& c : t) c = -1;
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<int8_t>(i);
  for (int i = 0; i < 26; ++i) t['A' + i] = static_cast<int8_t>(10 + i);
  for (int i = 0; i < 27; ++i) t[kSimbolos[i]] = static_cast<int8_t>(36 + i);
  // The encoder codes '#' as 38; 0x01 is only a decoding result.
  t[0x01] = -1;
  t['#'] = 38;
  return t;
}

constexpr std::array<int8_t, 256> kCodigos = MontaCodigos();

}  // namespace

int CodigoSeisBits(unsigned char c) { return kCodigos[c]; }

char CaractereSeisBits(int code) {
  // Codes below 0 or from kSeisBitsFim upward come out as a space.
  if (code < 0 || code >= kSeisBitsFim) return ' ';
  if (code < 10) return static_cast<char>('0' + code);
  if (code < 36) return static_cast<char>('A' + code - 10);
  return static_cast<char>(kSimbolos[code - 36]);
}

long EmpacotaTexto(const char* text, size_t len, uint8_t* out, size_t size, int& state) {
  // state selects the first bit in the first byte, and on return it gives the position for a
  // following call.
  if (state < 0 || state > 7) return -1;
  for (size_t i = 0; i < len; ++i) {
    // The whole text is checked before any write, so text that cannot be coded leaves out
    // untouched.
    if (CodigoSeisBits(static_cast<unsigned char>(text[i])) < 0) return -1;
  }
  const int first_bit = 7 - state;
  // Needs 6 bits per character plus 6 for the end code.
  if (size == 0 || (len + 1) * 6 > size * 8 - static_cast<size_t>(first_bit)) return -1;
  BitWriter w(out, size, 0, first_bit);
  for (size_t i = 0; i < len; ++i) {
    w.Write(static_cast<uint32_t>(CodigoSeisBits(static_cast<unsigned char>(text[i]))), 6);
  }
  w.Write(kSeisBitsFim, 6);
  state = 7 - w.bit();
  // Returns the index of the byte where writing stopped.
  return static_cast<long>(w.byte());
}

bool DesempacotaTexto(BitReader& reader, size_t count, std::string& out) {
  // The reservation is capped by the bits left, so a huge count cannot reserve memory the data
  // cannot fill.
  out.reserve(out.size() + std::min(count, reader.BitsLeft() / 6));
  for (size_t i = 0; i < count; ++i) {
    uint32_t code = reader.Read(6);
    // On failure, the characters already appended stay in out.
    if (!reader.ok()) return false;
    out.push_back(CaractereSeisBits(static_cast<int>(code)));
  }
  return true;
}

// ---- Digits, fields, hexadecimal, CRC ----------------------------------------------

bool EmpacotaDigitos(std::string_view digits, uint8_t* out, size_t size) {
  // out is cleared even when the result is false.
  if (size > 0) std::memset(out, 0, size);
  if ((digits.size() + 1) / 2 > size) return false;
  for (size_t i = 0; i < digits.size(); ++i) {
    char c = digits[i];
    // '0' packs as 0xA, '1' to '9' as themselves, and any other character as 0: "105" gives 0x1A
    // 0x50.
    uint8_t nibble = c == '0' ? 0xA : (c > '0' && c <= '9' ? static_cast<uint8_t>(c - '0') : 0);
    out[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? nibble << 4 : nibble);
  }
  return true;
}

// Looks only at the first occurrence of name. The value runs to the next '_' or space, or to the
// end. "ID123_X" with the name "ID" gives "123" and returns 3.
int ExtraiCampo(std::string_view text, std::string_view name, size_t max, std::string& out) {
  out.clear();
  size_t pos = text.find(name);
  if (pos == std::string_view::npos) return kCampoAusente;
  std::string_view rest = text.substr(pos + name.size());
  size_t n = rest.find_first_of("_ ");
  if (n == std::string_view::npos) n = rest.size();
  if (n > max) return kCampoLongo;
  out.assign(rest.substr(0, n));
  return static_cast<int>(n);
}

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

// out must hold 2 * size + 1 bytes, because a terminator is always written.
void ParaHex(const uint8_t* data, size_t size, char* out) {
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kHexDigits[data[i] >> 4];
    out[2 * i + 1] = kHexDigits[data[i] & 0x0F];
  }
  out[2 * size] = '\0';
}

std::string ParaHex(const uint8_t* data, size_t size) {
  std::string s(2 * size, '\0');
  ParaHex(data, size, s.data());  // the terminator lands on the string's own
  return s;
}

int ValorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool DeHex(std::string_view text, std::string& out) {
  // Every character is checked first, so out is untouched on failure.
  if (text.size() % 2 != 0) return false;
  for (char c : text) {
    if (ValorHex(c) < 0) return false;
  }
  out.reserve(out.size() + text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    out.push_back(static_cast<char>(ValorHex(text[i]) << 4 | ValorHex(text[i + 1])));
  }
  return true;
}

namespace {

const std::array<uint16_t, 256>& TabelaCrc() {
  // Built once; function-local statics are initialised exactly once across threads.
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      unsigned crc = i;
      // Reflected form of the polynomial 0x8005, one entry per byte value.
      for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
      t[i] = static_cast<uint16_t>(crc);
    }
    return t;
  }();
  return table;
}

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc) {
  const auto& table = TabelaCrc();
  // The starting crc is a parameter, so a CRC can be carried across data fed in pieces.
  for (size_t i = 0; i < size; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFFu]);
  return crc;
}

}  // namespace codec
