// CRasterCmd: the configuration block (command 27) and the extended configuration
// (command 43), both filled from token-list texts.
#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>

#include "gateway/commands/raster_cmd.h"
#include "gateway/commands/raster_cmd_util.h"

using codec::BitWriter;
using raster::ListaTokens;

namespace {

// Chooses how Escritor::Poe turns the value of a field's name into output. Bits, Flag255, NaoZero
// and Digitos go through the bit writer bit by bit, while LE and Texto write whole bytes.
enum class Tipo : uint8_t {
  Bits,     // `largura` bits with the bit writer
  LE,       // `largura` bits as bytes, least significant first, at the current byte
  Digitos,  // `largura` characters, each a four-bit digit (0 as 10, a non-digit as 0)
  Texto,    // the text up to "_" in a slot of `largura` bytes at the current byte
  Flag255,  // one bit: 1 unless the value is 255
  NaoZero,  // one bit: 1 when the value is not 0
};

// One field of a member table: the token name looked up in the text, its width and its encoding. A
// name the text lacks reads 0, so the reserve entries ("XXXXX", "_XXXX") write zeros unless the
// text holds such a name.
struct Campo {
  const char* nome;
  // Bits for Bits and LE (LE writes largura/8 bytes), characters for Digitos, bytes for Texto.
  // Flag255 and NaoZero write one bit whatever this holds.
  uint16_t largura;
  Tipo tipo = Tipo::Bits;
};

// Short alias so the tables below can write entries such as {"_MDSG", 16, LE}.
constexpr Tipo LE = Tipo::LE;

// Writes the fields of a member: values from the token list, at the writer's position.
class Escritor {
 public:
  // The bit writer starts at byte `byte`, bit 0, of `buf`, and the token list reads from `texto`.
  Escritor(uint8_t* buf, size_t size, size_t byte, std::string_view texto) : w_(buf, size, byte, 0), t_(texto) {}

  // The value is cut to 32 bits before the writer takes its `n` bits, so the tables keep Bits
  // widths at 32 or less.
  void Bits(uint64_t v, int n) { w_.Write(static_cast<uint32_t>(v), n); }
  void Poe(const Campo& c) { Poe(c, c.nome); }
  // The field `c` with the value of `nome` (the field's own name, or one built from it).
  void Poe(const Campo& c, std::string_view nome) {
    switch (c.tipo) {
      case Tipo::Bits: Bits(static_cast<uint64_t>(t_.Dec(nome)), c.largura); break;
      case Tipo::LE: w_.WriteLittleEndian(static_cast<uint64_t>(t_.Dec(nome)), c.largura / 8); break;
      // Example: _INER255 gives a 0 bit, while _INER0 or _INER30 gives a 1 bit.
      case Tipo::Flag255: Bits(t_.Dec(nome) != 255 ? 1 : 0, 1); break;
      case Tipo::NaoZero: Bits(t_.Dec(nome) != 0 ? 1 : 0, 1); break;
      // Example: with "_DDD0011_FON0..." and width 6, the characters '0','1','1','_','F','O' give
      // the nibbles 10, 1, 1, 0, 0, 0. Characters past the value come from the rest of the text
      // but become 0 unless they are digits, and the end of the text gives 0.
      case Tipo::Digitos: {
        std::string_view s = t_.Apos(nome);
        for (size_t i = 0; i < c.largura; ++i) {
          char ch = i < s.size() ? s[i] : 0;
          Bits(ch == '0' ? 10 : (ch > '0' && ch <= '9' ? ch - '0' : 0), 4);
        }
        break;
      }
      case Tipo::Texto: {
        // The 64-byte slot is zeroed first, so a text shorter than `largura` is padded with zero
        // bytes. The widths used with Texto are 20 and 30.
        std::string_view s = t_.Texto(nome, "_", c.largura);
        uint8_t slot[64] = {};
        std::copy(s.begin(), s.end(), slot);
        w_.WriteBytes(slot, c.largura);
        break;
      }
    }
  }
  // Fields follow one another with nothing between them, so the table order is the order on the
  // wire.
  void Poe(std::span<const Campo> campos) {
    for (const Campo& c : campos) Poe(c);
  }
  // For fields listed inline in a member, where no named table exists.
  void PoeLista(std::initializer_list<Campo> campos) {
    for (const Campo& c : campos) Poe(c);
  }
  // N, most significant byte first, at the current byte.
  void NumeroBE(int32_t n) {
    // Example: N 0x01020304 goes out as 01 02 03 04, the opposite byte order of the LE fields.
    uint8_t b[4];
    raster::PoeBE32(b, static_cast<uint32_t>(n));
    w_.WriteBytes(b, 4);
  }

  // Direct access for the members that mix table fields with their own writer calls (codes 46, 64,
  // 66, 68 and 118).
  BitWriter& w() { return w_; }
  const ListaTokens& t() const { return t_; }

