// Configuration block (command 27, first byte 0xB6) and extended configuration
// (command 43, first byte 0xD6). Bit fields are laid out by hand from the member tables;
// "count" bytes follow the command byte, whatever the member wrote beyond them.
#include "gateway/commands/raster_cmd.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/gateway/commands/raster_cmd_casos.h"

using casos::Gera;
using casos::H;
using casos::Texto;
using casos::Zeros;

namespace {

struct Caso {
  const char* nome;
  int codigo;
  std::string texto;
  std::string esperado;
};

std::string Conf(CRasterCmd& cmd, int codigo, const std::string& texto, int32_t n = 0x0A0B0C0D, int modelo = 0,
                 const char* versao = "") {
  return Gera([&](size_t& t) { return cmd.GerarBinConf(1, codigo, texto, n, modelo, versao, t); });
}

std::string Estendida(CRasterCmd& cmd, int codigo, const std::string& texto, int satelite = 0) {
  return Gera([&](size_t& t) { return cmd.GerarBinConfEstendida(1, codigo, texto, satelite, t); });
}

}  // namespace

TEST(RasterCmdConf, MembersWithTheirCounts) {
  const Caso casos[] = {
      // Sub-function 0 and a zero nibble, four LE 16; count 10 takes N's first byte.
      {"40", 40, "_SMOT258_SSUP4660_SMAN1_SPAN65535", H({"B6", "00", "0201", "3412", "0100", "FFFF", "0A"})},
      // 0001 | 1 0 1 0000000000 0 0 | 101 | 0 0 0 | 111 | 00000 -> 1A 00 28 E0; then the
      // byte fields; count 24 stops before N.
      {"41", 41, "_OTRN1_TGPS1_AMOT5_ANAP7_MDSG513_SCHV305419896_TPRB171_CPRS205",
       H({"B6", "1A0028E0", "0102", "0000", "78563412", "0000", "0000", "AB", "00", "0000", "0000", "00", "CD"})},
      // 0010 11 00 | 00 101 000 | 00 000 000 | 000 000 01 | 0 000 00 10 | 00000000
      {"42", 42, "_BLRT3_BLRP5_SIRE2_PSRT1", H({"B6", "2C", "28", "00", "01", "02", "00"})},
      // 0011 0 1 11 | 01 000000 | ... _TX43 = 10 at bits 84-85 | XXXXC | _TXTX
      {"43", 43, "_BSOL1_TXEV3_TXBL1_TX432_TXTX171", H({"B6", "37", "40", Zeros(8), "08", "00", "AB"})},
      {"85 is 43", 85, "_BSOL1_TXEV3_TXBL1_TX432_TXTX171", H({"B6", "37", "40", Zeros(8), "08", "00", "AB"})},
      {"44 reads _TC names", 44, "_BSOL1_TCEV3_TCBL1_TC432_TCTX171", H({"B6", "47", "40", Zeros(8), "08", "00", "AB"})},
      {"88 ignores _TX names", 88, "_BSOL1_TXEV3_TXBL1_TX432_TXTX171", H({"B6", "44", Zeros(12)})},
      // 0101 1001 | 0 0 101 00 0 | 00 000 000 | 00 0 0 1 000 (_ITBA not 0) | 00 000 000
      {"45", 45, "_ITBA9_IDMA5_IRSB4660_IRAB18_ITAB52", H({"B6", "59", "28", "00", "08", "00", "3412", "12", "34"})},
      // Digits: "011_DD" -> A1 10 00 (non-digits are 0), "021234" -> A2 12 34; the _SIDn
      // numbers of four characters as LE 16; N; zeros up to count 32.
      {"46", 46, "_DDD0011_DDD1021234_FON01234567890_FON1987_SID01234_SID10099",
       H({"B6", "60", "A11000", "A21234", "123456789A", "9870000A12", "D204", "6300", "0000", "0A0B0C0D",
          Zeros(5)})},
      // 1000 1 0 0 0 | 1111 000 1 | 0111 000 1 | 1001 101 1 | 0000 0000 | 000 000 00; six
      // LE 32; 0000000000 011 0 0 1; N's first three bytes (count 35). _INER 255 clears its
      // flag; _INPT is found past _INPTSMS and _INPTIP.
      {"56", 56, "_ATAL1_INERSMS1_INER255_INSR7_INPTSMS100_INPTIP16909060_INPT9_ATPS5_SE023_SE051_XXXXA1",
       H({"B6", "88F1719B0000", "64000000", "04030201", "01000000", Zeros(12), "0019", "0A0B0C"})},
      // Sub-function 9, XXXXD in place of XXXXA, XXXXH; count 31.
      {"57", 57, "_ATAL1_INERSMS1_INER255_INSR7_INPTSMS100_INPTIP16909060_INPT9_ATPS5_SE023_SE051_XXXXA1",
       H({"B6", "98F1719A0000", "64000000", "04030201", "01000000", Zeros(12), "00"})},
      // 1011 1 1 00; _TEMP 3 -> 21600 (60 54); count 11 stops before N.
      {"66", 66, "_ATIV1_MLOG1_TEMP3_TIGN10_PADT65535_PATM2_TEVT258",
       H({"B6", "BC", "6054", "0A00", "FFFF", "0200", "0201"})},
      {"no member", 47, "_SMOT1", "B6"},
  };
  CRasterCmd cmd;
  for (const Caso& c : casos) EXPECT_EQ(Conf(cmd, c.codigo, c.texto), c.esperado) << c.nome;
  // Without any recognised name every field is 0 (the _INER, _INSR and _INPT flags of
  // 56 and 57 are 1 for a value other than 255) and the lengths stay.
  struct Vazio {
    int codigo;
    size_t conta;
    std::string inicio;
  };
  const Vazio vazios[] = {{40, 10, "B600"},     {41, 24, "B610"},     {42, 6, "B620"},  {43, 13, "B630"},
                          {44, 13, "B640"},     {45, 9, "B650"},      {46, 32, "B660"}, {56, 35, "B6810101"},
                          {57, 31, "B6910101"}, {64, 27, "B6A0"},     {66, 11, "B6B0"}, {68, 45, "B670"},
                          {98, 61, "B6C0"}};
  for (const Vazio& v : vazios) {
    EXPECT_EQ(Conf(cmd, v.codigo, "nada", 0), v.inicio + Zeros(v.conta + 1 - v.inicio.size() / 2)) << v.codigo;
  }
}

