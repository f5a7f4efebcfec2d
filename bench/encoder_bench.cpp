// Encoding a route of 10 segments and 100 points into its list message (the framing for
// the controller is measured elsewhere).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "gateway/commands/raster_cmd.h"

namespace {

// A position text "%3d%2d%2d%1d%c" of `decimos` tenths of an arc-second.
std::string Posicao(long decimos, char letra) {
  char s[16];
  std::snprintf(s, sizeof s, "%03ld%02ld%02ld%01ld%c", decimos / 36000, decimos / 600 % 60, decimos / 10 % 60,
                decimos % 10, letra);
  return s;
}

void BM_RotaCemPontos(benchmark::State& state) {
  std::string segmentos, pontos;
  for (int s = 0; s < 10; ++s) {
    char cab[8];
    std::snprintf(cab, sizeof cab, "%02d", s);
    segmentos += cab;
    for (int k = 0; k < 4; ++k) segmentos += Posicao(560000 + 1000 * s + 100 * k, k % 2 ? 'W' : 'S');
    char fim[16];
    std::snprintf(fim, sizeof fim, "%04d3%04d||", s, s + 1);
    segmentos += fim;
  }
  for (int p = 0; p < 100; ++p) {
    char chave[8];
    std::snprintf(chave, sizeof chave, "%04d", p / 10 + 1);
    pontos += chave + Posicao(560000 + 100 * p, 'S') + Posicao(1720000 + 90 * p, 'W') + "|";
  }
  CRasterCmd cmd;
  size_t tam = 0;
  for (auto _ : state) {
    const uint8_t* m = cmd.GerarBinRotas(1, 12345, 2, segmentos, pontos, tam);
    benchmark::DoNotOptimize(m);
  }
  if (tam != 15 * 10 + 2 * 100 + 12) state.SkipWithError("unexpected route length");
}
BENCHMARK(BM_RotaCemPontos);

}  // namespace
