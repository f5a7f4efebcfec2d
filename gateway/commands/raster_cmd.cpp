// CRasterCmd: construction, settings, and the short, parameterised, identity, group,
// coded value and vendor text commands.
#include "gateway/commands/raster_cmd.h"

#include <cstring>
#include <string>

#include "common/log.h"
#include "common/profile.h"
#include "gateway/commands/raster_cmd_util.h"
#include "gateway/events/codec_primitives.h"

using codec::BitWriter;
using raster::ByteComando;
using raster::ListaTokens;

// When workdir is empty the ini path is the bare file name, so the file is looked up relative to
// the current directory. The buffer is value-initialised to zeros.
CRasterCmd::CRasterCmd(const std::string& workdir)
    : workdir_(workdir),
      ini_(workdir.empty() ? std::string(kIniBMorvanta) : workdir + "/" + kIniBMorvanta),
      buffer_(new uint8_t[kTamBuffer]()) {
  // The central coordinates are read once, here. Later edits to the ini file do not reach this
  // object.
  lat_central_ = profile::ReadInt(ini_, "Config", "LatCentral", -567880);
  lon_central_ = profile::ReadInt(ini_, "Config", "LonCentral", -1725420);
}

CRasterCmd::~CRasterCmd() = default;

// Each generator calls this first. It sets `tam` to 0, rejects any mode other than 0 and 1, zeroes
// the whole shared buffer and clears palavra_. Because of this, any byte a command does not write
// reads as 0.
bool CRasterCmd::Inicia(int modo, size_t& tam) {
  tam = 0;
  if (modo != 0 && modo != 1) return false;
  std::memset(buffer_.get(), 0, kTamBuffer);
  palavra_ = 0;
  return true;
}

uint32_t CRasterCmd::ChaveCodificada() const {
  // The key is read on each call, so an edit to the ini file takes effect on the next coded
  // command. An empty setting, or one that LeHex rejects, gives kChavePadrao.
  std::string texto = profile::ReadText(ini_, "Config", "ChaveCodificada", "", 16);
  uint64_t chave = 0;
  if (texto.empty() || !raster::LeHex(texto, 0, 8, chave)) return kChavePadrao;
  return static_cast<uint32_t>(chave);
}

