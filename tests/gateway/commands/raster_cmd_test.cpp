// Short, parameterised, identity, group, coded value and vendor text commands. Every
// expected message is worked out from the command layouts: mode flag, six-bit command
// number, extension bit, then the fields in order.
#include "gateway/commands/raster_cmd.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gateway/commands/raster_cmd_util.h"
#include "tests/gateway/commands/raster_cmd_casos.h"

using casos::Gera;
using casos::H;
using casos::Hex;

namespace {

// One table row: a label printed when a check fails, a call that runs one generator on the shared
// CRasterCmd, and the expected message as hex text.
struct Caso {
  const char* nome;
  // Takes the generator object and the length out-parameter and returns whatever the generator
  // returns, so one row type covers generators with any argument list.
  std::function<const uint8_t*(CRasterCmd&, size_t&)> gera;
  std::string esperado;  // "null" for no message
};

// Compares the hex form of the returned bytes with the row's expectation. When no message comes
// back, it also requires that the generator reset the reported length to zero.
void Confere(CRasterCmd& cmd, const Caso& c) {
  // Seeded with a non-zero value, so a generator that returns null without writing the length
  // fails the check below.
  size_t tam = 99;
  const uint8_t* m = c.gera(cmd, tam);
  EXPECT_EQ(Hex(m, tam), c.esperado) << c.nome;
  // The length is checked on its own only on the null path. On success, the hex comparison already
  // covers it, because it reads exactly tam bytes.
  if (!m) {
    EXPECT_EQ(tam, 0u) << c.nome;
  }
}

}  // namespace

// Runs each short code in both modes on one instance. GerarBinCurto must emit the fixed bytes for
// every listed code and nothing for a code it has no layout for.
TEST(RasterCmdCurto, CommandByteAndFixedSecondByteForEveryCode) {
  struct Linha {
    int codigo;
    const char* modo1;
    const char* modo0;
  };
  // Columns are code, bytes in mode 1 and bytes in mode 0. For most codes the mode 1 byte is the
  // mode 0 byte with bit 7 set (47: 0x38 | 0x80 = 0xB8). Code 100 differs: 0x72 in mode 1 and 0x00
  // in mode 0. Codes 238 to 248 give the same byte in both modes. Codes 95, 105 and 112 to 115 add
  // a fixed second byte, and 200 gives nothing in either mode.
  const Linha linhas[] = {
      {17, "80", "00"},    {100, "72", "00"},   {47, "B8", "38"},    {82, "DE", "5E"},    {83, "E0", "60"},
      {89, "E4", "64"},    {123, "FE", "7E"},   {84, "E2", "62"},    {63, "CC", "4C"},    {232, "C4", "44"},
      {116, "C8", "48"},   {117, "9A", "1A"},   {95, "F600", "7600"}, {105, "F806", "7806"}, {112, "F807", "7807"},
      {113, "F808", "7808"}, {114, "F809", "7809"}, {115, "F80A", "780A"}, {238, "EE", "EE"}, {239, "EF", "EF"},
      {241, "F1", "F1"},   {247, "F7", "F7"},   {248, "F8", "F8"},   {200, "null", "null"},
  };
  // One instance serves every row and both modes.
  CRasterCmd cmd;
  for (const Linha& l : linhas) {
    // The code is streamed after a failure so the failing row can be found in the table.
    EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinCurto(1, l.codigo, t); }), l.modo1) << l.codigo;
    EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinCurto(0, l.codigo, t); }), l.modo0) << l.codigo;
  }
}

