#pragma once
// Readers shared by the generators of CRasterCmd: token-list lookups, fixed-width
// numbers in list records, position texts, and the six-bit packing of free texts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/events/codec_primitives.h"

namespace raster {

// ---- Numbers ------------------------------------------------------------------------

// Reads a decimal number from `s` at `off` as a scanf "%<width>d" does: leading blanks
// are skipped (not counted), then an optional sign and digits, at most `width`
// characters in all (0: no limit). Values wrap modulo 2^64. False, `v` untouched, when
// no digit is there. `fim`, when given, receives the position after the number.
bool LeDecimal(std::string_view s, size_t off, size_t width, int64_t& v, size_t* fim = nullptr);
// The same for hexadecimal digits ("%<width>X").
bool LeHex(std::string_view s, size_t off, size_t width, uint64_t& v);
// The decimal number at the start of `s`, 0 when there is none.
int64_t Decimal(std::string_view s);
// The hexadecimal number at the start of `s`, 0 when there is none.
uint64_t Hexadecimal(std::string_view s);
// A dotted IPv4 text "%d.%d.%d.%d": the four numbers (those that cannot be read are 0).
std::array<uint8_t, 4> Endereco(std::string_view s);

// ---- Token-list texts ---------------------------------------------------------------

class ListaTokens {
 public:
  explicit ListaTokens(std::string_view texto) : texto_(texto) {}

  // The text right after the first occurrence of `nome` (to the end of the text), or an
  // empty view with `achou` false when the name is absent.
  std::string_view Apos(std::string_view nome, bool* achou = nullptr) const;
  bool Existe(std::string_view nome) const { return texto_.find(nome) != std::string_view::npos; }
  // The decimal value after the name; 0 when absent or not a number. An occurrence
  // followed by a letter is the start of a longer name and is passed over.
  int64_t Dec(std::string_view nome) const;
  // The hexadecimal value after the name; 0 when absent or not a number.
  uint64_t Hex(std::string_view nome) const;
  // The characters after the name up to (not including) one of `fim` or `max`
  // characters; empty when absent.
  std::string_view Texto(std::string_view nome, std::string_view fim, size_t max) const;

  std::string_view texto() const { return texto_; }

 private:
  std::string_view texto_;
};

// ---- Records of lists ---------------------------------------------------------------

// Reads the fields of one fixed-width record after another. A field that cannot be read
// keeps the value it had in the previous record (0 at first): the central sends
// well-formed lists, and this is what the units have always received otherwise.
// Characters beyond the end of the record are never read.
class LeitorRegistro {
 public:
  LeitorRegistro(int32_t lat_central, int32_t lon_central) : lat_(lat_central), lon_(lon_central) {}

  void Registro(std::string_view rec) { rec_ = rec; }
  std::string_view registro() const { return rec_; }

  // dN(k): the decimal number of up to `width` characters at `off`.
  int64_t Dec(size_t off, size_t width);
  // One decimal digit at `off`.
  int64_t D1(size_t off) { return Dec(off, 1); }
  // xN(k): the hexadecimal number of up to `width` characters at `off`.
  uint64_t Hex(size_t off, size_t width);
  // pos(k): the position text of nine characters at `off`, "%3d%2d%2d%1d%c", in tenths
  // of an arc-second, as an offset from the central latitude (letters N and S) or
  // longitude (any other letter).
  int32_t Pos(size_t off);
  // The character at `off`, 0 beyond the record.
  uint8_t Char(size_t off) const { return off < rec_.size() ? static_cast<uint8_t>(rec_[off]) : 0; }

