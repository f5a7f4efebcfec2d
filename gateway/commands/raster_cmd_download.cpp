// CRasterCmd: the data sets the units fetch from a download server, and the short
// message that names the server.
//
// Image layout (little-endian unless said otherwise):
//   header (20 bytes): magic 0x17B7, format, kind, N, list block offset and length,
//                      parameter table offset (20) and count, first section offset and
//                      section count;
//   parameter table:   records of a 32-bit word W (key, attributes, flags) and a value
//                      V, followed in format 2 by 20 bytes from 40 hexadecimal digits;
//   list block:        the list (N most significant byte first) and its CRC-16/ARC,
//                      most significant byte first;
//   sections:          from the next multiple of 4: head (0x6C6B, length, number),
//                      content padded to 4, trailer 97 D9 CB 81. Text sections have bit
//                      14 of the length set.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/profile.h"
#include "gateway/commands/raster_cmd.h"
#include "gateway/commands/raster_cmd_util.h"

using codec::BitWriter;
using raster::LeitorRegistro;

namespace {

// Written little-endian at offset 0 by the Imagem constructor; the offsets below all count from
// the start of the image buffer.
constexpr uint16_t kMagia = 0x17B7;
constexpr uint16_t kMarcaSecao = 0x6C6B;
// Each section ends with these four bytes, copied by Secao to the last four bytes of the section's
// space.
constexpr uint8_t kFimSecao[4] = {0x97, 0xD9, 0xCB, 0x81};
// Also the offset of the parameter table, which starts right after the header in every data set.
constexpr size_t kCabecalho = 20;
// Section lengths are 16 bits and bit 14 tells a text section.
constexpr size_t kMaxSecao = 0x3FFF;
// The keys of one list kind stay inside its range of 0x800.
constexpr size_t kMaxChaves = 0x7FB;

// Rounds up to a multiple of 4, e.g. 0 stays 0, 5 becomes 8, 8 stays 8.
size_t Arredonda4(size_t n) { return (n + 3) & ~size_t{3}; }

// Builds one data set in a caller's buffer: fim_ is the next free byte and ok_ turns false on the
// first overflow and stays false. Calls go constructor, Parametro, then Bloco and FechaBloco where
// a list block exists, then Secoes, then Tamanho.
class Imagem {
 public:
  // Reserves the whole parameter table up front, e.g. 3 records in format 1 give fim_ = 20 + 3 * 8
  // = 44. Too small a buffer leaves ok_ false and the header unwritten.
  Imagem(std::span<uint8_t> buf, CRasterCmd::Formato formato, uint8_t tipo, int32_t n, size_t parametros)
      : buf_(buf), formato_(formato), parametros_(parametros) {
    // Zeroing first means section padding, header fields left unset and parameter records never
    // filled all read as zero.
    if (!buf_.empty()) std::memset(buf_.data(), 0, buf_.size());
    fim_ = kCabecalho + parametros * TamParametro();
    ok_ = buf_.size() >= fim_;
    if (!ok_) return;
    raster::PoeLE16(buf_.data(), kMagia);
    buf_[2] = static_cast<uint8_t>(formato);
    buf_[3] = tipo;
    raster::PoeLE32(buf_.data() + 4, static_cast<uint32_t>(n));
    raster::PoeLE16(buf_.data() + 12, kCabecalho);
    raster::PoeLE16(buf_.data() + 14, static_cast<uint32_t>(parametros));
  }

  bool ok() const { return ok_; }
  bool formato2() const { return formato_ == CRasterCmd::Formato::Servidor2; }
  // A record is W and V (8 bytes); format 2 adds the 20 bytes taken from hex digits.
  size_t TamParametro() const { return formato2() ? 28 : 8; }

  // Parameter record `i`; in format 2 its 20 extra bytes are the hexadecimal pairs of
  // the record `r` from `off_hex`.
  void Parametro(size_t i, uint32_t w, uint32_t v, LeitorRegistro& r, size_t off_hex) {
    // An index outside the table reserved by the constructor is ignored, so records never spill
    // into the list block.
    if (!ok_ || i >= parametros_) return;
    uint8_t* p = buf_.data() + kCabecalho + i * TamParametro();
    raster::PoeLE32(p, w);
    raster::PoeLE32(p + 4, v);
    if (formato2()) {
      // Byte k comes from the two digits at off_hex + 2k, e.g. byte 3 from the digits at off_hex +
      // 6 and + 7; 40 digits in all.
      for (size_t k = 0; k < 20; ++k) p[8 + k] = static_cast<uint8_t>(r.Hex(off_hex + 2 * k, 2));
    }
  }