// Covers the generators that pack arguments into fields. Each expected message is laid out bit by
// bit, so a change in field order, width or byte order shows up as a mismatch here.
TEST(RasterCmdParametros, LayoutsOfEveryParameterisedCommand) {
  // In the "N is cmd M" rows, the six-bit command number differs from the code. For 31, 0xA6 = 1
  // 010011 0, which is command 19. For 38 with A = 9, 0xB5 = 1 011010 1, which is command 26
  // followed by the top bit of A. Code 65 sends four bytes even with selector 0, while 23 without
  // a selector sends only one. Code 39 has no layout and gives nothing.
  const Caso casos[] = {
      // 0x83, A in the high nibble, B and C little-endian, D, E little-endian.
      {"18", [](CRasterCmd& c, size_t& t) { return c.GerarBinSaida(1, 3, 0x11223344, 0, 0x55, 0x6677, t); },
       H({"83", "30", "44332211", "00000000", "55", "7766"})},
      // [1][000110][A:4] with A = 1001: the top bit of A is bit 0; one byte goes.
      {"20", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametro(1, 20, 9, t); }, "8D"},
      {"21", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametro(1, 21, 0, t); }, "8E"},
      {"31 is cmd 19", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametro(1, 31, 0, t); }, "A6"},
      {"38 is cmd 26", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametro(1, 38, 9, t); }, "B5"},
      {"39 has no layout", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametro(1, 39, 9, t); }, "null"},
      // [1][001001][1001][0000]: 1 001001 1 | 001 0000 0, two more zero bytes.
      {"23 with selector", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametroSeletor(1, 23, 9, 1, t); },
       "93200000"},
      {"23 without selector", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametroSeletor(1, 23, 9, 0, t); },
       "93"},
      {"29 is cmd 18", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametroSeletor(1, 29, 2, 5, t); },
       "A4400000"},
      {"233 is cmd 56", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametroSeletor(1, 233, 1, 1, t); },
       "F0200000"},
      {"65 always long", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametroSeletor(1, 65, 15, 0, t); },
       "CFE00000"},
      // Code 30, cmd 15 = 001111.
      {"30 selector and value",
       [](CRasterCmd& c, size_t& t) { return c.GerarBinParametroSeletorValor(1, 9, 0x1234, 0x56, t); },
       H({"9E", "90", "1234", "56", "00"})},
      {"30 selector only", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametroSeletorValor(1, 9, 7, 0, t); },
       "9F200000"},
      {"30 value only", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametroSeletorValor(1, 9, 0, 0x56, t); },
       H({"9F", "90", "0000", "56", "00"})},
      {"30 neither", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametroSeletorValor(1, 9, 0, 0, t); }, "9F"},
      // Code 22: [1][001000][1001][0110][0000].
      {"22 with T", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametroDuplo(1, 9, 6, 1, t); },
       H({"91", "2C", "00", "00000000"})},
      {"22 without T", [](CRasterCmd& c, size_t& t) { return c.GerarBinParametroDuplo(1, 9, 6, 0, t); }, "912C00"},
      {"101 ignores the mode", [](CRasterCmd& c, size_t& t) { return c.GerarBin101(0, 0x12, 0x3456, t); },
       "74125634"},
      {"54", [](CRasterCmd& c, size_t& t) { return c.GerarBinOperacaoRemota(1, 0x01020304, t); }, "C601020304"},
      {"94", [](CRasterCmd& c, size_t& t) { return c.GerarBin94(1, 0xAB, 0xCD, t); }, "E8ABCD"},
      {"227", [](CRasterCmd& c, size_t& t) { return c.GerarBin227(1, 7, t); }, "F80107"},
      {"103", [](CRasterCmd& c, size_t& t) { return c.GerarBin103(1, 0x01020304, t); }, "F80304030201"},
      {"228 address reversed, port LE",
       [](CRasterCmd& c, size_t& t) { return c.GerarBin228(1, 5, "192.168.10.20", 5000, t); },
       H({"F8", "02", "05", "140AA8C0", "8813", "00"})},
      {"96", [](CRasterCmd& c, size_t& t) { return c.GerarBin96(1, 0x1234, t); }, "EC1234"},
      {"96 console 5, B = 1 takes 0x80 off the high byte",
       [](CRasterCmd& c, size_t& t) { return c.GerarBin96Console5(1, 0x21, 1, 0x1234, t); }, "F80D923421"},
      {"96 console 5, wraps below zero",
       [](CRasterCmd& c, size_t& t) { return c.GerarBin96Console5(1, 0x21, 1, 0x0034, t); }, "F80D803421"},
      {"96 console 5, B = 0", [](CRasterCmd& c, size_t& t) { return c.GerarBin96Console5(1, 0x21, 0, 0x1234, t); },
       "F80D123421"},
      {"230", [](CRasterCmd& c, size_t& t) { return c.GerarBin230(1, 0x1234, t); }, "C23412"},
      {"80 sends its first byte only", [](CRasterCmd& c, size_t& t) { return c.GerarBin80(1, 0x1234, 9, t); }, "DC"},
      {"80 mode 0", [](CRasterCmd& c, size_t& t) { return c.GerarBin80(0, 0x1234, 9, t); }, "5C"},
      {"120", [](CRasterCmd& c, size_t& t) { return c.GerarBin120(1, "_AC017_AC02200_AC03513", t); },
       H({"F8", "0B", "07", "C8", "0102"})},
  };
  // The table mixes byte orders. Code 54 sends 0x01020304 big-endian after 0xC6, while 103 sends
  // the same value little-endian after F8 03. Code 228 writes the address last octet first (20,
  // 10, 168, 192 become 14 0A A8 C0) and port 5000 = 0x1388 as 88 13. Code 230 sends 0x1234 as 34
  // 12.
  CRasterCmd cmd;
  // Traced: for 96 on console 5 with B = 1, the high byte 0x12 - 0x80 wraps to 0x92 and 0x00 -
  // 0x80 wraps to 0x80. For 120, _AC01 7 gives 07, _AC02 200 gives C8, and _AC03 513 = 0x0201
  // gives 01 02 little-endian.
  for (const Caso& c : casos) Confere(cmd, c);
}

