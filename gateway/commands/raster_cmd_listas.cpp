// CRasterCmd: the lists sent inside the message (display texts, targets, routes, fences,
// macros, packed texts, the long-distance call table) and the texts that may take a
// second message.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/debug_output.h"
#include "common/log.h"
#include "gateway/commands/raster_cmd.h"
#include "gateway/commands/raster_cmd_util.h"

using codec::BitWriter;
using raster::ByteComando;
using raster::LeitorRegistro;

namespace {

// Start of a list message: command byte with the extension bit, block byte, N.
BitWriter IniciaLista(uint8_t* p, size_t size, int modo, int comando, int32_t n) {
  // Bytes 0 and 1 are fixed, and N goes big-endian into bytes 2 to 5, so every list body starts at
  // byte 6.
  p[0] = ByteComando(modo, comando, 1);
  p[1] = 0x80;
  raster::PoeBE32(p + 2, static_cast<uint32_t>(n));
  // The writer comes back positioned at byte 6, bit 0, so each caller appends its fields right
  // after N.
  return BitWriter(p, size, 6, 0);
}

// Ends a list message at the writer's position: the CRC of bytes 2 on. The length.
size_t FechaLista(uint8_t* p, const BitWriter& w) {
  // Example: a writer that used 20 bytes gets the CRC of bytes 2 to 19 in bytes 20 and 21, and the
  // message is 22 bytes long. Bytes 0 and 1 stay outside the CRC.
  size_t fim = w.BytesUsed();
  raster::PoeCrc(p, 2, fim);
  return fim + 2;
}

}  // namespace

// ---- Display texts ---------------------------------------------------------------------------

const uint8_t* CRasterCmd::GerarBinTextoDisplay(int modo, int32_t a, int32_t b, std::string_view texto,
                                                size_t& tam) {
  // The length field has 9 bits.
  if (!Inicia(modo, tam) || texto.size() > 511) return Falha(tam);
  uint8_t* p = buffer_.get();
  BitWriter w(p, kTamBuffer);
  // The first 8 bits rebuild the command byte by hand (mode, command 2, extension 0). Then come a,
  // b and the 9-bit length: 26 bits in all, ending two bits into byte 3.
  w.Write(static_cast<uint32_t>(modo), 1);
  w.Write(2, 6);
  w.Write(0, 1);
  w.Write(static_cast<uint32_t>(a), 1);
  w.Write(static_cast<uint32_t>(b), 8);
  w.Write(static_cast<uint32_t>(texto.size()), 9);
  int estado = 5;  // two bits of byte 3 are used
  // Empacota continues the bit stream inside byte 3 from that state. Its result counts bytes from
  // byte 3, which is why 3 is added for the length. A negative result means the text did not fit.
  long r = raster::Empacota(texto, p + 3, kTamBuffer - 3, estado);
  if (r < 0) return Falha(tam);
  return Pronto(3 + static_cast<size_t>(r), tam);
}

namespace {

// "$$" is "$", "$A" a line feed, "$D" a carriage return, "$E" the escape character;
// "$" with any other character, or at the end, repeats the character written last
// (nothing when none has been written yet).
std::string TiraEscapes(std::string_view texto) {
  std::string out;
  out.reserve(texto.size());
  for (size_t i = 0; i < texto.size();) {
    char c = texto[i];
    if (c != '$') {
      out.push_back(c);
      ++i;
      continue;
    }
    // A "$" at the end reads as the character 0 and falls to the default case; i then passes the
    // end and the loop stops.
    char seguinte = i + 1 < texto.size() ? texto[i + 1] : 0;
    i += 2;
    switch (seguinte) {
      case '$': out.push_back('$'); break;
      case 'A': out.push_back('\n'); break;
      case 'D': out.push_back('\r'); break;
      case 'E': out.push_back(27); break;
      default:
        // Example: "ab$x" gives "abb", while "$x" at the very start gives nothing.
        if (!out.empty()) out.push_back(out.back());
        break;
    }
  }
  return out;
}

}  // namespace

