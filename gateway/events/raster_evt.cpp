/*
 * Turns a first-generation unit binary into an event post. Bin2Post resets the token table and
 * sets the vehicle and common tokens. Decodifica then reads the bit-packed fields, choosing the
 * layout from the 6-bit code in bits 6 to 1 of byte 0: a header, the code's own fields, then
 * optional fine and ignition blocks, each written to tokens as it is read. A Posicao carries the
 * offsets, the flag field and the fine block between the helpers until DefinePosicao turns them
 * into absolute coordinates. The reader is checked for overrun only after decoding ends, before
 * the post is formatted.
 */
#include "gateway/events/raster_evt.h"

#include <cstdio>

#include "common/calendar.h"
#include "common/clock.h"
#include "common/log.h"
#include "gateway/events/codec_primitives.h"

CRasterEvt::CRasterEvt(std::string workdir) : config_(LeConfigDecodificador(workdir)), tokens_(workdir) {
  post_.reserve(1500);
}

CRasterEvt::~CRasterEvt() = default;

const char* CRasterEvt::Bin2Post(int32_t veiculo, const uint8_t* bin, size_t size, std::string_view modcom,
                                 int32_t veiculo_conhecido, long* codigo_evento) {
  Log().Grava(3, "[CRasterEvt][Bin2Post] INICIO");
  // Outputs are reset first, so every nullptr return leaves event code 0 and an empty post_.
  post_.clear();
  *codigo_evento = 0;
  // Returns before Limpa, so tokens() still shows the previous decode.
  if (size == 0) return nullptr;
  tokens_.Limpa();
  DefineTokenVeiculo(tokens_, veiculo);
  DefineTokensComuns(tokens_, config_, modcom);
  // 255 stays when no ignition block is read.
  PoeInt(tokens_, 111, 255);

  codec::BitReader r(bin, size);
  long subcodigo = 0;
  // Example: byte 0 = 0xCD gives 0x26, which is decoded as message 147.
  const long codigo = Decodifica((bin[0] >> 1) & 0x3F, r, &subcodigo);
  if (codigo == 0) return nullptr;
  // Tokens set so far stay in the table, but no post is built.
  if (!r.ok()) {
    Log().Grava(1, "[CRasterEvt][Bin2Post] Evento invalido tamanho=%zu, idveic=%ld.", size, static_cast<long>(veiculo));
    return nullptr;
  }
  tokens_.FormataComandoPost(codigo, post_, veiculo_conhecido == 0 ? 1 : 0);
  *codigo_evento = codigo * 1000 + subcodigo;
  Log().Grava(3, "[CRasterEvt][Bin2Post] FIM");
  return post_.c_str();
}

