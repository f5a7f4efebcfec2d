#pragma once
// Running processes: counting them by executable name, and starting a program
// without waiting for it.
#include <string>
#include <vector>

// Number of running processes whose executable file name (the path of the program,
// or argv[0] where that cannot be read) contains `text`, compared without regard to
// case. Processes that vanish or cannot be read while counting are skipped.
int CountProcessesNamed(const std::string& text);

// Starts `program` with `args` in `working_directory` (empty: the current one),
// detached: the caller never waits for it and no zombie is left behind. Standard
// input comes from /dev/null. False when the program could not be started.
bool StartDetached(const std::string& program, const std::vector<std::string>& args = {},
                   const std::string& working_directory = "");
