// Runs build/bin/morvanta-tool's frame and encode-command as a technician would, in a
// working directory holding the gateway's INI file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

namespace {

using Saida = ProgramRun;

// The tool run in `dir`, with `entrada` as its standard input.
Saida Ferramenta(const TempDir& dir, const std::vector<std::string>& args, const std::string& entrada = "") {
  return RunTool(dir, args, entrada);
}

// Builds a command text of "@Name:value" lines with fixed phone, operator and idCC 4000 values;
// comunic is the means, satelite one of the two blocks below, and post the "#code,length,value"
// tokens.
std::string Texto(const std::string& comunic, const std::string& satelite, const std::string& post) {
  return "@Fone:5551234\n@Operadora:21\n@CmdCSD:ATDT\n@DDD:11\n@Comunic:" + comunic + "\n@idCC:4000\n@TipoCel:2\n" +
         satelite + post;
}

// The terrestrial block leaves the satellite fields empty with TCentral 1; the satellite one fills
// them in with TCentral 2.
const char* const kTerra = "@CStation:\n@PassWord:\n@DAddress:0\n@TerminalId:\n@TCentral:1\n";
const char* const kSatelite = "@CStation:LES1\n@PassWord:PW\n@DAddress:9\n@TerminalId:T1\n@TCentral:2\n";

class CommandCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tool reads the base id 7 from this INI file; the cellular frame below carries it.
    dir_.Write("BMorvanta.ini", "[CCom]\nIdBase=7\n[BootLoader2]\nIP=10.0.0.2\nPorta=6000\n");
  }
  TempDir dir_;
};

}  // namespace

TEST_F(CommandCommands, FrameOfARecord) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* out;
    const char* err_part;
  };
  // A valid record and an empty one both exit 0 with a framed line; a non-hex digit and a missing
  // argument exit 1 and leave standard output empty.
  const Case cases[] = {
      {{"frame", "620302000010000000"}, 0, "02621003100200001010000000D67703\n", nullptr},
      {{"frame", ""}, 0, "02000003\n", nullptr},
      {{"frame", "0g"}, 1, "", "hexadecimal"},
      {{"frame"}, 1, "", "usage"},
  };
  for (const Case& c : cases) {
    Saida s = Ferramenta(dir_, c.args);
    // A label for failure messages: the record given, or "(none)" when the argument is missing.
    std::string name = c.args.size() > 1 ? c.args[1] : "(none)";
    EXPECT_EQ(s.code, c.code) << name;
    EXPECT_EQ(s.out, c.out) << name;
    // A null err_part means standard error is not checked for that case.
    if (c.err_part) {
      EXPECT_NE(s.err.find(c.err_part), std::string::npos) << name << ": " << s.err;
    }
  }
}