TEST(RasterCmdConf, TempValues) {
  const std::pair<int, const char*> valores[] = {{0, "0000"}, {1, "A005"}, {2, "6027"}, {3, "6054"},
                                                 {4, "C0A8"}, {5, "FFFF"}, {-1, "FFFF"}};
  CRasterCmd cmd;
  for (const auto& [v, le] : valores) {
    EXPECT_EQ(Conf(cmd, 66, "_TEMP" + std::to_string(v)).substr(4, 4), le) << v;
  }
}

TEST(RasterCmdConf, ExceptionFormsByModelAndVersion) {
  const std::string texto = "_PIRR7_CE035_CE136_CPIRR01_CE141_CE041_CE101_CE161";
  // Form A: 23 three-bit fields (_CE03 = 101 at bits 70-72), XXXXX 31, groups of 22 bits
  // and a 10-bit reserve (_CPIRR0 at 104, _CE04 at 125, _CE10 at 189). Byte 26 is skipped
  // and N follows; count 27 keeps N's first byte.
  const std::string forma_a =
      H({"B6", "AE", Zeros(7), "02", "80", Zeros(3), "80", "00", "04", Zeros(7), "04", "00", "00", "0A"});
  // Form B: _CE13 = 110 at 73-75, XXXXX 28, _CE14/_CE16 after _CTERMg (123, 187), the
  // exception names one bit later (_CE04 at 126, _CE10 at 190), 9-bit reserves.
  const std::string forma_b =
      H({"B6", "AE", Zeros(7), "02", "E0", Zeros(3), "80", "00", "12", Zeros(7), "12", "00", "00", "0A"});
  struct Linha {
    int modelo;
    const char* versao;
    const std::string& esperado;
  };
  const Linha linhas[] = {
      {1480, "5.00", forma_b}, {1480, "6.00", forma_a}, {1480, "4.99", forma_a},
      {4454, "1.00", forma_b}, {1450, "5.5", forma_b},  {300, "5.00", forma_a},
  };
  CRasterCmd cmd;
  for (const Linha& l : linhas) {
    EXPECT_EQ(Conf(cmd, 64, texto, 0x0A0B0C0D, l.modelo, l.versao), l.esperado) << l.modelo << " " << l.versao;
  }
}