const uint8_t* CRasterCmd::GerarBinConfDisplay(int modo, int32_t n, int32_t b, int32_t c, int32_t d,
                                               std::string_view texto, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  // Escapes are removed first, so the 32768 limit and the 16-bit length below count "$A" as one
  // byte, not two.
  std::string t = TiraEscapes(texto);
  if (t.size() >= 32768) return Falha(tam);
  uint8_t* p = buffer_.get();
  // Command 51. After N come b and c (8 bits each), d (32 bits), the 16-bit length and the raw
  // bytes, with no six-bit packing.
  BitWriter w = IniciaLista(p, kTamBuffer, modo, 51, n);
  w.Write(static_cast<uint32_t>(b), 8);
  w.Write(static_cast<uint32_t>(c), 8);
  w.Write(static_cast<uint32_t>(d), 32);
  w.Write(static_cast<uint32_t>(t.size()), 16);
  w.WriteBytes(reinterpret_cast<const uint8_t*>(t.data()), t.size());
  return Pronto(FechaLista(p, w), tam);
}

// ---- Targets, routes, fences ----------------------------------------------------------------

const uint8_t* CRasterCmd::GerarBinAlvos(int modo, int32_t n, int32_t tipo, std::string_view lista, int32_t t216,
                                         int32_t t217, int32_t t218, int32_t t219, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  // Target records are 28 characters; the fields read below end at offset 26.
  const size_t alvos = raster::Registros(lista, 28);
  // Each target takes 2+1+1+10+21+21+4+3+1+3+3+2 = 72 bits, nine bytes. The fixed part is 9 bytes:
  // the six-byte start, the type byte and two CRC bytes. So 3 targets need 36 bytes.
  if (9 * alvos + 9 > kTamBuffer) return Falha(tam);
  uint8_t* p = buffer_.get();
  BitWriter w = IniciaLista(p, kTamBuffer, modo, 29, n);
  w.Write(raster::TipoAlvos(tipo, t216, t217, t218, t219), 8);
  // One reader serves all records, so a field that fails to parse keeps the previous target's
  // value. Positions come out as offsets from the central position.
  LeitorRegistro r(lat_central_, lon_central_);
  for (size_t i = 0; i < alvos; ++i) {
    r.Registro(raster::Registro(lista, i, 28));
    uint32_t sel1, flag1, sel2, flag2;
    // Digits 22 and 25 each give a 3-bit selector and a flag. The flags are written ahead of the
    // number; the selectors go among the trailing digit fields.
    raster::Seletor(r.D1(22), sel1, flag1);
    raster::Seletor(r.D1(25), sel2, flag2);
    w.Write(0, 2);
    w.Write(flag1, 1);
    w.Write(flag2, 1);
    w.Write(static_cast<uint32_t>(r.Dec(0, 3)), 10);
    // Positions are signed offsets; the cast and the 21-bit write keep their low 21 bits in two's
    // complement.
    w.Write(static_cast<uint32_t>(r.Pos(3)), 21);
    w.Write(static_cast<uint32_t>(r.Pos(12)), 21);
    w.Write(static_cast<uint32_t>(r.D1(21)), 4);
    w.Write(sel1, 3);
    w.Write(static_cast<uint32_t>(r.D1(23)), 1);
    w.Write(static_cast<uint32_t>(r.D1(24)), 3);
    w.Write(sel2, 3);
    w.Write(static_cast<uint32_t>(r.D1(26)), 2);
  }
  return Pronto(FechaLista(p, w), tam);
}

namespace raster {

void PontosRota(std::string_view pontos, const std::vector<ChaveSegmento>& segmentos, int32_t lat, int32_t lon,
                const std::function<void(LeitorRegistro&, uint8_t, uint8_t)>& escreve) {
  LeitorRegistro r(lat, lon);
  DeltaRota delta;
  const size_t n = Registros(pontos, 23);
  for (size_t i = 0; i < n; ++i) {
    r.Registro(Registro(pontos, i, 23));
    const int64_t chave = r.Dec(0, 4);
    // The first segment with the point's key sets the reference; otherwise the
    // reference stays where the previous point left it.
    for (const ChaveSegmento& s : segmentos) {
      if (s.chave == chave) {
        delta.Referencia(s.a, s.b);
        break;
      }
    }
    uint8_t da, db;
    // Each point moves the reference by twice its steps. So the next point's steps are taken from
    // the reconstructed position, not from the exact previous point.
    delta.Passo(r.Pos(4), r.Pos(13), da, db);
    escreve(r, da, db);
  }
}

}  // namespace raster