TEST_F(CommandCommands, EncodesCommandTextsIntoUnitMessagesAndFrames) {
  // Code 17 by cellular: the 'a' record with base 7, worked out by hand.
  dir_.Write("c17.txt", Texto("0", kTerra, "#1,2,77#5,2,11#21,3,4D2"));
  // The file name is resolved against dir_, the tool's working directory.
  Saida s = Ferramenta(dir_, {"encode-command", "c17.txt"});
  EXPECT_EQ(s.code, 0) << s.err;
  EXPECT_EQ(s.out,
            "unit=80\nsegments=0\nS=0\nV=255\nM=0\ncode=17\nmeans=0\n"
            "frame="
            "0261A00F0000D20400001541544454000000000000000000000000000000003131353535313233340000000000"
            "000000000000000007000000000000000100800000000000000000000000000000003F9103\n");

  // Code 95 by satellite from standard input: the 'h' record with V = 2 and means 10384.
  s = Ferramenta(dir_, {"encode-command", "-"}, Texto("1105", kSatelite, "#1,2,77#5,2,5F#21,3,4D2"));
  EXPECT_EQ(s.code, 0) << s.err;
  EXPECT_EQ(s.out,
            "unit=7700\nsegments=0\nS=2\nV=2\nM=3\ncode=95\nmeans=1105\n"
            "frame="
            "0268A00F0000D20400004C45533100000000000050570000000000000000543100000000000000000000000000"
            "000000000009100210031541544454000000000000000000000000000000003131353535313233340000000000"
            "0000000000000000070000009028000010020077000000000000000000000000000000200503\n");

  // A download-capable vehicle with token 170 = 1: the message naming the second server.
  const std::string alvos = Texto("0", kTerra, "#1,2,77#5,2,30#21,3,4D2#65,4,4242#AA,1,1#61,1,1#62,28,00102345300S04630150W121381|");
  dir_.Write("c48.txt", alvos);
  // --model and --version describe the target vehicle; with version 5.00 the server list becomes
  // part of the unit field itself.
  s = Ferramenta(dir_, {"encode-command", "--model", "1480", "--version", "5.00", "c48.txt"});
  EXPECT_EQ(s.code, 0) << s.err;
  // Only the lines before "frame=" are compared, so this case fixes the header fields and leaves
  // the frame bytes unchecked.
  EXPECT_EQ(s.out.substr(0, s.out.find("frame=")), "unit=F802990200000A701711\nsegments=0\nS=0\nV=255\nM=0\ncode=48\nmeans=0\n");
  // The same list for a version outside the range goes in the message, in one segment.
  s = Ferramenta(dir_, {"encode-command", "--model", "1480", "--version", "6.00", "c48.txt"});
  EXPECT_EQ(s.code, 0) << s.err;
  // With version 6.00 the same file gives a different unit field and one segment, so the version
  // alone decides where the list goes.
  EXPECT_NE(s.out.find("unit=BB80000010920"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("segments=1\n"), std::string::npos) << s.out;

  // A long text message: the second message and two frames.
  const std::string longo(300, 'A');
  // A 300-byte text token is too long for one message, so a unit2 line and a second frame appear.
  s = Ferramenta(dir_, {"encode-command", "-"}, Texto("0", kTerra, "#1,2,77#5,2,6A#21,3,4D2#26,300," + longo));
  EXPECT_EQ(s.code, 0) << s.err;
  EXPECT_NE(s.out.find("\nunit2=F80B82"), std::string::npos) << s.out;
  size_t frames = 0;
  // Counts occurrences of "frame=" by restarting each search one character past the last hit.
  for (size_t p = s.out.find("frame="); p != std::string::npos; p = s.out.find("frame=", p + 1)) ++frames;
  EXPECT_EQ(frames, 2u);

  // A route of many points: one frame per segment.
  std::string pontos;
  // Each point is 23 characters, so 200 points make a 4600-byte token, and pontos.size() supplies
  // its stated length.
  for (int i = 0; i < 200; ++i) pontos += "000102345302S04630152W|";
  s = Ferramenta(dir_, {"encode-command", "--console", "5", "-"},
                 Texto("0", kTerra, "#1,2,77#5,2,31#21,3,4D2#65,1,9#6C," + std::to_string(pontos.size()) + "," + pontos));
  EXPECT_EQ(s.code, 0) << s.err;
  // The route is cut into three segments, and each gets a frame of its own.
  EXPECT_NE(s.out.find("segments=3\n"), std::string::npos) << s.out;
  frames = 0;
  for (size_t p = s.out.find("frame="); p != std::string::npos; p = s.out.find("frame=", p + 1)) ++frames;
  EXPECT_EQ(frames, 3u);
}

TEST_F(CommandCommands, EncodeCommandRefusesBadArguments) {
  struct Case {
    std::vector<std::string> args;
    const char* err_part;
  };
  // Each bad argument list must end with exit code 1, print nothing on standard output and name
  // the problem on standard error.
  const Case cases[] = {
      {{"encode-command"}, "usage"},
      {{"encode-command", "missing.txt"}, "cannot read missing.txt"},
      {{"encode-command", "--model", "x1", "-"}, "decimal number"},
      {{"encode-command", "--model"}, "usage"},
      {{"encode-command", "--speed", "3", "-"}, "unknown option --speed"},
      {{"encode-command", "a", "b"}, "usage"},
  };
  for (const Case& c : cases) {
    Saida s = Ferramenta(dir_, c.args);
    EXPECT_EQ(s.code, 1) << c.err_part;
    EXPECT_EQ(s.out, "") << c.err_part;
    EXPECT_NE(s.err.find(c.err_part), std::string::npos) << s.err;
  }
}