  // A writer at the start of the list block.
  BitWriter Bloco() {
    // The block begins where the parameter table ends, so Bloco has to come before Secoes, which
    // moves fim_.
    inicio_bloco_ = fim_;
    return BitWriter(buf_.data(), buf_.size(), fim_, 0);
  }
  // Ends the block at the writer's position with its CRC.
  void FechaBloco(const BitWriter& w) {
    // The writer starts at offset 0 of the same buffer, so its used bytes are the absolute end of
    // the block.
    size_t fim = w.BytesUsed();
    // Two more bytes are needed for the CRC that follows the block; a writer that overflowed fails
    // the whole image.
    if (!ok_ || !w.ok() || fim + 2 > buf_.size()) {
      ok_ = false;
      return;
    }
    // Per the layout, the CRC of the block's bytes goes right after them, which is why fim_ moves
    // two bytes past the writer's end.
    raster::PoeCrc(buf_.data(), inicio_bloco_, fim);
    fim_ = fim + 2;
    raster::PoeLE16(buf_.data() + 8, static_cast<uint32_t>(inicio_bloco_));
    // The length stored at offset 10 includes the two CRC bytes.
    raster::PoeLE16(buf_.data() + 10, static_cast<uint32_t>(fim_ - inicio_bloco_));
  }

  // Appends the byte sections and then the text sections; `sempre_offset` writes the
  // offset of the first section even when there is none.
  void Secoes(std::string_view bytes, std::string_view textos, bool sempre_offset) {
    if (!ok_) return;
    // Kept so the alignment padding can be dropped again when no section follows.
    const size_t usado = fim_;
    // Sections start on a multiple of 4, e.g. a block ending at 46 puts the first section at 48.
    fim_ = Arredonda4(fim_);
    const size_t primeira = fim_;
    size_t secoes = 0;
    std::vector<uint8_t> conteudo;
    // Byte sections read as number_length_hexbytes plus one separator, e.g. "7_3_0A0B0C_" gives
    // section 7 with bytes 0A 0B 0C and the next record at index 11. Parsing stops quietly when
    // two more underscores are not found.
    for (size_t i = 0; ok_ && i < bytes.size();) {
      size_t u1 = bytes.find('_', i);
      size_t u2 = u1 == std::string_view::npos ? u1 : bytes.find('_', u1 + 1);
      if (u2 == std::string_view::npos) break;
      const int64_t numero = raster::Decimal(bytes.substr(i, u1 - i));
      const int64_t n = raster::Decimal(bytes.substr(u1 + 1, u2 - u1 - 1));
      // A length above 0x3FFF would reach bit 14, the text flag, so it fails the whole image, as
      // does a negative one.
      if (n < 0 || static_cast<uint64_t>(n) > kMaxSecao) {
        ok_ = false;
        break;
      }
      conteudo.assign(static_cast<size_t>(n), 0);
      for (size_t k = 0; k < conteudo.size(); ++k) {
        uint64_t b = 0;
        raster::LeHex(bytes, u2 + 1 + 2 * k, 2, b);
        conteudo[k] = static_cast<uint8_t>(b);
      }
      // The length field of a byte section is its padded size with bit 14 clear, e.g. 3 bytes give
      // 4.
      Secao(numero, conteudo, Arredonda4(conteudo.size()));
      ++secoes;
      // Skips the hex digits and the one separator after them.
      i = u2 + 1 + 2 * conteudo.size() + 1;
    }
    // Text sections read as number_ then one skipped character, then the text up to ']', e.g.
    // "5_[AB^C]" gives section 5 with "AB", newline, "C" and a zero, and length field 0x4000 + 8.
    for (size_t i = 0; ok_ && i < textos.size();) {
      size_t u = textos.find('_', i);
      if (u == std::string_view::npos) break;
      const int64_t numero = raster::Decimal(textos.substr(i, u - i));
      // Clamped so a record ending right after its underscore yields empty text rather than
      // reading past the end.
      const size_t inicio = std::min(u + 2, textos.size());
      size_t fim = textos.find(']', inicio);
      if (fim == std::string_view::npos) fim = textos.size();
      conteudo.assign(textos.begin() + static_cast<std::ptrdiff_t>(inicio),
                      textos.begin() + static_cast<std::ptrdiff_t>(fim));
      std::replace(conteudo.begin(), conteudo.end(), static_cast<uint8_t>('^'), static_cast<uint8_t>('\n'));
      // The terminating zero means even an empty text makes a one-byte section, and it counts
      // toward the size limit below.
      conteudo.push_back(0);
      if (conteudo.size() > kMaxSecao) {
        ok_ = false;
        break;
      }
      Secao(numero, conteudo, 0x4000 + Arredonda4(conteudo.size()));
      ++secoes;
      i = fim + 1;
    }
    if (!ok_) return;
    if (secoes == 0) fim_ = usado;  // the padding belongs to a first section
    // Offset 16 holds the first section's aligned start when there are sections, or when
    // sempre_offset asks for it even with none; otherwise 0.
    raster::PoeLE16(buf_.data() + 16, secoes > 0 || sempre_offset ? static_cast<uint32_t>(primeira) : 0);
    raster::PoeLE16(buf_.data() + 18, static_cast<uint32_t>(secoes));
  }

