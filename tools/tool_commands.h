#pragma once
// The subcommands of morvanta-tool. Each takes the arguments after its name and returns
// the process exit code; results go to stdout, errors to stderr.
#include <string>
#include <vector>

using ToolArgs = std::vector<std::string>;

struct ToolCommand {
  const char* name;
  const char* usage;  // one line: arguments and what it prints
  int (*run)(const ToolArgs& args);
};

// Every subcommand, in the order the help lists them.
const std::vector<ToolCommand>& ToolCommands();