const uint8_t* CRasterCmd::GerarBinRotas(int modo, int32_t n, int32_t rr, std::string_view segmentos,
                                         std::string_view pontos, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  const size_t s = raster::Registros(segmentos, 49);
  // Each segment takes 120 bits (15 bytes) and each point two step bytes. The fixed part is 12
  // bytes: the six-byte start, rr, s, the 16-bit q and the CRC.
  const size_t q = raster::Registros(pontos, 23);
  // The counts have 8 and 16 bits.
  if (s > 0xFF || q > 0xFFFF || 15 * s + 2 * q + 12 > kTamBuffer) return Falha(tam);
  uint8_t* p = buffer_.get();
  BitWriter w = IniciaLista(p, kTamBuffer, modo, 30, n);
  w.Write(static_cast<uint32_t>(rr), 8);
  w.Write(static_cast<uint32_t>(s), 8);
  w.Write(static_cast<uint32_t>(q), 16);
  // PontosRota uses these keys to find, for each point, the segment that resets its reference. The
  // segment's first two positions, a and b, are that reference.
  std::vector<raster::ChaveSegmento> chaves;
  chaves.reserve(s);
  LeitorRegistro r(lat_central_, lon_central_);
  for (size_t i = 0; i < s; ++i) {
    r.Registro(raster::Registro(segmentos, i, 49));
    const int32_t a = r.Pos(2), b = r.Pos(11);
    w.Write(static_cast<uint32_t>(a), 21);
    w.Write(static_cast<uint32_t>(b), 21);
    w.Write(static_cast<uint32_t>(r.Pos(20)), 21);
    w.Write(static_cast<uint32_t>(r.Pos(29)), 21);
    // D1(42) is written before the 4-digit field at 38, so the bit order differs from the
    // character order of the record.
    w.Write(static_cast<uint32_t>(r.D1(42)), 4);
    w.Write(0, 2);
    w.Write(static_cast<uint32_t>(r.Dec(38, 4)), 13);
    const int64_t chave = r.Dec(43, 4);
    w.Write(static_cast<uint32_t>(chave), 13);
    w.Write(0, 4);
    chaves.push_back({chave, a, b});
  }
  // All point steps follow all segments in the message; the lambda appends each point's two step
  // bytes to the same writer.
  raster::PontosRota(pontos, chaves, lat_central_, lon_central_, [&](LeitorRegistro&, uint8_t da, uint8_t db) {
    w.Write(da, 8);
    w.Write(db, 8);
  });
  return Pronto(FechaLista(p, w), tam);
}

namespace {

// Labels used only by the debug output, in the order of the six flag digits at offsets 34 to 39.
constexpr const char* kFlagsCerca[6] = {
    "abrir trava motorizada temporariamente durante a permanencia",
    "liberar movimento do veiculo em local autorizado",
    "ativar automaticamente ao sair",
    "lacrar bau automaticamente ao sair",
    "lacrar cabine automaticamente ao sair",
    "lacrar carreta automaticamente ao sair",
};

}  // namespace

