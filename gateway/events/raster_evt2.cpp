/*
 * Turns second-generation tele-events into event posts. Bin2Post checks that the fixed part for
 * the version (high nibble of byte 0) is present, keeps the call, binary and cursor in members,
 * and sets tokens from the call and its medium. Unless the event came by satellite it validates
 * it, then dispatches on the command byte at offset 1. Each payload decoder starts with
 * SemPayload, which sets the common tokens and reads the fixed part through LeParteFixa, leaving
 * pos_ at the payload; it then checks lengths with Precisa before reading and returns a Resultado
 * with state, counted size, message code and sub-code. Segmented texts go through JuntaPartes,
 * which keeps a first part in the store and joins it to the second on a later call.
 */
#include "gateway/events/raster_evt2.h"

#include <cstdio>
#include <string_view>

#include "common/log.h"
#include "gateway/events/codec_primitives.h"
#include "gateway/events/controller_message.h"

namespace {

// Token, first bit and width of the input flags the versions from 3 on carry in the word
// at offset 24 (version 4: in its flag word at offset 19, at the same bit positions).
struct CampoEntrada {
  int token;
  int bit;
  int largura;
};
// Each entry takes `largura` bits starting at `bit`: {136, 30, 2} posts bits 30-31 as 0 to 3, and
// {150, 8, 2} posts bits 8-9.
constexpr CampoEntrada kEntradas[] = {
    {132, 15, 1}, {133, 14, 1}, {134, 13, 1}, {135, 25, 1}, {148, 11, 1}, {149, 10, 1},
    {150, 8, 2},  {141, 23, 1}, {142, 22, 1}, {143, 21, 1}, {144, 20, 1}, {145, 19, 1},
    {146, 18, 1}, {139, 17, 1}, {147, 16, 1}, {136, 30, 2}, {137, 28, 2}, {138, 26, 2},
    {196, 12, 1},
};

// Version 2 keeps its input flags in bytes 26 to 28: token and bit, per byte.
struct BitEntrada {
  int token;
  int bit;
};
// Bit 7 of byte 26 and bits 0-2 of byte 28 are not posted.
constexpr BitEntrada kEntradasB26[] = {{138, 0}, {137, 1}, {136, 2}, {135, 3}, {134, 4}, {133, 5}, {132, 6}};
constexpr BitEntrada kEntradasB27[] = {{146, 0}, {145, 1}, {144, 2}, {143, 3},
                                       {142, 4}, {141, 5}, {140, 6}, {139, 7}};
constexpr BitEntrada kEntradasB28[] = {{151, 3}, {150, 4}, {149, 5}, {148, 6}, {147, 7}};

// width must stay below 32 for the mask; callers use 1, 2 and 5. Example: Bits(0xC0000000, 30, 2)
// is 3.
uint32_t Bits(uint32_t word, int bit, int width) { return (word >> bit) & ((1u << width) - 1u); }

// Sign-extends from bit 23: bytes FF FF FF give -1, and bytes 00 00 80 give -8388608.
int32_t Com24Bits(const uint8_t* p) {
  uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
  if (v & 0x800000u) v |= 0xFF000000u;
  return static_cast<int32_t>(v);
}

std::string Formato(const char* format, unsigned long value) {
  char buf[32];
  // The formats used in this file give at most eight characters, so n stays inside the buffer.
  int n = std::snprintf(buf, sizeof buf, format, value);
  return std::string(buf, static_cast<size_t>(n));
}

// Bytes as two upper-case hexadecimal digits each, in order or last byte first.
std::string HexBytes(const uint8_t* p, size_t n, bool do_ultimo) {
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    // With do_ultimo set, the bytes 12 34 give "3412".
    uint8_t b = do_ultimo ? p[n - 1 - i] : p[i];
    out += Formato("%02lX", b);
  }
  return out;
}

// Bytes a packed text of n six-bit characters occupies.
size_t BytesEmpacotados(size_t n) { return (6 * n + 7) / 8; }

// The three replacements of segmented texts: "^" keeps its place as 0xB6, a carriage
// return shows as "^", and "#" (which a post cannot carry) becomes 0x01.
void TrocaCaracteres(std::string& texto) {
  // Each character is tested once, so a carriage return turned into '^' is not changed again into
  // 0xB6.
  for (char& c : texto) {
    if (c == '^') {
      c = static_cast<char>(0xB6);
    } else if (c == '\r') {
      c = '^';
    } else if (c == '#') {
      c = static_cast<char>(0x01);
    }
  }
}

