#include "tools/tool_commands.h"

// Each subcommand lives in the file of its subject; this table only lists them.

const std::vector<ToolCommand>& ToolCommands() {
  static const std::vector<ToolCommand> commands = {
  };
  return commands;
}
