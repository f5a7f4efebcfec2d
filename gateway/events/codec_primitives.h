#pragma once
// Building blocks shared by the unit-message decoders and the command encoder:
// bit writer and bit reader (most significant bit first), the six-bit text alphabet,
// the digit packer, the field extractor of token-list texts, hexadecimal text and
// CRC-16/ARC.
//
// Nothing here allocates per field or keeps state between calls (the CRC table is
// built once, on first use, safely from any thread).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace codec {

// Appends bit fields to a zeroed buffer, most significant bit first. The position is a
// byte index and a bit index inside that byte (0 = the byte's most significant bit).
// Bits are OR-ed into the buffer, so the buffer must start zeroed. A field that would
// run past the end of the buffer is not written and marks the writer as failed.
class BitWriter {
 public:
  BitWriter(uint8_t* data, size_t size, size_t byte = 0, int bit = 0)
      : data_(data), size_(size), byte_(byte), bit_(bit) {}

  // Appends the low `count` bits of `value` (count 0..32; 0 writes nothing).
  bool Write(uint32_t value, int count);
  // Stores `count` bytes of `value`, least significant first, at the current byte
  // whatever the bit position, and moves to the byte after them (bit position kept).
  bool WriteLittleEndian(uint64_t value, int count);
  // Stores raw bytes at the current byte, the same way.
  bool WriteBytes(const uint8_t* bytes, size_t count);
  // Moves to the start of the next byte when inside one.
  void AlignToByte();
  void Seek(size_t byte, int bit = 0) { byte_ = byte; bit_ = bit; }

  size_t byte() const { return byte_; }
  int bit() const { return bit_; }
  // Bytes touched so far: the current byte counts when a bit of it is used.
  size_t BytesUsed() const { return byte_ + (bit_ > 0 ? 1 : 0); }
  bool ok() const { return ok_; }

 private:
  uint8_t* data_;
  size_t size_;
  size_t byte_;
  int bit_;
  bool ok_ = true;
};

// Reads bit fields, most significant bit first, starting at bit 7 of byte 0. It never
// reads past the end of its buffer: a field that does not fit yields 0, leaves the
// position unchanged and marks the reader as failed (the mark stays).
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // The next `count` bits (0..32) as an unsigned value.
  uint32_t Read(int count);
  // The next `count` bits (1..32) as a two's-complement signed value.
  int32_t ReadSigned(int count);
  // Same as Read, reporting failure instead of marking the reader.
  bool TryRead(int count, uint32_t* out);
  // Reads and discards `count` bits.
  void Skip(int count);
  // Moves to the start of the next byte when inside one.
  void AlignToByte();
  // Moves to a byte and a bit inside it (0 = the most significant bit); a position past
  // the end marks the reader as failed.
  void Seek(size_t byte, int bit = 0);

  size_t byte() const { return byte_; }
  int bit() const { return bit_; }
  size_t size() const { return size_; }
  size_t BitsLeft() const { return byte_ >= size_ ? 0 : (size_ - byte_) * 8 - static_cast<size_t>(bit_); }
  bool ok() const { return ok_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t byte_ = 0;
  int bit_ = 0;
  bool ok_ = true;
};

// ---- Six-bit text ----------------------------------------------------------------

inline constexpr int kSeisBitsFim = 63;  // code that ends a packed text

// Code (0..62) of a character for the units, or -1 when it has none. Digits 0-9, capitals
// 10-35, then 0x21..0x2F, ':', ';', '=', '?', 0xC7, '>', '<', blank, '_', '@', '\', '^'.
int CodigoSeisBits(unsigned char c);

// Character of a code as the units send it (the decoding direction): as above except
// that code 38 gives the byte 0x01 (it stands for '#', which posts cannot carry) and
// code 63 gives a blank.
char CaractereSeisBits(int code);

// Packs `len` characters and then the terminating code 63 into `out` (capacity `size`
// bytes, zeroed beforehand by the caller), most significant bit first. `state` is the
// highest free bit (7 down to 0) of out[0]; 7 means out[0] is still empty. Returns the
// index of the byte that holds the next free bit and leaves `state` at that byte's
// highest free bit, or -1 (nothing written) when a character has no code or the codes
// do not fit in `size` bytes.
long EmpacotaTexto(const char* text, size_t len, uint8_t* out, size_t size, int& state);

// Number of bytes touched by packing `len` characters plus the terminator from an empty
// byte.
inline size_t TamanhoTextoEmpacotado(size_t len) { return ((len + 1) * 6 + 7) / 8; }

// Reads `count` six-bit codes from the reader and appends their characters to `out`.
// False (reader failed, `out` holds what was read) when the codes run past the end.
bool DesempacotaTexto(BitReader& reader, size_t count, std::string& out);

// ---- Digits, fields, hexadecimal, CRC ----------------------------------------------

// Packs decimal digits two per byte, the first in the high nibble; '0' is coded 0xA, any
// other digit as itself, a character that is not a digit as 0; an odd last digit leaves
// the low nibble 0. `out` (size bytes) is zeroed first. False (out left zeroed) when the
// digits need more than `size` bytes.
bool EmpacotaDigitos(std::string_view digits, uint8_t* out, size_t size);

inline constexpr int kCampoAusente = -1;
inline constexpr int kCampoLongo = -2;
// Finds `name` in `text` and copies what follows it up to (not including) '_', a blank
// or the end into `out`. Returns the count, kCampoAusente when the name is absent, or
// kCampoLongo when the value has more than `max` characters (out then empty).
int ExtraiCampo(std::string_view text, std::string_view name, size_t max, std::string& out);

// Two upper-case hexadecimal characters per byte.
std::string ParaHex(const uint8_t* data, size_t size);
// The same into `out` (2 * size characters and a terminating zero).
void ParaHex(const uint8_t* data, size_t size, char* out);
// Appends the bytes of a hexadecimal text (either case, no blanks) to `out`. False on an
// odd length or a character that is not hexadecimal; `out` is then left as it was.
bool DeHex(std::string_view text, std::string& out);
// The value of one hexadecimal digit, or -1.
int ValorHex(char c);

// CRC-16/ARC (polynomial 0x8005 reflected, initial 0, no final XOR), table-driven.
// `crc` continues an earlier computation over preceding bytes.
uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc = 0);

}  // namespace codec
