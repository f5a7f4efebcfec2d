#pragma once
// The debugger output of the original platform: a few diagnostic lines that nobody
// sees in normal operation. They go to stderr only when MORVANTA_DEBUG is set (to any
// non-empty value other than "0").
#include <cstdarg>

void DebugOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool DebugOutputEnabled();