const uint8_t* CRasterCmd::GerarBinCercas(int modo, int32_t n, int32_t f, std::string_view lista, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  // Fence records are 41 characters; the count goes in 8 bits, hence the limit of 255.
  const size_t cercas = raster::Registros(lista, 41);
  if (cercas > 0xFF) return Falha(tam);
  // The debug switch is read once, so one call logs either all of its lines or none.
  const bool depura = DebugOutputEnabled();
  if (depura) DebugOutput("[RasterCmd] [GerarBinCercas] Lista=[%.*s]", static_cast<int>(lista.size()), lista.data());
  uint8_t* p = buffer_.get();
  BitWriter w = IniciaLista(p, kTamBuffer, modo, 31, n);
  w.Write(static_cast<uint32_t>(f), 8);
  w.Write(static_cast<uint32_t>(cercas), 8);
  LeitorRegistro r(lat_central_, lon_central_);
  // Each fence takes 21+21+2+10+10+2+4+6+4 = 80 bits, ten bytes. The four zero bits at the end
  // close it on a byte boundary.
  for (size_t i = 0; i < cercas; ++i) {
    r.Registro(raster::Registro(lista, i, 41));
    w.Write(static_cast<uint32_t>(r.Pos(0)), 21);
    w.Write(static_cast<uint32_t>(r.Pos(9)), 21);
    w.Write(static_cast<uint32_t>(r.D1(18)), 2);
    w.Write(static_cast<uint32_t>(r.Dec(19, 4)), 10);
    w.Write(static_cast<uint32_t>(r.Dec(23, 4)), 10);
    const int64_t h = r.D1(27) == 1 ? 2 : r.D1(28);
    const int64_t ex3 = r.D1(30), ex2 = r.D1(31), ex1 = r.D1(32), ex0 = r.D1(33);
    // Example: h 2 with digits 1, 0, 1, 1 gives 8+0+2+1 = 11. With h 1 only ex3 counts, and with h
    // 3 only ex3 and ex2.
    const uint32_t x = raster::ExcecaoCerca(h, ex3, ex2, ex1, ex0);
    w.Write(static_cast<uint32_t>(h), 2);
    w.Write(x, 4);
    if (depura) {
      DebugOutput("[RasterCmd] [GerarBinCercas] uiEx3=%lld uiEx2=%lld uiEx1=%lld uiEx0=%lld lAux2=%u",
                  static_cast<long long>(ex3), static_cast<long long>(ex2), static_cast<long long>(ex1),
                  static_cast<long long>(ex0), x);
    }
    for (size_t k = 0; k < 6; ++k) {
      const int64_t flag = r.D1(34 + k);
      w.Write(static_cast<uint32_t>(flag), 1);
      if (depura) DebugOutput("[RasterCmd] [GerarBinCercas] %s=%lld", kFlagsCerca[k], static_cast<long long>(flag));
    }
    w.Write(0, 4);
  }
  const size_t len = FechaLista(p, w);
  // The hex dump covers the whole message, CRC included.
  if (depura) DebugOutput("[RasterCmd] [GerarBinCercas] Msg=[%s]", codec::ParaHex(p, len).c_str());
  return Pronto(len, tam);
}

// ---- Macros -------------------------------------------------------------------------------------

namespace raster {

void CopiaTexto(const LeitorRegistro& r, size_t off, size_t n, uint8_t* out) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t c = r.Char(off + i);
    out[i] = c == '|' ? 0 : c;
  }
}

