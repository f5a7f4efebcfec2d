#pragma once
// A working directory of the fuzz process's own, so that INI files, logs and databases a
// target writes never land where the fuzzer runs; removed when the process ends.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

inline const std::string& FuzzWorkDir() {
  static const std::string dir = [] {
    char modelo[] = "/tmp/morvanta-fuzz-XXXXXX";
    if (mkdtemp(modelo) == nullptr) std::abort();
    return std::string(modelo);
  }();
  static const bool limpeza = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    return true;
  }();
  (void)limpeza;
  return dir;
}
