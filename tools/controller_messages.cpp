/*
 * Builds the binary messages the controller stores for the gateway, each starting with the
 * eleven-byte head from Cabecalho. Poe16, Poe32 and PoeTexto write little-endian fields and
 * fixed-width text at given offsets, growing the buffer with zeros. Because of that, a builder may
 * write past its current size and resize afterwards. Kind-0x72 records wrap a unit binary built by
 * ParteFixa2 and the Payload functions (second generation), by MontaEvento1 (first generation,
 * bit-packed), or by MontaHibrido (satellite). Escapa and LinhaControlador turn a finished message
 * into its row text.
 */
#include "tools/controller_messages.h"

#include <algorithm>
#include <cstdio>

#include "gateway/events/codec_primitives.h"

namespace controlador {

// Writes 0x1234 at 0 as 34 12; bytes the buffer gains are zero.
void Poe16(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Poe32(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A text as wide as `width` or wider leaves no zero byte after it; a shorter one is padded with
// zeros to the width.
void PoeTexto(Bytes& b, size_t at, std::string_view text, size_t width) {
  if (b.size() < at + width) b.resize(at + width);
  const size_t n = std::min(text.size(), width);
  std::copy_n(text.begin(), n, b.begin() + static_cast<std::ptrdiff_t>(at));
  std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(at + n), width - n, 0);
}

// Each 0x10 is doubled: 02 10 33 becomes 02 10 10 33. The reserve only guesses the growth.
Bytes Escapa(const Bytes& message) {
  Bytes out;
  out.reserve(message.size() + message.size() / 8);
  for (uint8_t b : message) {
    if (b == kEscape) out.push_back(kEscape);
    out.push_back(b);
  }
  return out;
}

std::string LinhaControlador(const Bytes& message) {
  const Bytes escapada = Escapa(message);
  return codec::ParaHex(escapada.data(), escapada.size());
}

// ---- Heads and small kinds -------------------------------------------------------------

Bytes Cabecalho(uint8_t tipo, int32_t mensagem, int32_t veiculo, uint8_t meio) {
  // Layout: 0 leading byte, 1 kind, 2-5 message number, 6-9 vehicle, 10 medium.
  Bytes m(11, 0);
  m[0] = kByteInicial;
  m[1] = tipo;
  Poe32(m, 2, static_cast<uint32_t>(mensagem));
  Poe32(m, 6, static_cast<uint32_t>(veiculo));
  m[10] = meio;
  return m;
}

Bytes EstadoControlador(uint8_t estado) {
  Bytes m = Cabecalho(kEstadoControlador, 0, 0, 0);
  // Overwrites the low byte of the message number, which is zero here.
  m[2] = estado;
  return m;
}

Bytes ResumoConexao(uint8_t meio, uint16_t canal) {
  Bytes m = Cabecalho(kResumoConexao, 0, 0, meio);
  // The medium lands both at 10 (head) and at 6 (low byte of the zero vehicle). The channel at
  // 11-12 grows the message to 13 bytes.
  m[6] = meio;
  Poe16(m, 11, canal);
  return m;
}

Bytes AlertaEnlace(uint8_t tipo) { return Cabecalho(tipo, 0, 0, 3); }

Bytes BaseInvalida(int32_t base, uint32_t hora, uint16_t canal, const std::array<std::string, 15>& campos) {
  Bytes m = Cabecalho(kBaseInvalida, base, 0, 0);
  // The time at 7-10 overwrites the upper vehicle bytes and the medium byte. Resizing to 15 leaves
  // 13-14 zero. The text then runs from 15 and ends with one zero byte after CR LF.
  Poe32(m, 7, hora);
  Poe16(m, 11, canal);
  m.resize(15, 0);
  std::string texto;
  for (size_t i = 0; i < campos.size(); ++i) {
    if (i > 0) texto += '\t';
    texto += campos[i];
  }
  texto += "\r\n";
  m.insert(m.end(), texto.begin(), texto.end());
  m.push_back(0);
  return m;
}

Bytes MontaConfirmacao(const Confirmacao& c) {
  // Layout after the head: 11-14 address or time, 15-16 carrier, 17 status, 21-34 LES time, 39-42
  // message id, 43-44 port. Bytes 18-20 and 35-38 stay zero. The resize to 45 must come before
  // byte 17 and the later fields are written.
  Bytes m = Cabecalho(c.tipo, c.id_cc, c.veiculo, c.meio);
  Poe32(m, 11, c.endereco_ou_hora);
  Poe16(m, 15, c.operadora);
  m.resize(45, 0);
  m[17] = c.status;
  PoeTexto(m, 21, c.data_hora_les, 14);
  Poe32(m, 39, c.message_id);
  Poe16(m, 43, c.porta);
  return m;
}

Bytes ConfirmacaoDescarte(int32_t id_cc, int32_t veiculo, uint8_t meio, uint8_t status) {
  Bytes m = Cabecalho(kConfirmacaoDescarte, id_cc, veiculo, meio);
  // Nineteen bytes: 11-16 stay zero and only the status at 17 is set.
  m.resize(19, 0);
  m[17] = status;
  return m;
}

Bytes ProgressoChamada(int32_t id_cc, int32_t veiculo, uint8_t meio) {
  Bytes m = Cabecalho(kProgressoChamada, id_cc, veiculo, meio);
  m.resize(19, 0);
  return m;
}

// ---- Kind 0x72 -------------------------------------------------------------------------

namespace {

// Head, address or time, carrier and the trailing values of a tele-event record, with
// `tamanho` as the size of what lies at 19.
Bytes RegistroTeleEvento(const TeleEvento& e, uint8_t meio, uint16_t tamanho) {
  // The size at 17-18 is the caller's, not the record's. Resizing to kTamanhoTeleEvento before
  // writing 569 and 571 makes every record 573 bytes, whatever the binary's length.
  Bytes m = Cabecalho(kTeleEvento, e.mensagem, e.veiculo, meio);
  Poe32(m, 11, e.endereco_ou_hora);
  Poe16(m, 15, e.operadora);
  Poe16(m, 17, tamanho);
  m.resize(kTamanhoTeleEvento, 0);
  Poe16(m, kOffsetExtra, e.extra);
  Poe16(m, kOffsetModelo, e.modelo);
  return m;
}

}  // namespace

Bytes MontaTeleEvento(const TeleEvento& e, const Bytes& binario) {
  // Binaries over 550 bytes are cut, and the size field reports the cut length; bytes after the
  // binary stay zero.
  const size_t n = std::min(binario.size(), kMaximoBinario);
  Bytes m = RegistroTeleEvento(e, e.meio, static_cast<uint16_t>(n));
  std::copy_n(binario.begin(), n, m.begin() + kOffsetBinario);
  return m;
}

// ---- Second-generation unit binaries -----------------------------------------------------

size_t TamanhoParteFixa2(int versao) { return versao == 1 ? 26 : versao == 4 ? 23 : 28; }

// Byte 0 packs version over nibble: version 3 with nibble 5 gives 0x35. The version-4 layout is 23
// bytes: 24-bit lat at 8-10, lon at 11-13, v118 at 14-17, the low byte of S at 18 and T at 19-22.
Bytes ParteFixa2::Monta() const {
  Bytes b(TamanhoParteFixa2(versao), 0);
  b[0] = static_cast<uint8_t>((versao & 0x0F) << 4 | (nibble & 0x0F));
  b[1] = codigo;
  Poe32(b, 2, static_cast<uint32_t>(hora));
  b[6] = b6;
  b[7] = veloc;
  if (versao == 4) {
    for (size_t i = 0; i < 3; ++i) {
      b[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(lat) >> (8 * i));
      b[11 + i] = static_cast<uint8_t>(static_cast<uint32_t>(lon) >> (8 * i));
    }
    Poe32(b, 14, static_cast<uint32_t>(v118));
    b[18] = static_cast<uint8_t>(s);
    Poe32(b, 19, t);
    return b;
  }
  // Other versions: lat 8-11, lon 12-15, v118 16-19, S 20-23 and T from 24.
  Poe32(b, 8, static_cast<uint32_t>(lat));
  Poe32(b, 12, static_cast<uint32_t>(lon));
  Poe32(b, 16, static_cast<uint32_t>(v118));
  Poe32(b, 20, s);
  // Version 1 ends at 26: the word T is cut to its first two bytes.
  for (size_t i = 0; i < 4 && 24 + i < b.size(); ++i) b[24 + i] = static_cast<uint8_t>(t >> (8 * i));
  return b;
}

// Seven bytes: kind, value at 1-2, v91 at 3-6.
Bytes Payload26(uint8_t tipo, uint16_t valor, int32_t v91) {
  Bytes p = {tipo};
  Poe16(p, 1, valor);
  Poe32(p, 3, static_cast<uint32_t>(v91));
  return p;
}

// Eight bytes: kind, value at 1-2, v119 at 3, v167 at 4-7.
Bytes Payload27(uint8_t tipo, uint16_t valor, uint8_t v119, uint32_t v167) {
  Bytes p = {tipo};
  Poe16(p, 1, valor);
  p.push_back(v119);
  Poe32(p, 4, v167);
  return p;
}

Bytes Payload28(uint8_t tipo, const Bytes& complemento) {
  // The count byte at 1 matches the bytes copied after it, at most 39.
  const size_t n = std::min<size_t>(complemento.size(), 39);
  Bytes p = {tipo, static_cast<uint8_t>(n)};
  p.insert(p.end(), complemento.begin(), complemento.begin() + static_cast<std::ptrdiff_t>(n));
  return p;
}

Bytes PayloadByte(uint8_t v) { return Bytes{v}; }

Bytes EmpacotaSeisBits(std::string_view texto) {
  // Rounds up to whole bytes: five characters are 30 bits, so 4 bytes, with the last two bits
  // zero. Characters without a six-bit code are written as the end code.
  Bytes out((6 * texto.size() + 7) / 8, 0);
  codec::BitWriter w(out.data(), out.size());
  for (char c : texto) {
    const int code = codec::CodigoSeisBits(static_cast<unsigned char>(c));
    w.Write(static_cast<uint32_t>(code < 0 ? codec::kSeisBitsFim : code), 6);
  }
  return out;
}

Bytes PayloadTextoEmpacotado(std::string_view texto) {
  // Cut before counting so the one-byte count at 0 matches the packed characters (at most 255).
  texto = texto.substr(0, 255);
  Bytes p = {static_cast<uint8_t>(texto.size())};
  const Bytes empacotado = EmpacotaSeisBits(texto);
  p.insert(p.end(), empacotado.begin(), empacotado.end());
  return p;
}

Bytes PayloadOperacaoRemota(uint8_t dado, int32_t ident) {
  Bytes p = {dado};
  Poe32(p, 1, static_cast<uint32_t>(ident));
  return p;
}

Bytes PayloadMensagemFormatada(uint32_t hash, std::string_view texto) {
  texto = texto.substr(0, 255);
  Bytes p;
  // Hash at 0-3, count at 4, packed text from 5.
  Poe32(p, 0, hash);
  p.push_back(static_cast<uint8_t>(texto.size()));
  const Bytes empacotado = EmpacotaSeisBits(texto);
  p.insert(p.end(), empacotado.begin(), empacotado.end());
  return p;
}

Bytes Payload2F(uint16_t v207, std::string_view texto) {
  Bytes p;
  // v207 at 0-1, length at 2-3, the raw unpacked text from 4.
  Poe16(p, 0, v207);
  Poe16(p, 2, static_cast<uint16_t>(texto.size()));
  p.insert(p.end(), texto.begin(), texto.end());
  return p;
}

Bytes Payload32(int32_t v110) {
  Bytes p;
  Poe32(p, 0, static_cast<uint32_t>(v110));
  return p;
}

Bytes Payload34(int32_t hora, const std::array<uint16_t, 13>& valores) {
  Bytes p;
  Poe32(p, 0, static_cast<uint32_t>(hora));
  // 4 bytes of time then 13 words: 30 bytes.
  for (size_t i = 0; i < valores.size(); ++i) Poe16(p, 4 + 2 * i, valores[i]);
  return p;
}

Bytes PayloadTelemetria(uint8_t canal, std::string_view texto, size_t tamanho_fixa) {
  // The length counts the whole text read from the payload start, its channel and
  // length bytes included.
  texto = texto.substr(0, 197);
  // The cut to 197 keeps t, the text length plus three, within one byte. With "ABC": p = 'A',
  // channel, 6, 'B', 'C', ' '. With a 28-byte fixed part, 28 + 6 < 36, so p is padded to 8 and the
  // binary is 36 = t + 30 bytes. An empty text puts a space first and t = 3.
  const size_t t = texto.size() + 3;
  Bytes p = {texto.empty() ? static_cast<uint8_t>(' ') : static_cast<uint8_t>(texto[0]), canal,
             static_cast<uint8_t>(t)};
  if (!texto.empty()) p.insert(p.end(), texto.begin() + 1, texto.end());
  p.push_back(' ');
  // The unit sends at least 30 bytes more than the text.
  if (tamanho_fixa + p.size() < t + 30) p.resize(t + 30 - tamanho_fixa, 0);
  return p;
}

Bytes PayloadPersonalizado(uint8_t tipo, uint8_t v240, const Bytes& dados) {
  const size_t n = std::min<size_t>(dados.size(), 10);
  // Kind, count, v240, then at most 10 data bytes.
  Bytes p = {tipo, static_cast<uint8_t>(n), v240};
  p.insert(p.end(), dados.begin(), dados.begin() + static_cast<std::ptrdiff_t>(n));
  return p;
}

Bytes PayloadMacro(uint8_t flag, uint32_t hash, std::string_view texto) {
  // Flag and a zero byte, the length at 2-3. Flags 0 and 1 put the hash at 4-7 and the text from
  // 8; any other flag puts the text from 4.
  Bytes p = {flag, 0};
  Poe16(p, 2, static_cast<uint16_t>(texto.size()));
  if (flag == 0 || flag == 1) Poe32(p, 4, hash);
  p.insert(p.end(), texto.begin(), texto.end());
  return p;
}

Bytes PayloadSegmentado(uint8_t flag, std::string_view dados) {
  Bytes p = {flag, 0};
  Poe16(p, 2, static_cast<uint16_t>(dados.size()));
  p.insert(p.end(), dados.begin(), dados.end());
  return p;
}

// ---- First-generation unit binaries ---------------------------------------------------

namespace {

// Keeps the low bits of the two's complement: -1 in 17 bits is 0x1FFFF.
uint32_t Campo(int32_t v, int bits) { return static_cast<uint32_t>(v) & ((1u << bits) - 1u); }

// The 20-bit week time: minutes since Sunday 00:00 above six bits of seconds.
uint32_t HoraSemana(uint32_t segundos) { return ((segundos / 60) << 6 | (segundos % 60)) & 0xFFFFF; }

// Header H: generation, code, 45, lat, lon, 48, 35, d, time.
void EscreveH(codec::BitWriter& w, const Evento1& e) {
  w.Write(1, 1);
  w.Write(e.codigo & 0x3F, 6);
  w.Write(e.b45 & 1, 1);
  w.Write(Campo(e.lat, 17), 17);
  w.Write(Campo(e.lon, 17), 17);
  w.Write(e.b48 & 3, 2);
  w.Write(e.b35 & 0x0F, 4);
  w.Write(e.d & 3, 2);
  // 3725 seconds are 62 minutes 5 seconds: (62 << 6) | 5 = 3973. The header comes to 70 bits.
  w.Write(HoraSemana(e.segundos_semana), 20);
}

void EscreveFino(codec::BitWriter& w, const Evento1& e) {
  w.Write(e.lf & 0x0F, 4);
  w.Write(e.nf & 0x0F, 4);
}

void EscreveIgnicao(codec::BitWriter& w, const Evento1& e) {
  w.Write(e.ig & 1, 1);
  w.Write(e.iv & 0x0F, 4);
}

// The blocks of the d rule: with d = 1 the unit sends both the fine and the ignition
// block, which makes the binary longer than 12 bytes as the decoder expects of both.
void EscreveRegraD(codec::BitWriter& w, const Evento1& e, int salto_fino, int salto_ignicao) {
  // Only d equal to 1 writes the blocks; d = 3 writes neither here.
  if ((e.d & 3) != 1) return;
  w.Write(0, salto_fino);
  EscreveFino(w, e);
  w.Write(0, salto_ignicao);
  EscreveIgnicao(w, e);
}

}  // namespace

Bytes MontaEvento1(const Evento1& e) {
  // Writes into a zeroed 64-byte buffer and trims it to the bytes used, but never below 6.
  Bytes b(64, 0);
  codec::BitWriter w(b.data(), b.size());
  const uint8_t codigo = e.codigo & 0x3F;
  switch (codigo) {
    case 0x26:
    case 0x27:
      EscreveH(w, e);
      w.Write(e.v53 & 7, 3);
      if (codigo == 0x26) {
        w.Write(e.v54 & 0x0F, 4);
      } else {
        w.Write(e.v55 & 0x0F, 4);
        w.Write((e.v55 >> 4) & 1, 1);
      }
      EscreveRegraD(w, e, 4, 6);
      break;
    case 0x28: {
      EscreveH(w, e);
      w.Write(e.v53 & 7, 3);
      w.Write(e.v56 & 0x3F, 6);
      // The 3-bit count allows at most 7 pairs; an odd last byte of the complement is dropped.
      const size_t pares = std::min<size_t>(e.complemento.size() / 2, 7);
      w.Write(static_cast<uint32_t>(pares), 3);
      EscreveFino(w, e);
      w.Write(0, 6);
      for (size_t i = 0; i < 2 * pares; ++i) w.Write(e.complemento[i], 8);
      if (e.d & 2) {
        // The decoder reads the ignition block when the binary goes on beyond the byte
        // after the complement: the unit sends one more byte.
        const size_t at = w.byte();
        EscreveIgnicao(w, e);
        w.Seek(at + 2);
      }
      break;
    }
    case 0x29:
      EscreveH(w, e);
      w.Write(e.v51 & 0x1F, 5);
      w.Write(e.v52 & 7, 3);
      // The fine block follows four zero bits, only when bit 0 of d is set.
      if (e.d & 1) {
        w.Write(0, 4);
        EscreveFino(w, e);
      }
      break;
    case 0x2A:
      EscreveH(w, e);
      w.Write(e.v92 & 0x0F, 4);
      w.Write(e.v60, 8);
      break;
    case 0x2B: {
      const std::string_view texto = std::string_view(e.texto).substr(0, 40);
      // The count is at least 1, so an empty text still sends one end code: the index past the
      // text yields -1.
      const size_t n = std::max<size_t>(texto.size(), 1);
      EscreveH(w, e);
      w.Write(e.v53 & 7, 3);
      w.Write(static_cast<uint32_t>(n), 9);
      if (e.d & 1) EscreveFino(w, e);
      // The text starts at bit 5 of the byte the fields end in.
      const size_t inicio = w.byte();
      w.Seek(inicio, 2);
      for (size_t i = 0; i < n; ++i) {
        const int code = i < texto.size() ? codec::CodigoSeisBits(static_cast<unsigned char>(texto[i])) : -1;
        w.Write(static_cast<uint32_t>(code < 0 ? codec::kSeisBitsFim : code), 6);
      }
      // The decoder reads the ignition block n bytes after the text's first byte when d
      // asks for it or when the binary is long enough to hold it: the unit then sends it.
      const long ne = static_cast<long>(n);
      // e8 and s redo the decoder's offsets. For n = 1: e8 = 1, (2 - 2) % 8 = 0 so s = 1, and the
      // block is written when more than 3 bytes are used. For n = 3: e8 = 2, s = 3, and the
      // threshold is 6.
      const long e8 = (6 * ne + 2) / 8;
      const long s = e8 + ((2 - 2 * ne) % 8 != 0 ? 1 : 0);
      if ((e.d & 2) || e8 + 1 + s < static_cast<long>(w.BytesUsed())) {
        // The ignition block starts at bit 0 of the byte n bytes after the text's first byte.
        w.Seek(inicio + n, 0);
        EscreveIgnicao(w, e);
      }
      break;
    }
    case 0x2D:
      EscreveH(w, e);
      w.Write(e.v109, 8);
      w.Write(static_cast<uint32_t>(e.ident), 32);
      break;
    // A shortened header without the 48, 35, d and time fields: 42 bits, so 6 bytes, the minimum
    // size.
    case 0x32:
      w.Write(1, 1);
      w.Write(codigo, 6);
      w.Write(e.b45 & 1, 1);
      w.Write(Campo(e.lat, 17), 17);
      w.Write(Campo(e.lon, 17), 17);
      break;
    case 0x2F:
    case 0x30:
    case 0x31:
    case 0x33:
      EscreveH(w, e);
      break;
    default:
      // Reached by 0x00-0x07 and 0x10-0x17, and by 0x2C and 0x2E, the only codes 0x28-0x2F not
      // handled above. Any other code returns an empty binary.
      if ((codigo >> 3) == 0 || (codigo >> 3) == 2) {
        // Header P holds the same bits as H, the code split in two: its low three bits
        // are token 53.
        EscreveH(w, e);
        w.Write(e.v51 & 0x1F, 5);
        w.Write(e.v52 & 7, 3);
        EscreveRegraD(w, e, 4, 6);
      } else if ((codigo >> 3) == 5) {
        EscreveH(w, e);
        w.Write(e.v53 & 7, 3);
        w.Write(e.v41, 8);
        if (e.d & 1) {
          w.Write(0, 1);
          EscreveFino(w, e);
        }
        if (e.d & 2) {
          w.Write(0, 6);
          EscreveIgnicao(w, e);
        }
      } else {
        return {};
      }
      break;
  }
  b.resize(std::max<size_t>(w.BytesUsed(), 6));
  return b;
}

// ---- Hybrid satellite reports ------------------------------------------------------------

Bytes MontaHibrido(const TeleEvento& e, const RelatorioHibrido& r) {
  // The medium is always 3 and the size field 359, though the record is still the full 573 bytes.
  Bytes m = RegistroTeleEvento(e, 3, static_cast<uint16_t>(kTamanhoHibrido));
  PoeTexto(m, 19, r.transceiver, 20);
  char les[48];
  // Each part is reduced to its digit width: year 12024 writes 2024. Fourteen digits fill 39-52,
  // and the rest of the 18-byte field stays zero.
  std::snprintf(les, sizeof les, "%04d%02d%02d%02d%02d%02d", r.ano % 10000, r.mes % 100, r.dia % 100,
                r.hora % 100, r.minuto % 100, r.segundo % 100);
  PoeTexto(m, 39, les, 18);
  // Nine characters in a 10-byte field always leave a zero byte at 66.
  PoeTexto(m, 57, r.message_id.substr(0, 9), 10);
  m[67] = r.duplicado;
  m[68] = r.controle;
  Poe16(m, 69, static_cast<uint16_t>(r.ano));
  m[71] = static_cast<uint8_t>(r.mes);
  m[72] = static_cast<uint8_t>(r.dia);
  m[73] = static_cast<uint8_t>(r.hora);
  m[74] = static_cast<uint8_t>(r.minuto);
  m[75] = static_cast<uint8_t>(r.segundo);
  // Class 1, auxiliary 2 and sub-kind 3 give 0x40 | 0x10 | 0x03 = 0x53.
  m[76] = static_cast<uint8_t>((r.classe & 3) << 6 | (r.auxiliar & 7) << 3 | (r.subtipo & 7));
  // Least significant bit first from 77: latitude (21), longitude (22), G, H, then the
  // unit's time of day in bits 5-15 of the word at 82.
  const uint64_t campos = (static_cast<uint64_t>(static_cast<uint32_t>(r.lat)) & 0x1FFFFF) |
                          (static_cast<uint64_t>(static_cast<uint32_t>(r.lon)) & 0x3FFFFF) << 21 |
                          static_cast<uint64_t>(r.g ? 1 : 0) << 43 | static_cast<uint64_t>(r.h ? 1 : 0) << 44 |
                          static_cast<uint64_t>(r.tempo_unidade & 0x7FF) << 45;
  // 21 + 22 + 1 + 1 + 11 = 56 bits fill 77-83 exactly. The time's bits 45-55 are bits 5-15 of the
  // word at 82. Byte 85 stays zero.
  for (size_t i = 0; i < 7; ++i) m[77 + i] = static_cast<uint8_t>(campos >> (8 * i));
  m[84] = r.evento;
  m[86] = r.b86;
  m[87] = r.b87;
  // Caps the data at 19 + 359 - 88 = 290 bytes, so it ends at 378, the declared end of the report.
  const size_t n = std::min(r.dados.size(), kOffsetBinario + kTamanhoHibrido - 88);
  std::copy_n(r.dados.begin(), n, m.begin() + 88);
  return m;
}

}  // namespace controlador
