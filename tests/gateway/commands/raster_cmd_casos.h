#pragma once
// Helpers of the encoder tests: messages as hexadecimal text, expected messages written
// as hexadecimal pieces, and the working directory with its BMorvanta.ini.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "gateway/commands/raster_cmd.h"
#include "gateway/events/codec_primitives.h"
#include "tests/support/temp_dir.h"

namespace casos {

// The message as upper-case hexadecimal text; "null" for no message.
inline std::string Hex(const uint8_t* p, size_t n) { return p ? codec::ParaHex(p, n) : std::string("null"); }

// Runs a generator `f(size_t& tam)` and gives its message as hexadecimal text.
template <typename F>
std::string Gera(F f) {
  size_t tam = 0;
  const uint8_t* m = f(tam);
  return Hex(m, tam);
}

// Hexadecimal pieces joined; blanks are ignored, so bytes can be grouped by field.
inline std::string H(std::initializer_list<std::string_view> pecas) {
  std::string s;
  for (std::string_view p : pecas) {
    for (char c : p) {
      if (c != ' ') s.push_back(c);
    }
  }
  return s;
}

// `n` zero bytes.
inline std::string Zeros(size_t n) { return std::string(2 * n, '0'); }

// The text's characters as hexadecimal, then zero bytes up to `slot`.
inline std::string Texto(std::string_view t, size_t slot = 0) {
  std::string s = codec::ParaHex(reinterpret_cast<const uint8_t*>(t.data()), t.size());
  if (slot > t.size()) s += Zeros(slot - t.size());
  return s;
}

// The list message `hex` (bytes 0 and 1, N, body) with the CRC of bytes `de` on
// appended most significant byte first.
inline std::string ComCrc(const std::string& hex, size_t de = 2) {
  std::string bytes;
  codec::DeHex(hex, bytes);
  uint16_t crc = codec::Crc16(reinterpret_cast<const uint8_t*>(bytes.data()) + de, bytes.size() - de);
  uint8_t c[2] = {static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
  return hex + codec::ParaHex(c, 2);
}

// A working directory whose BMorvanta.ini holds `ini`.
struct Ambiente {
  explicit Ambiente(const std::string& ini = "") {
    if (!ini.empty()) dir.Write("BMorvanta.ini", ini);
  }
  TempDir dir;
};

// The central at 0, 0, so positions in lists are sent as they are.
inline constexpr const char* kCentralZero = "[Config]\nLatCentral=0\nLonCentral=0\n";

}  // namespace casos