 private:
  BitWriter w_;
  ListaTokens t_;
};

// ---- Members of command 27 ---------------------------------------------------------------

constexpr Campo k41[] = {
    {"_OTRN", 1}, {"_OPAR", 1}, {"_TGPS", 1}, {"_BATP", 1}, {"_CPES", 1}, {"_CPDI", 1}, {"_CBAU", 1},
    {"_PATC", 1}, {"_RADP", 1}, {"_GPSP", 1}, {"_CODO", 1}, {"_CONP", 1}, {"_HCAR", 1}, {"_HCDE", 1},
    {"_AMOT", 3}, {"_MANA", 1}, {"_PANA", 1}, {"_CCAR", 1}, {"_ANAP", 3}, {"XXXXX", 5},
    {"_MDSG", 16, LE}, {"_MTSG", 16, LE}, {"_SCHV", 32, LE}, {"_TPIB", 16, LE}, {"_TPIS", 16, LE},
    {"_TPRB", 8}, {"_TPRS", 8}, {"_CPIB", 16, LE}, {"_CPIS", 16, LE}, {"_CPRB", 8}, {"_CPRS", 8},
};

// The k42 widths add up to 44 bits. With the 4-bit subfunction the member fills 48 bits, six whole
// bytes.
constexpr Campo k42[] = {
    {"_BLRT", 2}, {"_BLRE", 2}, {"_SPNP", 2}, {"_BLRP", 3}, {"_BLAT", 3}, {"_PSRE", 2},
    {"_PSRP", 3}, {"_PSAT", 3}, {"_SIRP", 3}, {"_SIAT", 3}, {"_PSRT", 2}, {"XXXXX", 1},
    {"_SCAR", 3}, {"_SIRT", 2}, {"_SIRE", 2}, {"XXXXX", 8},
};

// Codes 43 (prefix "_TX") and 44 (prefix "_TC"): names written with "_TX".
constexpr Campo k43[] = {
    {"_XXXX", 1}, {"_BSOL", 1}, {"_TXEV", 2}, {"_TXBL", 2}, {"_TXBA", 2}, {"_TXAT", 2}, {"_TXLO", 2},
    {"_TXCH", 2}, {"_XXXX", 2}, {"_TXCR", 2}, {"_TXCN", 2}, {"_TXDB", 2}, {"_TXDQ", 2}, {"_TXDS", 2},
    {"_TXCP", 2}, {"_TXII", 2}, {"_TXID", 2}, {"_TXDV", 2}, {"_TXDC", 2}, {"_TXLV", 2}, {"_TXLC", 2},
    {"_TXLB", 2}, {"_TXIT", 2}, {"_TXRT", 2}, {"_TXPG", 2}, {"_TXPN", 2}, {"_TXMN", 2}, {"_TXSP", 2},
    {"_TXSD", 2}, {"_TXCD", 2}, {"_TXPO", 2}, {"_XXXX", 2}, {"_TXTP", 2}, {"_TXSA", 2}, {"_TXEA", 2},
    {"_TX42", 2}, {"_TXPF", 2}, {"_TXPV", 2}, {"_TXCO", 2}, {"_TX40", 2}, {"_TX41", 2}, {"_TX43", 2},
    {"XXXXB", 2}, {"XXXXC", 8}, {"_TXTX", 8},
};

// _ITBA is read twice: first its value in four bits, then near the end a single bit that is 1 when
// the value is not 0. _ITBA5 gives 0101 and later 1.
constexpr Campo k45[] = {
    {"_ITBA", 4}, {"_IELP", 1}, {"_IREF", 1}, {"_IDMA", 3}, {"_IDPA", 2}, {"_ICAR", 1},
    {"_XXXX", 2}, {"_IOCO", 3}, {"_ITMA", 3}, {"_XXXX", 2}, {"_IPDI", 1}, {"_ICSG", 1},
    {"_ITBA", 1, Tipo::NaoZero}, {"_IPNP", 3}, {"_XXXX", 2}, {"_IVMX", 3}, {"_IQMA", 3},
    {"_IRSB", 16, LE}, {"_IRAB", 8}, {"_ITAB", 8}, {"_XXXX", 8},
};

// Four digit fields of 6, 6, 10 and 10 characters make 32 nibbles, or 16 bytes.
constexpr Campo k46[] = {
    {"_DDD0", 6, Tipo::Digitos}, {"_DDD1", 6, Tipo::Digitos}, {"_FON0", 10, Tipo::Digitos},
    {"_FON1", 10, Tipo::Digitos},
};

// The first 18 fields of codes 56 and 57 differ only in the four reserved names.
constexpr size_t kReservados56[] = {12, 13, 14, 17};
// Each of _INER, _INSR and _INPT is written twice: first a flag bit that is 0 only for the value
// 255, then the value itself in four bits.
constexpr Campo k56Inicio[] = {
    {"_ATAL", 1}, {"_ATCE", 1}, {"_ATRE", 1}, {"_INER", 1, Tipo::Flag255}, {"_INER", 4}, {"_ATER", 3},
    {"_INSR", 1, Tipo::Flag255}, {"_INSR", 4}, {"_ATSR", 3}, {"_INPT", 1, Tipo::Flag255}, {"_INPT", 4},
    {"_ATPS", 3}, {"XXXXA", 1}, {"XXXXB", 4}, {"XXXXC", 4}, {"_ATEA", 3}, {"_ATSA", 3}, {"_XXXX", 2},
};
// For code 57 these replace, in this order, the names at positions 12, 13, 14 and 17 of k56Inicio.
constexpr const char* k57Reservados[] = {"XXXXD", "XXXXE", "XXXXF", "_XXXG"};
// Six 32-bit values, 24 bytes, least significant byte first.
constexpr Campo k56Intervalos[] = {
    {"_INPTSMS", 32, LE}, {"_INPTIP", 32, LE}, {"_INERSMS", 32, LE},
    {"_INERIP", 32, LE},  {"_INSRSMS", 32, LE}, {"_INSRIP", 32, LE},
};
// Nine one-bit fields and five more of 1, 3, 1, 1 and 1 bits make 16 bits, the width of the single
// XXXXH field that code 57 writes instead.
constexpr Campo k56Fim[] = {
    {"_ERCSD", 1}, {"_ERSMS", 1}, {"_ERIP", 1}, {"_SRCSD", 1}, {"_SRSMS", 1}, {"_SRIP", 1}, {"_CECSD", 1},
    {"_CESMS", 1}, {"_CEIP", 1},  {"_SE01", 1},  {"_SE02", 3},  {"_SE03", 1}, {"_SE04", 1},  {"_SE05", 1},
};

// Exception configuration (code 64): the three-bit fields of each form.
constexpr const char* k64Excecoes[] = {"_PIRR", "_PCON", "_PBAT", "_APOR", "_ABAU", "_TMEX", "_DMEX", "_TBAU",
                                       "_PADI", "_PGPS", "_APNA", "_DCNA", "_SAMA", "_APDI", "_PRAD", "_PSUS",
                                       "_GPSI", "_HODI", "_SCOM", "_TERM", "_CE01", "_CE02", "_CE03", "_CE13"};
// The one-bit fields of each group, followed by the group number.
constexpr const char* k64Grupo[] = {"_CPIRR", "_CPCON", "_CPBAT", "_CAPOR", "_CABAU", "_CTMEX", "_CDMEX",
                                    "_CTBAU", "_CPADI", "_CPGPS", "_CAPNA", "_CDCNA", "_CSAMA", "_CAPDI",
                                    "_CPRAD", "_CPSUS", "_CGPSI", "_CSCOM", "_CTERM"};
// One extra bit per group, written only by form B.
constexpr const char* k64GrupoB[] = {"_CE14", "_CE15", "_CE16"};
// The three exception bits of each group, listed from the higher number down: group 0 takes _CE06,
// _CE05, _CE04.
constexpr const char* k64GrupoExcecoes[3][3] = {
    {"_CE06", "_CE05", "_CE04"}, {"_CE09", "_CE08", "_CE07"}, {"_CE12", "_CE11", "_CE10"}};
// Reserve field closing each group: 10 bits in form A, 9 in form B.
constexpr const char* k64Reservado[] = {"XXXXA", "XXXXB", "XXXXC"};

constexpr Campo k40[] = {{"_SMOT", 16, LE}, {"_SSUP", 16, LE}, {"_SMAN", 16, LE}, {"_SPAN", 16, LE}};

// Members made of a sub-function number, their fields and N (most significant first).
struct MembroConf {
  int codigo;
  uint8_t subfuncao;       // with `bits_subfuncao` 8 the zero nibble after it is included
  uint8_t bits_subfuncao;
  std::span<const Campo> campos;
  size_t conta;
};

const MembroConf kMembrosConf[] = {
    {40, 0, 8, k40, 10}, {41, 1, 4, k41, 24}, {42, 2, 4, k42, 6}, {45, 5, 4, k45, 9}};

// Both forms take 100 bits before the groups (23×3+31 or 24×3+28) and 32 bits per group (19+3+10
// or 19+1+3+9). With the 4-bit subfunction the member therefore fills 200 bits, 25 whole bytes, in
// either form.
void ConfExcessao(Escritor& e, bool forma_b) {
  const size_t n = forma_b ? 24 : 23;
  for (size_t i = 0; i < n; ++i) e.Poe({k64Excecoes[i], 3});
  e.Poe({"XXXXX", static_cast<uint16_t>(forma_b ? 28 : 31)});
  for (int g = 0; g < 3; ++g) {
    for (const char* nome : k64Grupo) {
      // Group names carry the group number: "_CPIRR" is read as "_CPIRR0", "_CPIRR1" and
      // "_CPIRR2".
      std::string completo = std::string(nome) + static_cast<char>('0' + g);
      e.Poe({nome, 1}, completo);
    }
    if (forma_b) e.Poe({k64GrupoB[g], 1});
    for (const char* nome : k64GrupoExcecoes[g]) e.Poe({nome, 1});
    e.Poe({k64Reservado[g], static_cast<uint16_t>(forma_b ? 9 : 10)});
  }
}

// Maps the small code of _TEMP to the 16-bit value sent. _TEMP3 gives 21600, and any code outside
// 0 to 4, negative ones included, gives 65535.
int ValorTemp(int64_t v) {
  switch (v) {
    case 0: return 0;
    case 1: return 1440;
    case 2: return 10080;
    case 3: return 21600;
    case 4: return 43200;
    default: return 65535;
  }
}

}  // namespace