TEST(RasterCmdConf, CirclesInTenthsOfArcSecond) {
  // Circle 1: active 1 is sent as 15; 15 30 00 S = -558000 = FFF77C50; 47 30 15 W =
  // -1710150 = FFE5E7BA; radius 500. Circle 2: 0, 01 02 03 E = 37230. N little-endian.
  const std::string texto = "_ATV11_LAT1153000S_LON1473015W_RAI1500_ATV22_LAT2000000N_LON2010203E_RAI2100";
  const std::string esperado = H({"B6", "70", "0F", "507CF7FF", "BAE7E5FF", "F401", "0000",  // circle 1
                                  "02", "00000000", "6E910000", "6400", "0000",                 // circle 2
                                  "00", Zeros(12),                                              // circle 3
                                  "04030201", "00"});
  CRasterCmd cmd;
  EXPECT_EQ(Conf(cmd, 68, texto, 0x01020304), esperado);
}

TEST(RasterCmdConf, NamesInTwentyByteSlotsByForm) {
  const std::string texto = "_NS01ABC_NS02HI$X_NS03ABCDEFGHIJKLMNOPQRSTUVWXYZ_NS04Q";
  const std::string tres = H({"B6", "C0", Texto("ABC", 20), Texto("HI", 20), Texto("ABCDEFGHIJKLMNOPQRST")});
  CRasterCmd cmd;
  EXPECT_EQ(Conf(cmd, 98, texto, 5, 1480, "6.00"), tres);
  EXPECT_EQ(Conf(cmd, 98, texto, 5, 4484, ""), tres + Texto("Q", 20));
}