  // 0 after any failure, so a failed image never reports a partial length.
  size_t Tamanho() const { return ok_ ? fim_ : 0; }

 private:
  // A section takes an 8-byte head, the content padded to 4 and the 4-byte trailer, e.g. 5 bytes
  // of content use 8 + 8 + 4 = 20. Room is checked before anything is written, and the padding
  // stays zero from the constructor.
  void Secao(int64_t numero, const std::vector<uint8_t>& conteudo, size_t comprimento) {
    const size_t total = 8 + Arredonda4(conteudo.size()) + 4;
    if (fim_ + total > buf_.size()) {
      ok_ = false;
      return;
    }
    uint8_t* p = buf_.data() + fim_;
    raster::PoeLE16(p, kMarcaSecao);
    // The caller's length, which for text sections already carries bit 14.
    raster::PoeLE16(p + 2, static_cast<uint32_t>(comprimento));
    raster::PoeLE32(p + 4, static_cast<uint32_t>(numero));
    if (!conteudo.empty()) std::memcpy(p + 8, conteudo.data(), conteudo.size());
    std::memcpy(p + total - 4, kFimSecao, 4);
    fim_ += total;
  }

  std::span<uint8_t> buf_;
  CRasterCmd::Formato formato_;
  size_t parametros_;
  // Next free byte of the image; after a success, also its size.
  size_t fim_ = 0;
  size_t inicio_bloco_ = 0;
  bool ok_ = false;
};

// Keeps the low `largura` bits of v and moves them to `deslocamento`, e.g. Bits(5, 2, 16) keeps 1
// and gives 0x10000.
uint32_t Bits(int64_t v, int largura, int deslocamento) {
  return (static_cast<uint32_t>(v) & ((1u << largura) - 1u)) << deslocamento;
}

}  // namespace

// Builds the 10-byte message naming the download server, reading IP and port from the BootLoader
// or BootLoader2 section of the profile according to the format.
const uint8_t* CRasterCmd::MensagemServidor(int modo, Formato formato, size_t& tam) {
  const bool segundo = formato == Formato::Servidor2;
  const char* secao = segundo ? "BootLoader2" : "BootLoader";
  const std::string ip = profile::ReadText(ini_, secao, "IP", "0.0.0.0", 55);
  const int32_t porta = profile::ReadInt(ini_, secao, "Porta", 0);
  uint8_t* p = buffer_.get();
  p[0] = raster::ByteComando(modo, 60, 0);
  p[1] = 2;
  // Bytes 2 and 9 differ between the two formats; the other layout is shared.
  p[2] = segundo ? 0x99 : 0x53;
  auto octetos = raster::Endereco(ip);
  // Bytes 3 to 6 take the four octets from raster::Endereco in reverse order.
  for (size_t i = 0; i < 4; ++i) p[3 + i] = octetos[3 - i];
  // The port goes little-endian into bytes 7 and 8.
  raster::PoeLE16(p + 7, static_cast<uint32_t>(porta));
  p[9] = segundo ? 0x11 : 0x00;
  return Pronto(10, tam);
}

namespace {

// Ends a data set: its length, or the failure of everything.
bool Conclui(const Imagem& img, size_t& tam_imagem) {
  // The length is 0 whenever the image failed.
  tam_imagem = img.Tamanho();
  return img.ok();
}

}  // namespace

