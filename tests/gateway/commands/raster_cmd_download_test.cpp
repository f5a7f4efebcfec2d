// Data sets for the download servers: the 10-byte message naming the server, the image
// header, parameter records, list blocks and sections. Images are written out field by
// field, little-endian; list blocks start with N most significant byte first and end
// with their CRC.
#include "gateway/commands/raster_cmd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/events/codec_primitives.h"
#include "tests/gateway/commands/raster_cmd_casos.h"

using casos::ComCrc;
using casos::H;
using casos::Hex;
using casos::Texto;
using casos::Zeros;
using Formato = CRasterCmd::Formato;

namespace {

constexpr const char* kIni =
    "[Config]\nLatCentral=0\nLonCentral=0\n"
    "[BootLoader]\nIP=10.20.30.40\nPorta=5000\n"
    "[BootLoader2]\nIP=1.2.3.4\nPorta=80\n";

const std::string kServidor1 = "F8025328 1E140A 881300";
const std::string kServidor2 = "F8029904 030201 500011";

// Header: magic, format, kind, N = 5, list block offset and length, parameter table at
// 20 with its count, first section and section count.
std::string Cabecalho(int formato, int tipo, const char* bloco, const char* tam_bloco, const char* params,
                      const char* secao, const char* secoes) {
  char f[3], t[3];
  std::snprintf(f, sizeof f, "%02X", formato);
  std::snprintf(t, sizeof t, "%02X", tipo);
  return H({"B717", f, t, "05000000", bloco, tam_bloco, "1400", params, secao, secoes});
}

const std::string kSecaoBytes = H({"6B6C", "0400", "07000000", "A1B2C300", "97D9CB81"});
const std::string kSecaoTexto = H({"6B6C", "0840", "09000000", "41420A43", "00000000", "97D9CB81"});

class RasterCmdDownload : public ::testing::Test {
 protected:
  casos::Ambiente amb{kIni};
  CRasterCmd cmd{amb.dir.path()};
  std::vector<uint8_t> imagem = std::vector<uint8_t>(CRasterCmd::kTamImagem, 0xEE);
  size_t tam_imagem = 0;

  CRasterCmd::DadosComuns Dados(Formato f = Formato::Servidor1, std::string_view bytes = "",
                                std::string_view textos = "") {
    return {1, f, imagem, bytes, textos, 5};
  }
  // The unit message, then the image.
  std::string Gera(const std::function<const uint8_t*(size_t&)>& f) {
    std::string m = casos::Gera(f);
    return m + "|" + Hex(imagem.data(), tam_imagem);
  }
  // The block of a list, with its CRC.
  static std::string Bloco(const std::string& hex) { return ComCrc(hex, 0); }
};

}  // namespace

TEST_F(RasterCmdDownload, GenericDataSetWithSections) {
  // Key 04660 = 0x1234, bits 16-17 = 3, 18-20 = 7, 21-22 = 2, 23-24 = 1, bit 31 and bit
  // 30 set: W = C0DF1234; V = 1000.
  const std::string registro = "04660,03,07,02,01,1,1,0000001000,";
  EXPECT_EQ(Gera([&](size_t& t) {
              return cmd.GerarDadosGenericos(Dados(Formato::Servidor1, "7_3_A1B2C3;", "9_[AB^C]"), registro, 6,
                                             tam_imagem, t);
            }),
            H({kServidor1, "|", Cabecalho(1, 6, "0000", "0000", "0100", "1C00", "0200"), "3412DFC0", "E8030000",
               kSecaoBytes, kSecaoTexto}));
  // An empty list still names where the sections would begin.
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarDadosGenericos(Dados(), "", 0, tam_imagem, t); }),
            H({kServidor1, "|", Cabecalho(1, 0, "0000", "0000", "0000", "1400", "0000")}));
  // Format 2: 74 characters, 20 more bytes from the hexadecimal digits at 32.
  const std::string extra = "000102030405060708090A0B0C0D0E0F10111213";
  EXPECT_EQ(Gera([&](size_t& t) {
              return cmd.GerarDadosGenericos(Dados(Formato::Servidor2), registro.substr(0, 32) + extra + ",,", 0,
                                             tam_imagem, t);
            }),
            H({kServidor2, "|", Cabecalho(2, 0, "0000", "0000", "0100", "3000", "0000"), "3412DFC0", "E8030000",
               extra}));
}

