#pragma once
// Runs one of the project's programs as a person would from a shell: in a working
// directory, with arguments, standard input, and its output and exit code collected.
#include <string>
#include <vector>

class TempDir;

struct ProgramRun {
  int code = -1;    // exit code; -1 when the program did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `program` (a path) with `args` in `workdir`, feeding it `input`.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& workdir, const std::string& input = "");

// build/bin/morvanta-tool with `args`, in `workdir`.
ProgramRun RunTool(const TempDir& workdir, const std::vector<std::string>& args,
                   const std::string& input = "");