// Generic data set: fixed-width parameter records (33 characters, or 74 in format 2) and no list
// block. The count is the input length divided by the width, so a trailing partial record is
// ignored, e.g. 70 characters in format 1 give 2 records.
const uint8_t* CRasterCmd::GerarDadosGenericos(const DadosComuns& d, std::string_view parametros, int variante,
                                               size_t& tam_imagem, size_t& tam) {
  tam_imagem = 0;
  if (!Inicia(d.modo, tam)) return Falha(tam);
  const bool f2 = d.formato == Formato::Servidor2;
  const size_t largura = f2 ? 74 : 33;
  const size_t registros = parametros.size() / largura;
  Imagem img(d.imagem, d.formato, static_cast<uint8_t>(variante), d.n, registros);
  LeitorRegistro r(lat_central_, lon_central_);
  for (size_t i = 0; i < registros && img.ok(); ++i) {
    r.Registro(raster::Registro(parametros, i, largura));
    // W packs the key from digits 0 to 4 into bits 0 to 15 and small fields from the following
    // digit pairs into bits 16 to 24, with single digits at 18 and 20 in bits 31 and 30.
    uint32_t w = Bits(r.Dec(0, 5), 16, 0) | Bits(r.Dec(6, 2), 2, 16) | Bits(r.Dec(9, 2), 3, 18) |
                 Bits(r.Dec(12, 2), 2, 21) | Bits(r.Dec(15, 2), 2, 23) | Bits(r.D1(18), 1, 31) | Bits(r.D1(20), 1, 30);
    // The value comes from 10 digits at 22; in format 2 the 40 hex digits start at 32 and end at
    // 71, inside the 74-character record.
    img.Parametro(i, w, static_cast<uint32_t>(r.Dec(22, 10)), r, 32);
  }
  // Only this data set writes the first-section offset even when there are no sections.
  img.Secoes(d.secoes_bytes, d.secoes_texto, true);
  if (!Conclui(img, tam_imagem)) return Falha(tam);
  // On success the image stays in d.imagem with its length in tam_imagem, and the returned bytes
  // are the server message.
  return MensagemServidor(d.modo, d.formato, tam);
}

// Targets: each record gives 16 bytes in the list block and two parameters keyed 0x3005 + i and
// 0x3805 + i.
const uint8_t* CRasterCmd::GerarDadosAlvos(const DadosComuns& d, int32_t tipo, std::string_view lista, int32_t t216,
                                           int32_t t217, int32_t t218, int32_t t219, size_t& tam_imagem, size_t& tam) {
  tam_imagem = 0;
  if (!Inicia(d.modo, tam)) return Falha(tam);
  const bool f2 = d.formato == Formato::Servidor2;
  const size_t alvos = raster::Registros(lista, f2 ? 148 : 66);
  // With at most 0x7FB targets, the last keys are 0x37FF and 0x3FFF, so the two key ranges never
  // overlap.
  if (alvos > kMaxChaves) return Falha(tam);
  Imagem img(d.imagem, d.formato, 3, d.n, 2 * alvos);
  BitWriter w = img.Bloco();
  w.Write(static_cast<uint32_t>(d.n), 32);
  // After N, one byte of list kind derived by raster::TipoAlvos from the type and the four extra
  // values.
  w.Write(raster::TipoAlvos(tipo, t216, t217, t218, t219), 8);
  LeitorRegistro r(lat_central_, lon_central_);
  for (size_t i = 0; i < alvos && img.ok() && w.ok(); ++i) {
    r.Registro(raster::Registro(lista, i, f2 ? 148 : 66));
    uint32_t sel1, flag1, sel2, flag2;
    raster::Seletor(r.D1(29), sel1, flag1);
    raster::Seletor(r.D1(32), sel2, flag2);
    // Four words per target: the id, the first position with flags and selector, the second
    // position with its fields, and a value from 10 digits at 55 (137 in format 2).
    const uint32_t palavras[4] = {
        static_cast<uint32_t>(r.Dec(0, 10)),
        Bits(r.Pos(10), 21, 0) | Bits(flag2, 1, 21) | Bits(flag1, 1, 22) | Bits(r.D1(30), 1, 23) | Bits(sel1, 3, 24) |
            Bits(r.D1(28), 4, 27),
        Bits(r.Pos(19), 21, 0) | Bits(r.D1(33), 2, 21) | Bits(sel2, 3, 23) | Bits(r.D1(31), 3, 26),
        static_cast<uint32_t>(r.Dec(f2 ? 137 : 55, 10)),
    };
    for (uint32_t p : palavras) w.WriteLittleEndian(p, 4);
    // The same attribute bits 16 and 17 go into both parameters of a target.
    const uint32_t atributo = Bits(r.D1(34), 2, 16);
    // The hex offsets 55 and 95 only matter in format 2, where each pair of parameters also takes
    // bit 31 from digits 135 and 136.
    img.Parametro(2 * i, (0x3005 + static_cast<uint32_t>(i)) | atributo | (f2 ? Bits(r.D1(135), 1, 31) : 0),
                  static_cast<uint32_t>(r.Dec(35, 10)), r, 55);
    img.Parametro(2 * i + 1, (0x3805 + static_cast<uint32_t>(i)) | atributo | (f2 ? Bits(r.D1(136), 1, 31) : 0),
                  static_cast<uint32_t>(r.Dec(45, 10)), r, 95);
  }
  img.FechaBloco(w);
  img.Secoes(d.secoes_bytes, d.secoes_texto, false);
  if (!Conclui(img, tam_imagem)) return Falha(tam);
  return MensagemServidor(d.modo, d.formato, tam);
}

