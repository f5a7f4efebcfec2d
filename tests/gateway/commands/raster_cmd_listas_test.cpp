// Lists sent inside the message: display texts, targets, routes, fences, macros, packed
// texts, the long-distance table, and the texts that may take a second message. The
// central sits at 0, 0, so a position text is sent as its own value in tenths of an
// arc-second ("00000013N" is 13).
#include "gateway/commands/raster_cmd.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/gateway/commands/raster_cmd_casos.h"

using casos::ComCrc;
using casos::Gera;
using casos::H;
using casos::Texto;
using casos::Zeros;

namespace {

class RasterCmdListas : public ::testing::Test {
 protected:
  casos::Ambiente amb{casos::kCentralZero};
  CRasterCmd cmd{amb.dir.path()};
  std::array<uint8_t, CRasterCmd::kTamSegundaMensagem> segunda{};
  size_t tam_segunda = 99;

  std::string Segunda() const { return casos::Hex(segunda.data(), tam_segunda); }
};

}  // namespace

TEST_F(RasterCmdListas, DisplayTextPacksAfterTheLengthField) {
  // [1][000010][0][A=1][B=0x12][L=2] then A, B and the end code from bit 5 of byte 3:
  // 84 89 00 | 10 001010 | 001011 11 | (1111 not sent)
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinTextoDisplay(1, 1, 0x12, "AB", t); }), "8489008A2F");
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinTextoDisplay(1, 1, 0x12, "ab", t); }), "8489008A2F");
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinTextoDisplay(1, 0, 0, "", t); }), "8400003F");
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinTextoDisplay(1, 0, 0, std::string(511, 'A'), t); }).size(),
            2u * (3 + (2 + 512 * 6) / 8));
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinTextoDisplay(1, 0, 0, std::string(512, 'A'), t); }), "null");
}

TEST_F(RasterCmdListas, DisplayConfigurationTextWithEscapes) {
  const std::string cabeca = H({"E7", "80", "01020304", "01", "02", "0A0B0C0D"});
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinConfDisplay(1, 0x01020304, 1, 2, 0x0A0B0C0D, "A$AB", t); }),
            ComCrc(H({cabeca, "0003", "410A42"})));
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinConfDisplay(1, 0x01020304, 1, 2, 0x0A0B0C0D, "", t); }),
            ComCrc(H({cabeca, "0000"})));
  const std::pair<const char*, std::string> escapes[] = {
      {"$$", "24"}, {"$D$E", "0D1B"}, {"AB$X", "414242"}, {"$Xq", "71"}, {"A$", "4141"}, {"x$$$", "782424"},
  };
  for (const auto& [texto_escapes, saida] : escapes) {
    const std::string texto = texto_escapes;
    std::string m = Gera([&](size_t& t) { return cmd.GerarBinConfDisplay(1, 0x01020304, 1, 2, 0x0A0B0C0D, texto, t); });
    EXPECT_EQ(m.substr(2 * 14, saida.size()), saida) << texto;
    EXPECT_EQ(m.size(), 2 * (16 + saida.size() / 2)) << texto;
  }
}

TEST_F(RasterCmdListas, TargetsInSeventyTwoBitRecords) {
  // 15 30 00.0 S and 47 30 15.0 W; digits 9, 7 (sel1 7, flag1 1), 1, 5, 8 (sel2 0, flag2
  // 0), 3. Then a target whose d1(22) is 8 and d1(25) is 7.
  const std::string lista = "12301530000S04730150W971583|12400000000N00000000E080070";
  const std::string esperado =
      ComCrc(H({"BB", "80", "00000005", "01", "21EEEF8A05E7BA9FA3", "11F00000000000001C"}));
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinAlvos(1, 5, 1, lista, -1, 0, 0, 0, t); }), esperado);
  // The type from tokens 216 to 219; a trailing part of a record is ignored.
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinAlvos(1, 5, 1, "12345", 1, 0, 1, 1, t); }),
            ComCrc(H({"BB", "80", "00000005", "0F"})));
}

TEST_F(RasterCmdListas, RouteSegmentsAndHalvedPointSteps) {
  const std::string segmentos = "0100000010N00000020E00000030N00000040E00123" "0007||";
  // Point 1 matches key 7: reference (10, 20), steps (13-10)/2 = 1 and (23-20)/2 = 1,
  // the reference moves to (12, 22). Point 2 matches nothing: (9-12)/2 = -1 and
  // (19-22)/2 = -1. Point 3 matches again: from (10, 20), steps 2 and 0.
  const std::string pontos = "000700000013N00000023E|999900000009N00000019E|000700000014N00000020E";
  const std::string esperado = ComCrc(H({"BD", "80", "00000005", "02", "01", "0003",
                                         "000050000500003C00028300180070", "0101", "FFFF", "0200"}));
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinRotas(1, 5, 2, segmentos, pontos, t); }), esperado);
  // A first point that matches no key is measured from the central (0, 0).
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinRotas(1, 5, 2, "", "999900000004N00000007E", t); }),
            ComCrc(H({"BD", "80", "00000005", "02", "00", "0001", "0203"})));
}