// Compares byte by byte as unsigned characters, then by length, so a prefix sorts first. For
// example, "5.0" < "5.00", and "10.0" < "5.00" because '1' < '5'.
int CRasterCmd::ComparaVersao(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned ca = static_cast<unsigned char>(a[i]);
    unsigned cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Models 4454, 4464 and 4484 return true whatever the version. Models 1450, 1454, 1460 and 1480
// return true for versions from "5.00" up to, but not including, "6.00" in byte order, so "5.10"
// gives true and "6.00" gives false. Any other model returns false.
bool CRasterCmd::ModeloVersaoNova(int modelo, std::string_view versao) {
  switch (modelo) {
    case 4454:
    case 4464:
    case 4484:
      return true;
    case 1450:
    case 1454:
    case 1460:
    case 1480:
      return ComparaVersao(versao, "5.00") >= 0 && ComparaVersao(versao, "6.00") < 0;
    default:
      return false;
  }
}

// ---- Short commands -------------------------------------------------------------------

namespace {

struct Curto {
  int codigo;
  uint8_t byte;     // the command byte without the mode flag
  int segundo;      // fixed second byte, -1 for none
  bool modo;        // the mode flag applies
};

// GerarBinShort searches this table in order. Codes 105 to 115 share command byte 0x78 and differ
// only in their second byte. Codes 238, 239, 241, 247 and 248 send their byte unchanged in both
// modes.
constexpr Curto kCurtos[] = {
    {17, 0x00, -1, true},  {47, 0x38, -1, true},  {82, 0x5E, -1, true},  {83, 0x60, -1, true},
    {89, 0x64, -1, true},  {123, 0x7E, -1, true}, {84, 0x62, -1, true},  {63, 0x4C, -1, true},
    {232, 0x44, -1, true}, {116, 0x48, -1, true}, {117, 0x1A, -1, true}, {95, 0x76, 0x00, true},
    {105, 0x78, 6, true},  {112, 0x78, 7, true},  {113, 0x78, 8, true},  {114, 0x78, 9, true},
    {115, 0x78, 10, true}, {238, 0xEE, -1, false}, {239, 0xEF, -1, false}, {241, 0xF1, -1, false},
    {247, 0xF7, -1, false}, {248, 0xF8, -1, false},
};

}  // namespace

// Returns the shared buffer with `tam` set, or the result of Falha for a bad mode or an unknown
// code. For example, code 47 in mode 1 gives 0x38|0x80 = 0xB8 as one byte, and code 105 in mode 0
// gives 0x78 0x06.
const uint8_t* CRasterCmd::GerarBinCurto(int modo, int codigo, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* b = buffer_.get();
  if (codigo == 100) {
    // Sent without the mode flag; mode 0 leaves the byte empty.
    b[0] = modo == 1 ? 0x72 : 0x00;
    return Pronto(1, tam);
  }
  for (const Curto& c : kCurtos) {
    if (c.codigo != codigo) continue;
    b[0] = static_cast<uint8_t>(c.byte | (c.modo && modo == 1 ? 0x80 : 0));
    if (c.segundo < 0) return Pronto(1, tam);
    b[1] = static_cast<uint8_t>(c.segundo);
    return Pronto(2, tam);
  }
  return Falha(tam);
}

// ---- Parameterised commands -------------------------------------------------------------

const uint8_t* CRasterCmd::GerarBinSaida(int modo, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e,
                                         size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  // The layout is 13 fixed bytes: the command byte, the low nibble of `a` in the high half of byte
  // 1, b and c as 32-bit little-endian values, the low byte of d, and e as 16-bit little-endian.
  p[0] = ByteComando(modo, 1, 1);
  p[1] = static_cast<uint8_t>((a & 0xF) << 4);
  raster::PoeLE32(p + 2, static_cast<uint32_t>(b));
  raster::PoeLE32(p + 6, static_cast<uint32_t>(c));
  p[10] = static_cast<uint8_t>(d);
  raster::PoeLE16(p + 11, static_cast<uint32_t>(e));
  return Pronto(13, tam);
}

namespace {

// Command numbers of codes 20, 21 and 31 to 38.
int ComandoParametro(int codigo) {
  if (codigo == 20) return 6;
  if (codigo == 21) return 7;
  // Example: code 31 gives 19 and code 38 gives 26.
  if (codigo >= 31 && codigo <= 38) return 19 + (codigo - 31);
  return -1;
}

// Command numbers of codes 23 to 29, 233 and 65.
int ComandoSeletor(int codigo) {
  static constexpr int k23a29[] = {9, 10, 11, 12, 16, 17, 18};
  // Code 27, for instance, is table index 4, which is command 16.
  if (codigo >= 23 && codigo <= 29) return k23a29[codigo - 23];
  if (codigo == 233) return 56;
  if (codigo == 65) return 39;
  return -1;
}

}  // namespace

const uint8_t* CRasterCmd::GerarBinParametro(int modo, int codigo, int32_t a, size_t& tam) {
  int cmd = ComandoParametro(codigo);
  if (cmd < 0 || !Inicia(modo, tam)) return Falha(tam);
  BitWriter w(buffer_.get(), kTamBuffer);
  // Packs, in the order written, 1 mode bit, the 6-bit command number and 4 bits of `a`.
  w.Write(static_cast<uint32_t>(modo), 1);
  w.Write(static_cast<uint32_t>(cmd), 6);
  w.Write(static_cast<uint32_t>(a), 4);
  return Pronto(1, tam);
}

const uint8_t* CRasterCmd::GerarBinParametroSeletor(int modo, int codigo, int32_t a, int32_t s, size_t& tam) {
  int cmd = ComandoSeletor(codigo);
  if (cmd < 0 || !Inicia(modo, tam)) return Falha(tam);
  BitWriter w(buffer_.get(), kTamBuffer);
  w.Write(static_cast<uint32_t>(modo), 1);
  w.Write(static_cast<uint32_t>(cmd), 6);
  w.Write(static_cast<uint32_t>(a), 4);
  // With selector 0 the short form is kept. Code 65 is the exception: it always takes the
  // four-byte form, with a zero nibble after `a`.
  if (s == 0 && codigo != 65) return Pronto(1, tam);
  w.Write(0, 4);
  return Pronto(4, tam);
}

const uint8_t* CRasterCmd::GerarBinParametroSeletorValor(int modo, int32_t a, int32_t s, int32_t v, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  BitWriter w(buffer_.get(), kTamBuffer);
  w.Write(static_cast<uint32_t>(modo), 1);
  w.Write(15, 6);
  // There are three forms. When s is set and v is 0, the form is `a` and a zero nibble, 4 bytes.
  // When both are 0, it is `a` alone, 1 byte. Otherwise it is the long form below, 6 bytes.
  if (s != 0 && v == 0) {
    w.Write(static_cast<uint32_t>(a), 4);
    w.Write(0, 4);
    return Pronto(4, tam);
  }
  if (s == 0 && v == 0) {
    w.Write(static_cast<uint32_t>(a), 4);
    return Pronto(1, tam);
  }
  // A value goes with a 16-bit selector field; the extension bit tells that the
  // selector is empty.
  w.Write(s == 0 ? 1 : 0, 1);
  w.Write(static_cast<uint32_t>(a), 4);
  w.Write(0, 4);
  w.Write(static_cast<uint32_t>(s), 16);
  w.Write(static_cast<uint32_t>(v), 8);
  return Pronto(6, tam);
}

const uint8_t* CRasterCmd::GerarBinParametroDuplo(int modo, int32_t a, int32_t b, int32_t t, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  BitWriter w(buffer_.get(), kTamBuffer);
  w.Write(static_cast<uint32_t>(modo), 1);
  w.Write(8, 6);
  w.Write(static_cast<uint32_t>(a), 4);
  w.Write(static_cast<uint32_t>(b), 4);
  // When t is 0, 3 bytes are reported. Any other t adds a zero nibble and reports 7 bytes.
  if (t == 0) return Pronto(3, tam);
  w.Write(0, 4);
  return Pronto(7, tam);
}

const uint8_t* CRasterCmd::GerarBinOperacaoRemota(int modo, int32_t n, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  p[0] = ByteComando(modo, 35, 0);
  // n is stored most significant byte first, unlike the little-endian numbers of most generators
  // here.
  raster::PoeBE32(p + 1, static_cast<uint32_t>(n));
  return Pronto(5, tam);
}

const uint8_t* CRasterCmd::GerarBin80(int modo, int32_t a, int32_t b, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  p[0] = ByteComando(modo, 46, 0);
  p[1] = static_cast<uint8_t>(a >> 8);
  p[2] = static_cast<uint8_t>(a);
  p[3] = static_cast<uint8_t>(b);
  // The unit takes the command byte alone.
  return Pronto(1, tam);
}

const uint8_t* CRasterCmd::GerarBin94(int modo, int32_t a, int32_t b, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  p[0] = ByteComando(modo, 52, 0);
  p[1] = static_cast<uint8_t>(a);
  p[2] = static_cast<uint8_t>(b);
  return Pronto(3, tam);
}

const uint8_t* CRasterCmd::GerarBin96(int modo, int32_t a, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  p[0] = ByteComando(modo, 54, 0);
  // The low 16 bits of `a` are written high byte first.
  p[1] = static_cast<uint8_t>(a >> 8);
  p[2] = static_cast<uint8_t>(a);
  return Pronto(3, tam);
}

const uint8_t* CRasterCmd::GerarBin96Console5(int modo, int32_t a, int32_t b, int32_t c, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  p[0] = ByteComando(modo, 60, 0);
  // Several generators share command 60 and differ in byte 1: 13 here, 3 in GerarBin103, 11 in
  // GerarBin120, 1 in GerarBin227 and 2 in GerarBin228.
  p[1] = 0x0D;
  // Byte 2 is the high byte of c, lowered by 0x80 when b is 1 and wrapped modulo 256. For example,
  // c 0x1234 with b 1 gives 0x12 - 0x80 = 0x92.
  p[2] = static_cast<uint8_t>(((c >> 8) & 0xFF) - (b == 1 ? 0x80 : 0));
  p[3] = static_cast<uint8_t>(c);
  p[4] = static_cast<uint8_t>(a);
  return Pronto(5, tam);
}

const uint8_t* CRasterCmd::GerarBin101(int modo, int32_t a, int32_t b, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  p[0] = 0x74;  // command 58, sent without the mode flag
  p[1] = static_cast<uint8_t>(a);
  raster::PoeLE16(p + 2, static_cast<uint32_t>(b));
  return Pronto(4, tam);
}

const uint8_t* CRasterCmd::GerarBin103(int modo, int32_t a, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  p[0] = ByteComando(modo, 60, 0);
  p[1] = 3;
  raster::PoeLE32(p + 2, static_cast<uint32_t>(a));
  return Pronto(6, tam);
}

const uint8_t* CRasterCmd::GerarBin120(int modo, std::string_view texto, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  ListaTokens t(texto);
  uint8_t* p = buffer_.get();
  p[0] = ByteComando(modo, 60, 0);
  p[1] = 11;
  // The three _AC tokens are read as decimal. _AC01 and _AC02 keep their low byte, and _AC03 keeps
  // its low 16 bits, written little-endian.
  p[2] = static_cast<uint8_t>(t.Dec("_AC01"));
  p[3] = static_cast<uint8_t>(t.Dec("_AC02"));
  raster::PoeLE16(p + 4, static_cast<uint32_t>(t.Dec("_AC03")));
  return Pronto(6, tam);
}

const uint8_t* CRasterCmd::GerarBin227(int modo, int32_t a, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  p[0] = ByteComando(modo, 60, 0);
  p[1] = 1;
  p[2] = static_cast<uint8_t>(a);
  return Pronto(3, tam);
}

const uint8_t* CRasterCmd::GerarBin228(int modo, int32_t a, std::string_view endereco, int32_t porta, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  p[0] = ByteComando(modo, 60, 0);
  p[1] = 2;
  p[2] = static_cast<uint8_t>(a);
  auto ip = raster::Endereco(endereco);
  // The address bytes go in the reverse of the order Endereco returns them, and the port follows
  // as 16-bit little-endian, 10 bytes in all.
  for (int i = 0; i < 4; ++i) p[3 + i] = ip[static_cast<size_t>(3 - i)];
  raster::PoeLE16(p + 7, static_cast<uint32_t>(porta));
  return Pronto(10, tam);
}

const uint8_t* CRasterCmd::GerarBin230(int modo, int32_t a, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  p[0] = ByteComando(modo, 33, 0);
  raster::PoeLE16(p + 1, static_cast<uint32_t>(a));
  return Pronto(3, tam);
}

// ---- Unit identity and group configuration ------------------------------------------------

namespace {

// Packs the digits that follow `nome` into `out`; false when the name is absent or the
// digits do not fit `max`.
bool CampoDigitos(std::string_view texto, std::string_view nome, size_t max, uint8_t* out, size_t bytes) {
  std::string valor;
  // A negative result from ExtraiCampo makes the field fail. This happens before any digits are
  // packed.
  if (codec::ExtraiCampo(texto, nome, max, valor) < 0) return false;
  return codec::EmpacotaDigitos(valor, out, bytes);
}

// Stores a 16-bit value big-endian. The identity and group fields use it, while the other
// generators use raster::PoeLE16.
void PoeBE16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

}  // namespace

const uint8_t* CRasterCmd::GerarBinIdentidade(int modo, std::string_view texto, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  ListaTokens t(texto);
  // Both _TIME and _SID must be present before anything is packed. After them, _DDD fills 3 bytes
  // at offset 5 and _FONE fills 5 bytes at offset 8, so the command is 13 bytes long.
  if (!t.Existe("_TIME") || !t.Existe("_SID")) return Falha(tam);
  uint8_t* p = buffer_.get();
  p[0] = ByteComando(modo, 41, 0);
  PoeBE16(p + 1, static_cast<uint32_t>(raster::Decimal(t.Apos("_TIME"))));
  PoeBE16(p + 3, static_cast<uint32_t>(raster::Decimal(t.Apos("_SID"))));
  if (!CampoDigitos(texto, "_DDD", 6, p + 5, 3) || !CampoDigitos(texto, "_FONE", 10, p + 8, 5)) {
    return Falha(tam);
  }
  return Pronto(13, tam);
}

const uint8_t* CRasterCmd::GerarBinGrupo(int modo, std::string_view texto, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  ListaTokens t(texto);
  char nome[6] = "_GR00";
  // Each of _GR01 to _GR15 must exist. The name is rewritten in place, so i 12 gives "_GR12".
  // _GR18 to _GR21 are read without this check.
  for (int i = 1; i <= 15; ++i) {
    nome[3] = static_cast<char>('0' + i / 10);
    nome[4] = static_cast<char>('0' + i % 10);
    if (!t.Existe(nome)) return Falha(tam);
  }
  auto dec = [&](const char* n) { return static_cast<uint32_t>(raster::Decimal(t.Apos(n))); };
  auto hex = [&](const char* n) { return static_cast<uint32_t>(t.Hex(n)); };
  uint8_t* p = buffer_.get();
  p[0] = ByteComando(modo, 45, 0);
  // _GR01 is hexadecimal and stored big-endian, while _GR14 and _GR20 are hexadecimal and stored
  // little-endian. The other fields are decimal.
  raster::PoeBE32(p + 1, hex("_GR01"));
  p[5] = static_cast<uint8_t>(dec("_GR02"));
  p[6] = static_cast<uint8_t>(dec("_GR03"));
  p[7] = static_cast<uint8_t>(dec("_GR04"));
  p[8] = static_cast<uint8_t>(dec("_GR05"));
  p[9] = static_cast<uint8_t>(dec("_GR06"));
  p[10] = static_cast<uint8_t>(dec("_GR07"));
  PoeBE16(p + 11, dec("_GR08"));
  // Each phone pair packs 3 bytes of area-code digits and then 5 bytes of number digits. A missing
  // field or digits that do not fit fail the whole command.
  if (!CampoDigitos(texto, "_GR09", 6, p + 13, 3) || !CampoDigitos(texto, "_GR10", 10, p + 16, 5)) return Falha(tam);
  PoeBE16(p + 21, dec("_GR11"));
  if (!CampoDigitos(texto, "_GR12", 6, p + 23, 3) || !CampoDigitos(texto, "_GR13", 10, p + 26, 5)) return Falha(tam);
  raster::PoeLE32(p + 31, hex("_GR14"));
  raster::PoeLE16(p + 35, dec("_GR15"));
  p[37] = static_cast<uint8_t>(dec("_GR18"));
  p[38] = static_cast<uint8_t>(dec("_GR19"));
  raster::PoeLE32(p + 39, hex("_GR20"));
  raster::PoeLE16(p + 43, dec("_GR21"));
  // The last field ends at offset 45, so 45 bytes are reported.
  return Pronto(45, tam);
}

// ---- Coded value ------------------------------------------------------------------------------

const uint8_t* CRasterCmd::GerarBinValorCodificado(int modo, int32_t a, std::string_view texto, size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  // This command's first byte carries the mode flag inverted.
  p[0] = modo == 1 ? 0x7C : 0xFC;
  p[1] = static_cast<uint8_t>(a);
  size_t sep = texto.find('_');
  // Bytes 2 to 9 are filled only when `a` is 1 and the text holds an '_'; otherwise they stay zero
  // from Inicia. The part before '_' goes to bytes 2 to 5 as decimal little-endian.
  if (a == 1 && sep != std::string_view::npos) {
    std::string_view antes = texto.substr(0, sep);
    std::string_view depois = texto.substr(sep + 1);
    raster::PoeLE32(p + 2, static_cast<uint32_t>(raster::Decimal(antes)));
    if (!depois.empty()) {
      uint32_t chave = ChaveCodificada();
      for (size_t i = 0; i < 4; ++i) {
        uint64_t x = 0, y = 0;
        raster::LeHex(depois, 2 * i, 2, x);
        raster::LeHex(antes, 2 * i, 2, y);
        // Each byte is the pair of hex digits at position 2i after the '_', XOR the pair at 2i
        // before it, XOR key byte i, taking the most significant key byte first. For example, "00"
        // after, "12" before and key 0xAA... give 0x00 ^ 0x12 ^ 0xAA = 0xB8.
        p[6 + i] = static_cast<uint8_t>(x ^ y ^ (chave >> (24 - 8 * i)));
      }
    }
  }
  return Pronto(10, tam);
}

// ---- Vendor texts -------------------------------------------------------------------------------

const uint8_t* CRasterCmd::GerarBinTextoFornecedor(int modo, uint8_t lider, std::string_view texto, size_t& tam) {
  // The leader byte and the text must fit in the buffer together. The text is copied without a
  // terminator, so `tam` is its length plus one.
  if (!Inicia(modo, tam) || texto.size() + 1 > kTamBuffer) return Falha(tam);
  uint8_t* p = buffer_.get();
  p[0] = lider;
  if (!texto.empty()) std::memcpy(p + 1, texto.data(), texto.size());
  return Pronto(texto.size() + 1, tam);
}

const uint8_t* CRasterCmd::RecusarExecucaoMacroVorlak(int modo, int32_t valor, std::string_view texto, size_t& tam) {
  uint8_t lider = 240;
  std::string enviado(texto);
  // Values 2 and 130 use leader 239, and values 3 and 131 use leader 238; both replace the text
  // with "00". Any other value sends the given text under leader 240.
  if (valor == 2 || valor == 130) {
    lider = 239;
    enviado = "00";
  } else if (valor == 3 || valor == 131) {
    lider = 238;
    enviado = "00";
  }
  Log().Grava(5, "[%s] [%s] %s %s", "CGravaControlador", "RecusarExecucaoMacroVorlak", "Inicio", enviado.c_str());
  const uint8_t* r = GerarBinTextoFornecedor(modo, lider, enviado, tam);
  Log().Grava(5, "[%s] [%s] %s", "CGravaControlador", "RecusarExecucaoMacroVorlak", "Fim");
  return r;
}

const uint8_t* CRasterCmd::AlterarIntervaloPosicaoVorlak(int modo, std::string_view a, std::string_view b,
                                                         std::string_view c, size_t& tam) {
  std::string texto;
  texto.reserve(a.size() + b.size() + c.size() + 2);
  // The three parts are joined with ':' and sent under leader 243. For example, "10", "20" and
  // "30" give "10:20:30", which is 9 bytes with the leader.
  texto.append(a).append(":").append(b).append(":").append(c);
  Log().Grava(5, "[%s] [%s] %s %s", "CGravaControlador", "AlterarIntervaloPosicaoVorlak", "Inicio", texto.c_str());
  const uint8_t* r = GerarBinTextoFornecedor(modo, 243, texto, tam);
  Log().Grava(5, "[%s] [%s] %s", "CGravaControlador", "AlterarIntervaloPosicaoVorlak", "Fim");
  return r;
}