bool RegistrosMacros(std::string_view lista, size_t grupos, bool segunda_forma, size_t cabecalho,
                     const CampoMacro& campos, BitWriter& w, const std::function<void(LeitorRegistro&, size_t)>& grupo) {
  static constexpr size_t kMaxRegistros = 50000;
  // Neither reader uses positions, so the central is 0,0. Each reader keeps its own fields, so a
  // header or item that cannot be read repeats the previous one's values.
  LeitorRegistro cab(0, 0), item(0, 0);
  size_t off = 0;
  // The 50000-byte limit counts only bytes written from here on, not the list start already in the
  // writer.
  const size_t inicio = w.byte();
  for (size_t g = 0; g < grupos; ++g) {
    // A header past the end of the list reads as empty, so its fields repeat those of the previous
    // group. off still advances, keeping later offsets in step.
    cab.Registro(off < lista.size() ? lista.substr(off, cabecalho) : std::string_view());
    off += cabecalho;
    uint8_t rec[26] = {};
    // Group record layout: bytes 0 to 3 hold the hex number at offset 1, little-endian; bytes 4 to
    // 23 the text; byte 24 the item count; byte 25 the second hex byte.
    PoeLE32(rec, static_cast<uint32_t>(cab.Hex(1, 8)));
    CopiaTexto(cab, campos.texto, 20, rec + 4);
    // k is cut to 8 bits, so a group has at most 255 items.
    const size_t k = static_cast<uint8_t>(cab.Hex(campos.k, 2));
    rec[24] = static_cast<uint8_t>(k);
    rec[25] = static_cast<uint8_t>(cab.Hex(campos.k + 3, 2));
    // The whole group, header and k items, is checked before any of it is written. With k 3 it
    // needs 26 + 60 = 86 bytes.
    if (w.byte() - inicio + 26 + 20 * k > kMaxRegistros || !w.WriteBytes(rec, 26)) return false;
    if (grupo) grupo(cab, g);
    for (size_t i = 0; i < k; ++i) {
      item.Registro(off < lista.size() ? lista.substr(off, 28) : std::string_view());
      off += 28;
      uint8_t it[20] = {};
      CopiaTexto(item, 0, 16, it);
      // In the second form, byte 16 holds the hex at 17 shifted right by two, and byte 19 is zero.
      // Otherwise byte 19 is the hex at 26.
      const uint8_t x17 = static_cast<uint8_t>(item.Hex(17, 2));
      it[16] = segunda_forma ? static_cast<uint8_t>(x17 >> 2) : x17;
      it[17] = static_cast<uint8_t>(item.Hex(20, 2));
      it[18] = static_cast<uint8_t>(item.Hex(23, 2));
      it[19] = segunda_forma ? 0 : static_cast<uint8_t>(item.Hex(26, 2));
      if (!w.WriteBytes(it, 20)) return false;
    }
  }
  return true;
}

}  // namespace raster

const uint8_t* CRasterCmd::GerarBinMacros(int modo, int32_t n, int32_t b, int32_t grupos, std::string_view lista,
                                          bool segunda_forma, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  // Groups are sent only when b is 1. Any other b sends a count of 0 and no records, and a
  // negative count becomes 0.
  const size_t g = b == 1 ? static_cast<size_t>(std::max(grupos, 0)) : 0;
  if (g > 0xFF) return Falha(tam);
  uint8_t* p = buffer_.get();
  BitWriter w = IniciaLista(p, kTamBuffer, modo, 32, n);
  w.Write(static_cast<uint32_t>(b), 8);
  w.Write(static_cast<uint32_t>(g), 8);
  // Headers are 37 characters: the text at 10, the item count at 31 and the second hex byte at 34.
  if (!raster::RegistrosMacros(lista, g, segunda_forma, 37, {10, 31}, w, nullptr)) return Falha(tam);
  return Pronto(FechaLista(p, w), tam);
}

// ---- Packed texts -------------------------------------------------------------------------------

const uint8_t* CRasterCmd::GerarBinTextoLista(int modo, int comando, int32_t n, std::string_view texto, size_t& tam) {
  if (!Inicia(modo, tam) || texto.size() > 0xFFFF) return Falha(tam);
  uint8_t* p = buffer_.get();
  BitWriter w = IniciaLista(p, kTamBuffer, modo, comando, n);
  // The 16-bit length is the text's length before packing. The packed text starts at byte 8, after
  // the six-byte start and this length.
  w.Write(static_cast<uint32_t>(texto.size()), 16);
  int estado = 7;
  // Three bytes are kept back: the one the Seek below adds and the two CRC bytes.
  long r = raster::Empacota(texto, p + 8, kTamBuffer - 8 - 3, estado);
  if (r < 0) return Falha(tam);
  // The byte that holds the next free bit goes too, even when still empty.
  w.Seek(8 + static_cast<size_t>(r) + 1);
  return Pronto(FechaLista(p, w), tam);
}

const uint8_t* CRasterCmd::GerarBinTextoEmpacotado(int modo, int32_t n, std::string_view texto, size_t& tam) {
  // Command 42 through the shared packed-text list.
  return GerarBinTextoLista(modo, 42, n, texto, tam);
}

