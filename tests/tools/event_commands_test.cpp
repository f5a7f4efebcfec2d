// Runs build/bin/morvanta-tool decode-event in a working directory of its own, as field
// support would beside a gateway's INI files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/profile.h"
#include "common/sql/csql.h"
#include "common/sql/embedded.h"
#include "tests/gateway/events/hibrido_fixture.h"
#include "tests/gateway/events/tele_event_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

namespace {

using namespace teletest;

using Saida = ProgramRun;

// Each test gets its own working directory whose gateway INI is written before any tool run, so
// every run reads the same base name, data center and post counter.
class DecodeEventTest : public ::testing::Test {
 protected:
  DecodeEventTest() {
    const std::string ini = dir_ / kIniBMorvanta;
    profile::WriteText(ini, "Config", "NomeBase", "BASE SUL");
    profile::WriteInt(ini, "Config", "DataCenter", 3);
    // Starting at 99999 makes the first post wrap the counter to 1, which the first test checks.
    profile::WriteInt(ini, "Post", "IdSeqMsg", 99999);
  }

  Saida Ferramenta(std::vector<std::string> args) {
    // Prepends the subcommand so callers pass only its options and the message.
    args.insert(args.begin(), "decode-event");
    return RunTool(dir_, args);
  }

  // The row text of a tele-event around `binario`.
  static std::string Linha(const Bytes& binario, uint8_t meio = 2) {
    // Builds the message with medium `meio`, escapes it and writes it as hex digits, the text the
    // tool takes as a row.
    Mensagem72 m;
    m.meio = meio;
    return Hex(Escapa(m.Monta(binario)));
  }

