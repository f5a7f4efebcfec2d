// The command writer's work for one command: a route list of 100 points encoded for the
// unit, cut into segments and framed for the controller; and the command text parse.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "gateway/commands/command_text.h"
#include "gateway/commands/controller_record.h"
#include "gateway/commands/raster_cmd.h"
#include "gateway/commands/selection.h"
#include "tests/support/temp_dir.h"

namespace {

// A command text of code 49: 5 segments and 100 points.
std::string TextoRota() {
  std::string segmentos;
  std::string pontos;
  for (int s = 0; s < 5; ++s) {
    char seg[64];
    // The buffer is 64 bytes. For s = 0 the record is "00", "0234530", "0", "S0463015", "0",
    // "W023453", "10", "S046301", "20", "W", "0001", "1", "0001", "|\n", which is 49 characters.
    // Only the counters vary with s.
    std::snprintf(seg, sizeof seg, "%02d0234530%dS0463015%dW023453%02dS046301%02dW%04d1%04d|\n", s, s, s, 10 + s,
                  20 + s, s + 1, s + 1);
    segmentos += seg;
  }
  // Each point's key is p / 20 + 1, so points 0–19 get 0001 and 80–99 get 0005. For p = 23 the
  // fields are key 0002, "23" and 23 * 7 % 60 = 41.
  for (int p = 0; p < 100; ++p) {
    char pt[32];
    std::snprintf(pt, sizeof pt, "%04d023453%02dS046301%02dW|", p / 20 + 1, p % 60, (p * 7) % 60);
    pontos += pt;
  }
  LinhaTPost l;
  l.Fone = "5551234";
  l.Operadora = "21";
  l.CmdCsd = "ATDT";
  l.DDD = "11";
  l.Comunic = 1105;
  l.idCC = "4000";
  l.TCentral = "2";
  // Each item is "#code,length,value". The lengths of 63 and 6C come from the built texts, so they
  // always match their payloads whatever the loops produce.
  l.Post = "#1,2,77#2,5,MOD.1#5,2,31#21,3,4D2#65,4,4242#66,1,2#63," + std::to_string(segmentos.size()) + "," +
           segmentos + "#6C," + std::to_string(pontos.size()) + "," + pontos;
  std::string texto;
  MontaTextoComando(l, texto);
  return texto;
}

void BM_RotaCodificadaEEnquadrada(benchmark::State& state) {
  TempDir dir;
  CRasterCmd raster(dir.path());
  CPostCC post;
  // The text is built and parsed once, outside the timing, so each iteration measures only
  // encoding, segmenting and framing of the same post.
  ParseTextoComando(TextoRota(), post);
  const DadosVeiculo veiculo{100, "1.00", 0};
  std::vector<uint8_t> registro;
  size_t frames = 0;
  for (auto _ : state) {
    ComandoCodificado c = CodificaComando(post, veiculo, raster, 0);
    for (const EnvioControlador& e : PlanoEnvio(c)) {
      // `registro` is reused on every call, so the vector keeps its capacity between frames.
      controlador::Registro(DadosDoEnvio(post.cabecalho, c, e, 7), registro);
      std::string hex = controlador::QuadroHex(registro);
      benchmark::DoNotOptimize(hex.data());
      ++frames;
    }
  }
  // kAvgIterations divides the total by the iteration count, so the counter reads as frames per
  // command.
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RotaCodificadaEEnquadrada);

void BM_ParseTextoComando(benchmark::State& state) {
  const std::string texto = TextoRota();
  CPostCC post;
  for (auto _ : state) {
    // The same CPostCC is parsed into on every iteration. Reading token 108 keeps the parse from
    // being optimised away.
    ParseTextoComando(texto, post);
    benchmark::DoNotOptimize(post.GetToken(108));
  }
}
BENCHMARK(BM_ParseTextoComando);

}  // namespace
