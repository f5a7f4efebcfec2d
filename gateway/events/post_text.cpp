/*
 * Small text routines that both post containers build on. LeInteiro reads numbers as the scanf
 * conversions do and wraps them to 32 bits. AnexaHex and AnexaItem write the "#%X,%d,%s" items.
 */
#include "gateway/events/post_text.h"

#include <charconv>
#include <cstdint>

#include "gateway/events/codec_primitives.h"

namespace posttext {

bool LeInteiro(std::string_view text, int base, long* out) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negativo = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativo = text[i++] == '-';
  bool prefixo = false;
  if (base == 16 && i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    prefixo = true;
    i += 2;
  }
  uint64_t valor = 0;
  size_t digitos = 0;
  for (; i < text.size(); ++i, ++digitos) {
    char c = text[i];
    int d = base == 16 ? codec::ValorHex(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0) break;
    // Saturate like the library conversion does; the 32-bit cast below wraps.
    if (valor > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
      valor = UINT64_MAX;
    } else {
      valor = valor * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
  }
  // "0x" alone returns true with 0. Text with no digit after the blanks and sign returns false and
  // leaves *out untouched.
  if (digitos == 0 && !prefixo) return false;  // "0x" alone still scans as the 0
  // Negation is modulo 2^64, so "-5" becomes 2^64 - 5. Its low 32 bits read as int32 give -5, and
  // "4294967297" likewise gives 1.
  if (negativo) valor = 0 - valor;
  *out = static_cast<long>(static_cast<int32_t>(static_cast<uint32_t>(valor)));
  return true;
}

size_t DigitosDecimais(size_t n) {
  size_t d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

void AnexaHex(std::string& out, unsigned long n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, n, 16);
  for (char* p = buf; p < r.ptr; ++p) {
    // to_chars writes lower-case letters, and this loop makes them upper case, so 26 gives "1A".
    if (*p >= 'a') *p = static_cast<char>(*p - 'a' + 'A');
  }
  out.append(buf, r.ptr);
}

void AnexaItem(std::string& out, unsigned token, std::string_view value) {
  out += '#';
  AnexaHex(out, token);
  out += ',';
  char buf[24];
  // The length is the value's byte count in decimal. For example, token 33 with "1A" gives
  // "#21,2,1A".
  auto r = std::to_chars(buf, buf + sizeof buf, value.size());
  out.append(buf, r.ptr);
  out += ',';
  out += value;
}

}  // namespace posttext