// Routes: the block holds N, rr, the segment count (8 bits) and the point count (16 bits), which
// is why the counts are capped at 255 and 65535. Then come 24 bytes per segment and then the
// points.
const uint8_t* CRasterCmd::GerarDadosRotas(const DadosComuns& d, int32_t rr, std::string_view segmentos,
                                           std::string_view pontos, size_t& tam_imagem, size_t& tam) {
  tam_imagem = 0;
  if (!Inicia(d.modo, tam)) return Falha(tam);
  const bool f2 = d.formato == Formato::Servidor2;
  const size_t largura = f2 ? 160 : 78;
  const size_t s = raster::Registros(segmentos, largura);
  const size_t q = raster::Registros(pontos, 23);
  if (s > 0xFF || q > 0xFFFF) return Falha(tam);
  Imagem img(d.imagem, d.formato, 5, d.n, 2 * s);
  BitWriter w = img.Bloco();
  w.Write(static_cast<uint32_t>(d.n), 32);
  w.Write(static_cast<uint32_t>(rr), 8);
  w.Write(static_cast<uint32_t>(s), 8);
  w.Write(static_cast<uint32_t>(q), 16);
  std::vector<raster::ChaveSegmento> chaves;
  chaves.reserve(s);
  LeitorRegistro r(lat_central_, lon_central_);
  for (size_t i = 0; i < s && img.ok() && w.ok(); ++i) {
    r.Registro(raster::Registro(segmentos, i, largura));
    const int32_t a = r.Pos(10), b = r.Pos(19);
    // The four-digit key goes into bits 17 to 29 of the sixth word and into chaves, which pairs it
    // with the segment's two end positions.
    const int64_t chave = r.Dec(51, 4);
    const uint32_t palavras[6] = {
        static_cast<uint32_t>(r.Dec(0, 10)),
        Bits(a, 21, 0),
        Bits(b, 21, 0),
        Bits(r.Pos(28), 21, 0),
        Bits(r.Pos(37), 21, 0),
        Bits(r.D1(50), 4, 0) | Bits(r.Dec(46, 4), 13, 4) | Bits(chave, 13, 17) | (f2 ? 0xC0000000u : 0),
    };
    for (uint32_t p : palavras) w.WriteLittleEndian(p, 4);
    // chaves is used only by the format 1 point encoding below.
    chaves.push_back({chave, a, b});
    const uint32_t atributo = Bits(r.D1(56), 2, 16);
    img.Parametro(2 * i, (0x5005 + static_cast<uint32_t>(i)) | atributo | (f2 ? Bits(r.D1(157), 1, 31) : 0),
                  static_cast<uint32_t>(r.Dec(57, 10)), r, 77);
    img.Parametro(2 * i + 1, (0x5805 + static_cast<uint32_t>(i)) | atributo | (f2 ? Bits(r.D1(158), 1, 31) : 0),
                  static_cast<uint32_t>(r.Dec(67, 10)), r, 117);
  }
  // Format 2 writes 8 bytes per 23-character point record: two little-endian positions from
  // offsets 4 and 13.
  if (f2) {
    // Format 2 carries each point's positions whole.
    LeitorRegistro rp(lat_central_, lon_central_);
    for (size_t i = 0; i < q && w.ok(); ++i) {
      rp.Registro(raster::Registro(pontos, i, 23));
      w.WriteLittleEndian(static_cast<uint32_t>(rp.Pos(4)), 4);
      w.WriteLittleEndian(static_cast<uint32_t>(rp.Pos(13)), 4);
    }
  } else {
    // Format 1 writes the two bytes each callback from raster::PontosRota supplies, derived from
    // the points and the segment keys.
    raster::PontosRota(pontos, chaves, lat_central_, lon_central_, [&](LeitorRegistro&, uint8_t da, uint8_t db) {
      w.Write(da, 8);
      w.Write(db, 8);
    });
  }
  img.FechaBloco(w);
  img.Secoes(d.secoes_bytes, d.secoes_texto, false);
  if (!Conclui(img, tam_imagem)) return Falha(tam);
  return MensagemServidor(d.modo, d.formato, tam);
}