// Macro texts compress runs of "_": 0xB2 and 0xB3 stand for two and three, 0xB4, 0xB5
// and 0xB6 are followed by one, two or three digits giving the count. A marker without
// its digits stays as it is.
std::string ExpandeSequencias(const std::string& texto) {
  std::string out;
  out.reserve(texto.size());
  for (size_t i = 0; i < texto.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(texto[i]);
    if (c == 0xB2 || c == 0xB3) {
      out.append(c == 0xB2 ? 2 : 3, '_');
      continue;
    }
    if (c >= 0xB4 && c <= 0xB6) {
      // Markers 0xB4 to 0xB6 take one to three digits: 0xB5 followed by "12" gives twelve
      // underscores.
      const size_t digitos = static_cast<size_t>(c - 0xB3);
      size_t n = 0;
      // Every digit must lie inside the text; a marker too near the end is copied unchanged.
      bool ok = i + digitos < texto.size();
      for (size_t k = 1; ok && k <= digitos; ++k) {
        char d = texto[i + k];
        ok = d >= '0' && d <= '9';
        n = n * 10 + static_cast<size_t>(d - '0');
      }
      if (ok) {
        out.append(n, '_');
        i += digitos;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

// store may be null: the pending-operation lookup then yields 0, and a first segment cannot be
// kept.
CRasterEvt2::CRasterEvt2(IDecoderStore* store, std::string workdir)
    : store_(store), config_(LeConfigDecodificador(workdir)), tokens_(workdir) {
  post_.reserve(2048);
}

CRasterEvt2::~CRasterEvt2() = default;

const char* CRasterEvt2::Bin2Post(const ChamadaTeleEvento& chamada, const uint8_t* bin, size_t size,
                                  long* codigo_evento, long* operacao_remota) {
  Log().Grava(3, "[CRasterEvt2][Bin2Post] INICIO");
  // Outputs are zeroed first, so every nullptr return leaves the event code and the remote
  // operation at 0.
  post_.clear();
  *codigo_evento = 0;
  *operacao_remota = 0;
  if (size == 0) {
    Log().Grava(3, "[CRasterEvt2][Bin2Post] TamBin==0 FIM");
    return nullptr;
  }
  // The fixed part of the version in the high nibble must be present before any decoder reads it.
  const size_t minimo = TamanhoParteFixa(bin[0] >> 4);
  if (size < minimo) {
    Log().Grava(1, "[CRasterEvt2][Bin2Post] Evento invalido tamanho=%zu, parte fixa=%zu, idveic=%ld.", size, minimo,
                static_cast<long>(chamada.veiculo));
    return nullptr;
  }
  // chamada_ points at the caller's object and is used only while this call runs.
  chamada_ = &chamada;
  bin_ = bin;
  size_ = size;
  // pos_ stays 0 until LeParteFixa moves it past the fixed part.
  pos_ = 0;
  operacao_remota_ = 0;

  const uint8_t comando = bin[1];
  Log().Grava(5, "[CRasterEvt2][Bin2Post] Comando = %0X", comando);

  tokens_.Limpa();
  DefineTokenVeiculo(tokens_, chamada.veiculo);
  PoeInt(tokens_, 164, chamada.meio);
  PoeInt(tokens_, 131, chamada.mensagem);
  // This is a placeholder: LeParteFixa replaces it with the two-digit version when a decoder runs.
  tokens_.SetToken(154, "0");
  PoeInt(tokens_, 214, chamada.resultado_ajuste);
  tokens_.SetToken(215, chamada.transceiver);
  tokens_.SetToken(222, chamada.message_id);
  PoeInt(tokens_, 226, chamada.duplicado);
  Log().Grava(5, "[RasterEvt2] [Bin2Post] IDTransceiver: %s \n", chamada.transceiver.c_str());
  Log().Grava(5, "[RasterEvt2] [Bin2Post] MessageID=%s DataHoraLES=%s EventoDuplicado=%d\n",
              chamada.message_id.c_str(), chamada.data_hora_les.c_str(), chamada.duplicado);

  if (!chamada.data_hora_les.empty()) {
    // yyyymmddhhmmss -> dd/mm/yyyy hh:mm:ss
    std::string_view d = chamada.data_hora_les;
    // Pieces past the end of the text come out empty, so an eight-character text yields the date
    // followed by " ::".
    auto parte = [&d](size_t pos, size_t n) { return pos < d.size() ? d.substr(pos, n) : std::string_view(); };
    std::string les;
    les.append(parte(6, 2)).append("/").append(parte(4, 2)).append("/").append(parte(0, 4));
    les.append(" ").append(parte(8, 2)).append(":").append(parte(10, 2)).append(":").append(parte(12, 2));
    Log().Grava(5, "[CLeControlador][GeraConfTeleComando] DataHoraLES=[%s]", les.c_str());
    tokens_.SetToken(223, les);
  }
  PoeInt(tokens_, 225, chamada.intervalo);

  long sobrecarga = 0;  // bytes the medium adds to the unit binary
  switch (chamada.meio) {
    case kMeioDiscado:
      // For a dialed call the field holds a time, taken as signed 32 bits.
      tokens_.SetToken(121, TextoDataUtc(static_cast<int32_t>(chamada.endereco_ou_hora)));
      PoeInt(tokens_, 122, chamada.operadora);
      break;
    case kMeioTcpIp: {
      const uint32_t ip = chamada.endereco_ou_hora;
      char texto[20];
      // The lowest byte of the address is printed first.
      int n = std::snprintf(texto, sizeof texto, "%u.%u.%u.%u", ip & 0xFFu, (ip >> 8) & 0xFFu, (ip >> 16) & 0xFFu,
                            ip >> 24);
      tokens_.SetToken(176, std::string_view(texto, static_cast<size_t>(n)));
      PoeInt(tokens_, 177, chamada.extra);
      PoeInt(tokens_, 230, chamada.modelo);
      PoeInt(tokens_, 227, chamada.operadora);
      const int nibble = bin[0] & 0x0F;
      // The overhead follows the low nibble of byte 0: 1 gives 46, 4 gives 34 and any other value
      // gives 48.
      sobrecarga = nibble == 1 ? 46 : nibble == 4 ? 34 : 48;
      break;
    }
    case kMeioSatelite:
      PoeInt(tokens_, 227, chamada.operadora);
      sobrecarga = 10;
      break;
    default:  // SMS and unknown media carry none of these
      break;
  }

  // Satellite events skip the version, size, longitude and time checks.
  if (chamada.meio != kMeioSatelite && !VerificaEvento(bin, size, chamada.veiculo)) {
    Log().Grava(1, "Veiculo=%ld", static_cast<long>(chamada.veiculo));
    return nullptr;
  }

  const Resultado r = Despacha(comando);
  if (r.estado == Estado::Erro) {
    // A refusal with code 0, as from an unknown command, adds no vehicle line.
    if (r.codigo != 0) Log().Grava(1, "Veiculo=%ld", static_cast<long>(chamada.veiculo));
    return nullptr;
  }
  // A first segment was stored, so nothing is posted until its second part arrives.
  if (r.estado == Estado::Guardado) return nullptr;

  int descricao = 0;
  if (chamada.veiculo_conhecido == 0) descricao = 1;
  // A terminal that was not found overrides an unknown vehicle: descriptor 2 rather than 1.
  if (chamada.terminal_nao_encontrado == 1) descricao = 2;
  Log().Grava(5, "[CRasterEvt2][Bin2Post] Vai chamar FormataComandoPost");
  // This is the counted payload plus the medium's overhead: Evento26 over TCP/IP with nibble 1
  // posts 7 + 46 = 53.
  PoeInt(tokens_, 252, r.tamanho + sobrecarga);
  tokens_.FormataComandoPost(r.codigo, post_, descricao);
  *codigo_evento = r.codigo * 1000 + r.subcodigo;
  *operacao_remota = operacao_remota_;
  Log().Grava(5, "[CRasterEvt2][Bin2Post] TleEvt=[%ld],Post=[%s] cTermeDes=%d", *codigo_evento, post_.c_str(),
              descricao);
  Log().Grava(3, "[CRasterEvt2][Bin2Post] FIM");
  return post_.c_str();
}

bool CRasterEvt2::VerificaEvento(const uint8_t* bin, size_t size, int32_t veiculo) {
  Log().Grava(3, "[CRasterEvt2][VerificaEvento] INICIO");
  const long idveic = veiculo;
  // Only versions 1, 3 and 4 pass, so version 2 reaches LeParteFixa only by satellite, where this
  // check is not made.
  const long versao = size > 0 ? bin[0] >> 4 : -1;
  if (versao != 1 && versao != 3 && versao != 4) {
    Log().Grava(1, "[CLeControlador][GeraTeleEvento] Evento invalido versao=%ld., idveic=%ld.", versao, idveic);
    return false;
  }
  if (size < 16) {
    Log().Grava(1, "[CLeControlador][GeraTeleEvento] Evento invalido tamanho=%zu, idveic=%ld.", size, idveic);
    return false;
  }
  // In versions 1 and 3 the longitude is the 32-bit value at offset 12 and must not be positive.
  if (versao == 1 || versao == 3) {
    const long longitude = LeS32(bin + 12);
    if (longitude > 0) {
      Log().Grava(1, "[CLeControlador][GeraTeleEvento] Evento invalido longitude=%ld., idveic=%ld.", longitude,
                  idveic);
      return false;
    }
  }
  // The time is read as signed, so a value with bit 31 set is refused.
  const long data = LeS32(bin + 2);
  if (data < 0) {
    Log().Grava(1, "[CLeControlador][GeraTeleEvento] Evento invalido data=%ld., idveic=%ld.", data, idveic);
    return false;
  }
  Log().Grava(3, "[CRasterEvt2][VerificaEvento] FIM");
  return true;
}

// Codes 0x00 and 0x29 post 145 with sub-code 0, while 0x35 is refused with a log line.
CRasterEvt2::Resultado CRasterEvt2::Despacha(uint8_t comando) {
  switch (comando) {
    case 0x00:
    case 0x29: return SemPayload(145);
    case 0x10: return SemPayload(146);
    case 0x11: return SemPayload(159);
    case 0x26: return Evento26();
    case 0x27: return Evento27();
    case 0x28: return Evento28();
    case 0x2A: return Evento2A();
    case 0x2B: return MensagemLivre();
    case 0x2C: return Evento2C();
    case 0x2D: return ConfOperRemota();
    case 0x2E: return MensagemFormatada();
    case 0x2F: return Evento2F();
    // Events without a payload of their own: posted as a position, the unit's code as
    // the sub-code.
    case 0x30:
    case 0x31:
    case 0x33: return SemPayload(145, comando);
    case 0x32: return Evento32();
    case 0x34: return Evento34();
    case 0x35:
      Log().Grava(1, "Evento Invalido. Recebimento de foto - Veiculo=%ld", static_cast<long>(chamada_->veiculo));
      return {};
    case 0x36: return Telemetria();
    case 0x37: return EventoPersonalizado();
    case 0x38: return MacroTarvo();
    case 0x39: return MsgLivreTarvo();
    case 0x40: return MsgBinariaTarvo();
    default: return {};  // not an event of this generation: no post, no log line
  }
}

void CRasterEvt2::LeParteFixa() {
  const uint8_t* b = bin_;
  const int versao = b[0] >> 4;
  // The version in two digits, e.g. "04", replaces the "0" that Bin2Post set.
  tokens_.SetToken(154, Formato("%02lu", static_cast<unsigned long>(versao)));
  PoeInt(tokens_, 53, b[0] & 0x0F);
  tokens_.SetToken(49, TextoDataUtc(LeS32(b + 2)));
  // Byte 6 splits into bit 7 for token 45, bits 6-4 for token 48 and bits 3-0 for token 52; 0xA5
  // gives 1, 2 and 5.
  PoeInt(tokens_, 45, b[6] >> 7);
  PoeInt(tokens_, 48, (b[6] >> 4) & 0x07);
  PoeInt(tokens_, 52, b[6] & 0x0F);
  const int veloc = b[7];
  PoeInt(tokens_, 51, veloc);
  Log().Grava(5, "########## LeParteFixa Veloc= %d", veloc);
  PoeInt(tokens_, 117, config_.data_center);

  // Version 4 packs latitude and longitude as 24-bit signed values at 8 and 11, then a 32-bit
  // value at 14, a byte at 18 and the flag word at 19.
  if (versao == 4) {
    PoeInt(tokens_, 46, Com24Bits(b + 8));
    PoeInt(tokens_, 47, Com24Bits(b + 11));
    PoeInt(tokens_, 118, LeS32(b + 14));
    PoeInt(tokens_, 116, b[18]);
    const uint32_t w = LeU32(b + 19);
    const long ignicao = Bits(w, 5, 1);
    PoeInt(tokens_, 35, ignicao);
    PoeInt(tokens_, 166, ignicao);
    PoeInt(tokens_, 208, 255);
    const bool b7 = Bits(w, 7, 1) != 0;
    const bool b6 = Bits(w, 6, 1) != 0;
    // When both flag bits are set, token 165 is 3, and token 53 becomes -1 if the low nibble of
    // byte 0 is 15.
    if (b7 && b6 && (b[0] & 0x0F) == 15) PoeInt(tokens_, 53, -1);
    PoeInt(tokens_, 165, b7 && b6 ? 3 : b7 ? 1 : b6 ? 2 : 0);
    PoeInt(tokens_, 140, Bits(w, 3, 2));
    PoeInt(tokens_, 180, Bits(w, 2, 1));
    for (const CampoEntrada& c : kEntradas) PoeInt(tokens_, c.token, Bits(w, c.bit, c.largura));
    pos_ = TamanhoParteFixa(versao);
    return;
  }

  // Versions 1 to 3 carry 32-bit latitude, longitude and value at 8, 12 and 16, then the word s at
  // 20.
  PoeInt(tokens_, 46, LeS32(b + 8));
  PoeInt(tokens_, 47, LeS32(b + 12));
  PoeInt(tokens_, 118, LeS32(b + 16));
  const uint32_t s = LeU32(b + 20);
  const bool nova = versao >= 3;
  // From version 3 the top bits 31, 30 and 29 of s are flags, so only its low 24 bits are the
  // value; older versions post all 32 bits signed.
  if (nova) {
    PoeInt(tokens_, 116, s & 0xFFFFFF);
  } else {
    PoeInt(tokens_, 116, static_cast<int32_t>(s));
  }
  const uint8_t b24 = Byte(24), b25 = Byte(25), b26 = Byte(26), b27 = Byte(27), b28 = Byte(28);
  const uint32_t t = static_cast<uint32_t>(b24) | static_cast<uint32_t>(b25) << 8 | static_cast<uint32_t>(b26) << 16 |
                     static_cast<uint32_t>(b27) << 24;

  // From version 3 this is bits 0-4 of byte 23, i.e. bits 24-28 of s; before that it is the high
  // nibble of byte 24 with its sign, so 0xE0 gives -2.
  PoeInt(tokens_, 35, nova ? (b[23] & 0x1F) : (static_cast<int8_t>(b24) >> 4));
  const bool ignicao = nova ? Bits(s, 29, 1) != 0 : (b25 & 0x80) != 0;
  // Bits 3-7 of t are the top five bits of byte 24; with ignition off the value posted is 255.
  PoeInt(tokens_, 111, ignicao ? (nova ? static_cast<long>(Bits(t, 3, 5)) : (b24 & 0x0F)) : 255);
  PoeInt(tokens_, 166, ignicao ? 1 : 0);
  const bool f1 = nova ? Bits(s, 31, 1) != 0 : (b25 & 0x40) != 0;
  const bool f2 = nova ? Bits(s, 30, 1) != 0 : (b25 & 0x20) != 0;
  PoeInt(tokens_, 208, 255);
  if (f1 && f2) {
    // When the low 24 bits are all ones, token 35 becomes -1 and token 116 is reset to 0.
    if ((s & 0xFFFFFF) == 0xFFFFFF) {
      PoeInt(tokens_, 35, -1);
      PoeInt(tokens_, 116, 0);
    }
    if ((b[0] & 0x0F) == 15) PoeInt(tokens_, 53, -1);
    PoeInt(tokens_, 165, 3);
  } else {
    // Only when the flags are not both set: token 208 is 0 if bit 0 of byte 27 is set, and 1
    // otherwise.
    PoeInt(tokens_, 208, (b27 & 1) ? 0 : 1);
    PoeInt(tokens_, 165, f1 ? 1 : f2 ? 2 : 0);
  }

  // Version 1 sets none of these input tokens.
  if (nova) {
    PoeInt(tokens_, 140, Bits(t, 1, 2));
    PoeInt(tokens_, 180, Bits(t, 0, 1));
    for (const CampoEntrada& c : kEntradas) PoeInt(tokens_, c.token, Bits(t, c.bit, c.largura));
  } else if (versao == 2) {
    for (const BitEntrada& e : kEntradasB26) PoeInt(tokens_, e.token, Bits(b26, e.bit, 1));
    for (const BitEntrada& e : kEntradasB27) PoeInt(tokens_, e.token, Bits(b27, e.bit, 1));
    for (const BitEntrada& e : kEntradasB28) PoeInt(tokens_, e.token, Bits(b28, e.bit, 1));
  }
  // pos_ now marks the start of the payload, which Precisa counts from.
  pos_ = TamanhoParteFixa(versao);
}

bool CRasterEvt2::Precisa(const char* operacao, size_t n) const {
  // Returns true when the payload holds at least n bytes; on failure the log reports the total
  // needed as pos_ + n.
  if (TamanhoPayload() >= n) return true;
  Log().Grava(1, "[CRasterEvt2][%s] Evento invalido - TamanhoEvento=%zu TamNecessario=%zu", operacao, size_,
              pos_ + n);
  return false;
}

// Each payload decoder sets the common tokens and reads the fixed part first. A
// refusal returns the message code with the state Erro, so that Bin2Post adds the
// vehicle line.

CRasterEvt2::Resultado CRasterEvt2::SemPayload(long codigo, long subcodigo) {
  DefineTokensComuns(tokens_, config_, chamada_->modcom);
  LeParteFixa();
  // A bare event counts no payload bytes.
  return {Estado::Post, 0, codigo, subcodigo};
}

CRasterEvt2::Resultado CRasterEvt2::Evento26() {
  Resultado r = SemPayload(147);
  const uint8_t* p = Payload();
  if (!Precisa("Evento26", 3)) return {Estado::Erro, 0, r.codigo};
  PoeInt(tokens_, 54, p[0]);
  PoeInt(tokens_, 114, LeU16(p + 1));
  // Only kinds 10 and 138 carry a 32-bit value at 3, yet the counted size is 7 for every kind.
  if (p[0] == 10 || p[0] == 138) {
    if (!Precisa("Evento26", 7)) return {Estado::Erro, 0, r.codigo};
    PoeInt(tokens_, 91, LeS32(p + 3));
  }
  r.tamanho = 7;
  // The kind becomes the sub-code: kind 10 gives event code 147010.
  r.subcodigo = p[0];
  return r;
}

CRasterEvt2::Resultado CRasterEvt2::Evento27() {
  Resultado r = SemPayload(148);
  const uint8_t* p = Payload();
  if (!Precisa("Evento27", 8)) return {Estado::Erro, 0, r.codigo};
  PoeInt(tokens_, 55, p[0]);
  const uint16_t valor = LeU16(p + 1);
  PoeInt(tokens_, 114, valor);
  PoeInt(tokens_, 119, p[3]);
  // Bytes 4-7 reading 11 22 33 44 give "11224433": the last two bytes change places.
  const uint8_t ordem[4] = {p[4], p[5], p[7], p[6]};
  tokens_.SetToken(167, HexBytes(ordem, 4, false));
  r.tamanho = 8;
  // The 16-bit value becomes the sub-code: bytes 02 01 give 258 and event code 148258.
  r.subcodigo = valor;
  return r;
}

CRasterEvt2::Resultado CRasterEvt2::Evento28() {
  Resultado r = SemPayload(149);
  const uint8_t* p = Payload();
  if (!Precisa("Evento28", 2)) return {Estado::Erro, 0, r.codigo};
  const size_t n = p[1];
  PoeInt(tokens_, 56, p[0]);
  PoeInt(tokens_, 57, static_cast<long>(n));
  // The count is capped before the length check, so at most 39 bytes become hex, last byte first.
  if (n >= 40) {
    Log().Grava(1, "TeleEvento Evento: Tamanho do complemento maior que o esperado: %ld ", static_cast<long>(n));
    return {Estado::Erro, 0, r.codigo};
  }
  if (!Precisa("Evento28", 2 + n)) return {Estado::Erro, 0, r.codigo};
  tokens_.SetToken(58, HexBytes(p + 2, n, true));
  r.tamanho = static_cast<long>(n) + 2;
  r.subcodigo = p[0];
  return r;
}

CRasterEvt2::Resultado CRasterEvt2::Evento2A() {
  Resultado r = SemPayload(164);
  if (!Precisa("Evento2A", 1)) return {Estado::Erro, 0, r.codigo};
  PoeInt(tokens_, 213, Payload()[0]);
  r.tamanho = 1;
  return r;
}

CRasterEvt2::Resultado CRasterEvt2::MensagemLivre() {
  Resultado r = SemPayload(151);
  if (!Precisa("MensagemLivre", 1)) return {Estado::Erro, 0, r.codigo};
  const size_t n = Payload()[0];
  if (!Precisa("MensagemLivre", 1 + BytesEmpacotados(n))) return {Estado::Erro, 0, r.codigo};
  // The reader starts after the count byte and is limited to the payload that is left.
  codec::BitReader leitor(Payload() + 1, TamanhoPayload() - 1);
  std::string texto;
  codec::DesempacotaTexto(leitor, n, texto);
  tokens_.SetToken(38, DobraAspas(texto));
  // The unit counts 6n/8 bytes, plus one when n is not a multiple of 4, plus the count.
  r.tamanho = static_cast<long>(6 * n / 8 + (n % 4 != 0 ? 1 : 0) + 1);
  return r;
}

CRasterEvt2::Resultado CRasterEvt2::Evento2C() {
  Resultado r = SemPayload(153);
  if (!Precisa("Evento2C", 1)) return {Estado::Erro, 0, r.codigo};
  PoeInt(tokens_, 41, Payload()[0]);
  r.tamanho = 1;
  return r;
}

CRasterEvt2::Resultado CRasterEvt2::ConfOperRemota() {
  Resultado r = SemPayload(154);
  const uint8_t* p = Payload();
  if (!Precisa("ConfOperRemota", 5)) return {Estado::Erro, 0, r.codigo};
  PoeInt(tokens_, 109, p[0]);
  long ident = LeS32(p + 1);
  if (ident >= -24 && ident <= -19) {
    // An error answer: the operation it belongs to is the one pending for the vehicle.
    Log().Grava(1, "[CMorvanta][CRasterEvt2.ConfOperRemota] Erro. Veiculo=%ld ORemota.Ident=%d",
                static_cast<long>(chamada_->veiculo), static_cast<int>(ident));
    // With no store, or no pending operation above 0, the error code stays as the identifier.
    const long pendente = store_ ? store_->OperacaoRemotaPendente(chamada_->veiculo) : 0;
    if (pendente > 0) ident = pendente;
  }
  PoeInt(tokens_, 101, ident);
  // This value is handed to the caller through *operacao_remota.
  operacao_remota_ = ident;
  r.tamanho = 5;
  return r;
}

CRasterEvt2::Resultado CRasterEvt2::MensagemFormatada() {
  Resultado r = SemPayload(162);
  const uint8_t* p = Payload();
  if (!Precisa("MensagemFormatada", 5)) return {Estado::Erro, 0, r.codigo};
  // %8lX pads with spaces, not zeros: 0x1A gives six spaces and then "1A".
  tokens_.SetToken(203, Formato("%8lX", LeU32(p)));
  const size_t n = p[4];
  Log().Grava(5, "[CRasterEvt2][MensagemFormatada] TamMsg=%ld", static_cast<long>(n));
  if (!Precisa("MensagemFormatada", 5 + BytesEmpacotados(n))) return {Estado::Erro, 0, r.codigo};
  codec::BitReader leitor(p + 5, TamanhoPayload() - 5);
  std::string texto;
  codec::DesempacotaTexto(leitor, n, texto);
  texto = DobraAspas(texto);
  Log().Grava(5, "TamMsbrg=%d,Msg=[%s]", static_cast<int>(n), texto.c_str());
  tokens_.SetToken(38, texto);
  // This counts n plus five bytes, not the packed length.
  r.tamanho = static_cast<long>(n) + 5;
  return r;
}

CRasterEvt2::Resultado CRasterEvt2::Evento2F() {
  Resultado r = SemPayload(163);
  const uint8_t* p = Payload();
  if (!Precisa("Evento2F", 2)) return {Estado::Erro, 0, r.codigo};
  tokens_.SetToken(207, Formato("%4lX", LeU16(p)));
  const size_t resto = TamanhoPayload();
  // resto < 4 is tested first, so resto - 4 cannot wrap in the unsigned comparison.
  const size_t m = resto >= 4 ? LeU16(p + 2) : 0;
  if (resto < 4 || resto - 4 < m) {
    Log().Grava(1, "Evento inválido.");
    return {Estado::Erro, 0, r.codigo};
  }
  // ComoTexto stops at the first zero byte within the m bytes, and the counted size stays 0.
  tokens_.SetToken(38, ComoTexto(p + 4, m));
  r.tamanho = 0;
  return r;
}

CRasterEvt2::Resultado CRasterEvt2::Evento32() {
  Resultado r = SemPayload(158);
  if (!Precisa("Evento32", 4)) return {Estado::Erro, 0, r.codigo};
  PoeInt(tokens_, 110, LeS32(Payload()));
  r.tamanho = 4;
  return r;
}

CRasterEvt2::Resultado CRasterEvt2::Evento34() {
  Resultado r = SemPayload(160);
  const uint8_t* p = Payload();
  // A time and thirteen 16-bit values.
  if (!Precisa("Evento34", 30)) return {Estado::Erro, 0, r.codigo};
  tokens_.SetToken(181, TextoDataUtc(LeS32(p)));
  // Thirteen values from offset 4 go to tokens 182 to 194.
  for (int i = 0; i < 13; ++i) PoeInt(tokens_, 182 + i, LeU16(p + 4 + 2 * i));
  r.tamanho = 6;
  return r;
}

CRasterEvt2::Resultado CRasterEvt2::Telemetria() {
  Resultado r = SemPayload(229);
  const uint8_t* p = Payload();
  if (!Precisa("Telemetria", 3)) return {Estado::Erro, 0, r.codigo};
  // p[1] goes to token 236 and p[2] is the text length t, while the text itself is read from the
  // start of the payload.
  PoeInt(tokens_, 236, p[1]);
  const long t = p[2];
  const long tamanho_evento = static_cast<long>(size_);
  // t must be between 1 and 200 and must also fit both limits below.
  if (t < 1 || t > 200) {
    Log().Grava(1, "Erro recebendo evento de telemetria tam=%d", static_cast<int>(t));
    return {Estado::Erro, 0, r.codigo};
  }
  // The limit keeps the text inside the payload for every fixed-part size.
  if (t > tamanho_evento - 30 || static_cast<size_t>(t) > TamanhoPayload()) {
    Log().Grava(1, "Erro recebendo evento de telemetria TamanhoEvento=%d TamTelemeria=%d",
                static_cast<int>(tamanho_evento), static_cast<int>(t));
    return {Estado::Erro, 0, r.codigo};
  }
  tokens_.SetToken(237, ComoTexto(p, static_cast<size_t>(t)));
  r.tamanho = t + 2;
  return r;
}

CRasterEvt2::Resultado CRasterEvt2::EventoPersonalizado() {
  Resultado r = SemPayload(104);
  const uint8_t* p = Payload();
  if (!Precisa("EventoPersonalizado", 3)) return {Estado::Erro, 0, r.codigo};
  PoeInt(tokens_, 235, p[0]);
  PoeInt(tokens_, 240, p[2]);
  const size_t n = p[1];
  // A count over 10 is logged, but the event is still posted, without token 58 and with size n +
  // 2.
  if (n <= 10) {
    if (!Precisa("EventoPersonalizado", 3 + n)) return {Estado::Erro, 0, r.codigo};
    tokens_.SetToken(58, HexBytes(p + 3, n, false));
  } else {
    Log().Grava(1,
                "[CRasterEvt2][EventoPersonalizado]tamanho do teleevento personalizado maior que o permitido "
                "TamanhoEvento=%d TamPermitido=%d",
                static_cast<int>(n), 10);
  }
  r.tamanho = static_cast<long>(n) + 2;
  return r;
}

// Flag 1 keeps this part and its hash in the store and posts nothing. Flag 2 puts the stored part
// in front, takes its hash and deletes it. Any other flag, or flag 2 with nothing stored, posts
// the text as it is.
CRasterEvt2::Estado CRasterEvt2::JuntaPartes(TextoSegmentado tipo, int flag, std::string& texto,
                                             std::string* hash) {
  const long veiculo = chamada_->veiculo;
  if (flag == 1) {
    if (store_ == nullptr) {
      Log().Grava(1, "[CRasterEvt2][JuntaPartes] Sem banco para guardar a primeira parte. Veiculo=%ld", veiculo);
      return Estado::Erro;
    }
    // Without a hash, the store gets an empty view.
    store_->GuardaPrimeiraParte(tipo, veiculo, texto, hash ? *hash : std::string_view());
    return Estado::Guardado;
  }
  if (flag == 2 && store_ != nullptr) {
    ParteGuardada parte;
    if (store_->LePrimeiraParte(tipo, veiculo, &parte)) {
      // Example: a stored "ABC" and this part "DEF" give "ABCDEF".
      texto.insert(0, parte.msg);
      if (hash) *hash = parte.hash;
      // The delete call is given only the vehicle, not the type.
      store_->ApagaPrimeiraParte(veiculo);
    }
  }
  return Estado::Post;
}

CRasterEvt2::Resultado CRasterEvt2::MacroTarvo() {
  Log().Grava(3, "[CRasterEvt2][MacroTarvo] INICIO");
  Resultado r = SemPayload(162);
  const uint8_t* p = Payload();
  if (!Precisa("MacroTarvo", 5)) return {Estado::Erro, 0, r.codigo};
  // p[0] is the segment flag and p[2-3] the text length; flags 0 and 1 add a 32-bit hash at 4 and
  // move the text to 8.
  const int flag = p[0];
  const size_t tamanho = LeU16(p + 2);
  size_t inicio = 4;
  std::string hash;
  if (flag == 0 || flag == 1) {
    if (!Precisa("MacroTarvo", 8)) return {Estado::Erro, 0, r.codigo};
    hash = Formato("%8lX", LeU32(p + 4));
    inicio = 8;
  }
  Log().Grava(5, "TamMsg=%ld", static_cast<long>(tamanho));
  if (!Precisa("MacroTarvo", inicio + tamanho)) return {Estado::Erro, 0, r.codigo};
  std::string texto(ComoTexto(p + inicio, tamanho));
  // With flag 2 the hash starts empty and is filled from the stored first part.
  const Estado e = JuntaPartes(TextoSegmentado::Macro, flag, texto, &hash);
  if (e != Estado::Post) {
    Log().Grava(3, "[CRasterEvt2][MacroTarvo] FIM");
    return {e, 0, r.codigo};
  }
  texto = DobraAspas(texto);
  tokens_.SetToken(203, hash);
  // Quotes are doubled before these replacements and runs are expanded after them, so a '^' turned
  // into 0xB6 counts as a marker when three digits follow it.
  TrocaCaracteres(texto);
  Log().Grava(5, "MsgRI=[%s]", texto.c_str());
  texto = ExpandeSequencias(texto);
  Log().Grava(5, "Msg=[%s]", texto.c_str());
  tokens_.SetToken(38, texto);
  r.tamanho = static_cast<long>(tamanho) + 5;
  Log().Grava(3, "[CRasterEvt2][MacroTarvo] FIM");
  return r;
}

CRasterEvt2::Resultado CRasterEvt2::TextoLivreOuBinario(int flag, size_t tamanho, std::string texto, long codigo) {
  const Estado e = JuntaPartes(TextoSegmentado::Livre, flag, texto, nullptr);
  if (e != Estado::Post) return {e, 0, codigo};
  texto = DobraAspas(texto);
  TrocaCaracteres(texto);
  tokens_.SetToken(38, texto);
  Log().Grava(5, "TamMsbrg=%d,Msg=[%s]", static_cast<int>(tamanho), texto.c_str());
  // This counts the text length plus 1, and one more for a second part: 20 bytes with flag 2 count
  // 22.
  return {Estado::Post, static_cast<long>(tamanho) + 1 + (flag == 2 ? 1 : 0), codigo};
}

CRasterEvt2::Resultado CRasterEvt2::MsgLivreTarvo() {
  Resultado r = SemPayload(151);
  const uint8_t* p = Payload();
  if (!Precisa("MsgLivreTarvo", 4)) return {Estado::Erro, 0, r.codigo};
  const size_t tamanho = LeU16(p + 2);
  if (!Precisa("MsgLivreTarvo", 4 + tamanho)) return {Estado::Erro, 0, r.codigo};
  // The text stops at the first zero byte within the given length.
  return TextoLivreOuBinario(p[0], tamanho, std::string(ComoTexto(p + 4, tamanho)), r.codigo);
}

CRasterEvt2::Resultado CRasterEvt2::MsgBinariaTarvo() {
  Resultado r = SemPayload(108);
  const uint8_t* p = Payload();
  if (!Precisa("MsgBinariaTarvo", 4)) return {Estado::Erro, 0, r.codigo};
  const size_t tamanho = LeU16(p + 2);
  // Lengths above 512 are refused before the size check.
  if (tamanho > 512) {
    Log().Grava(1, "Evento inválido - TamMsq=%ld.", static_cast<long>(tamanho));
    return {Estado::Erro, 0, r.codigo};
  }
  if (!Precisa("MsgBinariaTarvo", 4 + tamanho)) return {Estado::Erro, 0, r.codigo};
  // The bytes go through codec::ParaHex, then are joined and escaped like free text.
  return TextoLivreOuBinario(p[0], tamanho, codec::ParaHex(p + 4, tamanho), r.codigo);
}