  TempDir dir_;
  TempDir saida_;
};

TEST_F(DecodeEventTest, PrintsTheEventCodeAndThePost) {
  // Event code 0x10 and a 0x10 in the time: the row carries escapes.
  Fixa2 f;
  // Code 0x10 and a time made of 0x10 bytes force escapes; the assertion below finds a "1010"
  // pair, so the tool must undo escaping before decoding.
  f.codigo = 0x10;
  f.hora = 0x10101010;
  const std::string linha = Linha(Evento2(f));
  ASSERT_NE(linha.find("1010"), std::string::npos);

  // --now fixes the clock so the time token is stable, and --known treats the vehicle as
  // registered.
  const Saida s = Ferramenta({"--now", "1709726400", "--known", linha});
  EXPECT_EQ(s.code, 0) << s.err;
  // The first line is the post's code and the second the post itself; token 5 holds 92 for a known
  // vehicle.
  const std::string expected =
      "146000\n"
      "#1,1,1#2,8,BASE SUL#03,1,0#4,1,1#5,2,92#6,19,06/03/2024 12:00:00#7,1,0#FC,2,48"
      "#21,5,1E240#9A,2,03#35,1,0#31,19,17/07/1978 01:49:04#2D,1,1#30,1,1#34,2,10#33,2,87"
      "#2E,13,015_46_28_0_S#2F,13,047_55_42_0_W#76,4,1234#23,1,0"
      "#6F,3,255#8A,1,0#89,1,0#88,1,0#87,1,0#86,1,0#85,1,0#84,1,0#92,1,0#91,1,0#90,1,0#8F,1,0"
      "#8E,1,0#8D,1,0#8C,1,0#8B,1,0#B4,1,0#96,1,0#95,1,0#94,1,0#93,1,0#C4,1,0"
      "#A4,1,2#79,0,#7A,1,0#83,3,987#B0,11,192.168.0.1#B1,4,6001#A6,1,0#74,2,23#A5,1,0#D6,1,0"
      "#D0,1,1#D7,1,0"
      "#DF,1,0#DE,1,0#E1,1,0#E2,1,0#E3,1,5#E6,3,454#75,1,3\n";
  EXPECT_EQ(s.out, expected);
  // The post counter went from 99999 to 1, as in the gateway.
  EXPECT_EQ(profile::ReadInt(dir_ / kIniBMorvanta, "Post", "IdSeqMsg", 0), 1);

  // An unknown vehicle is posted under code 131 with the real code in token 90.
  const Saida u = Ferramenta({"--now", "1709726400", linha});
  EXPECT_EQ(u.code, 0) << u.err;
  // rfind at position 0 matches only at the start, so this checks a prefix.
  EXPECT_EQ(u.out.rfind("146000\n#1,1,2#2,8,BASE SUL#03,1,0#4,1,0#5,2,83#", 0), 0u) << u.out;
  EXPECT_NE(u.out.find("#FC,2,48#5A,2,92#"), std::string::npos);
}

// The two parts run as separate processes in the same dir_, so the first part must be kept on disk
// until the second arrives and completes "PARTE 1 E 2".
TEST_F(DecodeEventTest, SegmentedTextWaitsInTheBaseDatabaseOfTheDirectory) {
  const Saida primeira = Ferramenta({"--known", Linha(EventoMacro(1, "PARTE 1 "))});
  // Status 3 with "no post" means the part was accepted but nothing is posted yet.
  EXPECT_EQ(primeira.code, 3) << primeira.err;
  EXPECT_EQ(primeira.out, "no post\n");
  const Saida ultima = Ferramenta({"--known", Linha(EventoMacro(2, "E 2"))});
  EXPECT_EQ(ultima.code, 0) << ultima.err;
  EXPECT_EQ(ultima.out.substr(0, 7), "162000\n");
  EXPECT_NE(ultima.out.find("#CB,8,  ABCDEF#26,11,PARTE 1 E 2#"), std::string::npos) << ultima.out;
}

TEST_F(DecodeEventTest, RefusalsAndBadInput) {
  Fixa2 desconhecido;
  desconhecido.codigo = 0x41;
  Fixa2 lon_positiva;
  lon_positiva.lon = 1;
  std::string outro_tipo = Linha(Evento2(Fixa2{}));
  // Index 3 is the low digit of the second byte, turning kind 0x72 into 0x71.
  outro_tipo[3] = '1';  // kind 0x71
  // Status 3 means no post, 2 a message that cannot be read and 1 a bad command line; an empty
  // err_part is found in any stderr, so those cases leave stderr unchecked.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* out;
    const char* err_part;
  } cases[] = {
      {"unknown event code", {Linha(Evento2(desconhecido))}, 3, "no post\n", ""},
      {"refused by the check", {Linha(Evento2(lon_positiva))}, 3, "no post\n", ""},
      {"too short for a reader", {Linha(Bytes(20, 0x30))}, 3, "no post\n", ""},
      {"hybrid report cut short", {Hex(Bytes{0x02, 0x72, 0, 0, 0, 0, 0, 0, 0, 0, 3})}, 2, "",
       "hybrid report (11 bytes) is shorter than 378 bytes"},
      {"not hexadecimal", {"72ZZ"}, 2, "", "not hexadecimal"},
      {"another kind", {outro_tipo}, 2, "", "not a tele-event (kind 0x71"},
      {"binary beyond the message", {"0272" + std::string(30, '0') + "FF00"}, 2, "", "shorter than"},
      {"no message", {"--known"}, 1, "", "usage: decode-event"},
      {"bad time", {"--now", "x", "0272"}, 1, "", "--now needs"},
      {"two messages", {"0272", "0272"}, 1, "", "unexpected argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Saida s = Ferramenta(c.args);
    EXPECT_EQ(s.code, c.code);
    EXPECT_EQ(s.out, c.out);
    EXPECT_NE(s.err.find(c.err_part), std::string::npos) << s.err;
  }
}

// The block ends the CSQL object before the tool opens the central database, where vehicle 123456
// is registered with a satellite terminal.
TEST_F(DecodeEventTest, HybridReportIsRewrittenWithTheVehiclesOfTheCentralDatabase) {
  {
    CSQL central(SqlProgram::Gateway, dir_.path());
    ASSERT_TRUE(central.Conecta(kDbQuintaro, "muzor", "muzor", "127.0.0.1"));
    ASSERT_TRUE(central.ExecSqlCmd(
        "insert into tVeiculo (IdTerminal, TipoComunicacao, DadosCnx1, PrioridadeCSD, PrioridadeSMS, PrioridadeIP, "
        "OperadoraCel, DDD, StrAdic, Rastreador, Versao, TipoConsole) values (123456, 1, '1', 1, 1, 1, 7, '11', 'x', "
        "1460, 'V1', 4)"));
    ASSERT_TRUE(central.ExecSqlCmd(
        "insert into tVeicDPLUS (IdTerminal, ControlStationID, Password, DestinationAddress, TerminalID, "
        "OperadoraSatelite) values (123456, 'CS', 'pw', 12, '358000111222333', 3)"));
  }
  hibridotest::Hibrido h;
  h.aux = 5;
  h.sub = 3;
  h.e = 0x21;
  const Saida s = Ferramenta({"--now", "1709726400", Hex(Escapa(h.Monta()))});
  EXPECT_EQ(s.code, 0) << s.err;
  // Keeps the text between the first and the last line feed: the post without its code line.
  const PostLido conhecido(s.out.substr(s.out.find('\n') + 1, s.out.rfind('\n') - s.out.find('\n') - 1));
  // 1E240 is 123456 in hex, the terminal inserted above.
  EXPECT_EQ(conhecido[0x21], "1E240");
  EXPECT_EQ(conhecido[0xD7], "358000111222333");
  EXPECT_EQ(conhecido[0xDE], "MID0042");
  EXPECT_EQ(conhecido[0x31], "06/03/2024 10:05:30");

  // A transceiver no vehicle has turns the report into the unknown case: token 5 becomes 8E and
  // token 21 falls to 0.
  h.transceiver = "4242";
  const Saida u = Ferramenta({"--now", "1709726400", Hex(Escapa(h.Monta()))});
  EXPECT_EQ(u.code, 0) << u.err;
  const PostLido desconhecido(u.out.substr(u.out.find('\n') + 1, u.out.rfind('\n') - u.out.find('\n') - 1));
  EXPECT_EQ(desconhecido[5], "8E");
  EXPECT_EQ(desconhecido[0x21], "0");
}

}  // namespace