// Fences: at most 255 records, since the block stores the count in 8 bits. Each gives 16 bytes and
// two parameters keyed 0x4005 + i and 0x4805 + i.
const uint8_t* CRasterCmd::GerarDadosCercas(const DadosComuns& d, int32_t f, std::string_view lista,
                                            size_t& tam_imagem, size_t& tam) {
  tam_imagem = 0;
  if (!Inicia(d.modo, tam)) return Falha(tam);
  const bool f2 = d.formato == Formato::Servidor2;
  const size_t largura = f2 ? 155 : 73;
  const size_t cercas = raster::Registros(lista, largura);
  if (cercas > 0xFF) return Falha(tam);
  Imagem img(d.imagem, d.formato, 4, d.n, 2 * cercas);
  BitWriter w = img.Bloco();
  w.Write(static_cast<uint32_t>(d.n), 32);
  w.Write(static_cast<uint32_t>(f), 8);
  w.Write(static_cast<uint32_t>(cercas), 8);
  LeitorRegistro r(lat_central_, lon_central_);
  for (size_t i = 0; i < cercas && img.ok() && w.ok(); ++i) {
    r.Registro(raster::Registro(lista, i, largura));
    // h is 2 when digit 37 is 1, otherwise digit 38; it fills bits 8 to 10 and feeds
    // raster::ExcecaoCerca.
    const int64_t h = r.D1(37) == 1 ? 2 : r.D1(38);
    const uint32_t x = raster::ExcecaoCerca(h, r.D1(40), r.D1(41), r.D1(42), r.D1(43));
    const uint32_t palavras[4] = {
        static_cast<uint32_t>(r.Dec(0, 10)),
        Bits(r.Pos(10), 21, 0) | Bits(r.Dec(29, 4), 10, 21),
        Bits(r.Pos(19), 21, 0) | Bits(r.Dec(33, 4), 10, 21),
        Bits(r.D1(28), 2, 0) | Bits(r.D1(45), 1, 2) | Bits(r.D1(44), 1, 3) | Bits(x, 4, 4) | Bits(h, 3, 8) |
            Bits(r.D1(49), 1, 11) | Bits(r.D1(48), 1, 12) | Bits(r.D1(47), 1, 13) | Bits(r.D1(46), 1, 14),
    };
    for (uint32_t p : palavras) w.WriteLittleEndian(p, 4);
    // The attribute is 2 when the two digits at 50 read 4, otherwise 1, e.g. "04" gives 0x20000.
    const uint32_t atributo = (r.Dec(50, 2) == 4 ? 2u : 1u) << 16;
    img.Parametro(2 * i, (0x4005 + static_cast<uint32_t>(i)) | atributo | (f2 ? Bits(r.D1(152), 1, 31) : 0),
                  static_cast<uint32_t>(r.Dec(52, 10)), r, 72);
    img.Parametro(2 * i + 1, (0x4805 + static_cast<uint32_t>(i)) | atributo | (f2 ? Bits(r.D1(153), 1, 31) : 0),
                  static_cast<uint32_t>(r.Dec(62, 10)), r, 112);
  }
  img.FechaBloco(w);
  img.Secoes(d.secoes_bytes, d.secoes_texto, false);
  if (!Conclui(img, tam_imagem)) return Falha(tam);
  return MensagemServidor(d.modo, d.formato, tam);
}

