// Runs build/bin/morvanta-tool's post subcommands as a technician would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

namespace {

using Saida = ProgramRun;

// Each call gets a fresh empty directory, so no INI or database left by another case reaches the
// tool.
Saida Ferramenta(const std::vector<std::string>& args) {
  TempDir dir;
  return RunTool(dir, args);
}

}  // namespace

TEST(PostCommands, PrintOneAnswerOrFailWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* out;
    const char* err_part;  // nullptr: stderr empty
  };
  // Odd-length and non-hex input both fail naming hexadecimal; pack-text rejects lowercase 0x62
  // and reports its position counting from 1; post-parse prints 45=2, 48=1, 50=255 and 53=255 even
  // for empty input.
  const Case cases[] = {
      {{"crc16", "313233343536373839"}, 0, "BB3D\n", nullptr},
      {{"crc16", ""}, 0, "0000\n", nullptr},
      {{"crc16", "0g"}, 1, "", "hexadecimal"},
      {{"crc16", "123"}, 1, "", "hexadecimal"},
      {{"crc16"}, 1, "", "usage"},
      {{"pack-text", "A"}, 0, "2BF0\n", nullptr},
      {{"pack-text", "ABC"}, 0, "28B33F\n", nullptr},
      {{"pack-text", ""}, 0, "FC\n", nullptr},
      {{"pack-text", "Ab"}, 1, "", "0x62 at position 2"},
      {{"pack-text", "A", "B"}, 1, "", "usage"},
      {{"post-parse", "#2,5,12.34#21,2,1F#ZZ,1,x\r\n#7,1,0"}, 0,
       "2=12\n33=31\n45=2\n48=1\n50=255\n53=255\n242=34\n", nullptr},
      {{"post-parse", ""}, 0, "45=2\n48=1\n50=255\n53=255\n", nullptr},
      {{"post-parse"}, 1, "", "usage"},
  };
  for (const Case& c : cases) {
    Saida s = Ferramenta(c.args);
    // Names the case by subcommand and first argument for failure messages.
    std::string name = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(s.code, c.code) << name;
    EXPECT_EQ(s.out, c.out) << name;
    if (c.err_part) {
      EXPECT_NE(s.err.find(c.err_part), std::string::npos) << name << ": " << s.err;
    } else {
      EXPECT_EQ(s.err, "") << name;
    }
  }
}
