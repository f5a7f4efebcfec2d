// wget-exe: the download program the gateway requires beside it (installed as wget.exe).
// The gateway itself never runs it, and this base fetches nothing: any request is
// refused with a line on standard error and exit code 1.
#include <cstdio>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::fprintf(stderr, "wget.exe: downloads are not available on this base: %s not fetched\n", argv[i]);
  }
  if (argc < 2) std::fprintf(stderr, "wget.exe: downloads are not available on this base\n");
  return 1;
}
