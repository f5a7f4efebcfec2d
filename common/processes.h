#pragma once
// Running processes: counting them by executable name, and starting a program
// without waiting for it.
#include <string>
#include <vector>

// Number of running processes one of whose names contains `text`, compared without
// regard to case. The names of a process are the file name of its executable, the
// file name of its argv[0], and its process name (at most 15 characters; for a script
// it is the script's name, while the executable is the interpreter). Processes that
// vanish or cannot be read while counting are skipped; the caller counts itself when
// its own name matches.
int CountProcessesNamed(const std::string& text);

// Starts `program` with `args` in `working_directory` (empty: the current one),
// detached: the caller never waits for it and no zombie is left behind. A `program`
// without '/' is looked up along PATH; one with '/' (or '\') is found without regard
// to case, relative to the caller's current directory. The program runs in a session
// of its own, with standard input from /dev/null, the caller's standard output and
// error, and none of the caller's other descriptors. False when it could not be
// started (missing, not executable, bad working directory).
bool StartDetached(const std::string& program, const std::vector<std::string>& args = {},
                   const std::string& working_directory = "");