TEST_F(RasterCmdDownload, TargetDataSet) {
  // Target 123: digits 9 7 1 5 8 3 at 28-33 (sel1 7, flag1 1; sel2 0, flag2 0), attribute
  // 2, values 100, 200 and 300. Target 124: all digits 0 (both flags 1).
  const std::string lista =
      "0000000123" "00000010N" "00000020E" "9715832" "0000000100" "0000000200" "0000000300" "|"
      "0000000124" "00000000N" "00000000E" "0000000" "0000000000" "0000000000" "0000000000";
  const std::string bloco =
      Bloco(H({"00000005", "01", "7B000000", "0A00C04F", "14006014", "2C010000", "7C000000", "00006000",
               "00000000", "00000000"}));
  const std::string params = H({"05300200", "64000000", "05380200", "C8000000", "06300000", "00000000",
                                "06380000", "00000000"});
  EXPECT_EQ(Gera([&](size_t& t) {
              return cmd.GerarDadosAlvos(Dados(), 1, lista, -1, 0, 0, 0, tam_imagem, t);
            }),
            H({kServidor1, "|", Cabecalho(1, 3, "3400", "2700", "0400", "0000", "0000"), params, bloco}));
  // A section starts at the next multiple of 4 after the block (91 -> 92).
  EXPECT_EQ(Gera([&](size_t& t) {
              return cmd.GerarDadosAlvos(Dados(Formato::Servidor1, "7_3_A1B2C3;"), 1, lista, -1, 0, 0, 0,
                                         tam_imagem, t);
            }),
            H({kServidor1, "|", Cabecalho(1, 3, "3400", "2700", "0400", "5C00", "0100"), params, bloco, "00",
               kSecaoBytes}));
  // Format 2: 148 characters; the extra bytes of A and B, bit 31 from 135 and 136, word 3
  // from 137.
  const std::string extra_a = "0102030405060708090A0B0C0D0E0F1011121314";
  const std::string extra_b(40, 'F');
  const std::string lista2 = lista.substr(0, 55) + extra_a + extra_b + "10" + "0000000300|";
  EXPECT_EQ(Gera([&](size_t& t) {
              return cmd.GerarDadosAlvos(Dados(Formato::Servidor2), 1, lista2, -1, 0, 0, 0, tam_imagem, t);
            }),
            H({kServidor2, "|", Cabecalho(2, 3, "4C00", "1700", "0200", "0000", "0000"), "05300280", "64000000",
               extra_a, "05380200", "C8000000", extra_b,
               Bloco(H({"00000005", "01", "7B000000", "0A00C04F", "14006014", "2C010000"}))}));
}

TEST_F(RasterCmdDownload, RouteDataSet) {
  const std::string segmento =
      "000000004200000010N00000020E00000030N00000040E00123" "0007|10000000111" "0000000222|";
  const std::string pontos = "000700000013N00000023E|999900000009N00000019E|000700000014N00000020E";
  // Word 5: d1(50) = 3, segment number 12 in bits 4-16, key 7 in bits 17-29.
  const std::string palavras = H({"2A000000", "0A000000", "14000000", "1E000000", "28000000"});
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarDadosRotas(Dados(), 2, segmento, pontos, tam_imagem, t); }),
            H({kServidor1, "|", Cabecalho(1, 5, "2400", "2800", "0200", "0000", "0000"), "05500100", "6F000000",
               "05580100", "DE000000",
               Bloco(H({"00000005", "02", "01", "0003", palavras, "C3000E00", "0101", "FFFF", "0200"}))}));
  // Format 2: bits 30 and 31 of word 5, whole positions for the points.
  const std::string extra_a = "0102030405060708090A0B0C0D0E0F1011121314";
  const std::string extra_b(40, 'F');
  const std::string segmento2 = segmento.substr(0, 77) + extra_a + extra_b + "10|";
  EXPECT_EQ(Gera([&](size_t& t) {
              return cmd.GerarDadosRotas(Dados(Formato::Servidor2), 2, segmento2, "000700000013N00000023E",
                                         tam_imagem, t);
            }),
            H({kServidor2, "|", Cabecalho(2, 5, "4C00", "2A00", "0200", "0000", "0000"), "05500180", "6F000000",
               extra_a, "05580100", "DE000000", extra_b,
               Bloco(H({"00000005", "02", "01", "0001", palavras, "C3000EC0", "0D000000", "17000000"}))}));
}

TEST_F(RasterCmdDownload, FenceDataSet) {
  // h = 3, x = 5; word 3 = 2 | d1(44) << 3 | 5 << 4 | 3 << 8 | d1(49) << 11 | d1(46) << 14
  // = 4B5A; attribute 2 for d2(50) = 4.
  const std::string lista = "000000007700000010N00000020E2010010230391101101001" "0400000000050000000006|";
  EXPECT_EQ(Gera([&](size_t& t) {
              return cmd.GerarDadosCercas(Dados(Formato::Servidor1, "", "9_[AB^C]"), 3, lista, tam_imagem, t);
            }),
            H({kServidor1, "|", Cabecalho(1, 4, "2400", "1800", "0200", "3C00", "0100"), "05400200", "05000000",
               "05480200", "06000000",
               Bloco(H({"00000005", "03", "01", "4D000000", "0A00800C", "1400E07F", "5A4B0000"})), kSecaoTexto}));
}