TEST_F(RasterCmdListas, FenceRecordsWithExceptionAndFlags) {
  // h = d1(28) = 3 (d1(27) is 0), x = 4 * uiEx3 + uiEx2 = 5; flags 1 0 1 0 0 1.
  const std::string lista = "00000010N00000020E2010010230391101101001|";
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinCercas(1, 5, 3, lista, t); }),
            ComCrc(H({"BF", "80", "00000005", "03", "01", "00005000052193FFD690"})));
}

TEST_F(RasterCmdListas, MacroListBothForms) {
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinMacros(1, 5, 0, 3, "ignored", false, t); }),
            ComCrc(H({"C1", "80", "00000005", "00", "00"})));
  const std::string lista = "G0000ABCD,MENU|PRINCIPAL      ,02,7F,"
                            "SIM|OK          ,0C,01,02,03"
                            "NAO             ,FF,00,10,20";
  const std::string grupo = H({"CDAB0000", "4D454E55", "00", "5052494E434950414C", "202020202020", "02", "7F"});
  const std::string sim = H({"53494D", "00", "4F4B", "20202020202020202020"});
  const std::string nao = H({"4E414F", "20202020202020202020202020"});
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinMacros(1, 5, 1, 1, lista, false, t); }),
            ComCrc(H({"C1", "80", "00000005", "01", "01", grupo, sim, "0C010203", nao, "FF001020"})));
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinMacros(1, 5, 1, 1, lista, true, t); }),
            ComCrc(H({"C1", "80", "00000005", "01", "01", grupo, sim, "03010200", nao, "3F001000"})));
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinMacros(1, 5, 1, -1, lista, false, t); }),
            ComCrc(H({"C1", "80", "00000005", "01", "00"})));
  // More than 50000 bytes of records: 255 groups of 255 items.
  std::string enorme;
  for (int g = 0; g < 255; ++g) enorme += "G00000001,TEXTO               ,FF,00,";
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinMacros(1, 5, 1, 255, enorme, false, t); }), "null");
}

TEST_F(RasterCmdListas, PackedTextsIncludeTheByteOfTheNextFreeBit) {
  // A 001010, B 001011, end 111111: 28 BF C0, the third byte holding the next free bit.
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinTextoEmpacotado(1, 5, "AB", t); }),
            ComCrc(H({"D5", "80", "00000005", "0002", "28BFC0"})));
  // Four codes end on a byte boundary: the empty byte after them goes too.
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinTextoEmpacotado(1, 5, "abc", t); }),
            ComCrc(H({"D5", "80", "00000005", "0003", "28B33F", "00"})));
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinConfElp(1, 5, "AB", t); }),
            ComCrc(H({"FB", "80", "00000005", "0002", "28BFC0"})));
  // Characters without a code are sent as blanks (58 = 111010).
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinConfElp(1, 5, "\x01", t); }),
            ComCrc(H({"FB", "80", "00000005", "0001", "EBF0"})));
}

TEST_F(RasterCmdListas, LongDistanceTable) {
  EXPECT_EQ(Gera([&](size_t& t) {
              return cmd.GerarBinChamadaLongaDistancia(1, 5, 1, "00034001002", 1, "00056005512345", 1, "00012", t);
            }),
            ComCrc(H({"D9", "80", "00000005", "0001", "0001", "0001", "000C", "0022", "01", "02", "0038",
                      Texto("005512345"), "00"})));
  // Counts come from the tokens: an entry beyond the list repeats the value before it.
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinChamadaLongaDistancia(1, 5, -1, "", -1, "", 2, "00012", t); }),
            ComCrc(H({"D9", "80", "00000005", "0002", "0000", "0000", "000C", "000C"})));
  // A table that cannot fit the message buffer.
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinChamadaLongaDistancia(1, 5, 0, "", 65535, "", 0, "", t); }),
            "null");
}