// Codes with a layout of their own are matched first and the rest go by code >> 3, so of 0x28-0x2F
// only 0x2C and 0x2E reach group 5.
long CRasterEvt::Decodifica(int codigo, codec::BitReader& r, long* subcodigo) {
  Posicao p;
  switch (codigo) {
    case 0x26:
    case 0x27: {
      LeCabecalhoH(r, p);
      if (codigo == 0x27) PoeInt(tokens_, 119, 4);
      PoeInt(tokens_, 53, r.Read(3));
      if (codigo == 0x26) {
        PoeInt(tokens_, 54, r.Read(4));
      } else {
        // The low 4 bits come first: a = 0xA and b = 1 give 26.
        const uint32_t a = r.Read(4);
        const uint32_t b = r.Read(1);
        PoeInt(tokens_, 55, a + 16 * b);
      }
      // It is given the byte count, so the ignition block is read only for binaries of more than
      // 12 bytes.
      RegraD(r, p, r.size());
      DefinePosicao(p);
      return codigo == 0x26 ? 147 : 148;
    }
    case 0x28: {
      LeCabecalhoH(r, p);
      PoeInt(tokens_, 53, r.Read(3));
      PoeInt(tokens_, 56, r.Read(6));
      const uint32_t c = r.Read(3);
      PoeInt(tokens_, 57, c);
      LeBlocoFino(r, p);
      r.Skip(6);
      uint8_t dados[14] = {};
      for (uint32_t i = 0; i < 2 * c; ++i) dados[i] = static_cast<uint8_t>(r.Read(8));
      std::string hex;
      // All 14 bytes are written, last first, so token 58 always has 28 digits and pairs not sent
      // show as 00.
      for (int i = 13; i >= 0; --i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X", dados[i]);
        hex += b;
      }
      tokens_.SetToken(58, hex);
      if (r.byte() + 1 < r.size()) {
        r.AlignToByte();
        LeBlocoIgnicao(r);
      }
      DefinePosicao(p);
      return 149;
    }
    case 0x29:
      LeCabecalhoH(r, p);
      PoeInt(tokens_, 51, r.Read(5));
      PoeInt(tokens_, 52, r.Read(3));
      if (p.d & 1) {
        r.Skip(4);
        LeBlocoFino(r, p);
      }
      DefinePosicao(p);
      return 145;
    case 0x2A:
      LeCabecalhoH(r, p);
      PoeInt(tokens_, 92, r.Read(4));
      PoeInt(tokens_, 60, r.Read(8));
      DefinePosicao(p);
      return 150;
    case 0x2B: {
      LeCabecalhoH(r, p);
      PoeInt(tokens_, 53, r.Read(3));
      const size_t n = r.Read(9);
      if (p.d & 1) LeBlocoFino(r, p);
      // The text starts at bit 5 of the byte the reader stands in; the ignition block
      // lies at the first bit of the byte n bytes after it.
      const size_t inicio = r.byte();
      // With n = 5, e = 4 and s = 4, so the block is taken past 9 bytes; with n = 4, e = 3, s = 4
      // and the limit is 8.
      const long e = static_cast<long>((6 * n + 2) / 8);
      const long s = e + ((2 - 2 * static_cast<long>(n)) % 8 != 0 ? 1 : 0);
      const bool com_ignicao = (p.d & 2) || e + 1 + s < static_cast<long>(r.size());
      r.Seek(inicio, 2);
      std::string texto;
      codec::DesempacotaTexto(r, n, texto);
      tokens_.SetToken(38, texto);
      if (com_ignicao) {
        r.Seek(inicio + n, 0);
        LeBlocoIgnicao(r);
      }
      DefinePosicao(p);
      return 151;
    }
    case 0x2D: {
      LeCabecalhoH(r, p);
      const long dado = r.Read(8);
      const long ident = static_cast<int32_t>(r.Read(32));
      PoeInt(tokens_, 109, dado);
      PoeInt(tokens_, 101, ident);
      Log().Grava(5, "[CRasterEvt.ConfOperRemota] Dado=%d", static_cast<int>(dado));
      Log().Grava(5, "[CRasterEvt.ConfOperRemota] TK_OPERACAOREMOTA=%d", static_cast<int>(ident));
      DefinePosicao(p);
      return 154;
    }
    case 0x32:
      // There is no flag field or time here: d, lf and nf stay 0 and token 49 is not set.
      r.Skip(1 + 6 + 1);
      p.lat = r.ReadSigned(17);
      p.lon = r.ReadSigned(17);
      DefinePosicao(p);
      return 158;
    case 0x2F:
    case 0x30:
    case 0x31:
    case 0x33:
      // Only the usual header: posted as a position, the unit's code as the sub-code.
      LeCabecalhoH(r, p);
      DefinePosicao(p);
      *subcodigo = codigo;
      return 145;
    default:
      break;
  }
  switch (codigo >> 3) {
    case 0:
    case 2:
      LeCabecalhoP(r, p);
      PoeInt(tokens_, 51, r.Read(5));
      PoeInt(tokens_, 52, r.Read(3));
      RegraD(r, p, r.size());
      Log().Grava(5, "########## passei aqui ###############");
      DefinePosicao(p);
      return (codigo >> 3) == 0 ? 145 : 146;
    case 5:
      LeCabecalhoH(r, p);
      PoeInt(tokens_, 53, r.Read(3));
      PoeInt(tokens_, 41, r.Read(8));
      if (p.d & 1) {
        r.Skip(1);
        LeBlocoFino(r, p);
      }
      if (p.d & 2) {
        r.Skip(6);
        LeBlocoIgnicao(r);
      }
      DefinePosicao(p);
      return 153;
    default:
      return 0;
  }
}

