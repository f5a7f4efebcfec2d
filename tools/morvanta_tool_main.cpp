// morvanta-tool: the field tool of the base. One subcommand per use; see --help.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/tool_commands.h"

namespace {

// Lists every command with its usage; exits 0 when help was asked for on stdout, and 1 when shown
// on stderr after a missing or unknown command.
int Help(std::FILE* out) {
  std::fprintf(out, "usage: morvanta-tool <command> [arguments]\n\ncommands:\n");
  for (const ToolCommand& c : ToolCommands()) std::fprintf(out, "  %-14s %s\n", c.name, c.usage);
  return out == stdout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Help(stderr);
  std::string name = argv[1];
  if (name == "-h" || name == "--help" || name == "help") return Help(stdout);
  for (const ToolCommand& c : ToolCommands()) {
    // The first command whose name matches runs, with only the arguments after the command name.
    if (name == c.name) return c.run(ToolArgs(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "morvanta-tool: unknown command '%s'\n", name.c_str());
  return Help(stderr);
}