const uint8_t* CRasterCmd::GerarBinConf(int modo, int codigo, std::string_view texto, int32_t n, int modelo,
                                        std::string_view versao, size_t& tam) {
  // Inicia clears the buffer, so every byte no field reaches, such as the unused tail of a code 98
  // slot, stays 0.
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  // Command 27 with the extension bit clear; the member starts at byte 1.
  p[0] = raster::ByteComando(modo, 27, 0);
  Escritor e(p, kTamBuffer, 1, texto);
  // Members described wholly by kMembrosConf are written as subfunction, table fields, then N. The
  // length adds the command byte to `conta`.
  for (const MembroConf& m : kMembrosConf) {
    if (m.codigo != codigo) continue;
    e.Bits(m.subfuncao, m.bits_subfuncao);
    e.Poe(m.campos);
    e.NumeroBE(n);
    return Pronto(m.conta + 1, tam);
  }
  int conta = 0;
  switch (codigo) {
    case 43: case 85: case 87:
    case 44: case 86: case 88: {
      // Codes 44, 86 and 88 send subfunction 4 with the "_TC" names. Codes 43, 85 and 87 send
      // subfunction 3 with the "_TX" names.
      const bool tc = codigo == 44 || codigo == 86 || codigo == 88;
      e.Bits(tc ? 4 : 3, 4);
      for (const Campo& c : k43) {
        std::string nome(c.nome);
        // Only names beginning "_TX" are renamed: "_TXEV" is read as "_TCEV", while "_BSOL",
        // "_XXXX" and "XXXXB" keep their names.
        if (tc && nome.compare(0, 3, "_TX") == 0) nome[2] = 'C';
        e.Poe(c, nome);
      }
      e.NumeroBE(n);
      conta = 13;
      break;
    }
    case 46:
      // Subfunction 6 in the high nibble followed by a zero nibble gives the byte 0x60.
      e.Bits(6 << 4, 8);
      e.Poe(k46);
      // For each name, the first four characters after it are read as a decimal number and written
      // as two bytes, least significant first.
      for (const char* nome : {"_SID0", "_SID1", "_XXXX"}) {
        int64_t v = 0;
        raster::LeDecimal(e.t().Apos(nome), 0, 4, v);
        e.w().WriteLittleEndian(static_cast<uint64_t>(v), 2);
      }
      e.NumeroBE(n);
      conta = 32;
      break;
    case 56:
    case 57: {
      const bool d57 = codigo == 57;
      // Code 57 sends subfunction 9 and code 56 sends subfunction 8.
      e.Bits(d57 ? 9 : 8, 4);
      size_t r = 0;
      // kReservados56 is ascending, so `r` walks it in step with `i`. At i 12 code 57 reads
      // "XXXXD" and at i 17 it reads "_XXXG"; code 56 keeps the table names.
      for (size_t i = 0; i < std::size(k56Inicio); ++i) {
        const bool reservado = r < std::size(kReservados56) && kReservados56[r] == i;
        e.Poe(k56Inicio[i], d57 && reservado ? k57Reservados[r] : k56Inicio[i].nome);
        if (reservado) ++r;
      }
      e.Poe(k56Intervalos);
      if (d57) {
        e.Poe({"XXXXH", 16});
      } else {
        e.Poe(k56Fim);
      }
      e.NumeroBE(n);
      conta = d57 ? 31 : 35;
      break;
    }
    case 64:
      e.Bits(10, 4);
      // ModeloVersaoNova picks form B; both forms have the same size.
      ConfExcessao(e, ModeloVersaoNova(modelo, versao));
      // After the 25 bytes of the member, one byte left 0 by Inicia is passed over before N.
      e.w().Seek(e.w().byte() + 1);
      e.NumeroBE(n);
      conta = 27;
      break;
    case 66:
      e.Bits(11, 4);
      // The subfunction and these three fields take 4+1+1+2 = 8 bits, one byte.
      e.PoeLista({{"_ATIV", 1}, {"_MLOG", 1}, {"XXXXX", 2}});
      e.w().AlignToByte();
      // _TEMP goes through ValorTemp: _TEMP2 becomes 10080 and is sent as the bytes 0x60 0x27.
      e.w().WriteLittleEndian(static_cast<uint64_t>(ValorTemp(e.t().Dec("_TEMP"))), 2);
      e.PoeLista({{"_TIGN", 16, LE}, {"_PADT", 16, LE}, {"_PATM", 16, LE}, {"_TEVT", 16, LE}});
      e.NumeroBE(n);
      conta = 11;
      break;
    case 68:
      e.Bits(7, 4);
      // The subfunction nibble, these two reserve nibbles and the first area's activity nibble
      // make two whole bytes, so the first area's coordinates start on a byte.
      e.Poe({"XXXX", 4});
      e.Poe({"XXXX", 4});
      for (char c = '1'; c <= '3'; ++c) {
        // Areas 2 and 3 get a reserve nibble before their activity nibble, so the pair again fills
        // one byte.
        if (c != '1') e.Poe({"XXXX", 4});
        const std::string sufixo(1, c);
        int64_t ativo = e.t().Dec("_ATV" + sufixo);
        // An activity value of 1 is sent as 15; other values go out as they are in four bits, so 0
        // stays 0.
        e.Bits(ativo == 1 ? 15 : static_cast<uint64_t>(ativo), 4);
        // The texts after "_LATn" and "_LONn" go through raster::CoordenadaCirculo and out as four
        // bytes each, least significant first.
        e.w().WriteLittleEndian(static_cast<uint32_t>(raster::CoordenadaCirculo(e.t().Apos("_LAT" + sufixo))), 4);
        e.w().WriteLittleEndian(static_cast<uint32_t>(raster::CoordenadaCirculo(e.t().Apos("_LON" + sufixo))), 4);
        // The Campo's own name is not used here; the value is looked up under the built name, such
        // as "_RAI1" for area 1.
        e.Poe({nullptr, 16, LE}, "_RAI" + sufixo);
        e.Poe({"XXXX", 16, LE});
      }
      // Here N goes out least significant byte first, unlike the members that use NumeroBE.
      e.w().WriteLittleEndian(static_cast<uint32_t>(n), 4);
      conta = 45;
      break;
    case 98: {
      // Subfunction 12 in the high nibble gives the byte 0xC0.
      e.Bits(12 << 4, 8);
      const bool forma_b = ModeloVersaoNova(modelo, versao);
      static constexpr const char* kNomes[] = {"_NS01", "_NS02", "_NS03", "_NS04"};
      const size_t nomes = forma_b ? 4 : 3;
      for (size_t i = 0; i < nomes; ++i) {
        // The names are copied straight into 20-byte slots, not through the writer; slot i starts
        // at byte 2 + 20i. Form B's fourth slot ends at byte 81, making an 82-byte message, and
        // form A's ends at byte 61, making 62.
        std::string_view s = e.t().Texto(kNomes[i], "_$", 20);
        std::copy(s.begin(), s.end(), p + 2 + 20 * i);
      }
      conta = forma_b ? 81 : 61;
      break;
    }
    default:
      // A code that matches no member sends only the command byte.
      return Pronto(1, tam);
  }
  return Pronto(static_cast<size_t>(conta) + 1, tam);
}