// GerarBinIdentidade needs all four items _TIME, _SID, _DDD and _FONE. Leaving one out, or giving
// a _DDD of seven digits or a _FONE of eleven, yields no message.
TEST(RasterCmdIdentidade, PacksTimeSidAndDigitsAndRefusesMissingOrLongItems) {
  const char* kCompleto = "_TIME300_SID4660_DDD011_FONE33445566";
  // In the digit fields, a 0 digit becomes nibble A and unused trailing nibbles stay 0. So "11"
  // gives 11 00 00, and "1234567890" gives 12 34 56 78 9A, exactly filling the five _FONE bytes.
  // Mode 0 changes the first byte from 0xD2 to 0x52.
  const Caso casos[] = {
      // 0xD2; 300 and 4660 big-endian; "011" -> A1 10 00; "33445566" in five bytes.
      {"complete", [&](CRasterCmd& c, size_t& t) { return c.GerarBinIdentidade(1, kCompleto, t); },
       H({"D2", "012C", "1234", "A11000", "3344556600"})},
      {"no _TIME", [](CRasterCmd& c, size_t& t) { return c.GerarBinIdentidade(1, "_SID1_DDD11_FONE1", t); }, "null"},
      {"no _SID", [](CRasterCmd& c, size_t& t) { return c.GerarBinIdentidade(1, "_TIME1_DDD11_FONE1", t); }, "null"},
      {"no _DDD", [](CRasterCmd& c, size_t& t) { return c.GerarBinIdentidade(1, "_TIME1_SID1_FONE1", t); }, "null"},
      {"no _FONE", [](CRasterCmd& c, size_t& t) { return c.GerarBinIdentidade(1, "_TIME1_SID1_DDD11", t); }, "null"},
      {"_DDD of 7 digits",
       [](CRasterCmd& c, size_t& t) { return c.GerarBinIdentidade(1, "_TIME1_SID1_DDD1234567_FONE1", t); }, "null"},
      {"_FONE of 11 digits",
       [](CRasterCmd& c, size_t& t) { return c.GerarBinIdentidade(1, "_TIME1_SID1_DDD11_FONE12345678901", t); },
       "null"},
      {"_FONE of 10 digits fits",
       [](CRasterCmd& c, size_t& t) { return c.GerarBinIdentidade(0, "_TIME1_SID2_DDD11_FONE1234567890", t); },
       H({"52", "0001", "0002", "110000", "123456789A"})},
  };
  CRasterCmd cmd;
  for (const Caso& c : casos) Confere(cmd, c);
}