TEST_F(RasterCmdDownload, MacroDataSet) {
  const std::string lista = "G0000ABCD,2,0000000777,MENU|PRINCIPAL      ,02,7F,"
                            "SIM|OK          ,0C,01,02,03"
                            "NAO             ,FF,00,10,20";
  const std::string grupo = H({"CDAB0000", "4D454E55", "00", "5052494E434950414C", "202020202020", "02", "7F"});
  const std::string itens =
      H({"53494D", "00", "4F4B", "20202020202020202020", "0C010203", "4E414F", "20202020202020202020202020",
         "FF001020"});
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarDadosMacros(Dados(), 1, 1, lista, tam_imagem, t); }),
            H({kServidor1, "|", Cabecalho(1, 2, "1C00", "4A00", "0100", "0000", "0000"), "05200200", "09030000",
               Bloco(H({"00000005", "01", "01", grupo, itens}))}));
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarDadosMacros(Dados(), 0, 1, lista, tam_imagem, t); }),
            H({kServidor1, "|", Cabecalho(1, 2, "1400", "0800", "0000", "0000", "0000"),
               Bloco(H({"00000005", "00", "00"}))}));
}

TEST_F(RasterCmdDownload, TextDataSet) {
  // Items 10 (a 1, b 5) and 11 (a 2, b 6), the closing field FIM, then one sub-item of
  // item 0 (a 3, b 9) in its second slot.
  const std::string texto = "ABC$*2$10$1$5$OLA$11$2$6$TCHAU$FIM$*1$SUB$3$9$";
  const std::string reduzido = "ABC$*2$10$OLA$11$TCHAU$FIM$*1$SUB$";
  // The reduced text and end codes up to the input's length plus one (47 codes = 282
  // bits), and the byte of the next free bit: 36 bytes.
  std::vector<uint8_t> empacotado(36, 0);
  codec::BitWriter w(empacotado.data(), empacotado.size());
  for (size_t i = 0; i < 47; ++i) {
    w.Write(i < reduzido.size() ? static_cast<uint32_t>(codec::CodigoSeisBits(reduzido[i])) : 63u, 6);
  }
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarDadosTextos(Dados(), texto, tam_imagem, t); }),
            H({kServidor1, "|", Cabecalho(1, 1, "2C00", "2C00", "0300", "0000", "0000"), "05100100", "05000000",
               "06100300", "09000000", "0D100200", "06000000",
               Bloco(H({"00000005", "002E", Hex(empacotado.data(), empacotado.size())}))}));
  // Without "*": an empty reduced text, no records; six end codes fill 4.5 bytes.
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarDadosTextos(Dados(), "HELLO", tam_imagem, t); }),
            H({kServidor1, "|", Cabecalho(1, 1, "1400", "0D00", "0000", "0000", "0000"),
               Bloco(H({"00000005", "0005", "FFFFFFFFF0"}))}));
}

TEST_F(RasterCmdDownload, DataSetsThatDoNotFitGiveNoMessage) {
  imagem.resize(60);
  const std::string lista =
      "0000000123" "00000010N" "00000020E" "9715832" "0000000100" "0000000200" "0000000300" "|";
  struct Caso {
    const char* nome;
    std::function<const uint8_t*(size_t&)> gera;
  };
  const Caso casos[] = {
      {"image too small for the block",
       [&](size_t& t) { return cmd.GerarDadosAlvos(Dados(), 1, lista + lista, -1, 0, 0, 0, tam_imagem, t); }},
      {"sections beyond the image",
       [&](size_t& t) { return cmd.GerarDadosGenericos(Dados(Formato::Servidor1, "1_40_" + std::string(80, 'A') + ";"),
                                                       "", 0, tam_imagem, t); }},
      {"byte section longer than its length field",
       [&](size_t& t) { return cmd.GerarDadosGenericos(Dados(Formato::Servidor1, "1_99999_AA;"), "", 0, tam_imagem, t); }},
      {"more than 255 fences", [&](size_t& t) {
         return cmd.GerarDadosCercas(Dados(), 3, std::string(73 * 256, '0'), tam_imagem, t);
       }},
  };
  for (const Caso& c : casos) {
    tam_imagem = 7;
    EXPECT_EQ(casos::Gera(c.gera), "null") << c.nome;
    EXPECT_EQ(tam_imagem, 0u) << c.nome;
  }
  // The same list fits a full image.
  imagem.resize(CRasterCmd::kTamImagem);
  EXPECT_NE(casos::Gera([&](size_t& t) { return cmd.GerarDadosAlvos(Dados(), 1, lista + lista, -1, 0, 0, 0, tam_imagem, t); }),
            "null");
}