// Macros: the group count applies only when b is 1, and a negative count becomes 0, e.g. b = 0
// gives no parameters but still writes the block head.
const uint8_t* CRasterCmd::GerarDadosMacros(const DadosComuns& d, int32_t b, int32_t grupos, std::string_view lista,
                                            size_t& tam_imagem, size_t& tam) {
  tam_imagem = 0;
  if (!Inicia(d.modo, tam)) return Falha(tam);
  const bool f2 = d.formato == Formato::Servidor2;
  const size_t g = b == 1 ? static_cast<size_t>(std::max(grupos, 0)) : 0;
  if (g > 0xFF) return Falha(tam);
  Imagem img(d.imagem, d.formato, 2, d.n, g);
  BitWriter w = img.Bloco();
  w.Write(static_cast<uint32_t>(d.n), 32);
  w.Write(static_cast<uint32_t>(b), 8);
  w.Write(static_cast<uint32_t>(g), 8);
  const raster::CampoMacro campos = f2 ? raster::CampoMacro{63, 84} : raster::CampoMacro{23, 44};
  // raster::RegistrosMacros writes the records into the block and calls back once per record to
  // fill its parameter. A false result fails before the block is closed.
  const bool ok = raster::RegistrosMacros(lista, g, false, f2 ? 90 : 50, campos, w, [&](LeitorRegistro& r, size_t i) {
    // The key is 0x2005 + i, with attribute bits 16 and 17 from the field at 10.
    const uint32_t palavra = (0x2005 + static_cast<uint32_t>(i)) | Bits(r.Dec(10, 0), 2, 16);
    img.Parametro(i, palavra, static_cast<uint32_t>(r.Dec(12, 0)), r, 22);
  });
  if (!ok) return Falha(tam);
  img.FechaBloco(w);
  img.Secoes(d.secoes_bytes, d.secoes_texto, false);
  if (!Conclui(img, tam_imagem)) return Falha(tam);
  return MensagemServidor(d.modo, d.formato, tam);
}

// ---- Texts --------------------------------------------------------------------------------------

namespace {

// The structured text of the texts data set, read into the reduced text the unit packs
// and the parameter slots of its items.
struct Textos {
  struct Slot {
    uint32_t palavra = 0;  // key 0: not used
    uint32_t valor = 0;
    std::string_view extra;
  };
  // Rebuilt text that is packed into the list block.
  std::string reduzido;
  // One entry per first-group item; slot 0 is the item and slots 1 to 7 are its sub-items, keyed
  // 0x1005 + 8 * item + slot.
  std::vector<std::array<Slot, 8>> itens;
  // Turns false only when the first group counts more than 511 items.
  bool ok = true;
};

// Parses a prefix ending before '*' and then groups each opened by '*'. Fields are separated by
// '$', and each group starts with its count.
Textos LeTextos(std::string_view texto, bool f2) {
  static constexpr size_t kMaxItens = 511;  // keys 0x1005 to 0x1FFF
  Textos t;
  size_t estrela = texto.find('*');
  // Without '*' the result has an empty text and no items, and counts as read.
  if (estrela == std::string_view::npos) return t;
  // The reduced text starts with everything before the character that precedes '*', e.g. "AB$*"
  // keeps "AB".
  t.reduzido.assign(texto.substr(0, estrela > 0 ? estrela - 1 : 0));
  size_t i = estrela + 1;
  // Returns the text from i up to the next '$' or the end, and moves i past that '$'; past the end
  // it returns empty.
  auto campo = [&]() {
    size_t fim = texto.find('$', std::min(i, texto.size()));
    if (fim == std::string_view::npos) fim = texto.size();
    std::string_view v = i < texto.size() ? texto.substr(i, fim - i) : std::string_view();
    i = fim + 1;
    return v;
  };
  auto atributos = [](std::string_view a, std::string_view b, std::string_view extra, uint32_t chave) {
    // The key gets bits 16 and 17 from the decimal field a, and the value is field b.
    return Textos::Slot{chave | Bits(raster::Decimal(a), 2, 16), static_cast<uint32_t>(raster::Decimal(b)), extra};
  };
  for (size_t grupo = 0;; ++grupo) {
    std::string_view qtd = campo();
    t.reduzido.append("$*").append(qtd);
    const int64_t n = raster::Decimal(qtd);
    if (grupo == 0 && n > static_cast<int64_t>(kMaxItens)) {
      t.ok = false;
      return t;
    }
    // A group stops early when the input runs out, even if its count is higher.
    for (int64_t k = 0; k < n && i < texto.size(); ++k) {
      if (grupo == 0) {
        std::string_view id = campo(), a = campo(), b = campo();
        std::string_view extra = f2 ? campo() : std::string_view();
        std::string_view txt = campo();
        // A text of 512 characters or more is left out of the reduced text; the id is still kept.
        t.reduzido.append("$").append(id).append("$").append(txt.size() >= 512 ? std::string_view() : txt);
        t.itens.emplace_back();
        // Item j gets key 0x1005 + 8j, e.g. the third item gets 0x1015.
        t.itens.back()[0] = atributos(a, b, extra, 0x1005 + 8 * static_cast<uint32_t>(t.itens.size() - 1));
      } else {
        std::string_view txt = campo(), a = campo(), b = campo();
        std::string_view extra = f2 ? campo() : std::string_view();
        t.reduzido.append("$").append(txt);
        // Sub-items of a later group go to the item of the first group with its
        // number, in the slots after the item's own (1 to 7); a group beyond the items,
        // or sub-items beyond the seventh, fill nothing.
        const size_t item = grupo - 1;
        const size_t slot = static_cast<size_t>(k) + 1;
        if (item < t.itens.size() && slot < 8) {
          t.itens[item][slot] = atributos(a, b, extra, 0x1005 + 8 * static_cast<uint32_t>(item) +
                                                           static_cast<uint32_t>(slot));
        }
      }
    }
    // The first group has one extra trailing field, copied into the reduced text.
    if (grupo == 0) t.reduzido.append("$").append(campo());
    size_t proxima = texto.find('*', std::min(i, texto.size()));
    if (proxima == std::string_view::npos) break;
    i = proxima + 1;
  }
  t.reduzido.append("$");
  return t;
}

}  // namespace

