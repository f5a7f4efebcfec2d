// Post containers on the event and command paths: parsing a command post into the token
// list, and formatting a typical position event with the token table.
#include <benchmark/benchmark.h>

#include <string>

#include "gateway/events/post.h"
#include "gateway/events/post_cc.h"
#include "tests/support/temp_dir.h"

namespace {

// A command post of 300 characters, as the central writes them.
std::string Post300() {
  std::string post =
      "#1,5,12345#2,5,12.34#3,8,ModCom01#4,1,1#5,2,6E#6,19,01/06/2024 12:05:06#7,1,0"
      "#21,4,3039#27,4,9876#28,1,0#A4,1,3#7A,4,5001#79,0,#B0,11,10.20.30.40#B1,4,8080";
  std::string texto = "#26,";
  size_t resto = 300 - post.size() - texto.size() - 4;  // 3 length digits and a comma
  texto += std::to_string(resto) + "," + std::string(resto, 'M');
  post += texto;
  return post;
}

void BM_CPostParse300(benchmark::State& state) {
  const std::string post = Post300();
  for (auto _ : state) {
    CPost p;
  p.Parse(post);
    benchmark::DoNotOptimize(p.GetToken(38).size());
  }
  state.counters["chars"] = static_cast<double>(post.size());
}
BENCHMARK(BM_CPostParse300);

// A position report as the second-generation decoder fills it.
void PreenchePosicao(CPostCC& p) {
  p.Limpa();
  p.SetToken(2, "BASE1");
  p.SetToken(3, "ModCom01");
  p.SetTokenInt(4, 1);
  p.SetToken(6, "01/06/2024 12:05:06");
  p.SetTokenInt(7, 0);
  p.SetTokenInt(33, 0x3039);
  p.SetToken(154, "03");
  p.SetTokenInt(53, 2);
  p.SetToken(49, "01/06/2024 12:04:59");
  p.SetTokenInt(51, 80);
  p.SetTokenInt(46, -567880);
  p.SetTokenInt(47, -1725420);
  p.SetTokenInt(164, 2);
  p.SetToken(176, "10.20.30.40");
  p.SetTokenInt(177, 8080);
  p.SetTokenInt(252, 76);
}

// The whole event post, including the read-increase-write of the post counter file.
void BM_CPostCCPosicao(benchmark::State& state) {
  TempDir dir;  // holds the post counter
  CPostCC p(dir.path());
  std::string post;
  for (auto _ : state) {
    PreenchePosicao(p);
  p.FormataComandoPost(145, post, 0);
    benchmark::DoNotOptimize(post.data());
  }
  state.counters["chars"] = static_cast<double>(post.size());
}
BENCHMARK(BM_CPostCCPosicao);

// The items of the same post without the counter: filling and formatting alone.
void BM_CPostCCItensPosicao(benchmark::State& state) {
  static constexpr int kItens[] = {1,   2,   3,   4,   5,   6,   7,   252, 33,  154, 53,  49,  45,  48,
                                   52,  51,  46,  47,  118, 35,  111, 138, 137, 136, 135, 134, 133, 132,
                                   146, 145, 144, 143, 142, 141, 140, 139, 180, 150, 149, 148, 147, 196,
                                   164, 121, 122, 131, 176, 177, 166, 116, 165, 214, 208, 215, 223, 222,
                                   225, 226, 227, 230, 117};
  CPostCC p;
  std::string post;
  post.reserve(1024);
  for (auto _ : state) {
    PreenchePosicao(p);
    post.clear();
    for (int t : kItens) p.FormataToken(t, post, kCapacidadeCabecalho);
    benchmark::DoNotOptimize(post.data());
  }
  state.counters["chars"] = static_cast<double>(post.size());
}
BENCHMARK(BM_CPostCCItensPosicao);

}  // namespace