const uint8_t* CRasterCmd::GerarBinConfElp(int modo, int32_t n, std::string_view texto, size_t& tam) {
  // Command 61 through the same packed-text list.
  return GerarBinTextoLista(modo, 61, n, texto, tam);
}

// ---- Long-distance call table ------------------------------------------------------------------

const uint8_t* CRasterCmd::GerarBinChamadaLongaDistancia(int modo, int32_t n, int32_t qtd_nac,
                                                         std::string_view lista_nac, int32_t qtd_int,
                                                         std::string_view lista_int, int32_t qtd_parm,
                                                         std::string_view lista_parm, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  // Negative counts become 0. The counts are used as given, not recounted from the lists, and
  // reading past a list's end repeats its last readable values.
  const size_t np = static_cast<size_t>(std::max(qtd_parm, 0));
  const size_t nn = static_cast<size_t>(std::max(qtd_nac, 0));
  const size_t ni = static_cast<size_t>(std::max(qtd_int, 0));
  // 14 fixed bytes (six-byte start, three 16-bit counts, CRC), plus 2 per parameter, 4 per
  // national entry and 12 per international one. Counts 2, 3 and 1 need 14+4+12+12 = 42 bytes.
  if (np > 0xFFFF || nn > 0xFFFF || ni > 0xFFFF || 14 + 2 * np + 4 * nn + 12 * ni > kTamBuffer) return Falha(tam);
  Log().Grava(5, "[CRasterCmd][GerarBinChamadaLongaDistancia] Inicio");
  // The copies give the log calls null-terminated strings.
  const std::string parm(lista_parm), nac(lista_nac), inter(lista_int);
  Log().Grava(5, "ListaParm=[%s]", parm.c_str());
  Log().Grava(5, "ListaNac=[%s]", nac.c_str());
  Log().Grava(5, "ListaInt=[%s]", inter.c_str());
  uint8_t* p = buffer_.get();
  BitWriter w = IniciaLista(p, kTamBuffer, modo, 44, n);
  // The sections go out as parameters, national, international, whatever the order of the
  // arguments.
  w.Write(static_cast<uint32_t>(np), 16);
  w.Write(static_cast<uint32_t>(nn), 16);
  w.Write(static_cast<uint32_t>(ni), 16);
  // A separate reader per list means a field carried over from an earlier record never crosses
  // from one list into another.
  LeitorRegistro r(0, 0);
  for (size_t i = 0; i < np; ++i) {
    Log().Grava(5, "i=%ld dwQtdRegParm=%ld", static_cast<long>(i), static_cast<long>(np));
    r.Registro(raster::Registro(lista_parm, i, 5));
    const int64_t v = r.Dec(0, 5);
    Log().Grava(5, "wAux=[%d]", static_cast<int>(static_cast<uint16_t>(v)));
    w.Write(static_cast<uint32_t>(v), 16);
  }
  LeitorRegistro rn(0, 0);
  for (size_t i = 0; i < nn; ++i) {
    Log().Grava(5, "i=%ld dwQtdRegNac=%ld", static_cast<long>(i), static_cast<long>(nn));
    // National records are 11 characters: a 5-digit number and two 3-digit operator codes, written
    // as 16, 8 and 8 bits.
    rn.Registro(raster::Registro(lista_nac, i, 11));
    const int64_t v = rn.Dec(0, 5), op = rn.Dec(5, 3), op2 = rn.Dec(8, 3);
    Log().Grava(5, "wAux=[%d]", static_cast<int>(static_cast<uint16_t>(v)));
    Log().Grava(5, "Operadora=[%d]", static_cast<int>(static_cast<uint8_t>(op)));
    Log().Grava(5, "Operadora2=[%d]", static_cast<int>(static_cast<uint8_t>(op2)));
    w.Write(static_cast<uint32_t>(v), 16);
    w.Write(static_cast<uint32_t>(op), 8);
    w.Write(static_cast<uint32_t>(op2), 8);
  }
  LeitorRegistro ri(0, 0);
  for (size_t i = 0; i < ni; ++i) {
    Log().Grava(5, "i=%ld dwQtdRegInt=%ld", static_cast<long>(i), static_cast<long>(ni));
    ri.Registro(raster::Registro(lista_int, i, 14));
    const int64_t v = ri.Dec(0, 5);
    Log().Grava(5, "wAux=[%d]", static_cast<int>(static_cast<uint16_t>(v)));
    w.Write(static_cast<uint32_t>(v), 16);
    // Nine characters of the 14-character record plus a zero byte fill 10 bytes; characters past
    // the record's end are 0.
    uint8_t digitos[10] = {};
    for (size_t k = 0; k < 9; ++k) digitos[k] = ri.Char(5 + k);
    w.WriteBytes(digitos, 10);
  }
  const size_t len = FechaLista(p, w);
  Log().Grava(5, "[CRasterCmd][GerarBinChamadaLongaDistancia] FIM");
  return Pronto(len, tam);
}