TEST(RasterCmdConfEstendida, MembersWithTheirLengths) {
  const std::string ip = "_IP01C0A80001_IP030A000002_IP025000_IP04-1_IP12host.example_IP13USR_IP05PWD_IP071000"
                         "_IP107_IP1433_IP155_XXXX9";
  const std::string enderecos = H({"0100A8C0", "0200000A", "8813", "FFFF"});
  const Caso casos[] = {
      {"72", 72, "_SA01258_SA0365535_SA05-1", H({"D6", "0D", "01", "0201", "0000", "FFFF", "0000", "FFFF"})},
      {"73", 73, "_OM011_OM031_OM101_XXXX63", H({"D6", "0E", "01", "A0", "7F"})},
      {"74", 74, "_CC011_CC112_CC14772_CC229",
       H({"D6", "0F", "01", "0100", Zeros(18), "02", "0000", "0403", Zeros(4), Zeros(5), "09"})},
      {"75 leaves _GH13 out", 75, "_GH011_GH12258_GH135", H({"D6", "10", "01", "0100", Zeros(20), "0201"})},
      {"76", 76, "_ME057", H({"D6", "11", "01", Zeros(8), "0700"})},
      {"77", 77, "_RE011_RE081", H({"D6", "12", "01", "81"})},
      // Bit writer fields; the trailing _XXXX byte is beyond the length 28.
      {"90", 90, "_TM011_TM0316909060_TM151_TM12171_TM221_XXXX255",
       H({"D6", "14", "01", "01", "00000000", "01020304", "00", "00", "0000", "0000", "00", "04", "AB", "0000",
          "0000", "00", "04", "00"})},
      {"91 is 90", 91, "_TM011", H({"D6", "14", "01", "01", Zeros(24)})},
      {"69 is 90", 69, "_TM011", H({"D6", "14", "01", "01", Zeros(24)})},
      // _TM11 three times, _TM12 twice ...; length 25 ends after the three _TM14 bits and
      // the start of _TM06.
      {"124", 124, "_TM1117_TM1216909060_TM141_TM151_TM099",
       H({"D6", "1D", "01", "00", "00", "111111", "01020304", "01020304", "00", "0000", "0000", "00", "E0", "00",
          "00"})},
      {"125 is 124", 125, "_TM011", H({"D6", "1D", "01", "01", Zeros(21)})},
      // Byte 3: 2 x _S001 + 3 x _SO02 + 0 x _SO03.
      {"99", 99, "_S0011_SO021_SO031_SO04258_SO13-2", H({"D6", "16", "01", "05", "0201", Zeros(16), "FEFF", "00"})},
      {"118", 118, "_CN0116909060_CN04192.168.0.1_CN055000_CN0610.0.0.2_CN07-1_CN02APN.EXAMPLE_CN03USER_CN14771",
       H({"D6", "18", "01", "04030201", "C0A80001", "8813", "0A000002", "FFFF", "00000000", "0000", "00000000",
          "0000", Texto("APN.EXAMPLE", 30), Texto("USER", 30), "0000", "0000", "0303"})},
      // 101 000 000 000 1 0 0 0 11 00*5 0000 | LE 16 x3 | 111 00 00 0 | ... | _MM46 = 11 at
      // bits 29-30 of the 32-bit group | text slots | LE 32 | one more byte.
      {"119", 119, "_MM015_MM051_MM093_MM154660_MM187_MM34171_MM463_MM47ABC_MM4916909060",
       H({"D6", "19", "01", "A008C000", "3412", "0000", "0000", "E0", "00", "000000", "AB", "00", "00000006",
          Texto("ABC", 20), Zeros(20), "04030201", "00"})},
      {"121 rule: 8 characters give length 7", 121, "00FF0102", H({"D6", "1B", "01", "FF00", "01", "02"})},
      {"121 odd length", 121, "00FF01020", H({"D6", "1B", "01", "FF00", "01", "02", "00"})},
      {"121 five characters", 121, "12345", H({"D6", "1B", "01", "3412", "05"})},
      {"121 short", 121, "ABC", H({"D6", "1B", "01", "BC0A"})},
      {"81 ground", 81, ip,
       H({"D6", "13", "01", "00", enderecos, Texto("host.example", 40), Texto("USR", 12), Texto("PWD", 12),
          Texto("1000", 12), Zeros(24), "00", "07", "00", "09", "00"})},
      {"97", 97, ip, H({"D6", "15", "01", "00", enderecos})},
      {"223", 223,
       "_IP01C0A80001_IP030A000002_IP025000_IP04-1_IP05AABBCCDD_IP0711223344_IP0621_IP0822_IP0923_IP1024",
       H({"D6", "17", "01", "00", enderecos, "DDCCBBAA", "44332211", "1500", "1600", "1700", "1800"})},
      {"no member", 200, ip, "D6"},
  };
  CRasterCmd cmd;
  for (const Caso& c : casos) EXPECT_EQ(Estendida(cmd, c.codigo, c.texto), c.esperado) << c.nome;

  // Satellite path: byte 2 is 2; code 81 takes _IP14 in byte 3 and its shorter form.
  EXPECT_EQ(Estendida(cmd, 81, ip, 2),
            H({"D6", "13", "02", "21", enderecos, Texto("host.example", 40), Texto("USR", 12), Texto("PWD", 12),
               "E8030000", Zeros(8), "00", "07", "00", "05", "00"}));
  EXPECT_EQ(Estendida(cmd, 97, ip, 2), H({"D6", "15", "02", "00", enderecos}));
  EXPECT_EQ(Estendida(cmd, 72, "_SA011", 2), H({"D6", "0D", "01", "0100", Zeros(8)}));
}
