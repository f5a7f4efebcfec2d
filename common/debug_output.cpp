#include "common/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

bool DebugOutputEnabled() {
  const char* v = std::getenv("MORVANTA_DEBUG");
  return v && *v && std::strcmp(v, "0") != 0;
}

void DebugOutput(const char* format, ...) {
  if (!format || !DebugOutputEnabled()) return;
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) {
    va_end(args);
    return;
  }
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<size_t>(n));
  // One line per call, written at once so that lines of different threads do not mix.
  // Texts end in CR LF or nothing, as the original platform took them: a plain line
  // end here.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  text += '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}