// ---- Texts that may take a second message ------------------------------------------------------

const uint8_t* CRasterCmd::MensagemLonga(const uint8_t* cabecalho, size_t tam_cab, size_t pos_parte, size_t pos_tam,
                                         std::string_view dados, size_t max_resto, std::span<uint8_t> segunda,
                                         size_t& tam_segunda, size_t& tam) {
  // Zeroed first, so no earlier second-message size survives any return path.
  tam_segunda = 0;
  uint8_t* p = buffer_.get();
  // The header is copied as given; the length field at pos_tam is always overwritten below.
  std::memcpy(p, cabecalho, tam_cab);
  // Under 256 bytes one message suffices, and the part byte stays as the header has it.
  if (dados.size() < 256) {
    raster::PoeLE16(p + pos_tam, static_cast<uint32_t>(dados.size()));
    std::copy(dados.begin(), dados.end(), p + tam_cab);
    return Pronto(tam_cab + dados.size(), tam);
  }
  // Exactly 256 bytes still takes this path: resto is 0, and the second message is just the header
  // with length 0.
  const size_t resto = dados.size() - 256;
  if (resto > max_resto || tam_cab + resto > segunda.size()) return Falha(tam, tam_segunda);
  // The part byte grows by 1 in the first message and by 2 in the second, both over the same
  // header value.
  p[pos_parte] = static_cast<uint8_t>(p[pos_parte] + 1);
  raster::PoeLE16(p + pos_tam, 256);
  std::memcpy(p + tam_cab, dados.data(), 256);
  // The whole second buffer is zeroed, so every byte past its used length is 0.
  std::memset(segunda.data(), 0, segunda.size());
  std::memcpy(segunda.data(), cabecalho, tam_cab);
  segunda[pos_parte] = static_cast<uint8_t>(segunda[pos_parte] + 2);
  raster::PoeLE16(segunda.data() + pos_tam, static_cast<uint32_t>(resto));
  if (resto > 0) std::memcpy(segunda.data() + tam_cab, dados.data() + 256, resto);
  // Example: 300 bytes with a 6-byte header give a first message of 262 bytes with length 256, and
  // a second of 50 bytes with length 44.
  tam_segunda = tam_cab + resto;
  return Pronto(tam_cab + 256, tam);
}

namespace {

// Runs of underscores: 2 and 3 as the bytes 0xB2 and 0xB3, 4 to 9 as 0xB4 and the digit,
// 10 to 99 as 0xB5 and two digits, 100 to 999 as 0xB6 and three digits; a run of 1000
// or more is dropped.
std::string ComprimeSublinhados(std::string_view texto) {
  std::string out;
  out.reserve(texto.size());
  for (size_t i = 0; i < texto.size();) {
    if (texto[i] != '_') {
      out.push_back(texto[i++]);
      continue;
    }
    size_t n = 0;
    while (i < texto.size() && texto[i] == '_') ++n, ++i;
    if (n == 1) {
      out.push_back('_');
    } else if (n <= 3) {
      out.push_back(static_cast<char>(0xB0 + n));
    } else if (n < 1000) {
      // Example: 12 underscores become 0xB5 followed by "12"; 5 become 0xB4 and "5".
      const int digitos = n < 10 ? 1 : n < 100 ? 2 : 3;
      out.push_back(static_cast<char>(0xB3 + digitos));
      out.append(std::to_string(n));
    }
  }
  return out;
}

}  // namespace