// Checks GerarBinGrupo against one text holding every _GRnn item. Copies with an item removed or
// made too long must each give no message.
TEST(RasterCmdGrupo, FillsEveryItemInOrderAndRefusesMissingOrLongItems) {
  const std::string completo =
      "_GR011A2B3C4D_GR021_GR032_GR043_GR054_GR065_GR07255_GR084660_GR09011_GR101234567890_GR11258"
      "_GR1221_GR135_GR14A1B2C3D4_GR15513_GR187_GR20FF";
  // Fields follow the item order. _GR02 to _GR07 give the six bytes 01 02 03 04 05 FF. _GR08 4660
  // gives 12 34 big-endian, and _GR09 "011" gives A1 10 00 as in the identity message. _GR14
  // A1B2C3D4 goes out reversed as D4 C3 B2 A1. _GR11 258 (big-endian) and _GR15 513
  // (little-endian) both come out as 01 02.
  const std::string esperado = H({"DA", "1A2B3C4D", "0102030405FF", "1234", "A11000", "123456789A", "0102",
                                  "210000", "5000000000", "D4C3B2A1", "0102", "07", "00", "FF000000", "0000"});
  // Returns a copy of the full text with the first occurrence of item cut out. The item must be
  // present, because std::string::replace throws std::out_of_range when find returns npos.
  auto sem = [&](const std::string& item) {
    std::string t = completo;
    t.replace(t.find(item), item.size(), "");
    return t;
  };
  const std::string sem15 = sem("_GR15513");
  const std::string sem01 = sem("_GR011A2B3C4D");
  std::string longo = completo;
  // The first "1234567890" in the text is the _GR10 value, so only that item grows to eleven
  // digits.
  longo.replace(longo.find("1234567890"), 10, "12345678901");
  // _GR15 and _GR01 are both required, and removing either gives no message.
  const Caso casos[] = {
      {"complete", [&](CRasterCmd& c, size_t& t) { return c.GerarBinGrupo(1, completo, t); }, esperado},
      {"no _GR15", [&](CRasterCmd& c, size_t& t) { return c.GerarBinGrupo(1, sem15, t); }, "null"},
      {"no _GR01", [&](CRasterCmd& c, size_t& t) { return c.GerarBinGrupo(1, sem01, t); }, "null"},
      {"_GR10 of 11 digits", [&](CRasterCmd& c, size_t& t) { return c.GerarBinGrupo(1, longo, t); }, "null"},
  };
  CRasterCmd cmd;
  for (const Caso& c : casos) Confere(cmd, c);
}

// After 0x7C and the selector byte comes the number before "_" as four little-endian bytes (1234 =
// 0x04D2 gives D2 04 00 00), then the four code bytes. A selector other than 1, or a text with no
// "_", zeroes both fields, and mode 0 gives 0xFC as the first byte.
TEST(RasterCmdValorCodificado, NumberAndCodeWithTheConfiguredKey) {
  // Built-in key 6B 2E 91 D4. Pairs after "_": A1 B2 C3 D4; pairs before: 12 34 (then 0).
  // A1^12^6B = D8, B2^34^2E = A8, C3^91 = 52, D4^D4 = 00.
  const Caso casos[] = {
      {"number only when nothing follows the separator",
       [](CRasterCmd& c, size_t& t) { return c.GerarBinValorCodificado(1, 1, "1234_", t); },
       H({"7C", "01", "D2040000", "00000000"})},
      {"code with the built-in key",
       [](CRasterCmd& c, size_t& t) { return c.GerarBinValorCodificado(1, 1, "1234_A1B2C3D4", t); },
       H({"7C", "01", "D2040000", "D8A85200"})},
      {"selector other than 1",
       [](CRasterCmd& c, size_t& t) { return c.GerarBinValorCodificado(1, 2, "1234_A1B2C3D4", t); },
       H({"7C", "02", "00000000", "00000000"})},
      {"no separator", [](CRasterCmd& c, size_t& t) { return c.GerarBinValorCodificado(1, 1, "1234", t); },
       H({"7C", "01", "00000000", "00000000"})},
      {"mode 0 sets the top bit", [](CRasterCmd& c, size_t& t) { return c.GerarBinValorCodificado(0, 1, "1_", t); },
       H({"FC", "01", "01000000", "00000000"})},
  };
  // The default-constructed instance is the one the built-in-key rows above run on.
  CRasterCmd cmd;
  for (const Caso& c : casos) Confere(cmd, c);

  // A configuration directory whose [Config] ChaveCodificada replaces the built-in key. Only the
  // code bytes differ from the built-in case; the number field stays D2 04 00 00.
  casos::Ambiente amb("[Config]\nChaveCodificada=00000000\n");
  CRasterCmd sem_chave(amb.dir.path());
  EXPECT_EQ(Gera([&](size_t& t) { return sem_chave.GerarBinValorCodificado(1, 1, "1234_A1B2C3D4", t); }),
            H({"7C", "01", "D2040000", "B386C3D4"}));
}