// ---- Command 43 ----------------------------------------------------------------------------

namespace {

// "bytes n": the number's n lowest bytes, least significant first.
constexpr Campo Bytes(const char* nome, uint16_t n) { return {nome, static_cast<uint16_t>(8 * n), LE}; }

// Five two-byte fields at bytes 3 to 12, so the message is the 13 bytes that kEstendidos gives.
constexpr Campo k72[] = {Bytes("_SA01", 2), Bytes("_SA02", 2), Bytes("_SA03", 2), Bytes("_SA04", 2),
                         Bytes("_SA05", 2)};
constexpr Campo k73[] = {{"_OM01", 1}, {"_OM02", 1}, {"_OM03", 1}, {"_OM04", 1}, {"_OM05", 1}, {"_OM06", 1},
                         {"_OM07", 1}, {"_OM08", 1}, {"_OM09", 1}, {"_OM10", 1}, {"_XXXX", 6}};
constexpr Campo k74[] = {Bytes("_CC01", 2), Bytes("_CC02", 2), Bytes("_CC03", 2), Bytes("_CC04", 2),
                         Bytes("_CC05", 2), Bytes("_CC06", 2), Bytes("_CC07", 2), Bytes("_CC08", 2),
                         Bytes("_CC09", 2), Bytes("_CC10", 2), Bytes("_CC11", 1), Bytes("_CC12", 1),
                         Bytes("_CC13", 1), Bytes("_CC14", 2), Bytes("_CC15", 2), Bytes("_CC16", 2),
                         Bytes("_CC17", 1), Bytes("_CC18", 1), Bytes("_CC19", 1), Bytes("_CC20", 1),
                         Bytes("_CC21", 1), Bytes("_CC22", 1)};
constexpr Campo k75[] = {Bytes("_GH01", 2), Bytes("_GH02", 2), Bytes("_GH03", 2), Bytes("_GH04", 2),
                         Bytes("_GH05", 2), Bytes("_GH06", 2), Bytes("_GH07", 2), Bytes("_GH08", 2),
                         Bytes("_GH09", 2), Bytes("_GH10", 2), Bytes("_GH11", 2), Bytes("_GH12", 2)};
constexpr Campo k76[] = {Bytes("_ME01", 2), Bytes("_ME02", 2), Bytes("_ME03", 2), Bytes("_ME04", 2),
                         Bytes("_ME05", 2)};
constexpr Campo k77[] = {{"_RE01", 1}, {"_RE02", 1}, {"_RE03", 1}, {"_RE04", 1},
                         {"_RE05", 1}, {"_RE06", 1}, {"_RE07", 1}, {"_RE08", 1}};
constexpr Campo k90[] = {{"_TM01", 8},  {"_TM02", 8},  {"_TM04", 8},  {"_TM06", 8}, {"_TM08", 8},
                         {"_TM03", 32}, {"_TM05", 8},  {"_TM07", 8},  {"_TM09", 16}, {"_TM10", 16},
                         {"_TM11", 8},  {"_TMXA", 5},  {"_TM15", 1},  {"_TM14", 1}, {"_TM13", 1},
                         {"_TM12", 8},  {"_TM16", 16}, {"_TM17", 16}, {"_TM18", 8}, {"_TMXB", 5},
                         {"_TM22", 1},  {"_TM21", 1},  {"_TM20", 1},  {"_TM19", 8}, {"_XXXX", 8}};
// Names that repeat read the same value each time, so that value is written once per entry.
constexpr Campo k124[] = {{"_TM01", 8}, {"_TM02", 8}, {"_TM11", 8}, {"_TM11", 8}, {"_TM11", 8}, {"_TM12", 32},
                          {"_TM12", 32}, {"_TM13", 8}, {"_TM03", 8}, {"_TM03", 8}, {"_TM04", 8}, {"_TM04", 8},
                          {"_TM05", 8}, {"_TM14", 1}, {"_TM14", 1}, {"_TM14", 1}, {"_TM06", 8}, {"_TM07", 8},
                          {"_TM07", 8}, {"_TM08", 8}, {"_TM08", 8}, {"_TM09", 8}, {"_TM15", 1}, {"_TM15", 1},
                          {"_TM15", 1}};
constexpr Campo k99[] = {Bytes("_SO04", 2), Bytes("_SO05", 2), Bytes("_SO06", 2), Bytes("_SO07", 2),
                         Bytes("_SO08", 2), Bytes("_SO09", 2), Bytes("_SO10", 2), Bytes("_SO11", 2),
                         Bytes("_SO12", 2), Bytes("_SO13", 2)};
constexpr Campo k119[] = {
    {"_MM01", 3}, {"_MM02", 3}, {"_MM03", 3}, {"_MM04", 3}, {"_MM05", 1}, {"_MM06", 1}, {"_MM07", 1},
    {"_MM08", 1}, {"_MM09", 2}, {"_MM10", 2}, {"_MM11", 2}, {"_MM12", 2}, {"_MM13", 2}, {"_MM14", 2},
    {"_XXXX", 4}, {"_MM15", 16, LE}, {"_MM16", 16, LE}, {"_MM17", 16, LE}, {"_MM18", 3}, {"_MM19", 2},
    {"_MM20", 2}, {"_XXXX", 1}, {"_MM21", 3}, {"_MM22", 3}, {"_MM23", 2}, {"_MM24", 2}, {"_MM25", 2},
    {"_MM26", 3}, {"_MM27", 3}, {"_MM28", 2}, {"_MM29", 2}, {"_XXXX", 2}, {"_MM30", 3}, {"_MM31", 2},
    {"_MM32", 2}, {"_MM33", 1}, {"_MM34", 8}, {"_MM35", 8}, {"_MM36", 3}, {"_MM37", 2}, {"_MM38", 4},
    {"_MM39", 4}, {"_MM40", 2}, {"_MM41", 2}, {"_MM42", 2}, {"_MM43", 4}, {"_MM44", 4}, {"_MM45", 2},
    {"_MM46", 2}, {"_XXXX", 1}, {"_MM47", 20, Tipo::Texto}, {"_MM48", 20, Tipo::Texto}, {"_MM49", 32, LE}};

// Items of the address members: the text after "_IPnn" up to the next "_IP", at most 50
// characters.
std::string_view ValorIp(const ListaTokens& t, std::string_view nome) {
  // Example: in "_IP05abc_IP06..." the value of "_IP05" is "abc". Without a following "_IP" the
  // rest of the text is taken, cut to 50 characters, the size of PoeIp's area.
  std::string_view resto = t.Apos(nome);
  size_t fim = resto.find("_IP");
  if (fim == std::string_view::npos) fim = resto.size();
  return resto.substr(0, fim < 50 ? fim : 50);
}

enum class FormaIp : uint8_t { Hex, Dec, Chars };
struct CampoIp {
  const char* nome;
  FormaIp forma;
  uint8_t bytes;
};

// Writes one address-member field: the value read into a zeroed 50-byte area, of which
// the first `bytes` go out.
void PoeIp(BitWriter& w, const ListaTokens& t, const CampoIp& c) {
  uint8_t area[50] = {};
  // Names that do not begin "_IP" (the "_XXXX" reserve entries) are read as decimals and written
  // as a four-byte number, whatever their form.
  if (std::string_view(c.nome).compare(0, 3, "_IP") != 0) {
    raster::PoeLE32(area, static_cast<uint32_t>(t.Dec(c.nome)));
  } else {
    std::string_view v = ValorIp(t, c.nome);
    switch (c.forma) {
      // Hex and Dec put the number into the first four bytes, least significant first; Hex "1F"
      // gives 1F 00 00 00. With `bytes` above 4, as for _IP07 of the satellite table (12), the
      // rest are zeros; with 1 or 2, only the low bytes are sent.
      case FormaIp::Hex: raster::PoeLE32(area, static_cast<uint32_t>(raster::Hexadecimal(v))); break;
      case FormaIp::Dec: raster::PoeLE32(area, static_cast<uint32_t>(raster::Decimal(v))); break;
      // Chars copies the characters: a text longer than `bytes` is cut, and a shorter one is
      // padded with zeros.
      case FormaIp::Chars: std::copy(v.begin(), v.end(), area); break;
    }
  }
  w.WriteBytes(area, c.bytes);
}

// Two four-byte hex numbers and two two-byte decimals, 12 bytes, sent first by codes 81, 97 and
// 223.
constexpr CampoIp kIpEnderecos[] = {
    {"_IP01", FormaIp::Hex, 4}, {"_IP03", FormaIp::Hex, 4}, {"_IP02", FormaIp::Dec, 2}, {"_IP04", FormaIp::Dec, 2}};
constexpr CampoIp k81Terra[] = {
    {"_IP12", FormaIp::Chars, 40}, {"_IP13", FormaIp::Chars, 12}, {"_IP05", FormaIp::Chars, 12},
    {"_IP07", FormaIp::Chars, 12}, {"_IP06", FormaIp::Chars, 12}, {"_IP08", FormaIp::Chars, 12},
    {"_IP09", FormaIp::Dec, 1},    {"_IP10", FormaIp::Dec, 1},    {"_IP11", FormaIp::Dec, 1},
    {"_XXXX", FormaIp::Dec, 1}};
constexpr CampoIp k81Satelite[] = {
    {"_IP12", FormaIp::Chars, 40}, {"_IP13", FormaIp::Chars, 12}, {"_IP05", FormaIp::Chars, 12},
    {"_IP07", FormaIp::Dec, 12},   {"_IP09", FormaIp::Dec, 1},    {"_IP10", FormaIp::Dec, 1},
    {"_IP11", FormaIp::Dec, 1},    {"_IP15", FormaIp::Dec, 1},    {"_IP16", FormaIp::Dec, 1},
    {"_XXXX", FormaIp::Dec, 1}};
constexpr CampoIp k97[] = {{"_XXXX", FormaIp::Dec, 1}};
constexpr CampoIp k223[] = {{"_IP05", FormaIp::Hex, 4}, {"_IP07", FormaIp::Hex, 4}, {"_IP06", FormaIp::Dec, 2},
                            {"_IP08", FormaIp::Dec, 2}, {"_IP09", FormaIp::Dec, 2}, {"_IP10", FormaIp::Dec, 2},
                            {"_XXXX", FormaIp::Dec, 1}};

struct MembroEstendido {
  int codigo;
  uint8_t subcodigo;
  std::span<const Campo> campos;
  size_t tamanho;
};

// Each entry holds the command code, the subcode sent in byte 1, the fields written from byte 3
// and the message length including the command byte. Codes 90, 91 and 69 share k90 with subcode
// 20; codes 124, 125 and 128 share k124 with subcode 29.
const MembroEstendido kEstendidos[] = {
    {72, 13, k72, 13},   {73, 14, k73, 5},   {74, 15, k74, 38},  {75, 16, k75, 27},   {76, 17, k76, 13},
    {77, 18, k77, 4},    {90, 20, k90, 28},  {91, 20, k90, 28},  {69, 20, k90, 28},   {124, 29, k124, 25},
    {125, 29, k124, 25}, {128, 29, k124, 25}, {119, 25, k119, 69},
};

}  // namespace