const uint8_t* CRasterCmd::GerarBinMensagemTexto(int modo, int32_t valor, int32_t byte, int32_t parte,
                                                 std::string_view texto, std::span<uint8_t> segunda,
                                                 size_t& tam_segunda, size_t& tam) {
  tam_segunda = 0;
  if (!Inicia(modo, tam)) return Falha(tam);
  const std::string original(texto);
  // Underscores are compressed before splitting, so the 256-byte limit of each part applies to the
  // compressed text.
  const std::string msg = ComprimeSublinhados(texto);
  Log().Grava(10, "MsgOri=[%s]", original.c_str());
  Log().Grava(10, "Msg=[%s] TamMsg=%d", msg.c_str(), static_cast<int>(msg.size()));
  // The header is 10 bytes: command 60 without extension, then 0x0B, then the part flag in the top
  // bit of byte 2, then byte. Bytes 4 to 7 hold valor little-endian, and bytes 8 and 9 the length,
  // which MensagemLonga sets.
  uint8_t cab[10] = {ByteComando(modo, 60, 0), 0x0B, static_cast<uint8_t>((parte & 1) << 7),
                     static_cast<uint8_t>(byte)};
  raster::PoeLE32(cab + 4, static_cast<uint32_t>(valor));
  // max_resto 256 caps the text at 512 bytes across both messages.
  return MensagemLonga(cab, sizeof cab, 2, 8, msg, 256, segunda, tam_segunda, tam);
}

const uint8_t* CRasterCmd::GerarBinTextoDisplayDividido(int modo, int32_t a, int32_t b, int32_t byte,
                                                        std::string_view texto, std::span<uint8_t> segunda,
                                                        size_t& tam_segunda, size_t& tam) {
  tam_segunda = 0;
  if (!Inicia(modo, tam)) return Falha(tam);
  std::string msg(texto);
  // Each 0xB6 byte of the text becomes a carriage return before sending.
  std::replace(msg.begin(), msg.end(), static_cast<char>(0xB6), '\r');
  // Byte 2 is 4a - 128b modulo 256: a 3 and b 1 give 12 - 128, which wraps to 0x8C. The length
  // goes in bytes 4 and 5.
  uint8_t cab[6] = {ByteComando(modo, 60, 0), 0x0C, static_cast<uint8_t>(4u * static_cast<uint32_t>(a) - 128u * static_cast<uint32_t>(b)), static_cast<uint8_t>(byte)};
  return MensagemLonga(cab, sizeof cab, 2, 4, msg, 256, segunda, tam_segunda, tam);
}

const uint8_t* CRasterCmd::GerarBinMensagemDados(int modo, int32_t parte, int32_t byte, std::string_view hex,
                                                 std::span<uint8_t> segunda, size_t& tam_segunda, size_t& tam) {
  tam_segunda = 0;
  if (!Inicia(modo, tam)) return Falha(tam);
  // Two hex characters make each byte; an odd last character is ignored.
  std::string dados(hex.size() / 2, '\0');
  uint64_t v = 0;  // a pair that cannot be read repeats the previous byte
  for (size_t i = 0; i < dados.size(); ++i) {
    // LeHex leaves v untouched when the pair is not hex, which is how the previous byte repeats (0
    // for the first).
    raster::LeHex(hex, 2 * i, 2, v);
    dados[i] = static_cast<char>(v);
  }
  uint8_t cab[6] = {ByteComando(modo, 60, 0), 0x0E, static_cast<uint8_t>(parte & 1 ? 0x80 : 0x00),
                    static_cast<uint8_t>(byte)};
  // The rest is capped so that the second message, header included, stays within
  // kTamSegundaMensagem bytes.
  return MensagemLonga(cab, sizeof cab, 2, 4, dados, kTamSegundaMensagem - sizeof cab, segunda, tam_segunda, tam);
}