// GerarBinTextoFornecedor writes the code as its first byte, followed by the text bytes. So 246
// with "AB" gives F6 41 42, and 19 with empty text leaves only 0x13.
TEST(RasterCmdFornecedor, LeadingByteAndText) {
  // In RecusarExecucaoMacroVorlak, reasons 2 and 130 give 0xEF and reasons 3 and 131 give 0xEE, so
  // bit 7 of the reason does not change the result. Those four reasons send two 0x30 bytes instead
  // of the text, and any other reason gives 0xF0 followed by the text.
  // AlterarIntervaloPosicaoVorlak joins its three values with ':' after 0xF3.
  const Caso casos[] = {
      {"246", [](CRasterCmd& c, size_t& t) { return c.GerarBinTextoFornecedor(1, 246, "AB", t); }, "F64142"},
      {"19, empty text", [](CRasterCmd& c, size_t& t) { return c.GerarBinTextoFornecedor(1, 19, "", t); }, "13"},
      {"refuse 2", [](CRasterCmd& c, size_t& t) { return c.RecusarExecucaoMacroVorlak(1, 2, "XY", t); }, "EF3030"},
      {"refuse 130", [](CRasterCmd& c, size_t& t) { return c.RecusarExecucaoMacroVorlak(1, 130, "XY", t); },
       "EF3030"},
      {"refuse 3", [](CRasterCmd& c, size_t& t) { return c.RecusarExecucaoMacroVorlak(1, 3, "XY", t); }, "EE3030"},
      {"refuse 131", [](CRasterCmd& c, size_t& t) { return c.RecusarExecucaoMacroVorlak(1, 131, "XY", t); },
       "EE3030"},
      {"refuse other", [](CRasterCmd& c, size_t& t) { return c.RecusarExecucaoMacroVorlak(1, 5, "XY", t); },
       "F05859"},
      {"interval", [](CRasterCmd& c, size_t& t) { return c.AlterarIntervaloPosicaoVorlak(1, "10", "20", "30", t); },
       H({"F3", casos::Texto("10:20:30")})},
  };
  CRasterCmd cmd;
  for (const Caso& c : casos) Confere(cmd, c);
}