const uint8_t* CRasterCmd::GerarBinConfEstendida(int modo, int codigo, std::string_view texto, int caminho_satelite,
                                                 size_t& tam) {
  if (!Inicia(modo, tam)) return Falha(tam);
  uint8_t* p = buffer_.get();
  p[0] = raster::ByteComando(modo, 43, 0);
  // Byte 2 stays 1 for the table members and for codes 99, 118 and 121. Codes 81, 97 and 223
  // overwrite it with the path, and a code with no member clears it.
  p[2] = 1;
  ListaTokens t(texto);
  for (const MembroEstendido& m : kEstendidos) {
    if (m.codigo != codigo) continue;
    p[1] = m.subcodigo;
    Escritor e(p, kTamBuffer, 3, texto);
    e.Poe(m.campos);
    return Pronto(m.tamanho, tam);
  }
  // The address members write from byte 4, which leaves byte 3 for the satellite item of code 81
  // (0 otherwise).
  BitWriter w(p, kTamBuffer, 4, 0);
  auto ip = [&](std::span<const CampoIp> campos) {
    for (const CampoIp& c : campos) PoeIp(w, t, c);
  };
  switch (codigo) {
    case 99: {
      p[1] = 22;
      // Weights index XOR 2 for the indexes 0, 1 and 2: 2, 3 and 0.
      int64_t v = 2 * t.Dec("_S001") + 3 * t.Dec("_SO02") + 0 * t.Dec("_SO03");
      // Only the low byte of the weighted sum is kept: a sum of 300 gives 44.
      p[3] = static_cast<uint8_t>(v);
      // The ten k99 fields follow the weight byte, from byte 4.
      Escritor e(p, kTamBuffer, 4, texto);
      e.Poe(k99);
      return Pronto(25, tam);
    }
    case 118: {
      p[1] = 24;
      Escritor e(p, kTamBuffer, 3, texto);
      e.Poe(Bytes("_CN01", 4));
      static constexpr const char* kPares[4][2] = {
          {"_CN04", "_CN05"}, {"_CN06", "_CN07"}, {"_CN08", "_CN09"}, {"_CN10", "_CN11"}};
      for (const auto& par : kPares) {
        // Each pair is the address text after the first name, converted by raster::Endereco to
        // four bytes, followed by the second name as a two-byte number.
        auto end = raster::Endereco(t.Apos(par[0]));
        e.w().WriteBytes(end.data(), 4);
        e.Poe(Bytes(par[1], 2));
      }
      e.Poe({"_CN02", 30, Tipo::Texto});
      e.Poe({"_CN03", 30, Tipo::Texto});
      e.Poe(Bytes("_CN12", 2));
      e.Poe(Bytes("_CN13", 2));
      e.Poe(Bytes("_CN14", 2));
      return Pronto(97, tam);
    }
    case 121: {
      p[1] = 27;
      uint64_t v = 0;
      // The first four characters of the text, read as hexadecimal, go out as a 16-bit value at
      // bytes 3 and 4, least significant first.
      raster::LeHex(texto, 0, 4, v);
      raster::PoeLE16(p + 3, static_cast<uint32_t>(v));
      if (texto.size() < 5) return Pronto(5, tam);
      // The hex pairs start at character 4. An 8-character text gives (8−5)/2+1 = 2 pairs,
      // characters 4-5 and 6-7, and a 7-byte message; a text under 5 characters gives only the
      // 5-byte header.
      const size_t pares = (texto.size() - 5) / 2 + 1;
      if (5 + pares > kTamBuffer) return Falha(tam);
      for (size_t i = 0; i < pares; ++i) {
        uint64_t b = 0;
        raster::LeHex(texto, 4 + 2 * i, 2, b);
        p[5 + i] = static_cast<uint8_t>(b);
      }
      return Pronto(pares + 5, tam);
    }
    case 81: {
      p[1] = 19;
      // Any nonzero path counts as satellite: byte 2 becomes 2, byte 3 carries _IP14 read as a
      // decimal, and the satellite table replaces the terrestrial one, giving 97 bytes instead of
      // 121.
      const bool satelite = caminho_satelite != 0;
      p[2] = satelite ? 2 : 1;
      if (satelite) p[3] = static_cast<uint8_t>(raster::Decimal(ValorIp(t, "_IP14")));
      ip(kIpEnderecos);
      ip(satelite ? std::span<const CampoIp>(k81Satelite) : std::span<const CampoIp>(k81Terra));
      return Pronto(satelite ? 97 : 121, tam);
    }
    case 97:
    case 223:
      // Code 97 sends subcode 21 and code 223 sends subcode 23; both start with the four address
      // fields.
      p[1] = codigo == 97 ? 21 : 23;
      p[2] = caminho_satelite != 0 ? 2 : 1;
      ip(kIpEnderecos);
      ip(codigo == 97 ? std::span<const CampoIp>(k97) : std::span<const CampoIp>(k223));
      return Pronto(codigo == 97 ? 16 : 32, tam);
    default:
      p[2] = 0;
      return Pronto(1, tam);
  }
}
