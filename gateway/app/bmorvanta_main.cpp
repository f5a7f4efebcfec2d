// bmorvanta: the gateway. Runs in its working directory (the current one, or --workdir
// DIR) until SIGTERM/SIGINT or a database failure stops it.
//
//   bmorvanta [--headless] [--workdir DIR]
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/log.h"
#include "gateway/app/bmorvanta_app.h"
#include "gateway/app/shell_headless.h"

namespace {

int Uso() {
  std::fprintf(stderr, "usage: bmorvanta [--headless] [--workdir DIR]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool headless = false;
  std::string workdir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) {
      headless = true;
    } else if (std::strcmp(argv[i], "--workdir") == 0 && i + 1 < argc) {
      workdir = argv[++i];
    } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      Uso();
      return 0;
    } else {
      return Uso();
    }
  }
  // Everything the gateway reads and writes is relative to its working directory.
  if (!workdir.empty() && chdir(workdir.c_str()) != 0) {
    std::fprintf(stderr, "bmorvanta: cannot use %s as working directory: %s\n", workdir.c_str(),
                 std::strerror(errno));
    return 2;
  }

  // There is no windowed shell yet: with a display or without one (--headless), the
  // gateway runs headless.
  (void)headless;
  ShellHeadless shell;
  CLog log(LogProgram::Gateway);
  InstallLog(&log);
  int codigo;
  {
    CBMorvantaApp app(shell);
    codigo = app.InitInstance();
  }
  InstallLog(nullptr);
  return codigo;
}