const uint8_t* CRasterCmd::GerarDadosTextos(const DadosComuns& d, std::string_view texto, size_t& tam_imagem,
                                            size_t& tam) {
  tam_imagem = 0;
  // The input length goes into 16 bits of the block, hence the 0xFFFF limit.
  if (!Inicia(d.modo, tam) || texto.size() > 0xFFFF) return Falha(tam);
  const bool f2 = d.formato == Formato::Servidor2;
  const Textos t = LeTextos(texto, f2);
  if (!t.ok) return Falha(tam);
  // Only slots with a key are counted, so the parameter table is sized exactly and k below fills
  // it without gaps.
  size_t usados = 0;
  for (const auto& item : t.itens) {
    for (const auto& slot : item) usados += (slot.palavra & 0xFFFF) != 0 ? 1 : 0;
  }
  Imagem img(d.imagem, d.formato, 1, d.n, usados);
  size_t k = 0;
  for (const auto& item : t.itens) {
    for (const auto& slot : item) {
      if ((slot.palavra & 0xFFFF) == 0) continue;
      LeitorRegistro r(0, 0);
      // The slot's extra field is read as a record so its hex digits fill the 20 format 2 bytes
      // from offset 0.
      r.Registro(slot.extra);
      img.Parametro(k++, slot.palavra, slot.valor, r, 0);
    }
  }
  // The block follows the parameter table reserved by the constructor.
  BitWriter w = img.Bloco();
  w.Write(static_cast<uint32_t>(d.n), 32);
  w.Write(static_cast<uint32_t>(texto.size()), 16);
  // The reduced text and end codes up to the input's length plus one; the byte of the
  // next free bit is part of the block.
  const std::string reduzido = raster::ParaAlfabeto(t.reduzido);
  // e.g. a 10-character input with a 7-character reduced text gives 11 six-bit codes: 7 characters
  // and 4 end codes.
  const size_t codigos = std::max(texto.size(), reduzido.size()) + 1;
  for (size_t c = 0; c < codigos && w.ok(); ++c) {
    w.Write(c < reduzido.size() ? static_cast<uint32_t>(codec::CodigoSeisBits(static_cast<uint8_t>(reduzido[c])))
                                : static_cast<uint32_t>(codec::kSeisBitsFim),
            6);
  }
  w.Seek(w.byte() + 1);
  img.FechaBloco(w);
  img.Secoes(d.secoes_bytes, d.secoes_texto, false);
  if (!Conclui(img, tam_imagem)) return Falha(tam);
  return MensagemServidor(d.modo, d.formato, tam);
}