// Runs each listed generator with modes 2, -1 and 128, each of which must give null and a zero
// length. Mode 1 must then give a message, which shows that each lambda's other arguments are
// acceptable and that the refusals come from the mode alone.
TEST(RasterCmdModo, EveryGeneratorRefusesAModeOtherThan0Or1) {
  // Second-message buffer shared by the generators that can split their output into two messages.
  std::array<uint8_t, CRasterCmd::kTamSegundaMensagem> segunda{};
  // Image buffer of kTamImagem bytes handed to each GerarDados generator inside its DadosComuns.
  std::vector<uint8_t> imagem(CRasterCmd::kTamImagem);
  // Out-lengths of the second message and the image. Their values are not checked in this test.
  size_t t2 = 0, ti = 0;
  const std::vector<std::function<const uint8_t*(CRasterCmd&, int, size_t&)>> geradores = {
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinCurto(m, 17, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinSaida(m, 1, 2, 3, 4, 5, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinParametro(m, 20, 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinParametroSeletor(m, 23, 1, 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinParametroSeletorValor(m, 1, 1, 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinParametroDuplo(m, 1, 1, 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinOperacaoRemota(m, 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBin80(m, 1, 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBin94(m, 1, 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBin96(m, 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBin96Console5(m, 1, 1, 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBin101(m, 1, 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBin103(m, 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBin120(m, "", t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBin227(m, 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBin228(m, 1, "1.2.3.4", 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBin230(m, 1, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinIdentidade(m, "_TIME1_SID1_DDD1_FONE1", t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinValorCodificado(m, 1, "1_1", t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinTextoFornecedor(m, 19, "A", t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.RecusarExecucaoMacroVorlak(m, 2, "", t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.AlterarIntervaloPosicaoVorlak(m, "1", "2", "3", t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinConf(m, 40, "", 0, 0, "", t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinConfEstendida(m, 72, "", 0, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinTextoDisplay(m, 0, 0, "A", t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinConfDisplay(m, 0, 0, 0, 0, "A", t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinAlvos(m, 0, 1, "", -1, 0, 0, 0, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinRotas(m, 0, 0, "", "", t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinCercas(m, 0, 0, "", t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinMacros(m, 0, 0, 0, "", false, t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinTextoEmpacotado(m, 0, "A", t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinConfElp(m, 0, "A", t); },
      [](CRasterCmd& c, int m, size_t& t) { return c.GerarBinChamadaLongaDistancia(m, 0, 0, "", 0, "", 0, "", t); },
      [&](CRasterCmd& c, int m, size_t& t) { return c.GerarBinMensagemTexto(m, 0, 0, 0, "A", segunda, t2, t); },
      [&](CRasterCmd& c, int m, size_t& t) {
        return c.GerarBinTextoDisplayDividido(m, 0, 0, 0, "A", segunda, t2, t);
      },
      [&](CRasterCmd& c, int m, size_t& t) { return c.GerarBinMensagemDados(m, 0, 0, "0A", segunda, t2, t); },
      [&](CRasterCmd& c, int m, size_t& t) {
        // The first field of DadosComuns is the mode, so for the download generators the mode
        // under test arrives inside the struct rather than as a separate argument.
        return c.GerarDadosGenericos({m, CRasterCmd::Formato::Servidor1, imagem, "", "", 0}, "", 0, ti, t);
      },
      [&](CRasterCmd& c, int m, size_t& t) {
        return c.GerarDadosAlvos({m, CRasterCmd::Formato::Servidor1, imagem, "", "", 0}, 1, "", -1, 0, 0, 0, ti, t);
      },
      [&](CRasterCmd& c, int m, size_t& t) {
        return c.GerarDadosRotas({m, CRasterCmd::Formato::Servidor1, imagem, "", "", 0}, 0, "", "", ti, t);
      },
      [&](CRasterCmd& c, int m, size_t& t) {
        return c.GerarDadosCercas({m, CRasterCmd::Formato::Servidor1, imagem, "", "", 0}, 0, "", ti, t);
      },
      [&](CRasterCmd& c, int m, size_t& t) {
        return c.GerarDadosTextos({m, CRasterCmd::Formato::Servidor1, imagem, "", "", 0}, "", ti, t);
      },
      [&](CRasterCmd& c, int m, size_t& t) {
        return c.GerarDadosMacros({m, CRasterCmd::Formato::Servidor1, imagem, "", "", 0}, 0, 0, "", ti, t);
      },
  };
  CRasterCmd cmd;
  for (size_t i = 0; i < geradores.size(); ++i) {
    // 2 and 128 lie above the accepted modes and -1 lies below them.
    for (int modo : {2, -1, 128}) {
      // Seeded non-zero so that a refusal which leaves the length untouched fails the check below.
      size_t tam = 77;
      EXPECT_EQ(geradores[i](cmd, modo, tam), nullptr) << "generator " << i << " mode " << modo;
      EXPECT_EQ(tam, 0u) << "generator " << i;
    }
    // The same call must succeed in mode 1; otherwise the null results above could come from bad
    // arguments rather than from the mode.
    size_t tam = 0;
    EXPECT_NE(geradores[i](cmd, 1, tam), nullptr) << "generator " << i;
    EXPECT_GT(tam, 0u) << "generator " << i;
  }
}

// Checks ModeloVersaoNova on a table of model and version text.
TEST(RasterCmdVersao, NewFormsByModelAndVersion) {
  struct Linha {
    int modelo;
    const char* versao;
    bool nova;
  };
  // For 1480, the rows accept "5.00" and "5.99.z" and refuse "4.99", "6.00" and "5.0". 1450 with
  // "5.10" and 1454 with "5.00a" are accepted, while 1460 with "5" is not. 4454, 4464 and 4484 are
  // accepted with any version here, including an empty one. 1484 and 5400 are refused, as is a
  // version made of one non-ASCII byte.
  const Linha linhas[] = {
      {1480, "5.00", true},  {1480, "6.00", false}, {1480, "4.99", false}, {1480, "5.99.z", true},
      {1480, "5.0", false},  {1450, "5.10", true},  {1454, "5.00a", true}, {1460, "5", false},
      {4454, "", true},      {4464, "9.99", true},  {4484, "1.00", true},  {1484, "5.00", false},
      {5400, "5.00", false}, {1480, "\xC0", false},
  };
  // The version is printed with the model so a failing row can be found.
  for (const Linha& l : linhas) {
    EXPECT_EQ(CRasterCmd::ModeloVersaoNova(l.modelo, l.versao), l.nova) << l.modelo << " " << l.versao;
  }
}

TEST(RasterCmdLeitura, TokenListValuesAndRecordFields) {
  // One string of underscore-prefixed names, each followed by its value. _INPT is a prefix of both
  // _INPTSMS and _INPTIP.
  raster::ListaTokens t("_INPTSMS100_INPTIP7_INPT9_HEXFF_NEG-5_TXT abc_def");
  EXPECT_EQ(t.Dec("_INPT"), 9);  // passes over the longer names it begins
  EXPECT_EQ(t.Dec("_INPTIP"), 7);
  EXPECT_EQ(t.Dec("_NEG"), -5);
  EXPECT_EQ(t.Dec("_ABSENT"), 0);
  EXPECT_EQ(t.Dec("_HEX"), 0);  // not a decimal number
  EXPECT_EQ(t.Hex("_HEX"), 0xFFu);
  // Texto stops at the terminator "_" or at the maximum length, whichever comes first: 20 gives "
  // abc" and 2 cuts it to " a". The leading space is kept.
  EXPECT_EQ(t.Texto("_TXT", "_", 20), " abc");
  EXPECT_EQ(t.Texto("_TXT", "_", 2), " a");

  // Positions: degrees (3), minutes (2), seconds (2), tenths (1) and the letter.
  struct Pos {
    // Position text, reference latitude and longitude, and the expected result.
    const char* texto;
    int32_t lat, lon, esperado;
  };
  // Results are tenths of a second relative to a reference. "01530000S" is 15*36000 + 30*600 =
  // 558000 tenths, negative for S; with reference -567880 it becomes -558000 + 567880 = 9880. N
  // and S use the latitude reference, while E, W and O use the longitude one ("00000015E" with
  // longitude 100 gives 15 - 100 = -85). W and O are both negative.
  const Pos posicoes[] = {
      {"01530000S", 0, 0, -558000},
      {"01530000S", -567880, -1725420, 9880},
      {"04730150W", -567880, -1725420, 15270},
      {"04730150O", 0, 0, -1710150},
      {"00000015E", 0, 100, -85},
      {"00000015N", 100, 0, -85},
  };
  for (const Pos& p : posicoes) {
    // A reader whose references are this row's latitude and longitude.
    raster::LeitorRegistro r(p.lat, p.lon);
    // Loads the text as the current record; the argument of Pos is the column where the position
    // starts.
    r.Registro(p.texto);
    EXPECT_EQ(r.Pos(0), p.esperado) << p.texto;
  }
  // A field that cannot be read keeps the previous record's value.
  raster::LeitorRegistro r(0, 0);
  // Dec(0, 2) reads two columns from column 0, so "12" gives 12. Pos(3) reads "00000010N" from
  // column 3, which is one second, or 10 tenths.
  r.Registro("12 00000010N");
  EXPECT_EQ(r.Dec(0, 2), 12);
  EXPECT_EQ(r.Pos(3), 10);
  // "xx" is not a decimal number, so Dec keeps 12.
  r.Registro("xx0000");
  EXPECT_EQ(r.Dec(0, 2), 12);
  EXPECT_EQ(r.Pos(3), 10);  // the record ends inside the position
}

// Checks two helper calculations against fixed results.
TEST(RasterCmdLeitura, FenceExceptionAndTargetType) {
  struct Excecao {
    int h;
    uint32_t x;
  };
  // Digits uiEx3..uiEx0 = 1, 1, 0, 1.
  const Excecao excecoes[] = {{0, 0}, {1, 4}, {2, 13}, {3, 5}, {7, 0}};
  // The first argument varies while the other four stay at 1, 1, 0, 1; both 0 and 7 give 0.
  for (const Excecao& e : excecoes) EXPECT_EQ(raster::ExcecaoCerca(e.h, 1, 1, 0, 1), e.x) << e.h;

  // A first argument of 3 gives 3 whatever follows, 2 gives 0, and 1 combines the remaining
  // arguments as the comments below show.
  EXPECT_EQ(raster::TipoAlvos(3, -1, 5, 5, 5), 3);
  EXPECT_EQ(raster::TipoAlvos(1, 1, 0, 1, 1), 15);  // 2 * (1 + 4 + 0 + 2) + 1
  EXPECT_EQ(raster::TipoAlvos(1, 0, 1, 0, 0), 17);  // 2 * 8 + 1
  EXPECT_EQ(raster::TipoAlvos(2, 1, 1, 1, 1), 0);
}