 private:
  static constexpr size_t kMaxOffset = 256;
  std::string_view rec_;
  int32_t lat_;
  int32_t lon_;
  std::array<int64_t, kMaxOffset> dec_{};
  std::array<uint64_t, kMaxOffset> hex_{};
  std::array<int32_t, kMaxOffset> pos_{};
};

// The number of whole records of `tamanho` characters, counted as the central does:
// (length + 1) / tamanho.
inline size_t Registros(std::string_view lista, size_t tamanho) { return (lista.size() + 1) / tamanho; }
// Record `i`, cut at the end of the list.
inline std::string_view Registro(std::string_view lista, size_t i, size_t tamanho) {
  size_t off = i * tamanho;
  return off >= lista.size() ? std::string_view() : lista.substr(off, tamanho);
}

// sel and flag of a target's digit: 8 gives 0 and flag 0; any other digit gives itself
// and flag 1.
inline void Seletor(int64_t digito, uint32_t& sel, uint32_t& flag) {
  if (digito == 8) {
    sel = 0;
    flag = 0;
  } else {
    sel = static_cast<uint32_t>(digito);
    flag = 1;
  }
}

// A circle coordinate "%02d%02d%02d%c" (degrees, minutes, seconds, hemisphere letter)
// in tenths of an arc-second, negative for the letters S, W and O; 0 when unreadable.
int32_t CoordenadaCirculo(std::string_view s);

// The four-bit exception value x of a fence from h and the digits uiEx3..uiEx0.
uint32_t ExcecaoCerca(int64_t h, int64_t ex3, int64_t ex2, int64_t ex1, int64_t ex0);

// The target type byte: P when T216 is -1; else 2 * (T218 + 4 * T216 + 8 * T217 + 2 *
// T219) + 1 when P is 1, 0 otherwise. Logs the type line.
uint8_t TipoAlvos(int32_t p, int32_t t216, int32_t t217, int32_t t218, int32_t t219);

// Route point deltas: halved steps from a reference pair that follows the unit's
// reconstruction. `Referencia` sets the reference of a segment.
class DeltaRota {
 public:
  void Referencia(int32_t a, int32_t b) {
    a_ = a;
    b_ = b;
  }
  // The two 8-bit steps (two's complement) of a point, moving the reference.
  void Passo(int32_t pa, int32_t pb, uint8_t& da, uint8_t& db);

 private:
  int32_t a_ = 0;
  int32_t b_ = 0;
};

// Key and first two positions of a route segment.
struct ChaveSegmento {
  int64_t chave;
  int32_t a;
  int32_t b;
};
// Walks the route points (23 characters each: key d4(0), pos(4), pos(13)): the first
// segment whose key equals the point's key sets the reference (otherwise it stays; it
// starts at 0, the central position); `escreve` receives each point's record and steps.
void PontosRota(std::string_view pontos, const std::vector<ChaveSegmento>& segmentos, int32_t lat, int32_t lon,
                const std::function<void(LeitorRegistro&, uint8_t, uint8_t)>& escreve);

// Copies `n` characters of a record from `off`, each "|" as a zero byte.
void CopiaTexto(const LeitorRegistro& r, size_t off, size_t n, uint8_t* out);

// Where a macro group header keeps its text (20 characters) and its item count k
// (x2(k); byte 25 of the record is x2(k + 3)). Its number is always "%8X" at 1.
struct CampoMacro {
  size_t texto;
  size_t k;
};
// Writes `grupos` group records of 26 bytes, each followed by its k item records of 20
// bytes, from a list of headers of `cabecalho` characters and items of 28. `grupo` (may
// be empty) sees each header after it is written. False when the records pass 50000
// bytes or the writer's buffer.
bool RegistrosMacros(std::string_view lista, size_t grupos, bool segunda_forma, size_t cabecalho,
                     const CampoMacro& campos, codec::BitWriter& w,
                     const std::function<void(LeitorRegistro&, size_t)>& grupo);

// ---- Six-bit texts ------------------------------------------------------------------

// The text as the units can take it: lower-case letters as capitals, any other
// character without a code as a blank.
std::string ParaAlfabeto(std::string_view texto);
// Packs the text (after ParaAlfabeto) and its end code into `out`, as
// codec::EmpacotaTexto does; -1 when it does not fit.
long Empacota(std::string_view texto, uint8_t* out, size_t size, int& state);

// ---- Little-endian stores -----------------------------------------------------------

inline void PoeLE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PoeLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PoeBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The CRC-16/ARC of bytes [de, ate) appended at `ate`, most significant byte first.
inline void PoeCrc(uint8_t* buf, size_t de, size_t ate) {
  uint16_t crc = codec::Crc16(buf + de, ate - de);
  buf[ate] = static_cast<uint8_t>(crc >> 8);
  buf[ate + 1] = static_cast<uint8_t>(crc);
}

// The command byte: mode flag, command number, extension bit.
inline uint8_t ByteComando(int modo, int comando, int extensao) {
  return static_cast<uint8_t>((modo == 1 ? 0x80 : 0) | (comando & 0x3F) << 1 | (extensao & 1));
}

}  // namespace raster