void CRasterEvt::LeCabecalhoH(codec::BitReader& r, Posicao& p) {
  r.Skip(1 + 6);
  PoeInt(tokens_, 45, r.Read(1));
  p.lat = r.ReadSigned(17);
  p.lon = r.ReadSigned(17);
  PoeInt(tokens_, 48, r.Read(2));
  PoeInt(tokens_, 35, r.Read(4));
  p.d = static_cast<int>(r.Read(2));
  LeHoraSemana(r);
}

void CRasterEvt::LeCabecalhoP(codec::BitReader& r, Posicao& p) {
  r.Skip(1 + 3);
  PoeInt(tokens_, 53, r.Read(3));
  PoeInt(tokens_, 45, r.Read(1));
  p.lat = r.ReadSigned(17);
  p.lon = r.ReadSigned(17);
  PoeInt(tokens_, 48, r.Read(2));
  PoeInt(tokens_, 35, r.Read(4));
  p.d = static_cast<int>(r.Read(2));
  LeHoraSemana(r);
}

void CRasterEvt::LeHoraSemana(codec::BitReader& r) {
  // The low 6 bits are seconds and the rest minutes: (100 << 6) | 30 gives 6030 s into the week.
  const uint32_t campo = r.Read(20);
  const int64_t segundos = (campo & 0x3F) + 60 * static_cast<int64_t>(campo >> 6);
  const int64_t agora = NowSeconds();
  const CalendarTime c = ToUtc(static_cast<time_t>(agora));
  const int64_t domingo = agora - (c.weekday * 86400LL + c.hour * 3600LL + c.minute * 60LL + c.second);
  // E.g. at 90000 s into the week, a field of 514800 s exceeds 90000 + 86400, so the week before
  // is used.
  int64_t hora = domingo + segundos;
  // A time more than a day ahead belongs to the week before.
  if (hora > agora + 86400) hora -= 604800;
  tokens_.SetToken(49, TextoDataUtc(hora));
}

void CRasterEvt::LeBlocoFino(codec::BitReader& r, Posicao& p) {
  p.lf = static_cast<int>(r.Read(4));
  p.nf = static_cast<int>(r.Read(4));
}

void CRasterEvt::LeBlocoIgnicao(codec::BitReader& r) {
  const uint32_t ig = r.Read(1);
  const uint32_t iv = r.Read(4);
  // With ig = 0 the 4-bit value is dropped.
  PoeInt(tokens_, 111, ig ? static_cast<long>(iv) : 255);
}

void CRasterEvt::RegraD(codec::BitReader& r, Posicao& p, size_t size) {
  // d = 1 reads the fine block, and also the ignition block beyond 12 bytes; any other d reads
  // neither.
  const int f = p.d != 1 ? 0 : size > 12 ? 3 : 1;
  if (f & 1) {
    r.Skip(4);
    LeBlocoFino(r, p);
  }
  if (f & 2) {
    r.Skip(6);
    LeBlocoIgnicao(r);
  }
}

void CRasterEvt::DefinePosicao(const Posicao& p) {
  // Example: lat 100, lf 5 and LatCentral -567880 give 1600 + 5 - 567880 = -566275.
  PoeInt(tokens_, 46, static_cast<long>(p.lat) * 16 + p.lf + config_.lat_central);
  PoeInt(tokens_, 47, static_cast<long>(p.lon) * 16 + p.nf + config_.lon_central);
}
