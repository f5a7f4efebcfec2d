/*
 * Implements the readers declared in the header. The scanf-like decimal and hex readers underlie
 * every other parser here. ListaTokens finds values by name in a token text, and LeitorRegistro
 * reads fixed-width record fields, caching each by offset so that an unreadable field returns its
 * earlier value. Position texts become tenths of an arc-second, relative to the central position
 * when read from records. The file also derives fence, target and route-step values, and maps free
 * text onto the six-bit alphabet before packing it.
 */
#include "gateway/commands/raster_cmd_util.h"

#include "common/log.h"

namespace raster {

namespace {

bool EBranco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool ELetra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Skips the blanks scanf skips before a number; the position of the first other
// character.
size_t PulaBrancos(std::string_view s, size_t off) {
  while (off < s.size() && EBranco(s[off])) ++off;
  return off;
}

}  // namespace

bool LeDecimal(std::string_view s, size_t off, size_t width, int64_t& v, size_t* fim_numero) {
  if (off >= s.size()) return false;
  size_t i = PulaBrancos(s, off);
  // width counts from the first non-blank, so "  12345" with width 3 reads 123; a width past the
  // end reads to the end.
  size_t fim = width == 0 || width > s.size() - i ? s.size() : i + width;
  bool negativo = false;
  if (i < fim && (s[i] == '+' || s[i] == '-')) {
    negativo = s[i] == '-';
    ++i;
  }
  if (i >= fim || s[i] < '0' || s[i] > '9') return false;
  uint64_t valor = 0;
  for (; i < fim && s[i] >= '0' && s[i] <= '9'; ++i) valor = valor * 10 + static_cast<uint64_t>(s[i] - '0');
  v = static_cast<int64_t>(negativo ? 0 - valor : valor);
  if (fim_numero) *fim_numero = i;
  return true;
}

bool LeHex(std::string_view s, size_t off, size_t width, uint64_t& v) {
  if (off >= s.size()) return false;
  size_t i = PulaBrancos(s, off);
  size_t fim = width == 0 || width > s.size() - i ? s.size() : i + width;
  // No sign and no prefix are accepted; the first character after the blanks must be a hex digit.
  if (i >= fim || codec::ValorHex(s[i]) < 0) return false;
  uint64_t valor = 0;
  for (; i < fim && codec::ValorHex(s[i]) >= 0; ++i) valor = valor << 4 | static_cast<uint64_t>(codec::ValorHex(s[i]));
  v = valor;
  return true;
}

int64_t Decimal(std::string_view s) {
  int64_t v = 0;
  // The result is ignored: v starts at 0 and stays 0 when nothing is read.
  LeDecimal(s, 0, 0, v);
  return v;
}

uint64_t Hexadecimal(std::string_view s) {
  uint64_t v = 0;
  LeHex(s, 0, 0, v);
  return v;
}

std::array<uint8_t, 4> Endereco(std::string_view s) {
  std::array<uint8_t, 4> ip{};
  size_t off = 0;
  for (int i = 0; i < 4; ++i) {
    int64_t v = 0;
    if (!LeDecimal(s, off, 0, v)) break;
    ip[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    // The search starts at the current number, so it finds the dot after it. "10.1" gives 10, 1,
    // 0, 0, since no dot follows the second number.
    off = s.find('.', off);
    if (off == std::string_view::npos) break;
    ++off;
  }
  return ip;
}

// ---- Token lists --------------------------------------------------------------------

std::string_view ListaTokens::Apos(std::string_view nome, bool* achou) const {
  // Unlike Dec, the first match is taken even when it is the start of a longer name.
  size_t p = texto_.find(nome);
  if (achou) *achou = p != std::string_view::npos;
  if (p == std::string_view::npos) return {};
  return texto_.substr(p + nome.size());
}

int64_t ListaTokens::Dec(std::string_view nome) const {
  if (nome.empty()) return 0;
  for (size_t p = texto_.find(nome); p != std::string_view::npos; p = texto_.find(nome, p + 1)) {
    size_t depois = p + nome.size();
    // Example: Dec("ID") on "IDX5 ID7" passes "IDX" and returns 7. An occurrence followed by a
    // non-letter ends the search even if no number follows, giving 0.
    if (depois < texto_.size() && ELetra(texto_[depois])) continue;
    return Decimal(texto_.substr(depois));
  }
  return 0;
}

uint64_t ListaTokens::Hex(std::string_view nome) const { return Hexadecimal(Apos(nome)); }

std::string_view ListaTokens::Texto(std::string_view nome, std::string_view fim, size_t max) const {
  std::string_view resto = Apos(nome);
  size_t n = resto.find_first_of(fim);
  if (n == std::string_view::npos) n = resto.size();
  return resto.substr(0, n < max ? n : max);
}

// ---- Records ------------------------------------------------------------------------

int64_t LeitorRegistro::Dec(size_t off, size_t width) {
  // Each offset below 256 keeps its own last value, so a failed read returns what that offset held
  // in an earlier record. Offsets of 256 or more always give 0.
  if (off >= kMaxOffset) return 0;
  LeDecimal(rec_, off, width, dec_[off]);
  return dec_[off];
}

uint64_t LeitorRegistro::Hex(size_t off, size_t width) {
  if (off >= kMaxOffset) return 0;
  LeHex(rec_, off, width, hex_[off]);
  return hex_[off];
}

int32_t LeitorRegistro::Pos(size_t off) {
  if (off >= kMaxOffset || off >= rec_.size()) return off < kMaxOffset ? pos_[off] : 0;
  std::string_view s = rec_.substr(off, 9);
  static constexpr size_t kLarguras[4] = {3, 2, 2, 1};
  int64_t campos[4] = {0, 0, 0, 0};
  size_t i = 0;
  for (int k = 0; k < 4; ++k) {
    // Each field's width counts after any blanks. A failing field leaves the cached position at
    // this offset.
    if (!LeDecimal(s, i, kLarguras[k], campos[k], &i)) return pos_[off];
  }
  if (i >= s.size()) return pos_[off];
  char letra = s[i];
  // Example: "02330155S" gives 23*36000 + 30*600 + 15*10 + 5 = 846155. It is negated for S, then
  // the central latitude is subtracted.
  int64_t v = campos[0] * 36000 + campos[1] * 600 + campos[2] * 10 + campos[3];
  if (letra == 'S' || letra == 'W' || letra == 'O') v = -v;
  v -= (letra == 'N' || letra == 'S') ? lat_ : lon_;
  pos_[off] = static_cast<int32_t>(v);
  return pos_[off];
}

// A circle coordinate "%02d%02d%02d%c": degrees, minutes, seconds and hemisphere letter,
// in tenths of an arc-second, negative for S, W and O.
int32_t CoordenadaCirculo(std::string_view s) {
  int64_t campos[3] = {0, 0, 0};
  size_t i = 0;
  for (int64_t& c : campos) {
    if (!LeDecimal(s, i, 2, c, &i)) return 0;
  }
  int64_t v = campos[0] * 36000 + campos[1] * 600 + campos[2] * 10;
  // Without a letter the value stays positive.
  char letra = i < s.size() ? s[i] : 0;
  if (letra == 'S' || letra == 'W' || letra == 'O') v = -v;
  return static_cast<int32_t>(v);
}

uint32_t ExcecaoCerca(int64_t h, int64_t ex3, int64_t ex2, int64_t ex1, int64_t ex0) {
  int64_t x = 0;
  switch (h) {
    case 1: x = 4 * ex3; break;
    case 2: x = 8 * ex3 + 4 * ex2 + 2 * ex1 + ex0; break;
    case 3: x = 4 * ex3 + ex2; break;
    default: x = 0; break;
  }
  // Only the low four bits are kept: h 3 with ex3 1 and ex2 2 gives 6.
  return static_cast<uint32_t>(x) & 0xF;
}

uint8_t TipoAlvos(int32_t p, int32_t t216, int32_t t217, int32_t t218, int32_t t219) {
  Log().Grava(5, "[CMorvanta] [GerarBinAlvos] TipoAlvos=%d", t216);
  if (t216 == -1) return static_cast<uint8_t>(p);
  if (p != 1) return 0;
  // Example: P 1, T216 1, T217 0, T218 1 and T219 1 give 2 * (1 + 4 + 0 + 2) + 1 = 15.
  int64_t v = 2 * (static_cast<int64_t>(t218) + 4 * static_cast<int64_t>(t216) + 8 * static_cast<int64_t>(t217) +
                   2 * static_cast<int64_t>(t219)) + 1;
  return static_cast<uint8_t>(v);
}

void DeltaRota::Passo(int32_t pa, int32_t pb, uint8_t& da, uint8_t& db) {
  // Halved with truncation toward zero; the unit adds twice the 8-bit step it
  // receives, so the reference follows that same step.
  auto passo = [](int32_t alvo, int32_t& ref) {
    // Example: target 101 from reference 0 gives step 50 and reference 100, leaving 1 for the next
    // point. A half-difference outside -128..127 wraps, and the reference takes the wrapped step.
    int64_t d = (static_cast<int64_t>(alvo) - ref) / 2;
    int8_t d8 = static_cast<int8_t>(static_cast<uint8_t>(d));
    ref = static_cast<int32_t>(ref + 2 * static_cast<int32_t>(d8));
    return static_cast<uint8_t>(d8);
  };
  da = passo(pa, a_);
  db = passo(pb, b_);
}

// ---- Six-bit texts ------------------------------------------------------------------

std::string ParaAlfabeto(std::string_view texto) {
  std::string s(texto);
  for (char& c : s) {
    // Lower-case letters are raised first, so only characters still without a six-bit code after
    // that become blanks.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (codec::CodigoSeisBits(static_cast<unsigned char>(c)) < 0) c = ' ';
  }
  return s;
}

long Empacota(std::string_view texto, uint8_t* out, size_t size, int& state) {
  std::string s = ParaAlfabeto(texto);
  return codec::EmpacotaTexto(s.data(), s.size(), out, size, state);
}

}  // namespace raster