TEST_F(RasterCmdListas, TextMessageCompressesUnderscoresAndSplitsAt256) {
  EXPECT_EQ(Gera([&](size_t& t) {
              return cmd.GerarBinMensagemTexto(1, 0x01020304, 7, 1, "A___B", segunda, tam_segunda, t);
            }),
            H({"F8", "0B", "80", "07", "04030201", "0300", "41B342"}));
  EXPECT_EQ(tam_segunda, 0u);
  const std::pair<std::string, std::string> compressoes[] = {
      {"A_B", "415F42"},
      {"A__B", "41B242"},
      {"____", "B434"},
      {std::string(10, '_'), "B53130"},
      {std::string(100, '_'), "B6313030"},
      {"X" + std::string(1000, '_') + "Y", "5859"},
  };
  for (const auto& [original, saida] : compressoes) {
    const std::string& texto = original;
    std::string m =
        Gera([&](size_t& t) { return cmd.GerarBinMensagemTexto(1, 0, 0, 0, texto, segunda, tam_segunda, t); });
    EXPECT_EQ(m.substr(20), saida) << texto;
  }
  struct Divisao {
    size_t comprimento;
    size_t primeira, segunda;
  };
  const Divisao divisoes[] = {{255, 265, 0}, {256, 266, 10}, {512, 266, 266}, {513, 0, 0}};
  for (const Divisao& d : divisoes) {
    std::string m = Gera([&](size_t& t) {
      return cmd.GerarBinMensagemTexto(1, 0, 0, 0, std::string(d.comprimento, 'A'), segunda, tam_segunda, t);
    });
    EXPECT_EQ(m == "null" ? 0 : m.size() / 2, d.primeira) << d.comprimento;
    EXPECT_EQ(tam_segunda, d.segunda) << d.comprimento;
  }
  // The two parts of 300 bytes: part numbers 1 and 2, lengths 256 and 44.
  std::string m = Gera([&](size_t& t) {
    return cmd.GerarBinMensagemTexto(1, 0, 0, 1, std::string(300, 'A'), segunda, tam_segunda, t);
  });
  EXPECT_EQ(m.substr(0, 20), H({"F8", "0B", "81", "00", "00000000", "0001"}));
  EXPECT_EQ(Segunda(), H({"F8", "0B", "82", "00", "00000000", "2C00", Texto(std::string(44, 'A'))}));
}

TEST_F(RasterCmdListas, SplitDisplayText) {
  // (4 * 3 - 128 * 1) mod 256 = 0x8C; 0xB6 becomes a carriage return.
  EXPECT_EQ(Gera([&](size_t& t) {
              return cmd.GerarBinTextoDisplayDividido(1, 3, 1, 9, "HI\xB6X", segunda, tam_segunda, t);
            }),
            H({"F8", "0C", "8C", "09", "0400", "48490D58"}));
  std::string m = Gera([&](size_t& t) {
    return cmd.GerarBinTextoDisplayDividido(1, 3, 1, 9, std::string(300, 'A'), segunda, tam_segunda, t);
  });
  EXPECT_EQ(m.size(), 2u * 262);
  EXPECT_EQ(m.substr(0, 12), H({"F8", "0C", "8D", "09", "0001"}));
  EXPECT_EQ(Segunda(), H({"F8", "0C", "8E", "09", "2C00", Texto(std::string(44, 'A'))}));
}

TEST_F(RasterCmdListas, DataMessage) {
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinMensagemDados(1, 1, 5, "0A0B0C", segunda, tam_segunda, t); }),
            H({"F8", "0E", "80", "05", "0300", "0A0B0C"}));
  // A pair that is not hexadecimal repeats the byte before it.
  EXPECT_EQ(Gera([&](size_t& t) { return cmd.GerarBinMensagemDados(1, 0, 5, "0AZZ0C", segunda, tam_segunda, t); }),
            H({"F8", "0E", "00", "05", "0300", "0A0A0C"}));
  std::string m = Gera([&](size_t& t) {
    return cmd.GerarBinMensagemDados(1, 0, 5, std::string(512, 'F'), segunda, tam_segunda, t);
  });
  EXPECT_EQ(m.size(), 2u * 262);
  EXPECT_EQ(m.substr(0, 12), H({"F8", "0E", "01", "05", "0001"}));
  EXPECT_EQ(Segunda(), H({"F8", "0E", "02", "05", "0000"}));
  // The second message holds at most 1024 bytes: 1274 data bytes fit, 1275 do not.
  Gera([&](size_t& t) { return cmd.GerarBinMensagemDados(1, 0, 5, std::string(2548, '1'), segunda, tam_segunda, t); });
  EXPECT_EQ(tam_segunda, 1024u);
  EXPECT_EQ(Gera([&](size_t& t) {
              return cmd.GerarBinMensagemDados(1, 0, 5, std::string(2550, '1'), segunda, tam_segunda, t);
            }),
            "null");
  EXPECT_EQ(tam_segunda, 0u);
}
